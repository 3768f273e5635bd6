// These tests print. Started without the fixture's spooler they would print
// on the machine's own printers, so they refuse to run at all.

#include "SpoolerSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace galbures::test {
namespace {

class PrivateSpoolerOnly final : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char *server = std::getenv("CUPS_SERVER");
        ASSERT_FALSE(SpoolerDir().empty())
            << "GALBURES_SPOOLER_DIR is not set: run these tests through ctest";
        ASSERT_TRUE(server && SpoolerSocket() == server)
            << "CUPS_SERVER must be the private spooler's socket " << SpoolerSocket();
    }
};

[[maybe_unused]] ::testing::Environment *const kGuard =
    ::testing::AddGlobalTestEnvironment(new PrivateSpoolerOnly);

} // namespace
} // namespace galbures::test

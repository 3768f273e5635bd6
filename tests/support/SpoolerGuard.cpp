// Tests that print or ask a spooler must never reach the machine's own
// printers. They run only when CUPS_SERVER is the private spooler's socket
// (GALBURES_SPOOLER_DIR/cups.sock), or, for those that need no spooler, a
// socket that does not exist; otherwise they refuse to run at all.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace galbures::test {
namespace {

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Why the tests must not run here; empty when they may.
std::string Refusal()
{
    const std::string server = Variable("CUPS_SERVER");
    const std::string folder = Variable("GALBURES_SPOOLER_DIR");
    if (server.empty())
        return "CUPS_SERVER is not set, so these tests would reach the machine's own printers";
    if (!folder.empty()) {
        if (server != folder + "/cups.sock")
            return "CUPS_SERVER " + server + " is not the private spooler's socket " + folder +
                   "/cups.sock";
        return {};
    }
    std::error_code unused;
    if (server.front() != '/' || std::filesystem::exists(server, unused))
        return "CUPS_SERVER " + server +
               " may be a spooler, and GALBURES_SPOOLER_DIR names no private one";
    return {};
}

// A failed set-up would only skip the tests; the run itself fails instead.
class PrivateSpoolerOnly final : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string refusal = Refusal();
        if (refusal.empty())
            return;
        std::fprintf(stderr, "%s: run these tests through ctest\n", refusal.c_str());
        std::fflush(stderr);
        std::exit(EXIT_FAILURE);
    }
};

[[maybe_unused]] ::testing::Environment *const kGuard =
    ::testing::AddGlobalTestEnvironment(new PrivateSpoolerOnly);

} // namespace
} // namespace galbures::test

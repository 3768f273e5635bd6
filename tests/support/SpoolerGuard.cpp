// Tests that print or ask a spooler must never reach the machine's own
// printers. They run only when CUPS_SERVER is the private spooler's socket
// (GALBURES_SPOOLER_DIR/cups.sock), or, for those that need no spooler, a
// socket that does not exist; otherwise they refuse to run at all.
//
// When a test on a private spooler fails, what the spooler last logged is
// printed after it: the requests it answered and how, and its own errors,
// so that a failure seen once on a busy machine can be told apart from the
// program's own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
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

// The last lines of a spooler's log.
constexpr std::size_t kLogLinesShown = 40;

void PrintLogEnd(const std::string &path)
{
    std::ifstream log(path);
    if (!log)
        return;
    std::deque<std::string> last;
    for (std::string line; std::getline(log, line);) {
        last.push_back(line);
        if (last.size() > kLogLinesShown)
            last.pop_front();
    }
    std::cout << "--- the end of " << path << '\n';
    for (const std::string &line : last)
        std::cout << line << '\n';
}

class SpoolerLogOnFailure final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        const std::string folder = Variable("GALBURES_SPOOLER_DIR");
        if (folder.empty() || !test.result()->Failed())
            return;
        PrintLogEnd(folder + "/log/access_log");
        PrintLogEnd(folder + "/log/error_log");
        std::cout.flush();
    }
};

[[maybe_unused]] const bool kLogListener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SpoolerLogOnFailure);
    return true;
}();

} // namespace
} // namespace galbures::test

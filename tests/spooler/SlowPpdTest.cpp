// A queue's PPD that the spooler serves slowly or cuts short, through a
// proxy in front of the private spooler, and one that no temporary folder
// can take. The driver's choices keep the page at true size: a print never
// goes out without them, and never waits on them for long.

#include "FaultSupport.h"
#include "RepaintWatch.h"
#include "SpoolerProxy.h"

#include "cups/CupsQueue.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterFailure.h"
#include "QueueFacts.h"

#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace galbures::test {
namespace {

using std::chrono::milliseconds;

// The fixture's PPD (15 KB) at this pace takes about twenty seconds.
constexpr int kTrickleBytesPerSecond = 800;
// The longest a print may take over a PPD that does not come: the
// exchange's three seconds, and some for a loaded machine.
constexpr milliseconds kAtMost(6000);
constexpr milliseconds kWindowTick(100);

struct PpdCase {
    const char *name;
    SpoolerProxy::Fault fault;
};

void PrintTo(const PpdCase &c, std::ostream *os) { *os << c.name; }

class SlowPpdTest : public ::testing::TestWithParam<PpdCase> { };

TEST_P(SlowPpdTest, APrintStopsBeforeItsJobWithinTheDeadline)
{
    // The PPD is fetched whole, not revalidated.
    ForgetDriverFiles();
    SpoolerProxy proxy(SpoolerSocket());
    proxy.setFault(GetParam().fault);
    Printer printer;
    ChooseQueue(printer, kDefaultQueue);
    const std::size_t jobsBefore = CountAllJobs(kDefaultQueue);

    // The window the user looks at meanwhile.
    QWidget window;
    window.resize(200, 100);
    window.show();
    RepaintWatch watch(window, kWindowTick);

    RecordingNotice notice;
    bool handedOver = true;
    QElapsedTimer clock;
    clock.start();
    {
        const ThroughProxy through(proxy);
        handedOver = PrintSheet(printer, notice);
    }
    const qint64 took = clock.elapsed();
    watch.stop();

    EXPECT_FALSE(handedOver);
    EXPECT_EQ(notice.texts,
              std::vector<std::string>{std::string(kErrorPrefix) + kSpoolerUnavailable});
    EXPECT_EQ(CountAllJobs(kDefaultQueue), jobsBefore) << JobList();
    EXPECT_LT(took, kAtMost.count());
    std::cout << "[ figure   ] " << GetParam().name << ": " << took << " ms, " << watch.ticks()
              << " timer ticks, " << watch.paints() << " paints\n";
    // The window was painted while the PPD was waited for, as often as
    // half the timer's ticks.
    const int expectedTicks = static_cast<int>(took / kWindowTick.count());
    EXPECT_GE(watch.paints(), expectedTicks / 2);

    // Straight to the spooler, the same printer prints.
    ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(printer, kDefaultQueue, DefaultQueueFile()));
}

SpoolerProxy::Fault Trickled()
{
    SpoolerProxy::Fault fault;
    fault.ppdBytesPerSecond = kTrickleBytesPerSecond;
    return fault;
}

SpoolerProxy::Fault CutShort()
{
    SpoolerProxy::Fault fault;
    fault.ppdCutAfter = 4096;
    return fault;
}

INSTANTIATE_TEST_SUITE_P(Ppds, SlowPpdTest,
                         ::testing::Values(PpdCase{"Trickled", Trickled()},
                                           PpdCase{"CutShort", CutShort()}),
                         [](const auto &info) { return std::string(info.param.name); });

// A temporary folder that can take no file (here a file stands where it
// should be; full, or nearly, is the same to a file written there) changes
// nothing of the driver's facts.
TEST(PpdWithoutTemporaryFolderTest, GivesTheDriversFactsWhole)
{
    // The fixture's driver names its resolutions, 300 and 600 ppp.
    const QString queue = QString::fromLatin1(kDefaultQueue);
    ForgetDriverFiles();
    const DriverFacts usual = ReadDriverFacts(queue);
    ASSERT_TRUE(usual.resolution);
    EXPECT_EQ(usual.resolution->vertical, 600);
    EXPECT_FALSE(usual.resolutions.empty());

    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray(FixturePpd().c_str()));
    ForgetDriverFiles();
    DriverFacts without;
    try {
        without = ReadDriverFacts(queue);
    } catch (const std::exception &error) {
        ADD_FAILURE() << error.what();
    }
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);

    ASSERT_TRUE(without.resolution);
    EXPECT_EQ(without.resolution->vertical, usual.resolution->vertical);
    EXPECT_EQ(without.resolutions.size(), usual.resolutions.size());
}

} // namespace
} // namespace galbures::test

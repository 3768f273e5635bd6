// Hundreds of previews, and hundreds of prints, in one process: memory stays
// flat and every print reaches the spooler exactly once. Each run is its own
// CTest test, so that the peak memory of one does not hide the other's.

#include "EnduranceSupport.h"
#include "SpoolerSupport.h"

#include "preview/PageView.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"
#include "preview/Unit2.h"

#include <QCoreApplication>
#include <QImage>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace galbures::test {
namespace {

constexpr int kRepetitions = 200;
// Caches (fonts, glyphs, libcups' destination data, the allocator's pools)
// fill during the first runs; growth is measured from here on.
constexpr int kSettled = 10;
// Growth allowed from the settled run to the last, 190 runs later. Measured
// growth is under 100 KiB. Keeping one print's PDF (about 14 KiB for this
// sheet at 600 dpi) 190 times over would exceed it, and so would keeping
// anything a preview paints with (a window-sized canvas is over 1 MiB).
constexpr long kGrowthLimitKiB = 2 * 1024;
// AddressSanitizer holds freed memory in quarantine, so resident memory
// grows without a leak; under it LeakSanitizer looks for leaks instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
// The spooler's file queue takes a fraction of a second per job.
constexpr int kSpoolerDrainLimitSeconds = 300;

// The largest sheet, in one unit or the other.
FakeInputs LargestSheet() { return FakeInputs(1, 10000, 1, false); }

long Growth(std::size_t fromKiB, std::size_t toKiB)
{
    return static_cast<long>(toKiB) - static_cast<long>(fromKiB);
}

void ReportMemory(const char *what, const ResidentMemory &settled, const ResidentMemory &last)
{
    std::printf("%s: VmHWM %zu KiB at %d, %zu KiB at %d (%+ld KiB); "
                "VmRSS %zu KiB at %d, %zu KiB at %d (%+ld KiB)\n",
                what, settled.peakKiB, kSettled, last.peakKiB, kRepetitions,
                Growth(settled.peakKiB, last.peakKiB), settled.currentKiB, kSettled,
                last.currentKiB, kRepetitions, Growth(settled.currentKiB, last.currentKiB));
    std::fflush(stdout);
    ::testing::Test::RecordProperty("VmHWM_KiB_at_10", std::to_string(settled.peakKiB));
    ::testing::Test::RecordProperty("VmHWM_KiB_at_200", std::to_string(last.peakKiB));
    ::testing::Test::RecordProperty("VmRSS_KiB_at_10", std::to_string(settled.currentKiB));
    ::testing::Test::RecordProperty("VmRSS_KiB_at_200", std::to_string(last.currentKiB));
}

void ExpectFlat(const ResidentMemory &settled, const ResidentMemory &last)
{
    if (kAddressSanitizer) {
        std::printf("memory growth not checked: built with AddressSanitizer\n");
        return;
    }
    EXPECT_LT(Growth(settled.peakKiB, last.peakKiB), kGrowthLimitKiB) << "peak memory grew";
    EXPECT_LT(Growth(settled.currentKiB, last.currentKiB), kGrowthLimitKiB)
        << "resident memory grew";
}

bool ShowsInk(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        if (std::any_of(row, row + grey.width(), [](uchar v) { return v < 128; }))
            return true;
    }
    return false;
}

TEST(Repetition, PreviewsKeepMemoryFlat)
{
    Printer printer; // the spooler's default queue
    SheetParameters sheet;
    FakeInputs fields = LargestSheet();
    RecordingNotice notice;
    TForm2 form(printer, sheet, fields, notice);
    const auto *view = form.findChild<PageView *>(QStringLiteral("Image1"));
    ASSERT_NE(view, nullptr);

    ResidentMemory settled;
    for (int run = 1; run <= kRepetitions; ++run) {
        SCOPED_TRACE("preview " + std::to_string(run));
        // A new unit at every show: each show must render afresh.
        fields.millimetres = run % 2 == 0;
        form.show(); // runs FormShow
        QCoreApplication::processEvents();
        ASSERT_TRUE(view->page().has_value());
        ASSERT_EQ(view->page()->millimetresChosen(), fields.millimetres);
        // One paint of what the window shows.
        ASSERT_TRUE(ShowsInk(form.grab().toImage()));
        form.hide();
        QCoreApplication::processEvents();
        ASSERT_EQ(notice.texts, std::vector<std::string>{});
        if (run == kSettled)
            settled = ReadResidentMemory();
    }
    const ResidentMemory last = ReadResidentMemory();
    ReportMemory("previews", settled, last);
    ExpectFlat(settled, last);
}

TEST(Repetition, PrintsKeepMemoryFlatAndReachTheSpoolerOnceEach)
{
    Printer printer; // the spooler's default queue
    SheetParameters sheet;
    FakeInputs fields = LargestSheet();
    RecordingNotice notice;
    const std::size_t jobsBefore = CountAllJobs(kDefaultQueue);
    const int latestBefore = LatestJobId(kDefaultQueue);

    // The spooler works through the jobs meanwhile; they are checked once
    // all are handed over.
    ResidentMemory settled;
    for (int run = 1; run <= kRepetitions; ++run) {
        SCOPED_TRACE("print " + std::to_string(run));
        fields.millimetres = run % 2 == 0;
        ASSERT_TRUE(PrintCommand(printer, sheet, fields, notice).run());
        ASSERT_EQ(notice.texts, std::vector<std::string>{});
        if (run == kSettled)
            settled = ReadResidentMemory();
    }
    const ResidentMemory last = ReadResidentMemory();
    ReportMemory("prints", settled, last);
    ExpectFlat(settled, last);

    WaitForIdleQueue(kDefaultQueue, kSpoolerDrainLimitSeconds);
    const std::vector<JobInfo> jobs = AllJobs(kDefaultQueue);
    EXPECT_EQ(jobs.size(), jobsBefore + kRepetitions);
    long newJobs = 0, completed = 0;
    for (const JobInfo &job : jobs) {
        if (job.id <= latestBefore)
            continue;
        ++newJobs;
        completed += job.state == IPP_JSTATE_COMPLETED;
    }
    EXPECT_EQ(newJobs, kRepetitions);
    EXPECT_EQ(completed, kRepetitions);
}

} // namespace
} // namespace galbures::test

#include "BenchSupport.h"
#include "CalibrationPrint.h"
#include "PrintResolution.h"
#include "Printer.h"
#include "Units.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace galbures {
namespace {

using bench::LastAlert;
using test::RecordingNotice;

// The longest side a printable area may have, device pixels (as the page
// set-up takes it).
constexpr double kLongestSidePx = 1 << 21;

struct Page {
    double widthMm;
    double heightMm;
    int dotsPerInch;
};

// The peak resident memory of the process so far, megabytes.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One calibration page per iteration, from the page set-up to the written
// PDF file, on a page without margins.
void printCalibrationPage(benchmark::State &state, const Page &page)
{
    QTemporaryDir folder;
    PrintDestination destination = test::PdfFilePrintDestination(
        QDir(folder.path()).filePath(QStringLiteral("calibration.pdf")),
        QPageLayout(QPageSize(QSizeF(page.widthMm, page.heightMm), QPageSize::Millimeter, QString(),
                              QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    destination.resolution = page.dotsPerInch;
    Printer printer;
    printer.setDestination(destination);
    RecordingNotice notice;
    for (auto _ : state) {
        if (!PrintCalibrationPage(printer, notice)) {
            state.SkipWithError(LastAlert(notice).c_str());
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(destination.name).size());
    state.counters["peak_MB"] = PeakMegabytes();
}

// A4 at the finest resolution a page is drawn at.
void BM_CalibrationA4AtHighestResolution(benchmark::State &state)
{
    printCalibrationPage(state, {210, 297, kHighestResolution});
}
// A plotter's 914 mm roll as long as a page may be at 1200 dpi (44 m).
void BM_CalibrationLongestRollAt1200(benchmark::State &state)
{
    printCalibrationPage(state, {914.4, kLongestSidePx / 1200 * kMillimetresPerInch - 1, 1200});
}
// As long as a page may be at the finest resolution: 5.5 m.
void BM_CalibrationLongestRollAtHighestResolution(benchmark::State &state)
{
    printCalibrationPage(
        state,
        {914.4, kLongestSidePx / kHighestResolution * kMillimetresPerInch - 1, kHighestResolution});
}

BENCHMARK(BM_CalibrationA4AtHighestResolution)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrationLongestRollAt1200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CalibrationLongestRollAtHighestResolution)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace galbures

int main(int argc, char **argv)
{
    return galbures::bench::BenchmarkMain<QGuiApplication>(argc, argv);
}

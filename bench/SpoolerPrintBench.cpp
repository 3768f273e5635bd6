// The print command on the private spooler's real queue, from the click to
// the job at the spooler, side by side with a plain Qt print of the same
// sheet (QPrinter and QPainter arcs) to the same queue. Each job is left to
// print before the next iteration, outside the measured time, so that the
// spooler's filters never run while a case is measured.

#include "BenchSupport.h"
#include "PrivateSpooler.h"

#include "cups/CupsQueue.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace galbures {
namespace {

using bench::InputsOf;
using bench::kDefaultSheet;
using bench::kLargestSheet;
using bench::LastAlert;
using bench::PrivateSpooler;
using bench::Sheet;

void WaitForPrinted(benchmark::State &state)
{
    state.PauseTiming();
    PrivateSpooler::waitUntilIdle(PrivateSpooler::kDefaultQueue);
    state.ResumeTiming();
}

void PrintWithGalbures(benchmark::State &state, const Sheet &sheetSize)
{
    Printer printer; // the spooler's default queue, as at start-up
    SheetParameters sheet;
    const test::FakeInputs inputs = InputsOf(sheetSize);
    test::RecordingNotice notice;
    const std::uint64_t requestsBefore = SpoolerRequestCount();
    for (auto _ : state) {
        if (!PrintCommand(printer, sheet, inputs, notice).run()) {
            state.SkipWithError(LastAlert(notice).c_str());
            return;
        }
        WaitForPrinted(state);
    }
    state.counters["dpi"] = printer.takePageSetup().resolution;
    state.counters["requests"] = static_cast<double>(SpoolerRequestCount() - requestsBefore - 1) /
                                 static_cast<double>(state.iterations());
}

// What a plain Qt program does: the same labels and half circles, drawn
// whole with QPainter on a QPrinter aimed at the queue.
void DrawPlainSheet(QPainter &painter, int dotsPerInch, int pageWidth, const Sheet &sheet)
{
    const double pixelsPerUnit = dotsPerInch / 25.4 * (sheet.millimetres ? 1 : 10);
    const QFontMetrics metrics = painter.fontMetrics();
    const int centre = pageWidth / 2;
    const int halfHeight = metrics.height() / 2;
    const QString unit = sheet.millimetres ? QStringLiteral(" mm") : QStringLiteral(" cm");
    int y = 0;
    for (std::int32_t radius = sheet.maximum; radius >= sheet.minimum; --radius) {
        const QString label = QStringLiteral("Rayon = %1").arg(radius) + unit;
        const int b = static_cast<int>(std::lround(radius * pixelsPerUnit));
        y += halfHeight;
        painter.drawText(centre - metrics.horizontalAdvance(label) / 2, y + metrics.ascent(),
                         label);
        y += 3 * halfHeight;
        painter.drawArc(QRect(centre - b, y, 2 * b, 2 * b), 0, 180 * 16);
    }
}

void PrintWithPlainQt(benchmark::State &state, const Sheet &sheet)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromLatin1(PrivateSpooler::kDefaultQueue));
    if (!printer.isValid()) {
        state.SkipWithError("QPrinter does not see the queue");
        return;
    }
    // The queue's own resolution, as the print command uses it.
    printer.setResolution(Printer().takePageSetup().resolution);
    printer.setFullPage(false);
    for (auto _ : state) {
        QPainter painter;
        if (!painter.begin(&printer)) {
            state.SkipWithError("QPainter cannot begin on the queue");
            return;
        }
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        DrawPlainSheet(painter, printer.resolution(),
                       printer.pageLayout().paintRectPixels(printer.resolution()).width(), sheet);
        painter.end();
        WaitForPrinted(state);
    }
    state.counters["dpi"] = printer.resolution();
}

void BM_PrintDefaultSheetGalbures(benchmark::State &state)
{
    PrintWithGalbures(state, kDefaultSheet);
}
void BM_PrintDefaultSheetPlainQt(benchmark::State &state)
{
    PrintWithPlainQt(state, kDefaultSheet);
}
void BM_PrintLargestSheetGalbures(benchmark::State &state)
{
    PrintWithGalbures(state, kLargestSheet);
}
void BM_PrintLargestSheetPlainQt(benchmark::State &state)
{
    PrintWithPlainQt(state, kLargestSheet);
}

// Real time: most of a print is spent waiting for the spooler's answers.
BENCHMARK(BM_PrintDefaultSheetGalbures)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK(BM_PrintDefaultSheetPlainQt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK(BM_PrintLargestSheetGalbures)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_PrintLargestSheetPlainQt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace
} // namespace galbures

int main(int argc, char **argv)
{
    // Before anything asks libcups or Qt's print support for a printer.
    galbures::bench::PrivateSpooler spooler(GALBURES_BENCH_SPOOLER_DIR);
    galbures::bench::UseOffscreenPlatformUnlessSet();
    QApplication application(argc, argv);
    return galbures::bench::RunBenchmarks(argc, argv);
}

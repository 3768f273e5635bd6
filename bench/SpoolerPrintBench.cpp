// The print command on the private spooler's real queue, from the click to
// the job at the spooler, side by side with a plain Qt print of the same
// sheet (QPrinter and QPainter arcs) to the same queue. Each job is left to
// print before the next iteration, outside the measured time, so that the
// spooler's filters never run while a case is measured.

#include "BenchSupport.h"
#include "PrivateSpooler.h"
#include "Units.h"

#include "cups/CupsQueue.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <cups/cups.h>

#include <cmath>
#include <cstdint>
#include <functional>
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
    const double pixelsPerUnit = dotsPerInch / kMillimetresPerInch * (sheet.millimetres ? 1 : 10);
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

// One print command, as a case of a side-by-side run.
class GalburesPrint {
public:
    explicit GalburesPrint(const Sheet &sheet)
        : m_inputs(InputsOf(sheet))
    { }
    bool operator()() { return PrintCommand(m_printer, m_sheet, m_inputs, m_notice).run(); }

private:
    Printer m_printer; // the spooler's default queue, as at start-up
    SheetParameters m_sheet;
    test::FakeInputs m_inputs;
    test::RecordingNotice m_notice;
};

// A plain Qt program's print of the same sheet, as a case.
class PlainQtPrint {
public:
    explicit PlainQtPrint(const Sheet &sheet)
        : m_sheetSize(sheet)
        , m_printer(QPrinter::HighResolution)
    {
        m_printer.setPrinterName(QString::fromLatin1(PrivateSpooler::kDefaultQueue));
        m_printer.setResolution(Printer().takePageSetup().resolution);
        m_printer.setFullPage(false);
    }
    bool operator()()
    {
        QPainter painter;
        if (!m_printer.isValid() || !painter.begin(&m_printer))
            return false;
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        DrawPlainSheet(painter, m_printer.resolution(),
                       m_printer.pageLayout().paintRectPixels(m_printer.resolution()).width(),
                       m_sheetSize);
        return painter.end();
    }

private:
    Sheet m_sheetSize;
    QPrinter m_printer;
};

// The least a print can cost here: a finished PDF of the same page handed
// to the queue in one Print-Job, from the click to the job's id.
class FinishedPdfPrint {
public:
    explicit FinishedPdfPrint(const Sheet &sheetSize)
    {
        m_path = QDir(m_folder.path()).filePath(QStringLiteral("sheet.pdf")).toStdString();
        Printer printer;
        printer.setDestination(bench::A4PdfFile(QString::fromStdString(m_path)));
        SheetParameters sheet;
        const test::FakeInputs inputs = InputsOf(sheetSize);
        test::RecordingNotice notice;
        m_ready = PrintCommand(printer, sheet, inputs, notice).run();
    }
    bool operator()()
    {
        return m_ready &&
               cupsPrintFile(PrivateSpooler::kDefaultQueue, m_path.c_str(), "", 0, nullptr) > 0;
    }

private:
    QTemporaryDir m_folder;
    std::string m_path;
    bool m_ready = false;
};

void WaitUntilPrinted() { PrivateSpooler::waitUntilIdle(PrivateSpooler::kDefaultQueue); }

// The default sheet, round by round: a plain Qt print, the print command
// and the finished PDF's floor.
void BM_PrintDefaultSheetSideBySide(benchmark::State &state)
{
    PlainQtPrint plain(kDefaultSheet);
    GalburesPrint galbures(kDefaultSheet);
    FinishedPdfPrint floor(kDefaultSheet);
    bench::SideBySide rounds({{"plainqt", std::ref(plain)},
                              {"galbures", std::ref(galbures)},
                              {"floor", std::ref(floor)}});
    rounds.compare(1, 0);
    rounds.compare(1, 2);
    rounds.run(state, WaitUntilPrinted);
}

// The largest sheet, round by round: a plain Qt print and the print command.
void BM_PrintLargestSheetSideBySide(benchmark::State &state)
{
    PlainQtPrint plain(kLargestSheet);
    GalburesPrint galbures(kLargestSheet);
    bench::SideBySide rounds({{"plainqt", std::ref(plain)}, {"galbures", std::ref(galbures)}});
    rounds.compare(1, 0);
    rounds.run(state, WaitUntilPrinted);
}

// Arcs off the page cost nothing: the largest sheet (10 000 arcs, about 44
// of them on the page) against the sheet of its first 45 arcs alone, which
// puts the same arcs and labels on the page.
void BM_PrintArcsOffThePageSideBySide(benchmark::State &state)
{
    GalburesPrint onPage(Sheet{kLargestSheet.maximum - 44, kLargestSheet.maximum, true});
    GalburesPrint largest(kLargestSheet);
    bench::SideBySide rounds({{"on_page", std::ref(onPage)}, {"largest", std::ref(largest)}});
    rounds.compare(1, 0);
    rounds.run(state, WaitUntilPrinted);
}

// Real time: most of a print is spent waiting for the spooler's answers.
BENCHMARK(BM_PrintDefaultSheetSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);
BENCHMARK(BM_PrintLargestSheetSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);
BENCHMARK(BM_PrintArcsOffThePageSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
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
    return galbures::bench::BenchmarkMain<QApplication>(argc, argv);
}

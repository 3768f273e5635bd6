#include "BenchSupport.h"
#include "PrintCommand.h"
#include "PrintDestination.h"
#include "Printer.h"
#include "SheetInputs.h"
#include "SheetParameters.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

namespace galbures {
namespace {

using bench::A4PdfFile;
using bench::InputsOf;
using bench::kDefaultSheet;
using bench::kLargestSheet;
using bench::LastAlert;
using bench::Sheet;
using test::RecordingNotice;

// The printable margins of a typical PDF queue: 18 pt at the sides, 36 pt at
// the top and bottom.
const QMarginsF kQueueMarginsPt(18, 36, 18, 36);

// One whole print command per iteration, from the sheet's preparation to
// the finished file.
void printSheet(benchmark::State &state, const Sheet &sheetSize)
{
    // Deletes the folder and the PDF when the function returns, so the file's size has to be read
    // before then.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("sheet.pdf"));
    Printer printer;
    printer.setDestination(A4PdfFile(path, kQueueMarginsPt));
    SheetParameters sheet;
    const test::FakeInputs inputs = InputsOf(sheetSize);
    RecordingNotice notice;

    for (auto _ : state) {
        if (!PrintCommand(printer, sheet, inputs, notice).run()) {
            state.SkipWithError(LastAlert(notice).c_str());
            return;
        }
    }
    // Each iteration writes to the same path, so this is the size of one file, not a total.
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["dpi"] = printer.takePageSetup().resolution;
}

void BM_PrintDefaultSheet(benchmark::State &state) { printSheet(state, kDefaultSheet); }
void BM_PrintLargestSheet(benchmark::State &state) { printSheet(state, kLargestSheet); }

BENCHMARK(BM_PrintDefaultSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintLargestSheet)->Unit(benchmark::kMillisecond);

// A whole print command to a PDF file drawn at a chosen resolution, as a
// case of a side-by-side run; keeps the size of the file it wrote.
class PrintAt {
public:
    PrintAt(const Sheet &sheet, int dotsPerInch)
        : m_path(QDir(m_folder.path()).filePath(QStringLiteral("sheet.pdf")))
        , m_inputs(InputsOf(sheet))
    {
        PrintDestination destination = A4PdfFile(m_path, kQueueMarginsPt);
        destination.resolution = dotsPerInch;
        m_printer.setDestination(destination);
    }
    bool operator()() { return PrintCommand(m_printer, m_sheet, m_inputs, m_notice).run(); }
    double bytes() const { return static_cast<double>(QFileInfo(m_path).size()); }

private:
    QTemporaryDir m_folder;
    QString m_path;
    Printer m_printer;
    SheetParameters m_sheet;
    test::FakeInputs m_inputs;
    RecordingNotice m_notice;
};

// The same page at 300, 1200 and 9600 dpi, round by round: its cost and
// its file's size against 300 dpi.
void printAtResolutions(benchmark::State &state, const Sheet &sheet)
{
    PrintAt at300(sheet, 300), at1200(sheet, 1200), at9600(sheet, 9600);
    bench::SideBySide rounds({{"dpi300", std::ref(at300)},
                              {"dpi1200", std::ref(at1200)},
                              {"dpi9600", std::ref(at9600)}});
    rounds.compare(1, 0);
    rounds.compare(2, 0);
    rounds.run(state);
    state.counters["bytes300"] = at300.bytes();
    state.counters["bytes1200"] = at1200.bytes();
    state.counters["bytes9600"] = at9600.bytes();
}

void BM_DefaultSheetAcrossResolutions(benchmark::State &state)
{
    printAtResolutions(state, kDefaultSheet);
}
void BM_LargestSheetAcrossResolutions(benchmark::State &state)
{
    printAtResolutions(state, kLargestSheet);
}

BENCHMARK(BM_DefaultSheetAcrossResolutions)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_LargestSheetAcrossResolutions)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
} // namespace galbures

int main(int argc, char **argv)
{
    return galbures::bench::BenchmarkMain<QGuiApplication>(argc, argv);
}

/*
 * Times whole print commands that write a PDF file, for the default sheet and for the largest one.
 * Both cases go through one helper, which sets up the printer, fields and notice once and then
 * builds and runs a new command in each iteration. A failed print ends its case with the last
 * message the user would have seen.
 */
#include "BenchSupport.h"
#include "PrintCommand.h"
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

} // namespace
} // namespace galbures

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application is constructed, so the variable must be
    // set first.
    galbures::bench::UseOffscreenPlatformUnlessSet();
    QGuiApplication application(argc, argv);
    return galbures::bench::RunBenchmarks(argc, argv);
}

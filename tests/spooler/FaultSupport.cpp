/*
 * Steps shared by the spooler tests: aim a printer at a queue, print or preview a small sheet,
 * then compare the outcome with the spooler's job list. Nothing is kept between calls; the caller
 * owns the printer and the notice.
 */
#include "FaultSupport.h"

#include "cups/CupsQueue.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"
#include "preview/Unit2.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace galbures::test {

namespace fs = std::filesystem;

std::uint64_t RequestsOf(const std::function<void()> &body)
{
    const std::uint64_t before = SpoolerRequestCount();
    body();
    // A difference of two readings, so requests counted before `body` don't matter.
    return SpoolerRequestCount() - before;
}

std::string JobList()
{
    std::ostringstream out;
    for (const auto &job : AllJobs())
        out << " [" << job.queue << "-" << job.id << " state " << job.state << "]";
    // Both results start with a space, so callers can append them straight after a colon.
    return out.str().empty() ? " none" : out.str();
}

bool PrintSheet(Printer &printer, RecordingNotice &notice)
{
    SheetParameters sheet;
    // Minimum 10, maximum 12, step 1.
    FakeInputs inputs(10, 12, 1, false);
    return PrintCommand(printer, sheet, inputs, notice).run();
}

void PrintAndExpectPage(Printer &printer, const std::string &queue, const std::string &deviceFile)
{
    // An earlier print's output would otherwise satisfy the file check at the end.
    fs::remove(deviceFile);
    const std::size_t jobsBefore = CountAllJobs(queue);
    RecordingNotice notice;
    // Not fatal, so a refused print still goes on to show its notice texts.
    EXPECT_TRUE(PrintSheet(printer, notice));
    ASSERT_EQ(notice.texts, std::vector<std::string>{});
    ASSERT_EQ(CountAllJobs(queue), jobsBefore + 1) << JobList();
    ASSERT_EQ(WaitForJobEnd(LatestJobId(queue)), IPP_JSTATE_COMPLETED) << JobList();
    EXPECT_TRUE(fs::exists(deviceFile) && fs::file_size(deviceFile) > 0) << deviceFile;
}

void ShowPreview(Printer &printer, RecordingNotice &notice)
{
    SheetParameters sheet;
    FakeInputs inputs(10, 12, 1, false);
    TForm2 preview(printer, sheet, inputs, notice);
    preview.FormShow();
}

void ChooseQueue(Printer &printer, const std::string &queue)
{
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromStdString(queue);
    printer.setDestination(destination);
}

} // namespace galbures::test

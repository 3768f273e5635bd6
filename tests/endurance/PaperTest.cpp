// A paper the queue does not have is refused before any job, instead of
// being printed on the queue's default paper with the arcs shifted.
#include "EnduranceSupport.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SpoolerSupport.h"

#include <QPageLayout>
#include <QPageSize>

#include <gtest/gtest.h>

namespace galbures::test {
namespace {

// One paper to ask for, and whether the print on the default queue should succeed or be refused.
struct PaperCase {
    const char *name;
    QPageSize::PageSizeId paper;
    bool queueHasIt; // the fixture's queue has the generic PDF printer's sizes, no A3
};

class PaperTest : public ::testing::TestWithParam<PaperCase> { };

TEST_P(PaperTest, PrintsOnlyOnPaperTheQueueHas)
{
    const PaperCase &row = GetParam();
    Printer printer;
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromLatin1(kDefaultQueue);
    // The A3 row needs this call to return a layout although the queue lacks the paper; if it
    // threw, the refusal by PrintCommand would never be reached.
    destination.layout =
        SetupDialogLayout(kDefaultQueue, QPageSize(row.paper), QPageLayout::Portrait);
    printer.setDestination(destination);

    FakeInputs inputs(10, 12, 1, false);
    SheetParameters sheet;
    RecordingNotice notice;
    // Counted just before the print, so jobs already on the queue do not matter.
    const std::size_t jobsBefore = CountAllJobs(kDefaultQueue);
    const bool printed = PrintCommand(printer, sheet, inputs, notice).run();

    if (row.queueHasIt) {
        EXPECT_TRUE(printed);
        EXPECT_TRUE(notice.texts.empty());
        // This has to hold before the next line, or LatestJobId could name an older job.
        ASSERT_EQ(CountAllJobs(kDefaultQueue), jobsBefore + 1);
        EXPECT_EQ(WaitForJobEnd(LatestJobId(kDefaultQueue)), 9 /* IPP_JSTATE_COMPLETED */);
    } else {
        EXPECT_FALSE(printed);
        // Stops the test here if there is no message, since the next check reads the first one.
        ASSERT_EQ(notice.texts.size(), 1u);
        EXPECT_EQ(notice.texts[0], "Erreur ! Le format de papier «\u00a0" +
                                       QPageSize(row.paper).name().toStdString() +
                                       "\u00a0» n'est pas disponible sur l'imprimante «\u00a0" +
                                       kDefaultQueue + "\u00a0»");
        EXPECT_EQ(CountAllJobs(kDefaultQueue), jobsBefore);
    }
}

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
const PaperCase kPapers[] = {
    {"A4", QPageSize::A4, true},
    {"Letter", QPageSize::Letter, true},
    {"A3", QPageSize::A3, false},
};

INSTANTIATE_TEST_SUITE_P(Paper, PaperTest, ::testing::ValuesIn(kPapers),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test

// What the printer layer reads of a queue, in one request: the facts the
// set-up dialog and every page set-up rest on, as the private spooler
// reports them for its generic PDF queue.

#include "FaultSupport.h"
#include "OwnPpd.h"
#include "SpoolerSupport.h"
#include "TraysPpd.h"
#include "Units.h"

#include "Printer.h"
#include "QueueFacts.h"
#include "SheetFailure.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace galbures::test {
namespace {

// Runs `body` and gives the text of the SheetFailure it throws. Any other exception passes through
// and fails the test; a body that returns normally gives "no failure", which shows up readably in
// a failed comparison.
std::string FailureOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const SheetFailure &failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(QueueFactsTest, DefaultQueueInOneRequest)
{
    // Filled inside the counted lambda, so the facts checked below are those that the single
    // request brought.
    QueueFacts facts;
    EXPECT_EQ(RequestsOf([&] { facts = ReadQueueFacts(QString::fromUtf8(kDefaultQueue)); }), 1u);

    EXPECT_EQ(facts.name, QString::fromUtf8(kDefaultQueue));
    EXPECT_EQ(facts.makeAndModel, QStringLiteral("Generic PDF Printer"));
    EXPECT_EQ(facts.state, QueueState::Idle);
    EXPECT_TRUE(facts.acceptingJobs);

    // The fixture's PPD: A4 by default, with its printable margins, and
    // one entry per size (its borderless twins are not separate papers).
    ASSERT_GE(facts.defaultPaper, 0);
    // The index is known not to be negative here; one past the end makes at() throw, which fails
    // the test rather than reading beyond the list.
    const QueuePaper &paper = facts.papers.at(static_cast<std::size_t>(facts.defaultPaper));
    EXPECT_EQ(paper.size.id(), QPageSize::A4);
    EXPECT_EQ(paper.key, QStringLiteral("iso_a4_210x297mm"));
    // Margins in millimetres: 6.35 is a quarter of an inch at the sides, 12.7 half an inch at top
    // and bottom.
    EXPECT_NEAR(paper.margins.left(), 6.35, 1e-9);
    EXPECT_NEAR(paper.margins.right(), 6.35, 1e-9);
    EXPECT_NEAR(paper.margins.top(), 12.7, 1e-9);
    EXPECT_NEAR(paper.margins.bottom(), 12.7, 1e-9);
    const auto letters =
        std::count_if(facts.papers.begin(), facts.papers.end(),
                      [](const QueuePaper &p) { return p.size.id() == QPageSize::Letter; });
    EXPECT_EQ(letters, 1);

    ASSERT_EQ(facts.resolutions.size(), 3u);
    EXPECT_EQ(facts.resolutions[0].vertical, 300);
    EXPECT_EQ(facts.resolutions[1].vertical, 600);
    EXPECT_EQ(facts.resolutions[2].vertical, 1200);
    EXPECT_EQ(facts.resolutions[2].horizontal, 1200);
    // An index into `resolutions`, not a resolution: entry 1 of 300, 600, 1200 is the 600 that
    // defaultVerticalResolution() gives.
    EXPECT_EQ(facts.defaultResolution, 1);
    EXPECT_EQ(facts.defaultVerticalResolution(), 600);

    EXPECT_TRUE(facts.paperFor(QPageSize(QPageSize::Letter)).has_value());
    EXPECT_FALSE(facts.paperFor(QPageSize(QPageSize::A3)).has_value());
}

// Takes one queue through two situations: first present but stopped and refusing jobs, which is
// read as plain facts, then removed, which must be reported as a failure.
TEST(QueueFactsTest, StoppedRejectingAndMissingQueues)
{
    const std::string queue = "galbures-facts";
    AddFileQueue(queue, QueueFile(queue));
    DisableQueue(queue);
    RejectJobs(queue);
    const QueueFacts facts = ReadQueueFacts(QString::fromStdString(queue));
    EXPECT_EQ(facts.state, QueueState::Stopped);
    EXPECT_FALSE(facts.acceptingJobs);

    RemoveQueue(queue);
    // The exception is caught inside the counted lambda and only its text comes out, so the count
    // can still be compared: finding out that the queue is missing must take no second request.
    std::string failure;
    EXPECT_EQ(RequestsOf([&] {
                  failure = FailureOf([&] { ReadQueueFacts(QString::fromStdString(queue)); });
              }),
              1u);
    EXPECT_EQ(failure, kInvalidPrinter);
}

TEST(QueueFactsTest, ListsEveryQueueDefaultFirstInOneRequest)
{
    const std::string other = "galbures-a-listed";
    AddFileQueue(other, QueueFile(other));
    std::vector<QueueEntry> queues;
    EXPECT_EQ(RequestsOf([&] { queues = ListQueues(); }), 1u);
    // Removed before the first ASSERT, which would otherwise leave the test early and the queue
    // behind for later ones. QueueNames() below therefore no longer counts it, hence the + 1.
    RemoveQueue(other);

    ASSERT_EQ(queues.size(), QueueNames().size() + 1) << "the list was taken with one more queue";
    EXPECT_EQ(queues.front().name, QString::fromUtf8(kDefaultQueue));
    EXPECT_TRUE(queues.front().isDefault);
    const auto listed = std::find_if(queues.begin(), queues.end(), [&](const QueueEntry &e) {
        return e.name == QString::fromStdString(other);
    });
    // Must stop the test here, since the next line dereferences the iterator.
    ASSERT_NE(listed, queues.end());
    EXPECT_FALSE(listed->isDefault);
    EXPECT_EQ(std::count_if(queues.begin(), queues.end(),
                            [](const QueueEntry &e) { return e.isDefault; }),
              1);
}

// The text given when the queue is disabled must come back unchanged as the state message, beside
// the keyword reasons, which are a separate list.
TEST(QueueFactsTest, AStoppedQueueGivesItsReason)
{
    const std::string queue = "galbures-jammed";
    AddFileQueue(queue, QueueFile(queue));
    DisableQueue(queue, "Bourrage papier dans le bac 2");
    const QueueFacts stopped = ReadQueueFacts(QString::fromStdString(queue));
    RemoveQueue(queue);
    EXPECT_EQ(stopped.state, QueueState::Stopped);
    EXPECT_EQ(stopped.stateMessage, QStringLiteral("Bourrage papier dans le bac 2"));
    // Searched for rather than compared with the whole list, as other reasons may stand beside it.
    EXPECT_NE(std::find(stopped.stateReasons.begin(), stopped.stateReasons.end(),
                        QStringLiteral("paused")),
              stopped.stateReasons.end())
        << ::testing::PrintToString(stopped.stateReasons);

    const QueueFacts idle = ReadQueueFacts(QString::fromUtf8(kDefaultQueue));
    EXPECT_TRUE(idle.stateReasons.empty()) << "\"none\" is no reason";
}

// Paper sources of a PPD: the lines added to the fixture's, and whether it
// is written in French.
struct SourcesRow {
    // Goes into the queue's name, the PPD's file name and the test's name, so it must be unique
    // and made of letters and digits.
    const char *name;
    const char *lines;
    bool frenchDriver;
    // Order counts: the list is compared as a vector.
    std::vector<const char *> keywords;                        // as the spooler offers them
    // Only the sources expected to have a French name. The whole map is compared, so a name given
    // to any other source fails the row.
    std::vector<std::pair<const char *, const char *>> french; // keyword, the printer's name
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const SourcesRow &row, std::ostream *os) { *os << row.name; }

class SourceNames : public ::testing::TestWithParam<SourcesRow> { };

// Names come in two steps: ReadQueueFacts gives the source keywords, ReadDriverFacts fetches the
// driver's side in one more request, and ApplyDriverFacts joins them. Both reads need the queue,
// so it is removed only after them.
TEST_P(SourceNames, AreThePrintersOwnInFrenchOnlyWhereItsDriverSaysThem)
{
    const SourcesRow &row = GetParam();
    const std::string queue = std::string("galbures-sources-") + row.name;
    std::string ppd = FixturePpdWith(queue + ".ppd", row.lines);
    if (row.frenchDriver) {
        // Local to this block so that its destructor flushes and closes the file before
        // AddFileQueue takes the PPD.
        QFile file(QString::fromStdString(ppd));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        // replace() does nothing when the text is absent, and the row would then quietly test an
        // English driver.
        ASSERT_TRUE(text.contains("*LanguageVersion: English"));
        text.replace("*LanguageVersion: English", "*LanguageVersion: French");
        // Emptying the file also brings the position back to 0. Without it the new text, shorter
        // by a letter, would not replace the old one cleanly.
        file.resize(0);
        file.write(text);
    }
    AddFileQueue(queue, QueueFile(queue), ppd);
    QueueFacts facts = ReadQueueFacts(QString::fromStdString(queue));
    DriverFacts driver;
    const std::uint64_t requests = RequestsOf([&] { driver = ReadDriverFacts(facts.name); });
    RemoveQueue(queue);
    // The queue is gone by now: the names come from what the two reads already hold.
    ApplyDriverFacts(facts, driver);
    const std::map<QString, QString> &names = facts.sourceNames;

    std::vector<QString> keywords;
    for (const char *keyword : row.keywords)
        keywords.push_back(QString::fromUtf8(keyword));
    EXPECT_EQ(facts.sources, keywords);
    std::map<QString, QString> french;
    for (const auto &[keyword, name] : row.french)
        french.emplace(QString::fromUtf8(keyword), QString::fromUtf8(name));
    EXPECT_EQ(names, french);
    EXPECT_EQ(requests, 1u);
}

// The Latin-1 bytes are written as hexadecimal escapes, which take in every hexadecimal digit that
// follows. "\xe8re" works because r is not one; a letter from a to f there would need the literal
// split. In the first row "tray-2" and "manual" are offered as sources but expected to have no
// French name.
INSTANTIATE_TEST_SUITE_P(Drivers, SourceNames,
                         ::testing::Values(
                             // English texts and French translations of two of them, one in
                             // UTF-8 and one with a byte in hexadecimal.
                             SourcesRow{"Translated",
                                        kTraysPpdLines,
                                        false,
                                        {"auto", "tray-1", "tray-2", "manual"},
                                        {{"auto", "Sélection automatique"},
                                         {"tray-1", "Bac supérieur (500 feuilles)"}}},
                             // A driver written in French, in Latin-1, with names the spooler
                             // turns into keywords of its own.
                             SourcesRow{"French",
                                        "*OpenUI *InputSlot/Alimentation: PickOne\n"
                                        "*DefaultInputSlot: Cassette\n"
                                        "*InputSlot Cassette/Cassette principale: \"\"\n"
                                        "*InputSlot MP/Bac polyvalent \xe0 l'arri\xe8re: \"\"\n"
                                        "*InputSlot LowerTray/Tiroir du bas: \"\"\n"
                                        "*InputSlot Tray3/Bac 3 (option): \"\"\n"
                                        "*CloseUI: *InputSlot\n",
                                        true,
                                        {"main", "by-pass-tray", "bottom", "tray-3"},
                                        {{"main", "Cassette principale"},
                                         {"by-pass-tray", "Bac polyvalent à l'arrière"},
                                         {"bottom", "Tiroir du bas"},
                                         {"tray-3", "Bac 3 (option)"}}},
                             // English only: the printer has no French names.
                             SourcesRow{"English",
                                        "*OpenUI *InputSlot/Media Source: PickOne\n"
                                        "*DefaultInputSlot: Upper\n"
                                        "*InputSlot Upper/Upper Tray: \"\"\n"
                                        "*InputSlot ManualFeed/Manual Feed: \"\"\n"
                                        "*CloseUI: *InputSlot\n",
                                        false,
                                        {"top", "manual-feed"},
                                        {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Follows one choice to both places it must reach: the page set-up the sheet is drawn with, and
// the attributes of the job sent to the spooler.
TEST(QueueFactsTest, ChosenResolutionAndSourceGoToThePageAndTheJobOnlyWhenChosen)
{
    const QueueFacts facts = ReadQueueFacts(QString::fromUtf8(kDefaultQueue));
    struct Case {
        // Without a value the queue decides: the first row expects 600, the default resolution the
        // queue itself reports.
        std::optional<int> resolution;
        const char *source;
        int pageResolution;
        const char *jobResolution;
        const char *jobSource;
    };
    const Case cases[] = {
        {std::nullopt, "", 600, "", ""},
        {300, "", 300, "300dpi", ""},
        {1200, "manual", 1200, "1200dpi", "manual"},
    };
    for (const Case &c : cases) {
        // The three page resolutions differ, so the number alone tells which row failed.
        SCOPED_TRACE(c.pageResolution);
        Printer printer;
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = QString::fromUtf8(kDefaultQueue);
        destination.resolution = c.resolution;
        destination.source = QString::fromUtf8(c.source);
        printer.setDestination(destination);

        EXPECT_EQ(printer.takePageSetup().resolution, c.pageResolution);
        // The queue's own paper less its own margins, in whole device pixels.
        const QueuePaper &paper = facts.papers.at(std::size_t(facts.defaultPaper));
        // For paper 210 mm wide with 6.35 mm margins at 600 dpi: 197.3 mm * 600 / 25.4 = 4660.6,
        // cut to 4660 pixels. The conversion to int drops the fraction, so no pixel reaches into
        // the margin.
        const double pixelsPerMm = c.pageResolution / kMillimetresPerInch;
        EXPECT_EQ(printer.takePageSetup().printableArea.size(),
                  QSize(int((paper.sizeMm.width() - paper.margins.left() - paper.margins.right()) *
                            pixelsPerMm),
                        int((paper.sizeMm.height() - paper.margins.top() - paper.margins.bottom()) *
                            pixelsPerMm)));
        RecordingNotice notice;
        // Has to stop the test on failure: with no new job, LatestJobId could give the job of an
        // earlier turn and the attributes would be compared with the wrong one.
        ASSERT_TRUE(PrintSheet(printer, notice)) << ::testing::PrintToString(notice.texts);
        const int job = LatestJobId(kDefaultQueue);
        EXPECT_EQ(JobAttributeText(job, "printer-resolution"), c.jobResolution);
        EXPECT_EQ(JobAttributeText(job, "media-source"), c.jobSource);
        // Waiting for the end keeps a turn's job from overlapping the next one's, and shows that
        // the queue really completes a job with the chosen options.
        ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobList();
    }
}

} // namespace
} // namespace galbures::test

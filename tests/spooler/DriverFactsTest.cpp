// What the page set-up reads of a queue's driver: from small PPDs that show
// one choice each, and from the real drivers' queues of drivers-fixture.sh.

#include "OwnPpd.h"
#include "SpoolerSupport.h"
#include "Units.h"
#include "WindowFakes.h"

#include "ChoiceNames.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"
#include "cups/CupsQueue.h"
#include "QueueFacts.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <cups/ipp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace galbures::test {
namespace {

using Choices = std::vector<std::pair<QString, QString>>;

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct PpdCase {
    const char *name;
    const char *options; // PPD lines after a minimal header
    // Empty means that the reader must report no resolution at all, not a default one.
    std::optional<QueueResolution> resolution;
    Choices unscaled;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its output
// instead of the raw bytes of the struct.
void PrintTo(const PpdCase &c, std::ostream *os) { *os << c.name; }

// Says nothing of resolution or scaling, so whatever the reader reports of them comes from the
// lines a case appends.
constexpr const char *kHeader = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TEST.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Test"
*ShortNickName: "Test"
*NickName: "Test"
*PSVersion: "(3010.000) 0"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
)PPD";

class DriverFileTest : public ::testing::TestWithParam<PpdCase> { };

TEST_P(DriverFileTest, ReadsTheResolutionAndTheChoicesThatKeepThePageUnscaled)
{
    const PpdCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.ppd"));
    {
        // The inner block closes the stream, which flushes the file before it is read back.
        std::ofstream ppd(path.toStdString());
        ppd << kHeader << c.options;
    }
    const DriverFacts facts = ReadDriverFile(path);
    // Stops the test on a mismatch, since the values compared below exist only when both sides
    // have one.
    ASSERT_EQ(facts.resolution.has_value(), c.resolution.has_value());
    if (c.resolution) {
        EXPECT_EQ(facts.resolution->horizontal, c.resolution->horizontal);
        EXPECT_EQ(facts.resolution->vertical, c.resolution->vertical);
    }
    EXPECT_EQ(facts.unscaledChoices, c.unscaled);
}

INSTANTIATE_TEST_SUITE_P(
    Ppds, DriverFileTest,
    ::testing::Values(
        PpdCase{"NothingSaid", "", std::nullopt, {}},
        // hpcups: the quality sets the resolution; the last one emitted wins.
        PpdCase{"ResolutionFromTheQuality",
                "*OpenUI *OutputMode: PickOne\n*OrderDependency: 10 AnySetup *OutputMode\n"
                "*DefaultOutputMode: Draft\n"
                "*OutputMode Normal: \"<</HWResolution[600 600]>>setpagedevice\"\n"
                "*OutputMode Draft: \"<</OutputType(-1)/HWResolution[300 300]>>setpagedevice\"\n"
                "*CloseUI: *OutputMode\n",
                QueueResolution{300, 300},
                {}},
        PpdCase{"LaterOrderWins",
                "*OpenUI *Resolution: PickOne\n*OrderDependency: 20 AnySetup *Resolution\n"
                "*DefaultResolution: 1200dpi\n"
                "*Resolution 1200dpi: \"<</HWResolution[1200 1200]>>setpagedevice\"\n"
                "*CloseUI: *Resolution\n"
                "*OpenUI *OutputMode: PickOne\n*OrderDependency: 10 AnySetup *OutputMode\n"
                "*DefaultOutputMode: Normal\n"
                "*OutputMode Normal: \"<</HWResolution[600 600]>>setpagedevice\"\n"
                "*CloseUI: *OutputMode\n",
                QueueResolution{1200, 1200},
                {}},
        PpdCase{"ResolutionByItsNameOnly",
                "*OpenUI *Resolution: PickOne\n*DefaultResolution: 720x360dpi\n"
                "*Resolution 720x360dpi: \"\"\n*CloseUI: *Resolution\n",
                QueueResolution{720, 360},
                {}},
        PpdCase{"GutenprintShrinks",
                "*OpenUI *StpiShrinkOutput: PickOne\n*DefaultStpiShrinkOutput: Shrink\n"
                "*StpiShrinkOutput Shrink: \"\"\n*StpiShrinkOutput Crop: \"\"\n"
                "*StpiShrinkOutput Expand: \"\"\n*CloseUI: *StpiShrinkOutput\n",
                std::nullopt,
                Choices{{QStringLiteral("StpiShrinkOutput"), QStringLiteral("Crop")}}},
        PpdCase{"HpPostScriptScales",
                "*OpenUI *HPAutoScaling: PickOne\n*DefaultHPAutoScaling: Off\n"
                "*HPAutoScaling Off: \" \"\n*HPAutoScaling Letter: \"<<>> setpagedevice\"\n"
                "*CloseUI: *HPAutoScaling\n",
                std::nullopt, Choices{{QStringLiteral("HPAutoScaling"), QStringLiteral("Off")}}},
        PpdCase{"RicohFitsToPaper",
                "*OpenUI *RIPaperPolicy: PickOne\n*DefaultRIPaperPolicy: NearestSizeAdjust\n"
                "*RIPaperPolicy PromptUser: \"\"\n*RIPaperPolicy NearestSizeAdjust: \"\"\n"
                "*CloseUI: *RIPaperPolicy\n",
                std::nullopt,
                Choices{{QStringLiteral("RIPaperPolicy"), QStringLiteral("PromptUser")}}},
        PpdCase{"HpFitsToPaper",
                "*OpenUI *HPOption_PaperPolicy/Fit to Page: PickOne\n"
                "*DefaultHPOption_PaperPolicy: NearestSizeAdjust\n"
                "*HPOption_PaperPolicy PromptUser/Prompt User: \"\"\n"
                "*HPOption_PaperPolicy NearestSizeAdjust/Nearest Size and Scale: \"\"\n"
                "*CloseUI: *HPOption_PaperPolicy\n",
                std::nullopt,
                Choices{{QStringLiteral("HPOption_PaperPolicy"), QStringLiteral("PromptUser")}}},
        // Sent as the PPD spells it.
        PpdCase{
            "SamsungFitsToPaper",
            "*OpenUI *PaperPolicy/Fit to Page: PickOne\n*DefaultPaperPolicy: NearestSizeAdjust\n"
            "*PaperPolicy Promptuser/Prompt User: \"\"\n"
            "*PaperPolicy NearestSizeAdjust/Nearest Size and Scale: \"\"\n"
            "*CloseUI: *PaperPolicy\n",
            std::nullopt, Choices{{QStringLiteral("PaperPolicy"), QStringLiteral("Promptuser")}}},
        PpdCase{"KonicaMinoltaScales",
                "*OpenUI *KMNearestSize: Boolean\n*DefaultKMNearestSize: True\n"
                "*KMNearestSize True: \"\"\n*KMNearestSize False: \"\"\n*CloseUI: *KMNearestSize\n",
                std::nullopt, Choices{{QStringLiteral("KMNearestSize"), QStringLiteral("False")}}},
        // An option of that name without the choice that keeps the page is
        // left to the queue.
        PpdCase{"NoChoiceToKeepThePage",
                "*OpenUI *StpiShrinkOutput: PickOne\n*DefaultStpiShrinkOutput: Shrink\n"
                "*StpiShrinkOutput Shrink: \"\"\n*CloseUI: *StpiShrinkOutput\n",
                std::nullopt,
                {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A PPD's papers: their exact sizes, named by its French translations,
// else by its own texts.
TEST(DriverFileTest, ReadsThePapersExactSizesAndNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("papers.ppd"));
    {
        // The header's PageSize with two more sizes.
        std::string header(kHeader);
        const std::string a4 = "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n";
        header.insert(header.find(a4) + a4.size(),
                      "*PageSize 5x13/Eight Point 5x13: \"\"\n*PageSize 16K/16K: \"\"\n");
        std::ofstream ppd(path.toStdString());
        ppd << header
            << "*OpenUI *InputSlot: PickOne\n*DefaultInputSlot: Tray1\n"
               "*InputSlot Tray1/Tray 1: \"\"\n*CloseUI: *InputSlot\n"
               "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595.44 841.68\"\n"
               "*PaperDimension 5x13/Eight Point 5x13: \"360 936\"\n"
               "*PaperDimension 16K/16K: \"558 774\"\n"
               "*fr.PageSize 5x13/Huit points 5 × 13: \"\"\n"
               "*fr.InputSlot Tray1/Bac <E0> gauche: \"\"\n";
    }
    const DriverFacts facts = ReadDriverFile(path);
    std::vector<std::pair<std::string, std::string>> papers;
    for (const DriverPaper &paper : facts.papers)
        papers.emplace_back(std::to_string(paper.points.width()) + "x" +
                                std::to_string(paper.points.height()),
                            paper.name.toStdString());
    EXPECT_NE(std::find(papers.begin(), papers.end(),
                        std::pair<std::string, std::string>("360.000000x936.000000",
                                                            "Huit points 5 × 13")),
              papers.end())
        << ::testing::PrintToString(papers);
    EXPECT_NE(std::find(papers.begin(), papers.end(),
                        std::pair<std::string, std::string>("558.000000x774.000000", "16K")),
              papers.end())
        << ::testing::PrintToString(papers);
    EXPECT_EQ(facts.sourceNames, (std::map<QString, QString>{
                                     {QStringLiteral("tray-1"), QStringLiteral("Bac à gauche")}}));
}

TEST(DriverFileTest, NoPpdIsNoDriver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("not.ppd"));
    {
        std::ofstream text(path.toStdString());
        text << "%PDF-1.4 not a PPD\n";
    }
    const DriverFacts facts = ReadDriverFile(path);
    EXPECT_FALSE(facts.resolution);
    EXPECT_TRUE(facts.resolutions.empty());
    EXPECT_TRUE(facts.unscaledChoices.empty());
    EXPECT_FALSE(ReadDriverFile(dir.filePath(QStringLiteral("missing.ppd"))).resolution);
}

// A resolution the driver draws at, and the choice that sets it:
// "600x600 OutputMode=Normal".
std::vector<std::string> Drawn(const DriverFacts &facts)
{
    std::vector<std::string> drawn;
    for (const DriverResolution &d : facts.resolutions) {
        std::string line =
            std::to_string(d.resolution.horizontal) + "x" + std::to_string(d.resolution.vertical);
        for (const auto &[option, choice] : d.choices)
            line += " " + option.toStdString() + "=" + choice.toStdString();
        drawn.push_back(line);
    }
    return drawn;
}

// A label of megabytes, of "<" that open no hexadecimal string and of
// ones that do: it is read in one pass, kept cut to a name's length, and
// the lines after it are still read. Only the choices asked for are kept.
TEST(DriverFileTest, LongLabelsAreCutAndOnlyTheChoicesAskedForAreKept)
{
    QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*LanguageVersion: French\n";
    for (int i = 0; i < 5000; ++i)
        ppd += "*InputSlot Other" + QByteArray::number(i) + "/Autre: \"\"\n";
    QByteArray label;
    while (label.size() < 6 * 1024 * 1024)
        label += "<E9><< <4";
    ppd += "*InputSlot Tray1/Bac " + label + ": \"\"\n";
    ppd += "*fr.InputSlot Tray2/Bac inf<E9>rieur: \"\"\n";
    QBuffer file(&ppd);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::map<PpdChoice, QString> texts = FrenchChoiceTexts(file, [](const PpdChoice &choice) {
        return choice.first == QLatin1String("InputSlot") &&
               (choice.second == QLatin1String("Tray1") ||
                choice.second == QLatin1String("Tray2") ||
                choice.second == QLatin1String("Other7"));
    });
    ASSERT_EQ(texts.size(), 3u);
    const QString cut = texts.at({QStringLiteral("InputSlot"), QStringLiteral("Tray1")});
    EXPECT_EQ(cut.size(), 128);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Bac é<< <4é<< <4"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_EQ(texts.at({QStringLiteral("InputSlot"), QStringLiteral("Tray2")}),
              QStringLiteral("Bac inférieur"));
    EXPECT_EQ(texts.at({QStringLiteral("InputSlot"), QStringLiteral("Other7")}),
              QStringLiteral("Autre"));
}

struct QueueCase {
    const char *queue;
    QueueResolution resolution;
    std::vector<std::string> drawn;
    Choices unscaled;
};

// The real drivers' PPDs, as the spooler serves them.
TEST(DriverFactsTest, ReadsTheRealDriversFromTheSpooler)
{
    const QueueCase cases[] = {
        // The print quality sets it; Best draws at Normal's 600 dpi.
        {"hpcups", {600, 600}, {"600x600 OutputMode=Normal", "300x300 OutputMode=Draft"}, {}},
        {"brlaser", {600, 600}, {"600x600 Resolution=600dpi", "1200x1200 Resolution=1200dpi"}, {}},
        // The print quality, drawn after it, overrides every Resolution
        // choice; Best draws at Ultra Photo's.
        {"gutenprint",
         {720, 360},
         {"720x360 StpQuality=Standard", "360x180 StpQuality=Economy", "360x360 StpQuality=Draft",
          "720x720 StpQuality=High", "1440x720 StpQuality=Photo", "1440x1440 StpQuality=HighPhoto",
          "2880x1440 StpQuality=UltraPhoto"},
         Choices{{QStringLiteral("StpiShrinkOutput"), QStringLiteral("Crop")}}},
        {"postscript",
         {600, 600},
         {"300x300 Resolution=300dpi", "600x600 Resolution=600dpi", "1200x1200 Resolution=1200dpi"},
         {}},
    };
    for (const QueueCase &c : cases) {
        SCOPED_TRACE(c.queue);
        const DriverFacts facts = ReadDriverFacts(QString::fromLatin1(c.queue));
        ASSERT_TRUE(facts.resolution);
        EXPECT_EQ(facts.resolution->horizontal, c.resolution.horizontal);
        EXPECT_EQ(facts.resolution->vertical, c.resolution.vertical);
        EXPECT_EQ(Drawn(facts), c.drawn);
        EXPECT_EQ(facts.unscaledChoices, c.unscaled);
    }
    // A queue the spooler does not have has no driver to read.
    const DriverFacts none = ReadDriverFacts(QStringLiteral("no-such-queue"));
    EXPECT_FALSE(none.resolution);
    EXPECT_TRUE(none.unscaledChoices.empty());
}

// The Kyocera's PPD, in French: of its seven trays, only Cassette 1 and the
// multi-purpose feeder are installed (its *Installable defaults: no
// cassette feeder, the multi-purpose one as optional feeder).
TEST(DriverFactsTest, OffersOnlyTheInstalledSourcesByTheDriversOwnNames)
{
    QueueFacts facts = ReadQueueFacts(QStringLiteral("postscript"));
    EXPECT_EQ(facts.sources.size(), 7u) << "the spooler offers every tray";
    const DriverFacts driver = ReadDriverFacts(facts.name);
    ApplyDriverFacts(facts, driver);
    EXPECT_EQ(facts.sources,
              (std::vector<QString>{QStringLiteral("internal"), QStringLiteral("mf-1")}));
    const std::map<QString, QString> names = {
        {QStringLiteral("internal"), QStringLiteral("Cassette 1")},
        {QStringLiteral("mf-1"), QStringLiteral("Bac multi-usages")}};
    EXPECT_EQ(facts.sourceNames, names);
}

// What a job on the Kyocera carries: an installed source goes to its driver
// as its own InputSlot choice (the spooler turns a job's media-source into
// none: the PostScript would select the first cassette); one its installed
// options rule out (the second cassette), which its driver would silently
// replace by another, is not asked for.
TEST(DriverFactsTest, AJobAsksOnlyForAnInstalledSource)
{
    struct Case {
        const char *source;
        const char *mediaSource; // the job's media-source; "" for none
        const char *inputSlot;   // the tray the PostScript selects
    };
    for (const Case &c :
         {Case{"mf-1", "mf-1", "*InputSlot MF1"}, Case{"pf-310-a", "", "*InputSlot Internal"}}) {
        SCOPED_TRACE(c.source);
        Printer printer;
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = QStringLiteral("postscript");
        destination.source = QString::fromLatin1(c.source);
        printer.setDestination(destination);
        SheetParameters sheet;
        FakeInputs inputs(1, 5, 1, false);
        RecordingNotice notice;
        ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run())
            << ::testing::PrintToString(notice.texts);
        const int job = LatestJobId("postscript");
        ASSERT_EQ(WaitForJobEnd(job, std::chrono::seconds(120)), IPP_JSTATE_COMPLETED)
            << JobFailureReason(job);
        EXPECT_EQ(JobAttributeText(job, "media-source"), c.mediaSource);
        // The PostScript the printer would receive selects the tray.
        std::ifstream kept(SpoolerDir() + "/drivers/postscript-" + std::to_string(job) + ".ps",
                           std::ios::binary);
        const std::string ps((std::istreambuf_iterator<char>(kept)),
                             std::istreambuf_iterator<char>());
        ASSERT_FALSE(ps.empty());
        EXPECT_NE(ps.find(c.inputSlot), std::string::npos);
        EXPECT_EQ(ps.find("*InputSlot PF310A"), std::string::npos);
    }
}

// What the set-up dialog lists: the resolutions the driver draws at, its
// current one the default, not the spooler's printer-resolution-supported.
TEST(DriverFactsTest, OffersTheResolutionsTheDriverDrawsAt)
{
    struct Case {
        const char *queue;
        std::vector<std::string> offered; // "HxV", the default first
    };
    for (const Case &c :
         {Case{"hpcups", {"600x600", "300x300"}}, Case{"gutenprint",
                                                       {"720x360", "360x180", "360x360", "720x720",
                                                        "1440x720", "1440x1440", "2880x1440"}}}) {
        SCOPED_TRACE(c.queue);
        QueueFacts facts = ReadQueueFacts(QString::fromLatin1(c.queue));
        const auto listed = [&facts] {
            std::vector<std::string> all;
            for (const QueueResolution &r : facts.resolutions)
                all.push_back(std::to_string(r.horizontal) + "x" + std::to_string(r.vertical));
            return all;
        };
        std::cout << c.queue << ": the spooler offers " << ::testing::PrintToString(listed())
                  << ", default " << facts.defaultResolution << "\n";
        ApplyDriverFacts(facts, ReadDriverFacts(facts.name));
        EXPECT_EQ(listed(), c.offered);
        EXPECT_EQ(facts.defaultResolution, 0);
    }
}

// The PPD's own names of its sizes that are no standard one, with the size;
// the standard ones keep their French names.
TEST(DriverFactsTest, NamesPapersAsTheDriverDoes)
{
    QueueFacts facts = ReadQueueFacts(QStringLiteral("postscript"));
    ApplyDriverFacts(facts, ReadDriverFacts(facts.name));
    std::vector<QString> shown;
    for (const QueuePaper &paper : facts.papers)
        shown.push_back(PaperName(paper));
    for (const char *name : {"16K (7,75 × 10,75\u00a0po)", "Oficio II (8,5 × 13\u00a0po)", "A4",
                             "Lettre US", "Folio (210 × 330\u00a0mm)"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), QString::fromUtf8(name)), shown.end())
            << name << " not in " << ::testing::PrintToString(shown);
}

// The queue's own paper exactly as its PPD gives it, not the spooler's
// rounded size: Generic PDF's A4 is 595 x 842 points, hpcups' 595.44 x 841.68.
TEST(DriverFactsTest, PapersHaveThePpdsExactSize)
{
    struct Case {
        const char *queue;
        QSizeF points;
    };
    // A queue of the generic PDF printer's PPD, as the fixture made it.
    const std::string generic = "galbures-generic-pdf";
    AddFileQueue(generic, QueueFile(generic), FixturePpd());
    for (const Case &c :
         {Case{generic.c_str(), QSizeF(595, 842)}, Case{"hpcups", QSizeF(595.44, 841.68)}}) {
        SCOPED_TRACE(c.queue);
        QueueFacts facts = ReadQueueFacts(QString::fromLatin1(c.queue));
        const std::optional<QueuePaper> before = facts.paperFor(QPageSize(QPageSize::A4));
        ASSERT_TRUE(before);
        ApplyDriverFacts(facts, ReadDriverFacts(facts.name));
        const std::optional<QueuePaper> after = facts.paperFor(QPageSize(QPageSize::A4));
        ASSERT_TRUE(after);
        const QSizeF points = after->sizeMm * (kPointsPerInch / kMillimetresPerInch);
        std::cout << c.queue << ": A4 "
                  << before->sizeMm.width() * kPointsPerInch / kMillimetresPerInch << " x "
                  << before->sizeMm.height() * kPointsPerInch / kMillimetresPerInch
                  << " pt from the spooler, " << points.width() << " x " << points.height()
                  << " pt from the PPD\n";
        // libcups keeps PPD sizes as floats: 595.44 is 595.4400024.
        EXPECT_NEAR(points.width(), c.points.width(), 1e-4);
        EXPECT_NEAR(points.height(), c.points.height(), 1e-4);
    }
    RemoveQueue(generic);
}

} // namespace
} // namespace galbures::test

// The printer set-up of the main window against the private spooler, with
// two queues that differ: the fixture's A4 queue at 600 ppp and a Letter
// queue at 300 ppp. What is confirmed there takes every later print, and
// what reaches paper is measured.

#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "SetUpDriving.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"
#include "WindowDriving.h"

#include "cups/CupsQueue.h"
#include "DrawingSurface.h"
#include "Printer.h"
#include "SheetParameters.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <QFile>
#include <QPageSize>
#include <QPushButton>
#include <QRegularExpression>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

const char *const kLetterQueue = "galbures-letter";
// Four paper sources, two of them with French names in its PPD.
const char *const kTraysQueue = "galbures-trays";
const char *const kTraysPpdLines = "*OpenUI *InputSlot/Media Source: PickOne\n"
                                   "*DefaultInputSlot: Auto\n"
                                   "*InputSlot Auto/Auto Select: \"\"\n"
                                   "*InputSlot Tray1/Tray 1: \"\"\n"
                                   "*InputSlot Tray2/Tray 2: \"\"\n"
                                   "*InputSlot Manual/Manual Feed: \"\"\n"
                                   "*CloseUI: *InputSlot\n"
                                   "*fr.Translation InputSlot/Source: \"\"\n"
                                   "*fr.InputSlot Auto/Sélection automatique: \"\"\n"
                                   "*fr.InputSlot Tray1/Bac supérieur (500 feuilles): \"\"\n";
constexpr double kPaperSizeSlackMm = 0.5; // PPDs round sizes to whole points
constexpr int kRadiusCm = 5;

std::string LetterQueueFile() { return SpoolerDir() + "/letter.pdf"; }

// The fixture's PPD with Letter and 300 ppp as its defaults.
std::string WriteLetterPpd()
{
    QFile a4(QString::fromStdString(FixturePpd()));
    if (!a4.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + FixturePpd());
    QString text = QString::fromLatin1(a4.readAll());
    static const QRegularExpression paperDefaults(
        QStringLiteral("^\\*Default(PageSize|PageRegion|ImageableArea|PaperDimension): A4$"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression resolutionDefault(QStringLiteral("^\\*DefaultResolution: .*$"),
                                                      QRegularExpression::MultilineOption);
    text.replace(paperDefaults, QStringLiteral("*Default\\1: Letter"));
    text.replace(resolutionDefault, QStringLiteral("*DefaultResolution: 300dpi"));
    const std::string path = SpoolerDir() + "/galbures-letter.ppd";
    QFile letter(QString::fromStdString(path));
    if (!letter.open(QIODevice::WriteOnly) || letter.write(text.toLatin1()) < 0)
        throw std::runtime_error("cannot write " + path);
    return path;
}

class SetUpOnSpooler : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fs::remove(LetterQueueFile());
        AddFileQueue(kLetterQueue, LetterQueueFile(), WriteLetterPpd());
        AddFileQueue(kTraysQueue, QueueFile(kTraysQueue),
                     FixturePpdWith("galbures-trays.ppd", kTraysPpdLines));
    }
    static void TearDownTestSuite()
    {
        RemoveQueue(kLetterQueue);
        RemoveQueue(kTraysQueue);
    }

    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Opens the set-up with the main window's button; whether it came up.
    bool inSetUp(const std::function<void(const SetUpForm &)> &act)
    {
        return OpenSetUp(form.findChild<QPushButton *>(QStringLiteral("Button2")), act);
    }

    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form{printer, sheet, notice};
};

QString NameOf(const char *queue) { return QString::fromLatin1(queue); }
const QString kPdfFile = QStringLiteral("Fichier PDF");
// The name "Taille" shows for each paper these tests choose.
QString PaperName(QPageSize::PageSizeId id)
{
    switch (id) {
    case QPageSize::A4:
        return QStringLiteral("A4");
    case QPageSize::Letter:
        return QStringLiteral("Lettre US");
    case QPageSize::Legal:
        return QStringLiteral("Légal US");
    case QPageSize::Envelope10:
        return QStringLiteral("Enveloppe US n°\u00a010 (4,125 × 9,5\u00a0po)");
    default:
        ADD_FAILURE() << "no name for paper " << id;
        return {};
    }
}

// Picks a destination in "Nom": a queue by its name, or the PDF file.
void ChooseDestination(const SetUpForm &setUp, const QString &destination)
{
    QComboBox *names = setUp.names();
    const int at = destination == kPdfFile ? names->count() - 1 : names->findData(destination);
    ASSERT_GE(at, 0) << "no " << destination.toStdString() << " in Nom";
    names->setCurrentIndex(at);
}

// ---- Switching "Nom" -----------------------------------------------------------

struct SwitchRow {
    const char *name;
    PrintDestination::Kind fromKind;
    const char *from;               // queue name, or the PDF file
    QPageSize::PageSizeId paper;    // chosen there, with Paysage
    QString to;                     // queue name or kPdfFile
    QPageSize::PageSizeId expected; // paper shown after the switch
    const char *expectedResolution;
};

void PrintTo(const SwitchRow &row, std::ostream *os) { *os << row.name; }

class SwitchingNom : public SetUpOnSpooler, public ::testing::WithParamInterface<SwitchRow> { };

TEST_P(SwitchingNom, KeepsTheOrientationAndThePaperWhereItIsOffered)
{
    const SwitchRow &row = GetParam();
    const QString pdf = QString::fromStdString(SpoolerDir() + "/switch.pdf");
    PrintDestination before;
    before.kind = row.fromKind;
    before.name = row.fromKind == PrintDestination::Kind::PdfFile ? pdf : NameOf(row.from);
    before.layout = QPageLayout(QPageSize(row.paper), QPageLayout::Landscape, QMarginsF());
    printer.setDestination(before);

    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        // Opened on the destination, its paper and the orientation.
        EXPECT_EQ(setUp.names()->currentText(),
                  row.fromKind == PrintDestination::Kind::PdfFile ? kPdfFile : NameOf(row.from));
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(row.paper));
        EXPECT_TRUE(setUp.landscape()->isChecked());

        const std::uint64_t requests = SpoolerRequestCount();
        ChooseDestination(setUp, row.to);
        if (row.to != kPdfFile) {
            EXPECT_EQ(SpoolerRequestCount() - requests, 2u)
                << "facts and driver not read in one request each";
        }
        EXPECT_TRUE(setUp.landscape()->isChecked()) << "the orientation was lost";
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(row.expected));
        EXPECT_EQ(setUp.resolutions()->currentText(), QString::fromUtf8(row.expectedResolution));
        // Annuler: nothing of it stays.
        Click(setUp.cancel());
    }));
    EXPECT_TRUE(SameDestination(printer.destination(), before));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchingNom,
    ::testing::Values(
        // Both queues have both papers; the resolution is each queue's default.
        SwitchRow{"A4QueueToLetterQueueKeepsA4", PrintDestination::Kind::Queue, kDefaultQueue,
                  QPageSize::A4, NameOf(kLetterQueue), QPageSize::A4, "300 ppp"},
        SwitchRow{"LetterQueueToA4QueueKeepsLetter", PrintDestination::Kind::Queue, kLetterQueue,
                  QPageSize::Letter, NameOf(kDefaultQueue), QPageSize::Letter, "600 ppp"},
        SwitchRow{"PdfFileToLetterQueueKeepsLegal", PrintDestination::Kind::PdfFile, nullptr,
                  QPageSize::Legal, NameOf(kLetterQueue), QPageSize::Legal, "300 ppp"},
        // A file has no envelope sizes: its own default paper.
        SwitchRow{"EnvelopeOnAQueueToPdfFileTakesA4", PrintDestination::Kind::Queue, kDefaultQueue,
                  QPageSize::Envelope10, kPdfFile, QPageSize::A4, "1200 ppp"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Confirming --------------------------------------------------------------

struct ConfirmRow {
    const char *name;
    const char *queue;
    std::optional<int> chosenResolution; // none: the queue's default, left as shown
    QPageSize::PageSizeId paper;         // chosen
    int dpi;                             // of the page
    double pixelsPerMm;
};

void PrintTo(const ConfirmRow &row, std::ostream *os) { *os << row.name; }

// The horizontal scale of each page matrix the PDF's content sets, in points
// per device pixel: 72 / the page's resolution.
std::vector<double> PageMatrixScales(const std::string &printed)
{
    QFile file(QString::fromStdString(printed));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + printed);
    QByteArray bytes = file.readAll();
    // The printer's job language header comes before the PDF.
    bytes.remove(0, bytes.indexOf("%PDF-"));
    const QString plain = QString::fromStdString(SpoolerDir() + "/matrix.pdf");
    QFile raw(plain + QStringLiteral(".in"));
    if (!raw.open(QIODevice::WriteOnly) || raw.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + raw.fileName().toStdString());
    raw.close();
    // Uncompressed content streams.
    RunTool(QStringLiteral("qpdf"),
            {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), raw.fileName(),
             plain});
    QFile qdf(plain);
    if (!qdf.open(QIODevice::ReadOnly))
        throw std::runtime_error("qpdf wrote nothing");
    static const QRegularExpression matrix(
        QStringLiteral("([\\d.]+) 0 0 -([\\d.]+) [-\\d.]+ [-\\d.]+ cm"));
    std::vector<double> scales;
    for (const QRegularExpressionMatch &m : matrix.globalMatch(QString::fromLatin1(qdf.readAll())))
        scales.push_back(m.captured(1).toDouble());
    return scales;
}

class ConfirmingTheSetUp : public SetUpOnSpooler,
                           public ::testing::WithParamInterface<ConfirmRow> { };

TEST_P(ConfirmingTheSetUp, PrintsThereAtTrueSizeAndReopensAsChosen)
{
    const ConfirmRow &row = GetParam();
    const std::string printed = QLatin1String(row.queue) == QLatin1String(kDefaultQueue)
                                    ? DefaultQueueFile()
                                    : LetterQueueFile();
    const char *other =
        QLatin1String(row.queue) == QLatin1String(kDefaultQueue) ? kLetterQueue : kDefaultQueue;
    fs::remove(printed);
    // One arc, whole on the page.
    form.findChild<SpinEdit *>(QStringLiteral("SpinEdit1"))->setValue(kRadiusCm);
    form.findChild<SpinEdit *>(QStringLiteral("SpinEdit2"))->setValue(kRadiusCm);

    const QString resolutionShown = QStringLiteral("%1 ppp").arg(row.dpi);
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(row.queue));
        Choose(setUp.papers(), PaperName(row.paper));
        if (row.chosenResolution)
            Choose(setUp.resolutions(), resolutionShown);
        EXPECT_EQ(setUp.resolutions()->currentText(), resolutionShown);
        QTest::keyClick(setUp.dialog, Qt::Key_Return);
    }));
    const PrintDestination &chosen = printer.destination();
    EXPECT_EQ(chosen.kind, PrintDestination::Kind::Queue);
    EXPECT_EQ(chosen.name, NameOf(row.queue));
    EXPECT_EQ(chosen.resolution, row.dpi);
    ASSERT_TRUE(chosen.layout.has_value());
    EXPECT_EQ(chosen.layout->pageSize().id(), row.paper);

    // Reopened as confirmed.
    SetUpShown reopened;
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        reopened = setUp.shown();
        setUp.dialog->reject();
    }));
    EXPECT_EQ(reopened, (SetUpShown{NameOf(row.queue), QString(), PaperName(row.paper),
                                    resolutionShown, false}));

    // The page as the print will draw it.
    const GaugePage gauge = GaugePageOf(printer);
    EXPECT_EQ(gauge.setup.resolution, row.dpi);

    const int otherJobs = LatestJobId(other);
    Click(form.findChild<QPushButton *>(QStringLiteral("Button1")));
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    EXPECT_EQ(sheet.PixelsPerMm, row.pixelsPerMm);
    const int job = LatestJobId(row.queue);
    ASSERT_NE(job, 0) << "nothing reached " << row.queue;
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(LatestJobId(other), otherJobs) << other << " printed too";

    // The page drawn at the chosen resolution.
    const std::vector<double> scales = PageMatrixScales(printed);
    ASSERT_FALSE(scales.empty()) << "no page matrix in " << printed;
    EXPECT_NEAR(scales.front(), 72.0 / row.dpi, 1e-6);

    // On the queue's paper, at true size.
    const PrintedPage page = PrintedPage::Rasterise(printed);
    const QSizeF paper = QPageSize(row.paper).size(QPageSize::Millimeter);
    EXPECT_NEAR(page.paperWidthMm(), paper.width(), kPaperSizeSlackMm);
    EXPECT_NEAR(page.paperHeightMm(), paper.height(), kPaperSizeSlackMm);
    const double radius = kRadiusCm * 10.0;
    const double topMm = kFixtureTopMarginMm + gauge.arcTopMm(0);
    ArcSearch search;
    search.centre = {page.paperWidthMm() / 2, topMm + radius};
    search.radius = radius;
    const ArcMeasure m = MeasureArc(page, search);
    ASSERT_GE(m.samples, kMinimumRays) << m;
    EXPECT_NEAR(m.circle.radius, radius, kRadiusToleranceMm) << m;
}

INSTANTIATE_TEST_SUITE_P(Queues, ConfirmingTheSetUp,
                         ::testing::Values(ConfirmRow{"A4QueueAt300Chosen", kDefaultQueue, 300,
                                                      QPageSize::A4, 300, 11.811023622047244},
                                           ConfirmRow{"LetterQueueAtItsDefaultResolution",
                                                      kLetterQueue, std::nullopt, QPageSize::Letter,
                                                      300, 11.811023622047244},
                                           ConfirmRow{"LetterQueueAt1200Chosen", kLetterQueue, 1200,
                                                      QPageSize::Letter, 1200, 47.24409448818898}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- What the form names -----------------------------------------------------

// Every item of a box: its text and its data.
std::vector<std::pair<QString, QString>> ItemsOf(const QComboBox *box)
{
    std::vector<std::pair<QString, QString>> items;
    for (int i = 0; i < box->count(); ++i)
        items.emplace_back(box->itemText(i), box->itemData(i).toString());
    return items;
}

std::vector<QString> TextsOf(const QComboBox *box)
{
    std::vector<QString> texts;
    for (int i = 0; i < box->count(); ++i)
        texts.push_back(box->itemText(i));
    return texts;
}

bool Has(const std::vector<QString> &texts, const QString &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(SetUpOnSpooler, SourcesShowThePrintersFrenchNamesElseOursAndSendTheKeyword)
{
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kTraysQueue));
        const std::vector<std::pair<QString, QString>> expected = {
            {QStringLiteral("Sélection automatique"), QStringLiteral("auto")},
            {QStringLiteral("Bac supérieur (500 feuilles)"), QStringLiteral("tray-1")},
            {QStringLiteral("Bac 2"), QStringLiteral("tray-2")},
            {QStringLiteral("Alimentation manuelle"), QStringLiteral("manual")},
        };
        EXPECT_EQ(ItemsOf(setUp.sources()), expected);
        EXPECT_TRUE(setUp.sources()->isVisibleTo(setUp.dialog));
        Choose(setUp.sources(), QStringLiteral("Bac 2"));
        QTest::keyClick(setUp.dialog, Qt::Key_Return);
    }));
    EXPECT_EQ(printer.destination().name, NameOf(kTraysQueue));
    EXPECT_EQ(printer.destination().source, QStringLiteral("tray-2"));
}

TEST_F(SetUpOnSpooler, PapersHaveOneFrenchNameForAQueueAndForThePdfFile)
{
    std::vector<QString> queue, file;
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kLetterQueue));
        queue = TextsOf(setUp.papers());
        ChooseDestination(setUp, kPdfFile);
        file = TextsOf(setUp.papers());
        Click(setUp.cancel());
    }));
    // The queue's PPD: its sizes by their PWG names, two without a standard
    // one by the PPD's own names.
    const char *const queueNames[] = {
        "Lettre US",
        "A4",
        "Légal US",
        "Executive (7,25 × 10,5\u00a0po)",
        "Statement (5,5 × 8,5\u00a0po)",
        "Eight Point 5x13 (5 × 13\u00a0po)",
        "16K (68,79 × 95,25\u00a0mm)",
        "Enveloppe DL",
        "JIS B5",
    };
    for (const char *name : queueNames)
        EXPECT_TRUE(Has(queue, QString::fromUtf8(name)))
            << name << " not in " << ::testing::PrintToString(queue);
    // Qt's sizes for the file, the same papers named the same.
    const char *const fileNames[] = {"Lettre US",
                                     "A4",
                                     "Légal US",
                                     "B5",
                                     "Executive (7,5 × 10\u00a0po)",
                                     "Tabloïd (11 × 17\u00a0po)"};
    for (const char *name : fileNames)
        EXPECT_TRUE(Has(file, QString::fromUtf8(name)))
            << name << " not in " << ::testing::PrintToString(file);
    for (const std::vector<QString> *list : {&queue, &file})
        for (const QString &name : *list) {
            EXPECT_FALSE(name.contains(QLatin1Char('.'))) << name.toStdString();
            EXPECT_FALSE(name.contains(QLatin1Char('_'))) << name.toStdString();
        }
}

struct StateRow {
    const char *name;
    void (*stop)(const std::string &queue, const std::string &reason); // none: left ready
    const char *reason;
    const char *shown; // on "État"
};

void PrintTo(const StateRow &row, std::ostream *os) { *os << row.name; }

class QueueStates : public SetUpOnSpooler, public ::testing::WithParamInterface<StateRow> { };

TEST_P(QueueStates, ShowTheQueuesReasonOnEtat)
{
    const StateRow &row = GetParam();
    const std::string queue = "galbures-state";
    AddFileQueue(queue, QueueFile(queue));
    if (row.stop)
        row.stop(queue, row.reason);
    QString shown;
    const bool opened = inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(queue.c_str()));
        shown = setUp.state()->text();
        Click(setUp.cancel());
    });
    RemoveQueue(queue);
    ASSERT_TRUE(opened);
    EXPECT_EQ(shown, QString::fromUtf8(row.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Queues, QueueStates,
    ::testing::Values(StateRow{"Ready", nullptr, "", "Prête, accepte les travaux"},
                      StateRow{"StoppedWithAReason", DisableQueue, "Bourrage papier dans le bac 2",
                               "Arrêtée, accepte les travaux\u00a0: Bourrage papier dans le bac 2"},
                      // The spooler's own word.
                      StateRow{"StoppedWithoutAReason", DisableQueue, "",
                               "Arrêtée, accepte les travaux\u00a0: Paused"},
                      StateRow{"RefusingWithAReason", RejectJobs, "Maintenance jusqu'à 14 h",
                               "Prête, n'accepte pas de travaux\u00a0: Maintenance jusqu'à 14 h"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Switching keeps the resolution and the source ------------------------------

TEST_F(SetUpOnSpooler, TheResolutionAndTheSourceStayThroughDestinationsWithoutThem)
{
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kTraysQueue));
        Choose(setUp.resolutions(), QStringLiteral("1200 ppp"));
        Choose(setUp.sources(), QStringLiteral("Bac 2"));

        // The file and the Letter queue (300 ppp by default) have 1200 ppp,
        // neither has a source.
        ChooseDestination(setUp, kPdfFile);
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("1200 ppp"));
        ChooseDestination(setUp, NameOf(kLetterQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("1200 ppp"));
        EXPECT_FALSE(setUp.sources()->isVisibleTo(setUp.dialog));

        ChooseDestination(setUp, NameOf(kTraysQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("1200 ppp"));
        EXPECT_EQ(setUp.sources()->currentText(), QStringLiteral("Bac 2"));

        // A new choice is the one that stays.
        Choose(setUp.resolutions(), QStringLiteral("300 ppp"));
        Choose(setUp.sources(), QStringLiteral("Alimentation manuelle"));
        ChooseDestination(setUp, NameOf(kDefaultQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("300 ppp"));
        ChooseDestination(setUp, NameOf(kTraysQueue));
        EXPECT_EQ(setUp.sources()->currentData().toString(), QStringLiteral("manual"));
        QTest::keyClick(setUp.dialog, Qt::Key_Return);
    }));
    EXPECT_EQ(printer.destination().resolution, 300);
    EXPECT_EQ(printer.destination().source, QStringLiteral("manual"));
}

TEST_F(SetUpOnSpooler, EtatIsNotShownForThePdfFileWhenTheSpoolerAnswers)
{
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        EXPECT_TRUE(setUp.state()->isVisibleTo(setUp.dialog));
        ChooseDestination(setUp, kPdfFile);
        EXPECT_FALSE(setUp.state()->isVisibleTo(setUp.dialog));
        Click(setUp.cancel());
    }));
}

} // namespace
} // namespace galbures::test

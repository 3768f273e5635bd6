// The printer set-up of the main window against the private spooler, with
// three queues that differ: the fixture's A4 queue at 600 ppp, a Letter
// queue at 300 ppp and a Legal one at 1200 ppp. What is confirmed there
// takes every later print, and what reaches paper is measured.

#include "GaugeOnPaper.h"
#include "OwnPpd.h"
#include "PrintedPage.h"
#include "SetUpDriving.h"
#include "SpoolerSupport.h"
#include "TraysPpd.h"
#include "TrueSize.h"
#include "Units.h"
#include "WindowDriving.h"

#include "cups/CupsQueue.h"
#include "DrawingSurface.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterFailure.h"
#include "SheetParameters.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <QFile>
#include <QPageSize>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>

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

// The name serves three times: as the CUPS queue, as the base name of the PPD written for it, and
// as the item data that ChooseDestination looks up in "Nom".
const char *const kLetterQueue = "galbures-letter";
const char *const kLegalQueue = "galbures-legal";
// Four paper sources, two of them with French names in its PPD.
const char *const kTraysQueue = "galbures-trays";
// A state message with markup, which is shown as text.
const char *const kMarkupReason = "Bourrage <b>GRAS</b> <img src=\"/usr/share/pixmaps/"
                                  "debian-logo.png\"> <a href=\"http://exemple.fr\">lien</a>";
// Rounding to a whole point moves a side by at most half a point, about 0.18 mm, so half a
// millimetre covers it and still tells A4 (210 mm wide) from Letter (215.9 mm).
constexpr double kPaperSizeSlackMm = 0.5; // PPDs round sizes to whole points
// Goes into the form in centimetres and is multiplied by 10 for the measurement on paper: a 50 mm
// radius, so even a full circle of 100 mm would fit the width of A4 or Letter.
constexpr int kRadiusCm = 5;

// The Letter queue prints into this one fixed path, so a test that reads it removes the previous
// output first and waits for its job to end.
std::string LetterQueueFile() { return SpoolerDir() + "/letter.pdf"; }

// The fixture's PPD with other defaults: a paper by its PPD name, and a
// resolution ("300dpi").
std::string WritePpdWithDefaults(const char *queue, const char *paper, const char *resolution)
{
    QFile a4(QString::fromStdString(FixturePpd()));
    if (!a4.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + FixturePpd());
    // Latin-1 maps each byte to one character and back, so decoding here and encoding with
    // toLatin1 below leaves the lines that are not replaced byte for byte as they were.
    QString text = QString::fromLatin1(a4.readAll());
    // The multiline option lets ^ and $ match at each line instead of only at the ends of the
    // text. The four defaults change together, so the PPD does not name one paper for its size and
    // another for its imageable area. The pattern wants A4 as the present value: a fixture PPD
    // with another default would pass through unchanged.
    static const QRegularExpression paperDefaults(
        QStringLiteral("^\\*Default(PageSize|PageRegion|ImageableArea|PaperDimension): A4$"),
        QRegularExpression::MultilineOption);
    // Unlike the paper pattern, this one takes whatever value stands there.
    static const QRegularExpression resolutionDefault(QStringLiteral("^\\*DefaultResolution: .*$"),
                                                      QRegularExpression::MultilineOption);
    // The captured keyword is put back by \1. With "Letter", the line "*DefaultPageSize: A4"
    // becomes "*DefaultPageSize: Letter".
    text.replace(paperDefaults, QStringLiteral("*Default\\1: ") + QLatin1String(paper));
    text.replace(resolutionDefault,
                 QStringLiteral("*DefaultResolution: ") + QLatin1String(resolution));
    // Named after the queue, so the PPDs of several queues lie side by side in the spooler's
    // directory without overwriting one another.
    const std::string path = SpoolerDir() + "/" + queue + ".ppd";
    QFile letter(QString::fromStdString(path));
    // The write is buffered. The QFile closes and flushes when the function returns, so the PPD is
    // complete on disk before the caller hands its path to AddFileQueue.
    if (!letter.open(QIODevice::WriteOnly) || letter.write(text.toLatin1()) < 0)
        throw std::runtime_error("cannot write " + path);
    return path;
}

// The queues last for a whole suite, while the printer, the sheet and the main window are members
// and so are new for each test. What one test chooses in the form therefore cannot reach the next;
// jobs already sent to a queue can, which is why tests compare job numbers before and after a
// print.
class SetUpOnSpooler : public ::testing::Test {
protected:
    // The parameterised suites below derive from this class and inherit this function, so
    // GoogleTest runs it once for each of them and the queues are added afresh every time.
    // Removing the old output file is no error when there is none.
    static void SetUpTestSuite()
    {
        fs::remove(LetterQueueFile());
        AddFileQueue(kLetterQueue, LetterQueueFile(),
                     WritePpdWithDefaults(kLetterQueue, "Letter", "300dpi"));
        AddFileQueue(kLegalQueue, QueueFile(kLegalQueue),
                     WritePpdWithDefaults(kLegalQueue, "Legal", "1200dpi"));
        AddFileQueue(kTraysQueue, QueueFile(kTraysQueue),
                     FixturePpdWith("galbures-trays.ppd", kTraysPpdLines));
    }
    // Undoes SetUpTestSuite, so the next suite built on this fixture adds the same three names to
    // a spooler that no longer has them.
    static void TearDownTestSuite()
    {
        RemoveQueue(kLetterQueue);
        RemoveQueue(kLegalQueue);
        RemoveQueue(kTraysQueue);
    }

    void SetUp() override
    {
        form.show();
        // Showing a window is asynchronous, and the tests go on to send clicks and keys, so the
        // window has to be active first. A fatal failure here makes GoogleTest skip the test's
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Opens the set-up with the main window's button; whether it came up.
    bool inSetUp(const std::function<void(const SetUpForm &)> &act)
    {
        // When this returns true, `act` has already run, so the locals it captured by reference
        // can be read straight afterwards. An ASSERT inside `act` leaves only `act`, not the test
        // around it.
        return OpenSetUp(form.findChild<QPushButton *>(QStringLiteral("Button2")), act);
    }

    // The window is built from the three members before it, so it stays last: members are
    // constructed in this order and destroyed in reverse. Tests drive the window, then read the
    // outcome from `printer`, `sheet` and `notice`.
    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form{printer, sheet, notice};
};

QString NameOf(const char *queue) { return QString::fromLatin1(queue); }
// Both the text "Nom" shows for the file and the mark by which rows and ChooseDestination tell the
// file from a queue.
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
        // This failure does not stop the test. The empty name goes back to the caller, so a paper
        // used in a new row needs its own case above.
        ADD_FAILURE() << "no name for paper " << id;
        return {};
    }
}

// Picks a destination in "Nom": a queue by its name, or the PDF file.
void ChooseDestination(const SetUpForm &setUp, const QString &destination)
{
    QComboBox *names = setUp.names();
    // The file is the last item, so it is taken by position. A queue is found by the item's data,
    // its spooler name, because the text may be its description: the queue "refus" can be listed
    // as "Laser du bureau". findData gives -1 for an unknown queue, and the assertion then leaves
    // this function with the selection unchanged.
    const int at = destination == kPdfFile ? names->count() - 1 : names->findData(destination);
    ASSERT_GE(at, 0) << "no " << destination.toStdString() << " in Nom";
    names->setCurrentIndex(at);
}

// ---- Switching "Nom" -----------------------------------------------------------

struct SwitchRow {
    const char *name;
    // Decides whether `from` is read at all: for the PDF file the test uses a path of its own, so
    // that row can leave `from` null.
    PrintDestination::Kind fromKind;
    const char *from;               // queue name, or the PDF file
    QPageSize::PageSizeId paper;    // chosen there, with Paysage
    QString to;                     // queue name or kPdfFile
    QPageSize::PageSizeId expected; // paper shown after the switch, in portrait: the new one's own
    const char *expectedResolution;
};

// GoogleTest finds this overload by argument-dependent lookup when it describes a parameter.
// Without it a failure would show the row as raw bytes.
void PrintTo(const SwitchRow &row, std::ostream *os) { *os << row.name; }

class SwitchingNom : public SetUpOnSpooler, public ::testing::WithParamInterface<SwitchRow> { };

// Opens the form on a destination set beforehand in landscape, switches once and checks that
// paper, orientation and resolution are the new destination's. Cancelling must then leave the
// printer as it was.
TEST_P(SwitchingNom, ShowsTheNewDestinationsOwnPaperAndOrientation)
{
    const SwitchRow &row = GetParam();
    const QString pdf = QString::fromStdString(SpoolerDir() + "/switch.pdf");
    PrintDestination before;
    before.kind = row.fromKind;
    before.name = row.fromKind == PrintDestination::Kind::PdfFile ? pdf : NameOf(row.from);
    // Landscape is the orientation that must not survive the switch: a form that carried it over
    // would still have the button checked afterwards.
    before.layout = QPageLayout(QPageSize(row.paper), QPageLayout::Landscape, QMarginsF());
    printer.setDestination(before);

    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        // Opened on the destination, its paper and the orientation.
        EXPECT_EQ(setUp.names()->currentText(),
                  row.fromKind == PrintDestination::Kind::PdfFile ? kPdfFile : NameOf(row.from));
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(row.paper));
        EXPECT_TRUE(setUp.landscape()->isChecked());

        // Read just before the switch, so the requests made while the form opened are not counted.
        // Switching to a queue may cost exactly two more; the PDF file is left out of this check.
        const std::uint64_t requests = SpoolerRequestCount();
        ChooseDestination(setUp, row.to);
        if (row.to != kPdfFile) {
            EXPECT_EQ(SpoolerRequestCount() - requests, 2u)
                << "facts and driver not read in one request each";
        }
        EXPECT_FALSE(setUp.landscape()->isChecked()) << "the orientation came along";
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(row.expected));
        EXPECT_EQ(setUp.resolutions()->currentText(), QString::fromUtf8(row.expectedResolution));
        // Annuler: nothing of it stays.
        Click(setUp.cancel());
    }));
    // Compares the whole destination, orientation included, so a choice written through before OK
    // would show here.
    EXPECT_TRUE(SameDestination(printer.destination(), before));
}

// In each row the starting paper differs from the expected one, so a paper carried along would be
// noticed. The first row opens on the A4 queue in A4 landscape, goes to the Letter queue and
// expects "Lettre US", portrait and "300 ppp". The lambda makes the row's name part of the test's
// name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchingNom,
    ::testing::Values(
        // Every queue has every paper; each shows its own default paper
        // and resolution, whatever the one before had.
        SwitchRow{"A4QueueToLetterQueueShowsLetter", PrintDestination::Kind::Queue, kDefaultQueue,
                  QPageSize::A4, NameOf(kLetterQueue), QPageSize::Letter, "300 ppp"},
        SwitchRow{"LetterQueueToA4QueueShowsA4", PrintDestination::Kind::Queue, kLetterQueue,
                  QPageSize::Letter, NameOf(kDefaultQueue), QPageSize::A4, "600 ppp"},
        SwitchRow{"LegalQueueToLetterQueueShowsLetter", PrintDestination::Kind::Queue, kLegalQueue,
                  QPageSize::Legal, NameOf(kLetterQueue), QPageSize::Letter, "300 ppp"},
        SwitchRow{"PdfFileToLegalQueueShowsLegal", PrintDestination::Kind::PdfFile, nullptr,
                  QPageSize::Letter, NameOf(kLegalQueue), QPageSize::Legal, "1200 ppp"},
        // A file has no envelope sizes: its own default paper.
        SwitchRow{"EnvelopeOnAQueueToPdfFileTakesA4", PrintDestination::Kind::Queue, kDefaultQueue,
                  QPageSize::Envelope10, kPdfFile, QPageSize::A4, "1200 ppp"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Confirming --------------------------------------------------------------

struct ConfirmRow {
    const char *name;
    const char *queue;
    // Only its presence is tested: the item to choose is built from `dpi`, so the two must hold
    // the same number.
    std::optional<int> chosenResolution; // none: the queue's default, left as shown
    QPageSize::PageSizeId paper;         // chosen
    int dpi;                             // of the page
    // dpi / 25.4, since an inch has 25.4 mm: 300 gives 11.811 and 1200 gives 47.244.
    double pixelsPerMm;
};

// Names the row in GoogleTest's messages, as the overload for SwitchRow does.
void PrintTo(const ConfirmRow &row, std::ostream *os) { *os << row.name; }

// The horizontal scale of each page matrix the PDF's content sets, in points
// per device pixel: 72 / the page's resolution.
std::vector<double> PageMatrixScales(const std::string &printed)
{
    QFile file(QString::fromStdString(printed));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + printed);
    // The steps are: drop what precedes the PDF, let qpdf expand the compressed streams, then
    // search the result as plain text. Compressed, the matrix operators could not be found by a
    // pattern.
    QByteArray bytes = file.readAll();
    // The printer's job language header comes before the PDF.
    bytes.remove(0, bytes.indexOf("%PDF-"));
    const QString plain = QString::fromStdString(SpoolerDir() + "/matrix.pdf");
    QFile raw(plain + QStringLiteral(".in"));
    if (!raw.open(QIODevice::WriteOnly) || raw.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + raw.fileName().toStdString());
    // qpdf is another process and reads the file from disk, so the buffered bytes have to be
    // flushed before it starts.
    raw.close();
    // Uncompressed content streams.
    RunTool(QStringLiteral("qpdf"),
            {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), raw.fileName(),
             plain});
    QFile qdf(plain);
    if (!qdf.open(QIODevice::ReadOnly))
        throw std::runtime_error("qpdf wrote nothing");
    // Matches a scaling matrix with no rotation and a negative vertical factor, because y grows
    // downwards on the device and upwards in PDF. In "0.24 0 0 -0.24 0 842 cm" the first capture
    // is 0.24, which is 72 / 300.
    static const QRegularExpression matrix(
        QStringLiteral("([\\d.]+) 0 0 -([\\d.]+) [-\\d.]+ [-\\d.]+ cm"));
    std::vector<double> scales;
    // Matches come in the order of the file, so the caller's front() is the first matrix written.
    // The list is empty when the pattern matches nothing.
    for (const QRegularExpressionMatch &m : matrix.globalMatch(QString::fromLatin1(qdf.readAll())))
        scales.push_back(m.captured(1).toDouble());
    return scales;
}

class ConfirmingTheSetUp : public SetUpOnSpooler,
                           public ::testing::WithParamInterface<ConfirmRow> { };

// Follows one choice the whole way: confirmed in the form, held by the printer, shown again on
// reopening, then found in the job, in the PDF's matrix and in the arc measured on the page.
TEST_P(ConfirmingTheSetUp, PrintsThereAtTrueSizeAndReopensAsChosen)
{
    const ConfirmRow &row = GetParam();
    // Any queue but the default one is taken to be the Letter queue, so a row for a third queue
    // would need its file added here. The QLatin1String wrappers compare the characters, not the
    // pointers.
    const std::string printed = QLatin1String(row.queue) == QLatin1String(kDefaultQueue)
                                    ? DefaultQueueFile()
                                    : LetterQueueFile();
    // The queue that was not chosen, whose latest job must be the same after the print.
    const char *other =
        QLatin1String(row.queue) == QLatin1String(kDefaultQueue) ? kLetterQueue : kDefaultQueue;
    // With the old output gone, what is read after the print can only come from this job.
    fs::remove(printed);
    // One arc, whole on the page.
    form.findChild<SpinEdit *>(QStringLiteral("SpinEdit1"))->setValue(kRadiusCm);
    form.findChild<SpinEdit *>(QStringLiteral("SpinEdit2"))->setValue(kRadiusCm);

    const QString resolutionShown = QStringLiteral("%1 ppp").arg(row.dpi);
    // The destination comes first, because switching it makes the form show that queue's own paper
    // and resolution. Choosing them earlier would be choosing for another queue.
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(row.queue));
        Choose(setUp.papers(), PaperName(row.paper));
        if (row.chosenResolution)
            Choose(setUp.resolutions(), resolutionShown);
        EXPECT_EQ(setUp.resolutions()->currentText(), resolutionShown);
        // Return has to confirm the form just as OK does; the checks on the printer's destination
        // fail if it does not.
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
    // Only looks: the values are copied out and the form is rejected, so this second opening
    // leaves the confirmed destination for the print below.
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        reopened = setUp.shown();
        setUp.dialog->reject();
    }));
    // One comparison covers five values. The file is empty because a queue was chosen, and `false`
    // stands for portrait.
    EXPECT_EQ(reopened, (SetUpShown{NameOf(row.queue), QString(), PaperName(row.paper),
                                    resolutionShown, false}));

    // The page as the print will draw it.
    const GaugePage gauge = GaugePageOf(printer);
    EXPECT_EQ(gauge.setup.resolution, row.dpi);

    const int otherJobs = LatestJobId(other);
    Click(form.findChild<QPushButton *>(QStringLiteral("Button1")));
    // The streamed part is evaluated only when the expectation fails, and then the list has a
    // first element, so front() is not called on an empty list.
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    // An exact comparison of doubles, so the row's literal carries every digit of dpi / 25.4.
    EXPECT_EQ(sheet.PixelsPerMm, row.pixelsPerMm);
    const int job = LatestJobId(row.queue);
    ASSERT_NE(job, 0) << "nothing reached " << row.queue;
    // The output file is read only after the spooler reports the job completed; before that it
    // could be absent or half written.
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(LatestJobId(other), otherJobs) << other << " printed too";

    // The page drawn at the chosen resolution.
    const std::vector<double> scales = PageMatrixScales(printed);
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(scales.empty()) << "no page matrix in " << printed;
    // 72 / 300 = 0.24 and 72 / 1200 = 0.06. The tolerance allows for the decimals a PDF writes its
    // numbers with.
    EXPECT_NEAR(scales.front(), kPointsPerInch / row.dpi, 1e-6);

    // On the queue's paper, at true size.
    const PrintedPage page = PrintedPage::Rasterise(printed);
    const QSizeF paper = QPageSize(row.paper).size(QPageSize::Millimeter);
    EXPECT_NEAR(page.paperWidthMm(), paper.width(), kPaperSizeSlackMm);
    EXPECT_NEAR(page.paperHeightMm(), paper.height(), kPaperSizeSlackMm);
    const double radius = kRadiusCm * 10.0;
    // The arc's top is counted from the margin, while the search works from the paper's edge, so
    // the margin is added. The centre lies one radius, 50 mm, below that top and halfway across
    // the sheet: 105 mm from the edge on A4.
    const double topMm = kFixtureTopMarginMm + gauge.arcTopMm(0);
    ArcSearch search;
    search.centre = {page.paperWidthMm() / 2, topMm + radius};
    search.radius = radius;
    const ArcMeasure m = MeasureArc(page, search);
    // A circle fitted to too few points proves nothing, so the number of samples is asserted
    // before the radius is judged.
    ASSERT_GE(m.samples, kMinimumRays) << m;
    EXPECT_NEAR(m.circle.radius, radius, kRadiusToleranceMm) << m;
}

// The rows cover a resolution below the queue's default (300 chosen on the 600 ppp queue), the
// default left alone, and one above it (1200 chosen on the 300 ppp queue).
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
    // Text and data stay paired and in the box's order, so one comparison also catches a keyword
    // attached to the wrong name or an item out of place.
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
    // An exact match: "Executive" alone would not be found where the box says "Executive (7,25 ×
    // 10,5 po)".
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The user picks a name and the printer must receive a keyword: "Bac 2" is chosen by its text, and
// the confirmed destination then holds "tray-2".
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

// Reads both lists in one form, first for the Letter queue and then for the file, and compares
// them after the form is cancelled.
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
    // Checks only that these names are present, so the list may hold more papers. fromUtf8 is
    // needed for the accents, the multiplication signs and the non-breaking spaces.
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
    // A full stop or an underscore would betray a technical name such as "na_letter_8.5x11in"
    // shown as it is, or a decimal point where French writes a comma.
    for (const std::vector<QString> *list : {&queue, &file})
        for (const QString &name : *list) {
            EXPECT_FALSE(name.contains(QLatin1Char('.'))) << name.toStdString();
            EXPECT_FALSE(name.contains(QLatin1Char('_'))) << name.toStdString();
        }
}

struct StateRow {
    const char *name;
    // DisableQueue and RejectJobs both fit this signature, so a row picks the way its queue stops
    // taking work.
    void (*stop)(const std::string &queue, const std::string &reason); // none: left ready
    const char *reason;
    const char *shown; // on "État"
};

void PrintTo(const StateRow &row, std::ostream *os) { *os << row.name; }

class QueueStates : public SetUpOnSpooler, public ::testing::WithParamInterface<StateRow> { };

// Uses a queue of its own, added in the body, because stopping one of the shared queues would
// disturb the suite's other tests.
TEST_P(QueueStates, ShowTheQueuesReasonOnEtat)
{
    const StateRow &row = GetParam();
    const std::string queue = "galbures-state";
    AddFileQueue(queue, QueueFile(queue));
    if (row.stop)
        row.stop(queue, row.reason);
    QString shown, toolTip;
    // The result is kept and asserted only after RemoveQueue. An assertion here would leave the
    // test at once and the queue would stay in the spooler for the next row.
    const bool opened = inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(queue.c_str()));
        shown = setUp.state()->text();
        toolTip = setUp.state()->toolTip();
        Click(setUp.cancel());
    });
    RemoveQueue(queue);
    ASSERT_TRUE(opened);
    EXPECT_EQ(shown, QString::fromUtf8(row.shown));
    // The tooltip, which Qt may read as markup, reads as the line.
    QTextDocument read;
    // toRawText keeps the non-breaking space before the colon, which toPlainText would turn into
    // an ordinary one, and the comparison with the line would then fail.
    read.setHtml(toolTip);
    EXPECT_EQ(read.toRawText(), shown);
}

// The line is made of the state, then, where there is a reason, a non-breaking space, a colon and
// that reason. An empty reason given to DisableQueue still ends in "Paused", while the ready queue
// has nothing after its state. The markup row expects the tags back character for character.
INSTANTIATE_TEST_SUITE_P(
    Queues, QueueStates,
    ::testing::Values(StateRow{"Ready", nullptr, "", "Prête, accepte les travaux"},
                      StateRow{"StoppedWithAReason", DisableQueue, "Bourrage papier dans le bac 2",
                               "Arrêtée, accepte les travaux\u00a0: Bourrage papier dans le bac 2"},
                      // The spooler's own word.
                      StateRow{"StoppedWithoutAReason", DisableQueue, "",
                               "Arrêtée, accepte les travaux\u00a0: Paused"},
                      StateRow{"RefusingWithAReason", RejectJobs, "Maintenance jusqu'à 14 h",
                               "Prête, n'accepte pas de travaux\u00a0: Maintenance jusqu'à 14 h"},
                      StateRow{"StoppedWithMarkup", DisableQueue, kMarkupReason,
                               "Arrêtée, accepte les travaux\u00a0: Bourrage <b>GRAS</b> "
                               "<img src=\"/usr/share/pixmaps/debian-logo.png\"> "
                               "<a href=\"http://exemple.fr\">lien</a>"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- A queue that takes no job ------------------------------------------------------

struct RefusalRow {
    const char *name;
    const char *queue;
    // When set, it goes to lpadmin as the queue's -D text and is the name the error is expected to
    // use; when null, the queue's own name is expected.
    const char *description; // none: the spooler's own
    void (*stop)(const std::string &queue, const std::string &reason);
    const char *reason;
    const char *error; // the print's, after "Erreur ! "
};

void PrintTo(const RefusalRow &row, std::ostream *os) { *os << row.name; }

class RefusingQueues : public SetUpOnSpooler, public ::testing::WithParamInterface<RefusalRow> { };

// The print's error names the queue as "Nom" lists it and gives the reason
// "État" shows, as text.
TEST_P(RefusingQueues, PrintErrorsNameTheDescriptionAndTheReason)
{
    const RefusalRow &row = GetParam();
    const std::string queue = row.queue;
    // The output file has a fixed name instead of the queue's, since a queue here can be called
    // "<h1>Q".
    AddFileQueue(queue, QueueFile("galbures-refusing"));
    if (row.description)
        RunTool(QStringLiteral("lpadmin"),
                {QStringLiteral("-h"), QString::fromStdString(SpoolerSocket()),
                 QStringLiteral("-p"), QString::fromStdString(queue), QStringLiteral("-D"),
                 QString::fromUtf8(row.description)});
    // Called without a null check, unlike in QueueStates: a row here must always name a way to
    // stop the queue.
    row.stop(queue, row.reason);

    QString listed, state;
    const bool opened = inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, QString::fromStdString(queue));
        listed = setUp.names()->currentText();
        state = setUp.state()->text();
        // A queue that takes no jobs can still be confirmed; the refusal is expected from the
        // print below.
        Click(setUp.ok());
    });
    // Counted on either side of the print and before the queue is removed, since the count is
    // asked of the queue by name.
    const std::size_t jobs = CountAllJobs(queue);
    Click(form.findChild<QPushButton *>(QStringLiteral("Button1")));
    const std::size_t jobsAfter = CountAllJobs(queue);
    RemoveQueue(queue);
    ASSERT_TRUE(opened);

    const QString error = QString::fromUtf8(row.error);
    // Compares the whole list, so a second notice would fail as much as a wrong text.
    EXPECT_EQ(notice.texts, std::vector<std::string>{kErrorPrefix + error.toStdString()});
    EXPECT_EQ(jobsAfter, jobs);
    // The name "Nom" shows, and the reason "État" shows.
    const QString name = error.section(QChar(0x00ab), 1).section(QChar(0x00bb), 0, 0).trimmed();
    // The name is what stands between « and » in the expected error, with the non-breaking spaces
    // trimmed: "Laser du bureau". startsWith lets the list add something after it.
    EXPECT_TRUE(listed.startsWith(name)) << listed.toStdString();
    const QString reason = QStringLiteral("\u00a0: ");
    // Takes what follows the first colon on both sides, for instance "Maintenance jusqu'à 14 h". A
    // row whose error gives no reason skips this, because "État" may still show the spooler's own
    // word there.
    if (error.contains(reason)) {
        EXPECT_EQ(state.section(reason, 1), error.section(reason, 1));
    }
}

// Several rows reuse the queues "arret" and "refus". That works because each test removes its
// queue before its assertions, so the next row starts with a new one.
INSTANTIATE_TEST_SUITE_P(
    Queues, RefusingQueues,
    ::testing::Values(
        RefusalRow{
            "StoppedWithAReason", "arret", "Laser de l'atelier, étagère du tour", DisableQueue,
            "Bourrage papier",
            "L'imprimante «\u00a0Laser de l'atelier, étagère du tour\u00a0» est arrêtée\u00a0: "
            "Bourrage papier"},
        // Stopped with no word of its own: the spooler's English for the
        // state ("Paused" on "État") is not repeated.
        RefusalRow{"StoppedWithoutAReason", "arret", "Laser de l'atelier", DisableQueue, "",
                   "L'imprimante «\u00a0Laser de l'atelier\u00a0» est arrêtée"},
        RefusalRow{"RefusingWithoutAReason", "refus", "Laser du bureau", RejectJobs, "",
                   "L'imprimante «\u00a0Laser du bureau\u00a0» n'accepte pas de travaux"},
        RefusalRow{"RefusingWithAReason", "refus", "Laser du bureau", RejectJobs,
                   "Maintenance jusqu'à 14 h",
                   "L'imprimante «\u00a0Laser du bureau\u00a0» n'accepte pas de travaux\u00a0: "
                   "Maintenance jusqu'à 14 h"},
        // Markup in a name or a reason is text.
        RefusalRow{"MarkupInTheNameAndTheReason", "<h1>Q", nullptr, DisableQueue, kMarkupReason,
                   "L'imprimante «\u00a0<h1>Q\u00a0» est arrêtée\u00a0: Bourrage <b>GRAS</b> "
                   "<img src=\"/usr/share/pixmaps/debian-logo.png\"> "
                   "<a href=\"http://exemple.fr\">lien</a>"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Each destination keeps its own choices ---------------------------------------

TEST_F(SetUpOnSpooler, TheResolutionAndTheSourceStayWithTheQueueTheyWereChosenOn)
{
    // All the steps happen in one open form, so the choices have to be kept by the form itself
    // before anything is confirmed. Both the Letter and the A4 queue get a resolution other than
    // their default: 600 instead of 300, and 300 instead of 600.
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kTraysQueue));
        Choose(setUp.resolutions(), QStringLiteral("1200 ppp"));
        Choose(setUp.sources(), QStringLiteral("Bac 2"));

        // The file and the Letter queue show their own.
        ChooseDestination(setUp, kPdfFile);
        Choose(setUp.resolutions(), QStringLiteral("300 ppp"));
        ChooseDestination(setUp, NameOf(kLetterQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("300 ppp"));
        // The source box is hidden for this queue, which must not cost the trays queue the "Bac 2"
        // chosen before.
        EXPECT_FALSE(setUp.sources()->isVisibleTo(setUp.dialog));
        Choose(setUp.resolutions(), QStringLiteral("600 ppp"));
        ChooseDestination(setUp, NameOf(kDefaultQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("600 ppp"));
        Choose(setUp.resolutions(), QStringLiteral("300 ppp"));

        // The second round chooses nothing and only reads back: 1200 with "Bac 2" here, then 300
        // for the file and 600 for the Letter queue.
        ChooseDestination(setUp, NameOf(kTraysQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("1200 ppp"));
        EXPECT_EQ(setUp.sources()->currentText(), QStringLiteral("Bac 2"));
        ChooseDestination(setUp, kPdfFile);
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("300 ppp"));
        ChooseDestination(setUp, NameOf(kLetterQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("600 ppp"));

        // A new choice is the one that stays.
        ChooseDestination(setUp, NameOf(kTraysQueue));
        Choose(setUp.sources(), QStringLiteral("Alimentation manuelle"));
        // Leaving and coming back is the point: the box would show the new source anyway until the
        // destination changes.
        ChooseDestination(setUp, NameOf(kDefaultQueue));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("300 ppp"));
        ChooseDestination(setUp, NameOf(kTraysQueue));
        EXPECT_EQ(setUp.sources()->currentData().toString(), QStringLiteral("manual"));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("1200 ppp"));
        QTest::keyClick(setUp.dialog, Qt::Key_Return);
    }));
    // The trays queue was the last one shown, so its pair is confirmed, not the 300 or 600 ppp
    // chosen on the others.
    EXPECT_EQ(printer.destination().resolution, 1200);
    EXPECT_EQ(printer.destination().source, QStringLiteral("manual"));
}

// One step in "Nom": a destination chosen, maybe a paper and a resolution
// chosen on it, and what it shows before them.
struct Visit {
    const char *queue;
    const char *shownPaper;
    const char *shownResolution;
    const char *paper = nullptr; // then chosen; none: left as shown
    const char *resolution = nullptr;
};

struct VisitsRow {
    const char *name;
    std::vector<Visit> visits; // the last is confirmed with OK
    // The keyword the spooler holds, not the French name of the form: "Legal" where the form shows
    // "Légal US".
    const char *media;         // what the job then carries
    const char *resolution;
    std::vector<Visit> reopened; // in a second form, opened after the print
};

void PrintTo(const VisitsRow &row, std::ostream *os) { *os << row.name; }

class VisitingQueues : public SetUpOnSpooler, public ::testing::WithParamInterface<VisitsRow> {
protected:
    // Checks what the queue shows before choosing anything on it, since the choices would hide
    // what it came up with.
    static void Visiting(const SetUpForm &setUp, const Visit &visit)
    {
        // Adds the queue's name to failures in this scope; the same lines run for several visits
        // and would otherwise look alike.
        SCOPED_TRACE(visit.queue);
        ChooseDestination(setUp, NameOf(visit.queue));
        EXPECT_EQ(setUp.papers()->currentText(), QString::fromUtf8(visit.shownPaper));
        EXPECT_EQ(setUp.resolutions()->currentText(), QString::fromUtf8(visit.shownResolution));
        if (visit.paper)
            Choose(setUp.papers(), QString::fromUtf8(visit.paper));
        if (visit.resolution)
            Choose(setUp.resolutions(), QString::fromUtf8(visit.resolution));
        // What a calibration page started here would be printed on.
        const PrintDestination chosen = static_cast<PrinterSetupDialog *>(setUp.dialog)->chosen();
        ASSERT_TRUE(chosen.layout.has_value());
        // Expects the paper just chosen, or the one the queue showed when the visit chose none.
        EXPECT_EQ(PaperName(chosen.layout->pageSize().id()),
                  QString::fromUtf8(visit.paper ? visit.paper : visit.shownPaper));
    }
};

// A queue shows what was last chosen on it in the run, else its own
// defaults; the job carries the confirmed queue's, never another's.
TEST_P(VisitingQueues, EachQueueShowsAndPrintsItsOwnChoices)
{
    const VisitsRow &row = GetParam();
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        // No destination was set on this test's printer, so the form opens on the default queue.
        EXPECT_EQ(setUp.names()->currentData().toString(), NameOf(kDefaultQueue));
        for (const Visit &visit : row.visits)
            Visiting(setUp, visit);
        Click(setUp.ok());
    }));
    // The form is confirmed on the last visit, so that queue alone decides where the job goes and
    // what it carries.
    const char *confirmed = row.visits.back().queue;
    EXPECT_EQ(printer.destination().name, NameOf(confirmed));

    // The queues are shared by all the rows, so one may already hold jobs; a new job is recognised
    // by a number that differs from this one.
    const int before = LatestJobId(confirmed);
    Click(form.findChild<QPushButton *>(QStringLiteral("Button1")));
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
    const int job = LatestJobId(confirmed);
    ASSERT_NE(job, before) << "nothing reached " << confirmed;
    EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
    EXPECT_EQ(JobAttributeText(job, "media"), row.media);
    EXPECT_EQ(JobAttributeText(job, "printer-resolution"), row.resolution);

    // A second form, after the first was confirmed: it must open on the confirmed queue and still
    // know the choices made on the queues that were only visited.
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        EXPECT_EQ(setUp.names()->currentData().toString(), NameOf(confirmed));
        for (const Visit &visit : row.reopened)
            Visiting(setUp, visit);
        Click(setUp.cancel());
    }));
}

// In "ChoicesStayOnTheirQueue" the A4 queue is given Letter at 300 and the Letter queue A4 at
// 1200. The Legal queue, visited next, still shows its own paper and 1200 ppp, and going back
// shows each pair again. The Letter queue is last, so its job carries "A4" and "1200dpi".
INSTANTIATE_TEST_SUITE_P(
    Sequences, VisitingQueues,
    ::testing::Values(
        // Each queue on its own defaults, the one opened on last.
        VisitsRow{"OwnDefaults",
                  {{kLetterQueue, "Lettre US", "300 ppp"},
                   {kLegalQueue, "Légal US", "1200 ppp"},
                   {kDefaultQueue, "A4", "600 ppp"}},
                  "A4",
                  "600dpi",
                  {{kLegalQueue, "Légal US", "1200 ppp"}}},
        // Chosen on the A4 queue, neither the paper nor the resolution
        // goes to the Letter queue, nor the Letter queue's to the Legal one.
        VisitsRow{"ChoicesStayOnTheirQueue",
                  {{kDefaultQueue, "A4", "600 ppp", "Lettre US", "300 ppp"},
                   {kLetterQueue, "Lettre US", "300 ppp", "A4", "1200 ppp"},
                   {kLegalQueue, "Légal US", "1200 ppp"},
                   {kDefaultQueue, "Lettre US", "300 ppp"},
                   {kLetterQueue, "A4", "1200 ppp"}},
                  "A4",
                  "1200dpi",
                  // The run remembers the confirmed form's choices.
                  {{kDefaultQueue, "Lettre US", "300 ppp"},
                   {kLegalQueue, "Légal US", "1200 ppp"},
                   {kLetterQueue, "A4", "1200 ppp"}}},
        // Only the paper chosen: the queue's own resolution stays.
        VisitsRow{"APaperAloneKeepsTheQueuesResolution",
                  {{kLegalQueue, "Légal US", "1200 ppp", "A4"},
                   {kLetterQueue, "Lettre US", "300 ppp", nullptr, "600 ppp"},
                   {kLegalQueue, "A4", "1200 ppp"}},
                  "A4",
                  "1200dpi",
                  {{kLetterQueue, "Lettre US", "600 ppp"}, {kDefaultQueue, "A4", "600 ppp"}}},
        VisitsRow{"ConfirmedOnTheLetterQueue",
                  {{kLegalQueue, "Légal US", "1200 ppp", "Lettre US", "300 ppp"},
                   {kDefaultQueue, "A4", "600 ppp", "Légal US"},
                   {kLetterQueue, "Lettre US", "300 ppp", "Légal US", "600 ppp"}},
                  "Legal",
                  "600dpi",
                  {{kLegalQueue, "Lettre US", "300 ppp"}, {kDefaultQueue, "Légal US", "600 ppp"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A queue removed since it was chosen leaves the form on the default queue
// with that queue's own paper; one removed while the form is open has
// nothing to confirm, and takes nothing from the others.
TEST_F(SetUpOnSpooler, ARemovedQueueLendsItsChoicesToNoOther)
{
    const std::string gone = "galbures-gone";
    // The values are picked to be told apart: the PPD defaults to Legal at 1200 and the
    // destination below holds Letter at 300, so neither can pass for the A4 at 600 expected from
    // the default queue.
    AddFileQueue(gone, QueueFile(gone), WritePpdWithDefaults(gone.c_str(), "Legal", "1200dpi"));
    PrintDestination before;
    before.kind = PrintDestination::Kind::Queue;
    before.name = QString::fromStdString(gone);
    before.layout = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF());
    before.resolution = 300;
    printer.setDestination(before);
    RemoveQueue(gone);
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        EXPECT_EQ(setUp.names()->currentData().toString(), NameOf(kDefaultQueue));
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(QPageSize::A4));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("600 ppp"));
        Click(setUp.cancel());
    }));

    // Added again before the form opens, so that "Nom" lists it. It is then removed with the form
    // open, and the item can still be chosen although no queue stands behind it.
    AddFileQueue(gone, QueueFile(gone), WritePpdWithDefaults(gone.c_str(), "Legal", "1200dpi"));
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kLetterQueue));
        Choose(setUp.papers(), PaperName(QPageSize::A4));
        RemoveQueue(gone);
        ChooseDestination(setUp, QString::fromStdString(gone));
        EXPECT_EQ(setUp.state()->text(), FailureText(kInvalidPrinter));
        // With no queue to confirm, OK is disabled. Going back to the Letter queue must enable it
        // again and bring back the A4 chosen there.
        EXPECT_FALSE(setUp.ok()->isEnabled());
        ChooseDestination(setUp, NameOf(kLetterQueue));
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(QPageSize::A4));
        EXPECT_TRUE(setUp.ok()->isEnabled());
        Click(setUp.cancel());
    }));
}

// Paysage chosen on one queue stays there; the job carries it.
TEST_F(SetUpOnSpooler, TheOrientationStaysWithItsQueue)
{
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kLetterQueue));
        // The Letter queue alone is turned to landscape. The Legal queue visited next must be in
        // portrait, and coming back must show landscape again.
        setUp.landscape()->setChecked(true);
        ChooseDestination(setUp, NameOf(kLegalQueue));
        EXPECT_FALSE(setUp.landscape()->isChecked());
        ChooseDestination(setUp, NameOf(kLetterQueue));
        EXPECT_TRUE(setUp.landscape()->isChecked());
        Click(setUp.ok());
    }));
    ASSERT_TRUE(printer.destination().layout.has_value());
    EXPECT_EQ(printer.destination().layout->orientation(), QPageLayout::Landscape);
    // Taken before the print, so that a job left on this queue by an earlier test is not mistaken
    // for the new one.
    const int before = LatestJobId(kLetterQueue);
    Click(form.findChild<QPushButton *>(QStringLiteral("Button1")));
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
    const int job = LatestJobId(kLetterQueue);
    ASSERT_NE(job, before);
    EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
    EXPECT_EQ(JobAttributeText(job, "orientation-requested"), "landscape");
    // After the print, the reopened form keeps landscape for the Letter queue and shows portrait
    // for the default queue, on which nothing was chosen.
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        EXPECT_TRUE(setUp.landscape()->isChecked());
        ChooseDestination(setUp, NameOf(kDefaultQueue));
        EXPECT_FALSE(setUp.landscape()->isChecked());
        Click(setUp.cancel());
    }));
}

// The PDF file's paper, resolution and margins are its own too.
TEST_F(SetUpOnSpooler, TheFilesChoicesStayWithTheFile)
{
    const QString file = QString::fromStdString(SpoolerDir() + "/own.pdf");
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, kPdfFile);
        ReplaceText(setUp.file(), file);
        Choose(setUp.papers(), PaperName(QPageSize::Letter));
        // The margin box has no accessor in SetUpForm, so it is fetched by its object name.
        Choose(setUp.part<QComboBox>("FileMarginBox"), QStringLiteral("10\u00a0mm"));
        Choose(setUp.resolutions(), QStringLiteral("300 ppp"));
        // The form is confirmed on a queue, not on the file, so the file's path, paper, margin and
        // resolution have to outlive a form that ended elsewhere.
        ChooseDestination(setUp, NameOf(kLegalQueue));
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(QPageSize::Legal));
        Click(setUp.ok());
    }));
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, kPdfFile);
        EXPECT_EQ(setUp.file()->text(), file);
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(QPageSize::Letter));
        EXPECT_EQ(setUp.part<QComboBox>("FileMarginBox")->currentText(),
                  QStringLiteral("10\u00a0mm"));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("300 ppp"));
        // Confirmed on the file this time, which puts its layout into the printer's destination,
        // where the margins can be read in millimetres.
        Click(setUp.ok());
    }));
    ASSERT_TRUE(printer.destination().layout.has_value());
    EXPECT_EQ(printer.destination().layout->margins(QPageLayout::Millimeter),
              QMarginsF(10, 10, 10, 10));
    EXPECT_EQ(printer.destination().resolution, 300);
}

// Another main window, as a second instance of the program, keeps choices
// of its own.
TEST_F(SetUpOnSpooler, AnotherWindowsChoicesAreItsOwn)
{
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kLetterQueue));
        Choose(setUp.papers(), PaperName(QPageSize::A4));
        Choose(setUp.resolutions(), QStringLiteral("1200 ppp"));
        ChooseDestination(setUp, NameOf(kLegalQueue));
        Choose(setUp.papers(), PaperName(QPageSize::Letter));
        Click(setUp.ok());
    }));
    // The second window gets its own printer and notice but shares the sheet. They are declared
    // before it, so they are destroyed after it.
    Printer otherPrinter;
    RecordingNotice otherNotice;
    TForm1 other{otherPrinter, sheet, otherNotice};
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(OpenSetUp(
        other.findChild<QPushButton *>(QStringLiteral("Button2")), [&](const SetUpForm &setUp) {
            // The other printer was given no destination, so its form opens on the default queue
            // and not on the Legal queue confirmed in the first window.
            EXPECT_EQ(setUp.names()->currentData().toString(), NameOf(kDefaultQueue));
            ChooseDestination(setUp, NameOf(kLetterQueue));
            // The Letter queue's own paper and 300 ppp, not the A4 at 1200 chosen for it in the
            // first window.
            EXPECT_EQ(setUp.papers()->currentText(), PaperName(QPageSize::Letter));
            EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("300 ppp"));
            ChooseDestination(setUp, NameOf(kLegalQueue));
            EXPECT_EQ(setUp.papers()->currentText(), PaperName(QPageSize::Legal));
            Click(setUp.cancel());
        }));
    // The first window's destination is unchanged by what happened in the second.
    EXPECT_EQ(printer.destination().name, NameOf(kLegalQueue));
}

// Annuler forgets what the form chose: the next one shows each queue's own.
TEST_F(SetUpOnSpooler, ChoicesOfACancelledFormAreForgotten)
{
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kLetterQueue));
        Choose(setUp.papers(), PaperName(QPageSize::A4));
        Choose(setUp.resolutions(), QStringLiteral("1200 ppp"));
        Click(setUp.cancel());
    }));
    // A new form on the same printer: the A4 at 1200 chosen before cancelling must give way to
    // Letter at 300, the queue's defaults.
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseDestination(setUp, NameOf(kLetterQueue));
        EXPECT_EQ(setUp.papers()->currentText(), PaperName(QPageSize::Letter));
        EXPECT_EQ(setUp.resolutions()->currentText(), QStringLiteral("300 ppp"));
        Click(setUp.cancel());
    }));
}

// isVisibleTo asks whether the line would show if the dialog did, so the answer depends on the
// form hiding it, not on the dialog's own state. The form opens on the default queue, where the
// line is shown, and choosing the file hides it.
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

// The calibration dialog on the private spooler's default queue, as a user
// drives it: what it shows, what OK stores, what it refuses, and the erase.

#include "SpoolerSupport.h"
#include "WindowFakes.h"
#include "WindowDriving.h"

#include "SetUpDriving.h"
#include "SubmissionHook.h"

#include "Calibration.h"
#include "CalibrationDialog.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterSetupDialog.h"
#include "QueueSource.h"
#include "RunTool.h"
#include "SheetFailure.h"
#include "SheetParameters.h"
#include "FrenchSystemError.h"
#include "UnwritableSettings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace galbures::test {
namespace {

// Both the key of the stored calibration and the name in m_destination. What a dialog stores for
// its destination is therefore what the tests look up in m_store.
const QString kQueue = QString::fromLatin1(kDefaultQueue);

// The dialogs are never handed m_store, yet their effect is read through it: stores share settings
// that outlive the object. That is why the queue's entry is erased on both sides of a test.
class CalibrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A calibration left by an interrupted run would otherwise show in tests that expect
        // "aucun", or satisfy a find() that should fail.
        m_store.erase(kQueue);
        m_destination.kind = PrintDestination::Kind::Queue;
        m_destination.name = kQueue;
    }
    // A leftover calibration would also reach later jobs on this queue, since a print applies the
    // stored factors.
    void TearDown() override { m_store.erase(kQueue); }

    // Types the two lengths and presses OK.
    static void confirm(CalibrationDialog &dialog, const QString &horizontal,
                        const QString &vertical)
    {
        // Keys are added to what the field already holds, so this expects empty fields. An empty
        // string sends no key and leaves its field untouched, which is how the "one length only"
        // case is made.
        QTest::keyClicks(CalibrationForm(&dialog).horizontal(), horizontal);
        QTest::keyClicks(CalibrationForm(&dialog).vertical(), vertical);
        // The dialogs are opened with show(), not exec(), so control comes straight back and the
        // caller can check isVisible() and result().
        Click(CalibrationForm(&dialog).ok());
    }

    CalibrationStore m_store;
    PrintDestination m_destination;
    // Collects the messages a dialog would show. They accumulate over a test, so comparing the
    // whole vector also checks that nothing else was said. As a fixture member it outlives the
    // dialogs, which are locals of the test bodies.
    RecordingNotice m_notice;
};

TEST_F(CalibrationDialogTest, OpensOnItsFirstStepShowingTheNominalLengths)
{
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(m_notice.texts.empty());

    EXPECT_EQ(dialog.windowTitle().toStdString(),
              "Étalonnage de l'imprimante «\u00a0galbures\u00a0»");
    const CalibrationForm calibrating(&dialog);
    EXPECT_EQ(calibrating.print()->text().toStdString(), "&Imprimer la page d'étalonnage");
    // The bars as they lie on the page, and their directions on the sheet
    // as the set-up names them.
    EXPECT_EQ(calibrating.horizontalLabel()->text().toStdString(),
              "Barre &horizontale (en travers) mesurée (mm)");
    EXPECT_EQ(calibrating.verticalLabel()->text().toStdString(),
              "Barre &verticale (en long) mesurée (mm)");
    // Just two phrases of the instructions are pinned, so the rest can be reworded without
    // touching this test.
    EXPECT_NE(calibrating.instructions()->text().indexOf(QStringLiteral(
                  "du bord extérieur du trait 0 au bord extérieur du dernier trait")),
              -1);
    EXPECT_NE(calibrating.instructions()->text().indexOf(QStringLiteral("sans correction")), -1);
    EXPECT_EQ(calibrating.erase()->text().toStdString(), "&Effacer l'étalonnage");
    EXPECT_EQ(calibrating.ok()->text(), QStringLiteral("O&K"));
    EXPECT_EQ(calibrating.cancel()->text(), QStringLiteral("Ann&uler"));
    EXPECT_EQ(calibrating.calibration()->text().toStdString(), "Étalonnage\u00a0: aucun");

    // The first step has the focus on opening. Tab then goes forward through the fields and
    // Backtab returns, with nothing typed on the way.
    EXPECT_EQ(QApplication::focusWidget(), calibrating.print());
    QTest::keyClick(calibrating.print(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), calibrating.horizontal());
    QTest::keyClick(calibrating.horizontal(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), calibrating.vertical());
    QTest::keyClick(calibrating.vertical(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), calibrating.horizontal());
    EXPECT_TRUE(calibrating.horizontal()->text().isEmpty());
    EXPECT_TRUE(calibrating.vertical()->text().isEmpty());
    // The fixture's A4 queue at 600 dpi: 170 mm across, 244 mm down.
    EXPECT_EQ(dialog.nominal().horizontalMm, 170);
    EXPECT_EQ(dialog.nominal().verticalMm, 244);
    // The nominal length is only a placeholder: text() stays empty, so an untouched field is never
    // mistaken for a measurement equal to the nominal.
    EXPECT_EQ(calibrating.horizontal()->placeholderText().toStdString(), "nominale\u00a0: 170");
    EXPECT_EQ(calibrating.vertical()->placeholderText().toStdString(), "nominale\u00a0: 244");

    // What is typed stays as typed, whatever it is: OK takes it or says why.
    QTest::keyClicks(calibrating.horizontal(), QStringLiteral("178,25"));
    EXPECT_EQ(calibrating.horizontal()->text(), QStringLiteral("178,25"));
    QTest::keyClicks(calibrating.vertical(), QStringLiteral("251.3x"));
    // The field does not filter the stray letter. The refusal comes from OK, as the "NotANumber"
    // entry below checks with this same text.
    EXPECT_EQ(calibrating.vertical()->text(), QStringLiteral("251.3x"));
}

TEST_F(CalibrationDialogTest, OkStoresNominalOverMeasuredForTheQueue)
{
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    // Two decimals are taken as typed, after a comma or a point.
    confirm(dialog, QStringLiteral("178,25"), QStringLiteral("251.3"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_notice.texts.empty());
    const auto stored = m_store.find(kQueue);
    ASSERT_TRUE(stored);
    // The factor is nominal over measured: a 170 mm bar measured at 178.25 mm came out too long
    // and gives about 0.9537, and 244 / 251.3 gives about 0.9710. Both lengths lie within 10 % of
    // their nominal, so OK takes them. The comparison allows a few units in the last place, so
    // neither the parsing nor the settings may round the value.
    EXPECT_DOUBLE_EQ(stored->horizontal, dialog.nominal().horizontalMm / 178.25);
    EXPECT_DOUBLE_EQ(stored->vertical, dialog.nominal().verticalMm / 251.3);
}

// The two texts typed and the one complete message expected for them.
struct RefusedEntry {
    const char *name;
    const char *horizontal, *vertical;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would show the parameter as raw bytes.
void PrintTo(const RefusedEntry &c, std::ostream *os) { *os << c.name; }

// Deriving from the fixture gives each entry its own erased store and empty notice.
class RefusedEntryTest : public CalibrationDialogTest,
                         public ::testing::WithParamInterface<RefusedEntry> { };

TEST_P(RefusedEntryTest, StaysOpenStoresNothingAndSaysWhy)
{
    const RefusedEntry &c = GetParam();
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    confirm(dialog, QString::fromLatin1(c.horizontal), QString::fromLatin1(c.vertical));
    EXPECT_TRUE(dialog.isVisible());
    // A one-element vector: a refused entry gives a single message, even though two fields are
    // examined.
    EXPECT_EQ(m_notice.texts, std::vector<std::string>{c.message});
    // Nothing is stored by halves: in these entries one of the two lengths is acceptable, and it
    // is not kept either.
    EXPECT_FALSE(m_store.find(kQueue));
    // Left as typed.
    EXPECT_EQ(CalibrationForm(&dialog).horizontal()->text(), QString::fromLatin1(c.horizontal));
    EXPECT_EQ(CalibrationForm(&dialog).vertical()->text(), QString::fromLatin1(c.vertical));
}

// Each entry fails for one reason. 150,25 is 19.75 mm short of 170, about 11.6 %, while 250 is
// within 2.5 % of 244. 170,255 is close enough in value and fails on its third decimal. In the
// last entry the horizontal length is good, so the message must quote the vertical one, exactly as
// typed.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedEntryTest,
    ::testing::Values(
        RefusedEntry{
            "MisreadRuler", "150,25", "250",
            "La longueur mesurée de la barre horizontale (150,25 mm) s'écarte de plus "
            "de 10\u00a0% de sa longueur nominale (170 mm)\u00a0: vérifiez la lecture de la "
            "règle."},
        RefusedEntry{"OneLengthOnly", "", "250", "Tapez les longueurs mesurées des deux barres."},
        RefusedEntry{"ThirdDecimal", "170,255", "250",
                     "«\u00a0170,255\u00a0» n'est pas une longueur en millimètres\u00a0: "
                     "tapez-la en chiffres, avec deux décimales au plus après la virgule (par "
                     "exemple 168,25)."},
        RefusedEntry{"NotANumber", "170", "251.3x",
                     "«\u00a0251.3x\u00a0» n'est pas une longueur en millimètres\u00a0: "
                     "tapez-la en chiffres, avec deux décimales au plus après la virgule (par "
                     "exemple 168,25)."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalibrationDialogTest, EraseReturnsTheQueueToNoneOnOk)
{
    // Shown as percentages with two decimals, across first: 1.003 becomes 100,30 and 0.997 becomes
    // 99,70.
    m_store.store(kQueue, Calibration{1.003, 0.997});
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    EXPECT_EQ(CalibrationForm(&dialog).calibration()->text().toStdString(),
              "Correction appliquée\u00a0: en travers 100,30\u00a0%, en long 99,70\u00a0%");
    // The button only marks the calibration for erasure and changes the line in the dialog. The
    // store is touched when OK is pressed.
    Click(CalibrationForm(&dialog).erase());
    EXPECT_EQ(CalibrationForm(&dialog).calibration()->text().toStdString(),
              "Étalonnage\u00a0: effacé à l'appui sur OK");
    EXPECT_TRUE(m_store.find(kQueue)) << "erased before OK";
    // Both length fields are still empty here, and OK accepts that: the demand for two lengths is
    // made when just one is given.
    Click(CalibrationForm(&dialog).ok());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_notice.texts.empty());
    EXPECT_FALSE(m_store.find(kQueue));
}

// Whatever the dialog was told, leaving it without OK changes nothing.
struct LeftWithoutOk {
    const char *name;
    bool erase;             // "Effacer l'étalonnage" pressed
    const char *horizontal; // lengths typed
    const char *vertical;
    bool escape; // Escape rather than "Annuler"
};

void PrintTo(const LeftWithoutOk &c, std::ostream *os) { *os << c.name; }

class LeftWithoutOkTest : public CalibrationDialogTest,
                          public ::testing::WithParamInterface<LeftWithoutOk> { };

TEST_P(LeftWithoutOkTest, KeepsTheStoredCalibration)
{
    const LeftWithoutOk &c = GetParam();
    // Stored beforehand so that both kinds of damage show: an erasure would make find() fail, and
    // the typed lengths would give about 0.954 and 0.971 instead of these factors.
    m_store.store(kQueue, Calibration{1.003, 0.997});
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    // The Escape cases send their key to the focus widget, which exists only once the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    if (c.erase)
        Click(CalibrationForm(&dialog).erase());
    QTest::keyClicks(CalibrationForm(&dialog).horizontal(), QString::fromLatin1(c.horizontal));
    QTest::keyClicks(CalibrationForm(&dialog).vertical(), QString::fromLatin1(c.vertical));
    // Escape starts at whichever widget has the focus and has to travel up to the dialog, as it
    // does for a user; QDialog turns it into a rejection.
    if (c.escape)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        Click(CalibrationForm(&dialog).cancel());
    // Needed beside the check on result(): Rejected is also the value a QDialog holds before it is
    // closed, so visibility is what shows that it really closed.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(m_notice.texts.empty());
    const auto stored = m_store.find(kQueue);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->horizontal, 1.003);
    EXPECT_DOUBLE_EQ(stored->vertical, 0.997);
}

// Empty strings type nothing, so the first two cases press the erase button alone. The last one
// combines both kinds of pending change.
INSTANTIATE_TEST_SUITE_P(
    Ways, LeftWithoutOkTest,
    ::testing::Values(LeftWithoutOk{"EraseThenAnnuler", true, "", "", false},
                      LeftWithoutOk{"EraseThenEscape", true, "", "", true},
                      LeftWithoutOk{"NewLengthsThenAnnuler", false, "178,2", "251,3", false},
                      LeftWithoutOk{"NewLengthsThenEscape", false, "178,2", "251,3", true},
                      LeftWithoutOk{"EraseAndNewLengthsThenEscape", true, "178,2", "251,3", true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Settings that cannot be written ---------------------------------------------

// The settings' folder is read-only (a read-only mount as root): OK says
// where and why, the dialog stays open with what was typed, and what the
// program applies is what the file holds.
TEST_F(CalibrationDialogTest, OkOnUnwritableSettingsSaysWhyAndStaysOpen)
{
    // The lambda stores the calibration while the file can still be written; the checks at the end
    // expect these factors on disk. Being local to the test body, this object is gone before
    // TearDown() erases the queue.
    UnwritableSettings place(Unwritable::ReadOnlyFolder, [this] {
        m_store.store(kQueue, Calibration{1.003, 0.997});
    });
    ASSERT_TRUE(place.ready()) << place.whyNot().toStdString();
    // The common end of both messages: the file in guillemets, then the system's reason in French
    // and a full stop.
    const std::string where = "«\u00a0" + place.file().toStdString() + "\u00a0»\u00a0: " +
                              FrenchSystemError(place.expectedError()).toStdString() + ".";

    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    confirm(dialog, QStringLiteral("178,2"), QStringLiteral("251,3"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_notice.texts, std::vector<std::string>{
                                  "Erreur ! Impossible d'enregistrer l'étalonnage dans " + where});
    EXPECT_EQ(CalibrationForm(&dialog).horizontal()->text(), QStringLiteral("178,2"));
    EXPECT_EQ(CalibrationForm(&dialog).vertical()->text(), QStringLiteral("251,3"));

    // The next comparison takes in the whole vector, so the first message has to go.
    m_notice.texts.clear();
    // The lengths from the first attempt were typed before this click, yet the message expected
    // next is about erasing: the erase takes precedence over them.
    Click(CalibrationForm(&dialog).erase());
    Click(CalibrationForm(&dialog).ok());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_notice.texts,
              std::vector<std::string>{"Erreur ! Impossible d'effacer l'étalonnage dans " + where});

    // The file is read by its path, apart from the store, to learn what really survived the two
    // failed attempts.
    double h = 0, v = 0;
    ASSERT_TRUE(FactorsOnDisk(place.file(), kQueue, h, v));
    EXPECT_DOUBLE_EQ(h, 1.003);
    EXPECT_DOUBLE_EQ(v, 0.997);
    // A new store must agree with the file. A value kept in memory after a failed write, or an
    // erasure remembered there, would show as a difference.
    const auto applied = CalibrationStore().find(kQueue);
    ASSERT_TRUE(applied);
    EXPECT_DOUBLE_EQ(applied->horizontal, h);
    EXPECT_DOUBLE_EQ(applied->vertical, v);
    Click(CalibrationForm(&dialog).cancel());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(CalibrationDialogTest, PrintButtonPrintsOnePageOnTheQueue)
{
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    // The queue may still list jobs from earlier tests, so the count is compared with its value
    // before the click rather than with 1.
    const std::size_t before = CountAllJobs(kDefaultQueue);
    Click(CalibrationForm(&dialog).print());
    EXPECT_TRUE(m_notice.texts.empty());
    ASSERT_EQ(CountAllJobs(kDefaultQueue), before + 1);
    // The count has just grown by one, so the latest job is the calibration page. Waiting for
    // "completed" shows that the spooler processed it, not merely accepted it.
    EXPECT_EQ(WaitForJobEnd(LatestJobId(kDefaultQueue)), IPP_JSTATE_COMPLETED);
}

// ---- The set-up's line -------------------------------------------------------------

// A spooler that lists its queue, then does not answer for its facts.
class SilentAfterListing final : public QueueSource {
public:
    std::vector<QueueEntry> queues() override { return {{kQueue, QString(), true}}; }
    // Throwing here, after queues() has answered, puts the set-up in the state wanted: the queue
    // can be chosen but nothing is known about it.
    QueueFacts facts(const QString &) override
    {
        throw SheetFailure("Le service d'impression ne répond pas");
    }
};

// The stored calibration is the settings', not the spooler's: the set-up
// shows it when the queue's facts cannot be read, though it cannot print
// the page to calibrate again.
TEST_F(CalibrationDialogTest, TheSetUpShowsTheStoredCalibrationWhenTheSpoolerDoesNotAnswer)
{
    m_store.store(kQueue, Calibration{1.003, 0.997});
    SilentAfterListing queues;
    PrinterSetupDialog setUp(queues, m_destination);
    setUp.setNotice(m_notice);
    setUp.show();
    const SetUpForm form(&setUp);
    // The line checked next belongs to the chosen entry, so the test first makes sure that this is
    // the queue.
    ASSERT_EQ(form.names()->currentData().toString(), kQueue);
    EXPECT_EQ(form.calibrationLine()->text().toStdString(),
              "Correction appliquée\u00a0: en travers 100,30\u00a0%, en long 99,70\u00a0%");
    EXPECT_FALSE(form.calibrate()->isEnabled());
    // The line follows the chosen destination: the PDF file has no calibration although the
    // queue's is still stored.
    Choose(form.names(), QStringLiteral("Fichier PDF"));
    EXPECT_EQ(form.calibrationLine()->text().toStdString(), "Étalonnage\u00a0: aucun");
}

// ---- Keys and size -------------------------------------------------------------------

TEST_F(CalibrationDialogTest, TabFollowsTheStepsAndOkAndAnnulerHaveTheirLetters)
{
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const CalibrationForm calibrating(&dialog);
    QPushButton *ok = calibrating.ok();
    QPushButton *cancel = calibrating.cancel();
    // The print button appears again at the end to check that Tab wraps from "Annuler" to the
    // first step.
    const std::vector<QWidget *> steps = {calibrating.print(),
                                          calibrating.horizontal(),
                                          calibrating.vertical(),
                                          calibrating.erase(),
                                          ok,
                                          cancel,
                                          calibrating.print()};
    EXPECT_EQ(QApplication::focusWidget(), steps.front());
    for (std::size_t i = 1; i < steps.size(); ++i) {
        // Sent to the current focus widget, so each press continues from where the previous one
        // arrived and a wrong stop also shifts those after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), steps[i])
            << "step " << i << ": " << QApplication::focusWidget()->objectName().toStdString();
    }

    // No letter twice among the labels and buttons.
    QString letters;
    // The character after '&' is the Alt letter. The present texts give i, h, v, e, k and u;
    // sorted, "ehikuv" has no equal neighbours. Sorting is needed because adjacent_find compares
    // neighbours only, and lower case because Alt letters ignore case.
    for (const QString &text : {calibrating.print()->text(), calibrating.horizontalLabel()->text(),
                                calibrating.verticalLabel()->text(), calibrating.erase()->text(),
                                ok->text(), cancel->text()}) {
        const int at = text.indexOf(QLatin1Char('&'));
        // A text without '&' gives -1, and the line below would then take its first character as
        // the letter.
        ASSERT_GE(at, 0) << text.toStdString();
        letters += text.at(at + 1).toLower();
    }
    QString sorted = letters;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << letters.toStdString();

    // A button's letter clicks it a moment later, as a mouse would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kDialogWaitMs)) << "Alt+U";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The same dialog is shown again, its result still Rejected from Alt+U, so Accepted below can
    // only come from Alt+K. Nothing was typed or erased: OK with nothing to do simply closes.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kDialogWaitMs)) << "Alt+K";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The widths of the dialog, of the set-up form and of its "Étalonner…"
// button, with no calibration, with one and after "Effacer l'étalonnage".
TEST_F(CalibrationDialogTest, KeepsItsSizeWhateverTheCalibrationShows)
{
    struct Seen {
        int dialog = 0, setUp = 0, button = 0;
        QSize buttonSize;
    };
    // Opens the two dialogs one after the other and measures them. It returns a value, so it uses
    // EXPECT: the ASSERT macros return without one and would not compile here.
    const auto look = [this](bool erase) {
        Seen seen;
        {
            CalibrationDialog dialog(m_destination, m_notice);
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            if (erase)
                Click(CalibrationForm(&dialog).erase());
            // Lets the layout take in the text changed by the erase before the widths are read.
            QApplication::processEvents();
            seen.dialog = dialog.sizeHint().width();
            // The larger of the two widths counts: a longer text can raise the size hint while the
            // window stays as it is, and that must be noticed too.
            seen.dialog = std::max(seen.dialog, dialog.width());
        }
        SpoolerQueueSource queues;
        // The first dialog was destroyed without OK, so a pending erase never reaches the set-up.
        // This is why the comparisons at the end leave out the set-up's size for the erase case.
        PrinterSetupDialog setUp(queues, m_destination);
        setUp.setNotice(m_notice);
        setUp.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&setUp));
        const SetUpForm form(&setUp);
        seen.setUp = setUp.width();
        seen.buttonSize = form.calibrate()->size();
        return seen;
    };
    // Measured before anything is stored; the other two looks are compared with it.
    const Seen none = look(false);
    m_store.store(kQueue, Calibration{1.0063, 0.9924});
    const Seen calibrated = look(false);
    const Seen erasing = look(true);
    EXPECT_EQ(calibrated.dialog, none.dialog);
    EXPECT_EQ(erasing.dialog, none.dialog);
    EXPECT_EQ(calibrated.setUp, none.setUp);
    EXPECT_EQ(calibrated.buttonSize, none.buttonSize);
}

// ---- Landscape --------------------------------------------------------------------------

// A queue calibrated in "Paysage": both dialogs and the job's Subject give
// the same two figures, across and along the sheet.
TEST_F(CalibrationDialogTest, LandscapeFiguresAreTheSameInBothDialogsAndTheSubject)
{
    // Only the layout differs from the fixture's destination, so the calibration is still stored
    // under the same queue name.
    PrintDestination lying = m_destination;
    lying.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
    {
        // The page lies: its horizontal bar runs along the sheet.
        CalibrationDialog dialog(lying, m_notice);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const CalibrationBars bars = dialog.nominal();
        // The premise of the test: in landscape the page's horizontal bar is the longer one, as it
        // lies along the sheet.
        ASSERT_GT(bars.horizontalMm, bars.verticalMm);
        EXPECT_EQ(CalibrationForm(&dialog).horizontalLabel()->text().toStdString(),
                  "Barre &horizontale (en long) mesurée (mm)");
        EXPECT_EQ(CalibrationForm(&dialog).verticalLabel()->text().toStdString(),
                  "Barre &verticale (en travers) mesurée (mm)");
        // Works back from the factors wanted: measured is nominal over factor. For a 170 mm bar
        // and 1.0063 this is 168.94 mm, typed below as "168,9".
        const double alongMeasured = bars.horizontalMm / 0.9924;
        const double acrossMeasured = bars.verticalMm / 1.0063;
        const QLocale french(QLocale::French);
        // The first field receives the length along the sheet, since the page's horizontal bar
        // runs that way. The French locale writes the decimal comma.
        confirm(dialog, french.toString(alongMeasured, 'f', 1),
                french.toString(acrossMeasured, 'f', 1));
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    const auto stored = m_store.find(kQueue);
    ASSERT_TRUE(stored);
    // Built from the stored factors, not from 1.0063 and 0.9924, because typing one decimal has
    // moved them slightly: 170 / 168.9 gives 1.0065, shown as 100,65.
    const std::string figures =
        "en travers " +
        QLocale(QLocale::French).toString(stored->horizontal * 100, 'f', 2).toStdString() +
        "\u00a0%, en long " +
        QLocale(QLocale::French).toString(stored->vertical * 100, 'f', 2).toStdString() + "\u00a0%";
    // Stored factors refer to the sheet, not to the page: "horizontal" is across, though it came
    // from the page's vertical bar. One decimal is off by at most 0.05 mm, about 0.0003 on a 170
    // mm bar, which the tolerance covers.
    EXPECT_NEAR(stored->horizontal, 1.0063, 0.0006) << "across";
    EXPECT_NEAR(stored->vertical, 0.9924, 0.0006) << "along";

    // A new dialog, so the line comes from the store and not from what was typed above. It need
    // not be shown for its text to be read.
    CalibrationDialog dialog(lying, m_notice);
    const std::string inDialog = CalibrationForm(&dialog).calibration()->text().toStdString();

    SpoolerQueueSource queues;
    PrinterSetupDialog setUp(queues, lying);
    setUp.setNotice(m_notice);
    setUp.show();
    const SetUpForm form(&setUp);
    // Shows that the set-up took over the landscape layout, which chosen() then hands to the
    // printer below.
    ASSERT_TRUE(form.landscape()->isChecked());
    const std::string inSetUp = form.calibrationLine()->text().toStdString();

    QTemporaryDir scratch;
    const std::string jobPdf = scratch.filePath(QStringLiteral("job.pdf")).toStdString();
    Printer printer;
    printer.setDestination(setUp.chosen());
    SheetParameters sheet;
    FakeInputs inputs(10, 50, 1, false);
    // Has to come before the print, since it concerns the next file submitted; the copy is what
    // pdfinfo reads afterwards.
    CopyNextSubmittedFile(jobPdf);
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, m_notice).run());
    ASSERT_EQ(WaitForJobEnd(LatestJobId(kDefaultQueue)), IPP_JSTATE_COMPLETED);
    std::string subject;
    const QString info =
        QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(jobPdf)}));
    // pdfinfo prints one "Name: value" line per entry. "Subject:" is 8 characters long and
    // trimmed() removes the padding after it. If there is no such line, the subject stays empty
    // and the comparison below fails.
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Subject:")))
            subject = line.mid(8).trimmed().toStdString();

    // The three texts are compared with one string, so the dialogs and the job must agree on the
    // order of the directions, the rounding and the no-break spaces.
    EXPECT_EQ(inDialog, "Correction appliquée\u00a0: " + figures);
    EXPECT_EQ(inSetUp, "Correction appliquée\u00a0: " + figures);
    EXPECT_EQ(subject,
              "Page corrigée par l'étalonnage de l'imprimante, correction appliquée\u00a0: " +
                  figures);
    // The streamed part is evaluated only on failure, when the vector has at least one element, so
    // front() is not called on an empty one.
    EXPECT_TRUE(m_notice.texts.empty()) << m_notice.texts.front();
}

} // namespace
} // namespace galbures::test

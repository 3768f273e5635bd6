// The calibration dialog on the private spooler's default queue, as a user
// drives it: what it shows, what OK stores, what it refuses, and the erase.

#include "SpoolerSupport.h"
#include "WindowFakes.h"
#include "WindowDriving.h"

#include "Calibration.h"
#include "CalibrationDialog.h"
#include "ui_CalibrationDialog.h"

#include <QCoreApplication>
#include <QPushButton>

#include <cups/cups.h>

#include <gtest/gtest.h>

namespace galbures::test {
namespace {

const QString kQueue = QString::fromLatin1(kDefaultQueue);

class CalibrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store.erase(kQueue);
        m_destination.kind = PrintDestination::Kind::Queue;
        m_destination.name = kQueue;
    }
    void TearDown() override { m_store.erase(kQueue); }

    // Types the two lengths and presses OK.
    static void confirm(CalibrationDialog &dialog, const QString &horizontal,
                        const QString &vertical)
    {
        QTest::keyClicks(dialog.ui().HorizontalEdit, horizontal);
        QTest::keyClicks(dialog.ui().VerticalEdit, vertical);
        Click(dialog.ui().Buttons->button(QDialogButtonBox::Ok));
    }

    CalibrationStore m_store;
    PrintDestination m_destination;
    RecordingNotice m_notice;
};

TEST_F(CalibrationDialogTest, OpensOnTheFirstEmptyFieldShowingTheNominalLengths)
{
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(m_notice.texts.empty());

    EXPECT_EQ(dialog.windowTitle().toStdString(), "Étalonnage de l'imprimante «\u00a0galbures\u00a0»");
    auto &ui = dialog.ui();
    EXPECT_EQ(ui.PrintButton->text().toStdString(), "&Imprimer la page d'étalonnage");
    EXPECT_EQ(ui.HorizontalLabel->text().toStdString(), "Barre &horizontale mesurée (mm)");
    EXPECT_EQ(ui.VerticalLabel->text().toStdString(), "Barre &verticale mesurée (mm)");
    EXPECT_EQ(ui.EraseButton->text().toStdString(), "&Effacer l'étalonnage");
    EXPECT_EQ(ui.Buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_EQ(ui.Buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(ui.CalibrationLabel->text().toStdString(), "Étalonnage\u00a0: aucun");

    EXPECT_EQ(QApplication::focusWidget(), ui.HorizontalEdit);
    QTest::keyClick(ui.HorizontalEdit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui.VerticalEdit);
    QTest::keyClick(ui.VerticalEdit, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), ui.HorizontalEdit);
    EXPECT_TRUE(ui.HorizontalEdit->text().isEmpty());
    EXPECT_TRUE(ui.VerticalEdit->text().isEmpty());
    // The fixture's A4 queue: 180 mm across, 250 mm down.
    EXPECT_EQ(dialog.nominal().horizontalMm, 180);
    EXPECT_EQ(dialog.nominal().verticalMm, 250);
    EXPECT_EQ(ui.HorizontalEdit->placeholderText().toStdString(), "nominale\u00a0: 180");
    EXPECT_EQ(ui.VerticalEdit->placeholderText().toStdString(), "nominale\u00a0: 250");

    // One decimal, after a comma or a point; no more.
    QTest::keyClicks(ui.HorizontalEdit, QStringLiteral("178,25"));
    EXPECT_EQ(ui.HorizontalEdit->text(), QStringLiteral("178,2"));
    QTest::keyClicks(ui.VerticalEdit, QStringLiteral("251.3x"));
    EXPECT_EQ(ui.VerticalEdit->text(), QStringLiteral("251.3"));
}

TEST_F(CalibrationDialogTest, OkStoresNominalOverMeasuredForTheQueue)
{
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    confirm(dialog, QStringLiteral("178,2"), QStringLiteral("251.3"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_notice.texts.empty());
    const auto stored = m_store.find(kQueue);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->horizontal, 180 / 178.2);
    EXPECT_DOUBLE_EQ(stored->vertical, 250 / 251.3);
}

struct RefusedEntry {
    const char *name;
    const char *horizontal, *vertical;
    std::string message;
};

void PrintTo(const RefusedEntry &c, std::ostream *os) { *os << c.name; }

class RefusedEntryTest : public CalibrationDialogTest,
                         public ::testing::WithParamInterface<RefusedEntry> {};

TEST_P(RefusedEntryTest, StaysOpenStoresNothingAndSaysWhy)
{
    const RefusedEntry &c = GetParam();
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    confirm(dialog, QString::fromLatin1(c.horizontal), QString::fromLatin1(c.vertical));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_notice.texts, std::vector<std::string>{c.message});
    EXPECT_FALSE(m_store.find(kQueue));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedEntryTest,
    ::testing::Values(
        RefusedEntry{"MisreadRuler", "150", "250",
                     "La longueur mesurée de la barre horizontale (150,0 mm) s'écarte de plus "
                     "de 10\u00a0% de sa longueur nominale (180,0 mm)\u00a0: vérifiez la lecture de la "
                     "règle."},
        RefusedEntry{"OneLengthOnly", "", "250",
                     "Tapez les longueurs mesurées des deux barres."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalibrationDialogTest, EraseReturnsTheQueueToNone)
{
    m_store.store(kQueue, Calibration{1.003, 0.997});
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    EXPECT_EQ(dialog.ui().CalibrationLabel->text().toStdString(),
              "Étalonnage\u00a0: horizontal 100,30\u00a0%, vertical 99,70\u00a0%");
    Click(dialog.ui().EraseButton);
    EXPECT_EQ(dialog.ui().CalibrationLabel->text().toStdString(), "Étalonnage\u00a0: aucun");
    EXPECT_FALSE(m_store.find(kQueue));
}

TEST_F(CalibrationDialogTest, PrintButtonPrintsOnePageOnTheQueue)
{
    CalibrationDialog dialog(m_destination, m_notice);
    dialog.show();
    const std::size_t before = CountAllJobs(kDefaultQueue);
    Click(dialog.ui().PrintButton);
    EXPECT_TRUE(m_notice.texts.empty());
    ASSERT_EQ(CountAllJobs(kDefaultQueue), before + 1);
    EXPECT_EQ(WaitForJobEnd(LatestJobId(kDefaultQueue)), IPP_JSTATE_COMPLETED);
}

} // namespace
} // namespace galbures::test

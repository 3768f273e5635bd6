// Texts from the spooler and the driver, as the set-up form and the
// program's message boxes show them: whole or elided within the screen,
// always as plain text.

#include "SetUpDriving.h"
#include "WindowDriving.h"

#include "MessageBoxNotice.h"
#include "PrinterSetupDialog.h"
#include "QueueSource.h"
#include "ShownText.h"
#include "Unit1.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QAbstractItemView>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace galbures::test {
namespace {

const QString kMarkup = QStringLiteral("Bourrage <b>GRAS</b> <img src=\"/usr/share/pixmaps/"
                                       "debian-logo.png\"> <a href=\"http://exemple.fr\">lien</a>");

// One queue, as the spooler and its driver describe it.
class OneQueue final : public QueueSource {
public:
    QueueEntry entry;
    QueueFacts given;

    std::vector<QueueEntry> queues() override { return {entry}; }
    QueueFacts facts(const QString &name) override
    {
        QueueFacts facts = given;
        facts.name = name;
        facts.info = entry.info;
        return facts;
    }
};

OneQueue QueueNamed(const QString &name, const QString &description)
{
    OneQueue queue;
    queue.entry = {name, description, true};
    queue.given.papers = {
        {QStringLiteral("iso_a4_210x297mm"), QPageSize(QPageSize::A4), QMarginsF(5, 5, 5, 5)}};
    queue.given.defaultPaper = 0;
    queue.given.resolutions = {{600, 600}};
    queue.given.defaultResolution = 0;
    return queue;
}

// What a tooltip given as rich text reads as.
QString ReadAs(const QString &toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    // Its raw text keeps the no-break spaces.
    return document.toRawText();
}

int ScreenWidth(const QWidget &widget) { return widget.screen()->availableGeometry().width(); }

class SetUpOutsideText : public ::testing::Test {
protected:
    void open(OneQueue &queue)
    {
        dialog = std::make_unique<PrinterSetupDialog>(queue, PrintDestination{});
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    std::unique_ptr<PrinterSetupDialog> dialog;
};

// A description a little longer than the list's usual width is shown
// whole, the list being as wide as it needs.
TEST_F(SetUpOutsideText, ALongDescriptionIsShownWhole)
{
    OneQueue queue = QueueNamed(QStringLiteral("atelier-laser"),
                                QStringLiteral("Laser noir et blanc de l'atelier, étagère à côté "
                                               "du tour"));
    open(queue);
    const SetUpForm form(dialog.get());
    const QString label = QStringLiteral("Laser noir et blanc de l'atelier, étagère à côté du tour "
                                         "(atelier-laser)");
    EXPECT_EQ(form.names()->currentText(), label);
    EXPECT_EQ(form.names()->toolTip(), QString());
    // The box shows it in its own font, its list as the default queue in bold.
    QStyleOptionComboBox option;
    option.initFrom(form.names());
    option.currentText = label;
    const QRect field = form.names()->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, form.names());
    EXPECT_GE(field.width(), form.names()->fontMetrics().horizontalAdvance(label));
    QFont bold = form.names()->font();
    bold.setBold(true);
    form.names()->showPopup();
    EXPECT_GE(form.names()->view()->viewport()->width(),
              QFontMetrics(bold).horizontalAdvance(label));
    form.names()->hidePopup();
    EXPECT_LE(dialog->frameGeometry().width(), ScreenWidth(*dialog));
}

// Names of 10 000 letters leave the form within the screen, elided in
// their middle, whole (up to the bound of shown texts) in their tooltips.
TEST_F(SetUpOutsideText, HugeNamesKeepTheFormWithinTheScreen)
{
    const QString description =
        QStringLiteral("Début ") + QString(10000, QLatin1Char('d')) + QStringLiteral(" fin");
    const QString tray =
        QStringLiteral("Bac ") + QString(10000, QLatin1Char('t')) + QStringLiteral(" bas");
    OneQueue queue = QueueNamed(QStringLiteral("q"), description);
    queue.given.sources = {QStringLiteral("tray-1"), QStringLiteral("manual")};
    queue.given.defaultSource = QStringLiteral("tray-1");
    queue.given.sourceNames = {{QStringLiteral("tray-1"), tray}};
    open(queue);
    const SetUpForm form(dialog.get());

    EXPECT_LE(dialog->frameGeometry().width(), ScreenWidth(*dialog));
    for (QComboBox *box : {form.names(), form.sources()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_LT(box->width(), ScreenWidth(*dialog));
        EXPECT_TRUE(box->currentText().contains(QChar(0x2026)));
        EXPECT_EQ(box->itemData(box->currentIndex(), Qt::ToolTipRole).toString(), box->toolTip());
    }
    EXPECT_EQ(ReadAs(form.names()->toolTip()), ShownText(description + QStringLiteral(" (q)")));
    EXPECT_TRUE(form.names()->currentText().startsWith(QStringLiteral("Début")));
    EXPECT_TRUE(form.names()->currentText().endsWith(QStringLiteral("fin (q)")));
    EXPECT_EQ(ReadAs(form.sources()->toolTip()), ShownText(tray));
    // The other source is short, and has no tooltip of its own.
    EXPECT_EQ(form.sources()->itemText(1), QStringLiteral("Alimentation manuelle"));
    EXPECT_EQ(form.sources()->itemData(1, Qt::ToolTipRole), QVariant());
}

// Markup, control characters and reordering marks from the spooler are
// shown as the text they are, never as what they would make.
TEST_F(SetUpOutsideText, TheSpoolersTextsAreShownAsPlainText)
{
    OneQueue queue =
        QueueNamed(QStringLiteral("<h1>Q"), QStringLiteral("<i>Laser</i>\u202e\nlignes"));
    queue.given.state = QueueState::Stopped;
    queue.given.stateMessage = kMarkup;
    queue.given.makeAndModel = QStringLiteral("Laser\a 2000\x1b[0m");
    queue.given.location = QStringLiteral("Couloir\u2067 est\u2069");
    open(queue);
    const SetUpForm form(dialog.get());

    EXPECT_EQ(form.names()->currentText(), QStringLiteral("<i>Laser</i> lignes (<h1>Q)"));
    const QString state = QStringLiteral("Arrêtée, accepte les travaux\u00a0: ") + kMarkup;
    EXPECT_EQ(form.state()->text(), state);
    EXPECT_EQ(ReadAs(form.state()->toolTip()), state);
    EXPECT_EQ(form.part<QLineEdit>("TypeLine")->text(), QStringLiteral("Laser 2000[0m"));
    EXPECT_EQ(form.part<QLineEdit>("LocationLine")->text(), QStringLiteral("Couloir est"));
    EXPECT_EQ(form.part<QLineEdit>("CommentLine")->text(), QStringLiteral("<i>Laser</i> lignes"));
}

// A description of nothing but control characters is none.
TEST_F(SetUpOutsideText, ADescriptionThatShowsNothingLeavesTheName)
{
    OneQueue queue = QueueNamed(QStringLiteral("bureau"), QStringLiteral("\a\u202e\n"));
    open(queue);
    EXPECT_EQ(SetUpForm(dialog.get()).names()->currentText(), QStringLiteral("bureau"));
}

// The question before a file is replaced names it as text.
TEST_F(SetUpOutsideText, TheReplaceQuestionIsPlainText)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("<h1>GRAS.pdf"));
    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    OneQueue queue = QueueNamed(QStringLiteral("q"), QString());
    open(queue);
    const SetUpForm form(dialog.get());
    Choose(form.names(), QStringLiteral("Fichier PDF"));
    ReplaceText(form.file(), file);

    Qt::TextFormat format = Qt::AutoText;
    WhenModalOpens<QMessageBox>([&](QMessageBox *box) {
        format = box->textFormat();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    Click(form.ok());
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(dialog->isVisible());
}

// The program's boxes show a queue's name and reason as text.
TEST(OutsideTextInBoxes, MessageBoxesAreToldTheirTextIsPlain)
{
    const QString text = QStringLiteral("Erreur ! L'imprimante « <h1>Q » est arrêtée : ") + kMarkup;
    for (const bool escaped : {false, true}) {
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        WhenModalOpens<QMessageBox>([&](QMessageBox *box) {
            format = box->textFormat();
            shown = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        if (escaped)
            ShowEscapedError(nullptr, text);
        else
            MessageBoxNotice(nullptr).alert(text.toStdString());
        EXPECT_EQ(format, Qt::PlainText) << escaped;
        EXPECT_TRUE(shown.startsWith(text)) << escaped;
    }
}

} // namespace
} // namespace galbures::test

// Outside text as the program shows it: plain, bounded, and without what
// would change its layout or its reading order.

#include "PdfFilePath.h"
#include "PrinterFailure.h"
#include "ShownText.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace galbures::test {
namespace {

struct ShownRow {
    const char *name;
    const char16_t *outside;
    const char16_t *shown;
};

void PrintTo(const ShownRow &row, std::ostream *os) { *os << row.name; }

class ShownTexts : public ::testing::TestWithParam<ShownRow> { };

TEST_P(ShownTexts, AreTheOutsideTextCleaned)
{
    const ShownRow &row = GetParam();
    EXPECT_EQ(ShownText(QString::fromUtf16(row.outside)), QString::fromUtf16(row.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownTexts,
    ::testing::Values(ShownRow{"Plain", u"Laser de l'atelier", u"Laser de l'atelier"},
                      // Markup is text: the widgets are told so.
                      ShownRow{"Markup", u"<h1>Q <b>GRAS</b> &amp;", u"<h1>Q <b>GRAS</b> &amp;"},
                      ShownRow{"LineBreaksAndTabs", u"Bac\n1\t\r\u2028bas", u"Bac 1   bas"},
                      ShownRow{"OtherControls", u"\x1b[31mrouge\a\x7f\u0090", u"[31mrouge"},
                      ShownRow{"Overrides", u"facture\u202egnp.exe", u"facturegnp.exe"},
                      ShownRow{"EmbeddingsAndIsolates",
                               u"\u202aa\u202c\u2066b\u2069\u2067c\u2068d\u2069", u"abcd"},
                      // Marks only say which way a letter goes, and stay.
                      ShownRow{"Marks", u"\u05e9\u200f1", u"\u05e9\u200f1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShownText, ALongTextKeepsItsStartAndItsEnd)
{
    const QString outside =
        QStringLiteral("début") + QString(10000, QLatin1Char('x')) + QStringLiteral("fin");
    const QString shown = ShownText(outside);
    EXPECT_EQ(shown.size(), kLongestShownText);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("débutxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xxfin")));
    EXPECT_EQ(shown.count(QChar(0x2026)), 1);
    // A text of the bound is whole.
    const QString bound(kLongestShownText, QLatin1Char('y'));
    EXPECT_EQ(ShownText(bound), bound);
}

TEST(ShownText, CutsNoLetterInTwo)
{
    // Letters beyond the basic plane are two UTF-16 units each, the ends of
    // the kept halves included whatever the parity.
    for (const int before : {0, 1})
        for (const int after : {0, 1}) {
            const QString outside = QString(before, QLatin1Char('a')) +
                                    QString::fromUtf16(u"\U0001F5A8").repeated(400) +
                                    QString(after, QLatin1Char('z'));
            const QString shown = ShownText(outside);
            EXPECT_LE(shown.size(), kLongestShownText);
            EXPECT_GE(shown.size(), kLongestShownText - 2);
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (shown.at(i).isHighSurrogate()) {
                    EXPECT_TRUE(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()) << i;
                } else if (shown.at(i).isLowSurrogate()) {
                    EXPECT_TRUE(i > 0 && shown.at(i - 1).isHighSurrogate()) << i;
                }
            }
        }
}

// Where Qt reads markup, the text reads as it is, whatever it looks like.
TEST(ShownText, RichTextReadsAsThePlainText)
{
    const char16_t *const texts[] = {
        u"Bourrage <b>GRAS</b> <img src=\"/usr/share/pixmaps/debian-logo.png\"> "
        u"<a href=\"http://exemple.fr\">lien</a>",
        u"Tom & Jerry", u"&lt;pas une balise&gt;", u"<h1>Q", u"deux\nlignes"};
    for (const char16_t *text : texts) {
        const QString outside = QString::fromUtf16(text);
        const QString rich = ShownRichText(outside);
        EXPECT_TRUE(Qt::mightBeRichText(rich)) << rich.toStdString();
        QTextDocument document;
        document.setHtml(rich);
        EXPECT_EQ(document.toPlainText(), ShownText(outside)) << rich.toStdString();
    }
}

// The failure texts put names and reasons in as they are shown.
TEST(ShownText, FailureTextsShowTheirArgumentsSo)
{
    EXPECT_EQ(
        FailureText(kQueueStoppedBecause, QStringLiteral("Laser\u202e 2"),
                    QStringLiteral("Bourrage\npapier\a")),
        QStringLiteral("L'imprimante «\u00a0Laser 2\u00a0» est arrêtée\u00a0: Bourrage papier"));
    const QString name = FailureText(kQueueStopped, QString(5000, QLatin1Char('n')));
    EXPECT_LT(name.size(), kLongestShownText + 40);
}

// A file's name cannot pass for another's: no reordering, no line of its own.
TEST(ShownText, TheReplaceQuestionNamesTheFileAsItIs)
{
    EXPECT_EQ(PdfReplaceQuestion(QStringLiteral("/tmp/facture\u202efdp.pdf\n<b>x</b>")),
              QStringLiteral("Le fichier «\u00a0/tmp/facturefdp.pdf <b>x</b>\u00a0» existe déjà.\n"
                             "Voulez-vous le remplacer\u00a0?"));
}

} // namespace
} // namespace galbures::test

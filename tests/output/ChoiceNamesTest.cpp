// The French names of papers and paper sources, as the set-up dialog shows
// them for a queue and for the PDF file.

#include "ChoiceNames.h"
#include "QtPrintTo.h"

#include <QPageSize>
#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace galbures::test {
namespace {

// Sizes this close are the same paper, as the queue facts match them.
constexpr double kSamePaperMm = 1.76;

// A paper as a queue gives it: its PWG name and its size in millimetres,
// which Qt matches to one of its own sizes when it can.
struct PaperRow {
    const char *key;
    double widthMm, heightMm;
    const char *name;
};

void PrintTo(const PaperRow &row, std::ostream *os) { *os << row.key; }

class PaperNames : public ::testing::TestWithParam<PaperRow> { };

TEST_P(PaperNames, AreTheUsualFrenchOnesWithADecimalComma)
{
    const PaperRow &row = GetParam();
    const QPageSize size(QSizeF(row.widthMm, row.heightMm), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    EXPECT_EQ(PaperName(size, QString::fromUtf8(row.key)), QString::fromUtf8(row.name));
}

INSTANTIATE_TEST_SUITE_P(
    QueuePapers, PaperNames,
    ::testing::Values(
        PaperRow{"iso_a4_210x297mm", 210, 297, "A4"}, PaperRow{"iso_a5_148x210mm", 148, 210, "A5"},
        PaperRow{"na_letter_8.5x11in", 215.9, 279.4, "Lettre US"},
        PaperRow{"na_legal_8.5x14in", 215.9, 355.6, "Légal US"},
        PaperRow{"na_executive_7.25x10.5in", 184.15, 266.7, "Executive (7,25 × 10,5\u00a0po)"},
        PaperRow{"na_invoice_5.5x8.5in", 139.7, 215.9, "Statement (5,5 × 8,5\u00a0po)"},
        PaperRow{"na_monarch_3.875x7.5in", 98.425, 190.5,
                 "Enveloppe Monarch (3,875 × 7,5\u00a0po)"},
        PaperRow{"iso_dl_110x220mm", 110, 220, "Enveloppe DL"},
        PaperRow{"na_number-10_4.125x9.5in", 104.775, 241.3,
                 "Enveloppe US n°\u00a010 (4,125 × 9,5\u00a0po)"},
        PaperRow{"jis_b5_182x257mm", 182, 257, "JIS B5"},
        PaperRow{"custom_5x13in_5x13in", 127, 330.2, "Personnalisé (5 × 13\u00a0po)"},
        PaperRow{"custom_68.79x95.25mm_68.79x95.25mm", 68.79, 95.25,
                 "Personnalisé (68,79 × 95,25\u00a0mm)"},
        // A queue's own name that says nothing of the size.
        PaperRow{"Photo4x6Borderless", 100.5, 150.25, "Personnalisé (100,5 × 150,25\u00a0mm)"},
        PaperRow{"", 1189, 1600, "Personnalisé (1189 × 1600\u00a0mm)"}),
    [](const auto &info) {
        std::string name;
        for (const char c : std::string(info.param.key))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name.empty() ? std::string("NoKey") : name;
    });

// A queue's paper its driver names: a size of no standard name by the
// driver's name and its size; a standard size keeps its French name.
TEST(PaperNames, AreTheDriversOwnWhereNoStandardNameFits)
{
    struct Row {
        const char *key;
        double widthMm, heightMm;
        const char *own;
        const char *name;
    };
    const Row rows[] = {
        {"custom_5x13in_5x13in", 127, 330.2, "Eight Point 5x13",
         "Eight Point 5x13 (5 × 13\u00a0po)"},
        {"custom_68.79x95.25mm_68.79x95.25mm", 68.79, 95.25, "16K", "16K (68,79 × 95,25\u00a0mm)"},
        {"iso_a4_210x297mm", 210, 297, "A4 (Borderless)", "A4"},
        {"na_executive_7.25x10.5in", 184.15, 266.7, "Ex\u00e9cutive US",
         "Executive (7,25 × 10,5\u00a0po)"},
        {"custom_5x13in_5x13in", 127, 330.2, "", "Personnalisé (5 × 13\u00a0po)"},
    };
    for (const Row &row : rows) {
        QueuePaper paper;
        paper.key = QString::fromUtf8(row.key);
        paper.size = QPageSize(QSizeF(row.widthMm, row.heightMm), QPageSize::Millimeter, QString(),
                               QPageSize::FuzzyMatch);
        paper.name = QString::fromUtf8(row.own);
        EXPECT_EQ(PaperName(paper), QString::fromUtf8(row.name)) << row.own;
    }
}

// The PDF file offers Qt's sizes by their ids; a queue gives the same
// papers by their dimensions.
TEST(PaperNames, OnePaperHasOneNameWhetherGivenByItsIdOrByItsSize)
{
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const QPageSize byId(static_cast<QPageSize::PageSizeId>(id));
        if (!byId.isValid())
            continue;
        const QPageSize bySize(byId.size(QPageSize::Millimeter), QPageSize::Millimeter, QString(),
                               QPageSize::FuzzyMatch);
        SCOPED_TRACE(byId.key().toStdString());
        const QString name = PaperName(byId);
        if (bySize.id() == byId.id()) {
            EXPECT_EQ(PaperName(bySize, bySize.key()), name);
        }
        EXPECT_FALSE(name.contains(QLatin1Char('.'))) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1String(" x "))) << name.toStdString();
    }
}

TEST(PaperNames, PapersOfDifferentSizesHaveDifferentNames)
{
    std::map<QString, QSizeF> sizeOf;
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const QPageSize paper(static_cast<QPageSize::PageSizeId>(id));
        if (!paper.isValid())
            continue;
        const QSizeF size = paper.size(QPageSize::Millimeter);
        const auto [known, added] = sizeOf.emplace(PaperName(paper), size);
        if (!added) {
            EXPECT_TRUE(std::abs(known->second.width() - size.width()) <= kSamePaperMm &&
                        std::abs(known->second.height() - size.height()) <= kSamePaperMm)
                << known->first.toStdString() << " names two sizes";
        }
    }
    // Qt's second names of one size.
    EXPECT_EQ(PaperName(QPageSize(QPageSize::A4Small)), QStringLiteral("A4"));
    EXPECT_EQ(PaperName(QPageSize(QPageSize::LetterSmall)), QStringLiteral("Lettre US"));
    // Qt's two Executive sizes.
    EXPECT_EQ(PaperName(QPageSize(QPageSize::Executive)),
              QStringLiteral("Executive (7,5 × 10\u00a0po)"));
    EXPECT_EQ(PaperName(QPageSize(QPageSize::ExecutiveStandard)),
              QStringLiteral("Executive (7,25 × 10,5\u00a0po)"));
}

TEST(SourceNames, StandardKeywordsHaveFrenchNamesOthersKeepTheirKeyword)
{
    const std::pair<const char *, const char *> rows[] = {
        {"auto", "Automatique"},
        {"main", "Bac principal"},
        {"manual", "Alimentation manuelle"},
        {"tray-1", "Bac 1"},
        {"tray-2", "Bac 2"},
        {"tray-12", "Bac 12"},
        {"by-pass-tray", "Bac multifonction"},
        {"large-capacity", "Bac grande capacité"},
        {"bottom", "Bac inférieur"},
        {"envelope", "Chargeur d'enveloppes"},
        {"roll-2", "Rouleau 2"},
        {"main-roll", "Rouleau principal"},
        // Not standard: shown as the printer sends it.
        {"manual-feed", "manual-feed"},
        {"tray-", "tray-"},
        {"x-tray-1", "x-tray-1"},
        {"", ""},
    };
    for (const auto &[keyword, name] : rows)
        EXPECT_EQ(SourceName(QString::fromUtf8(keyword)), QString::fromUtf8(name)) << keyword;
}

} // namespace
} // namespace galbures::test

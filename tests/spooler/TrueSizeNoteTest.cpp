// A PDF file tells how to print it: a line in its top margin, clear of the
// drawing, with a line of the length it names, and a Title naming its
// sheet. A queue's page carries neither.

#include "PdfFilePrintDestination.h"
#include "PrintedPage.h"
#include "RunTool.h"
#include "SpoolerSupport.h"
#include "WindowFakes.h"

#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <QTemporaryDir>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>

namespace galbures::test {
namespace {

constexpr double kLineToleranceMm = 0.02;
// Nothing of the note this close above the printable area.
constexpr double kClearMm = 0.4;

QString PdfText(const std::string &pdfPath)
{
    return QString::fromUtf8(RunTool(QStringLiteral("pdftotext"),
                                     {QString::fromStdString(pdfPath), QStringLiteral("-")}));
}

// As pdftotext gives it: its no-break spaces as spaces.
QString NoteFor(int lengthMm)
{
    return QStringLiteral("Imprimer à 100 % (taille réelle) : ce trait mesure %1 mm").arg(lengthMm);
}

struct NoteCase {
    const char *name;
    QPageSize::PageSizeId paper;
    std::optional<double> marginMm;                // none: the PDF file's own
    int lineMm;                                    // the note's line; 0 for no note
    std::optional<int> dotsPerInch = std::nullopt; // none: the PDF file's own
};

void PrintTo(const NoteCase &c, std::ostream *os) { *os << c.name; }

class TrueSizeNoteTest : public ::testing::TestWithParam<NoteCase> { };

TEST_P(TrueSizeNoteTest, TheLineMeasuresWhatItSaysAndInksNothingOfTheDrawing)
{
    const NoteCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gauge.pdf"));
    const double marginMm = c.marginMm.value_or(kPdfFileMarginMm);
    PrintDestination destination =
        PdfFilePrintDestination(file, QPageLayout(QPageSize(c.paper), QPageLayout::Portrait,
                                                  QMarginsF(marginMm, marginMm, marginMm, marginMm),
                                                  QPageLayout::Millimeter));
    destination.resolution = c.dotsPerInch;
    Printer printer;
    printer.setDestination(destination);
    // Arcs wider than the page and labels at its top.
    SheetParameters sheet;
    FakeInputs inputs(20, 120, 20, true);
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();

    const QString text = PdfText(file.toStdString());
    for (const int lengthMm : {100, 50})
        EXPECT_EQ(text.contains(NoteFor(lengthMm)), lengthMm == c.lineMm)
            << lengthMm << " in " << text.left(200).toStdString();

    const PrintedPage page = PrintedPage::Rasterise(file.toStdString());
    const double mm = page.mmPerPx();
    const int printableTop = int(std::floor(marginMm / mm));
    // The longest run of ink on a row of the top margin is the note's line.
    int lineRow = -1, runStart = 0, longest = 0;
    bool clear = true;
    for (int y = 0; y < printableTop; ++y) {
        int run = 0;
        for (int x = 0; x < page.widthPx(); ++x) {
            const bool ink = page.darkness(x + 0.5, y + 0.5) >= 0.5;
            if (ink && y * mm > marginMm - kClearMm)
                clear = false;
            run = ink ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                lineRow = y;
                runStart = x - run + 1;
            }
        }
    }
    EXPECT_TRUE(clear) << "ink less than " << kClearMm << " mm above the drawing";
    if (c.lineMm == 0) {
        EXPECT_EQ(longest, 0) << "ink in the top margin";
        return;
    }
    ASSERT_GE(lineRow, 0);
    const double rowMm = (lineRow + 0.5) * mm;
    const InkEnds line = InkAlong(page, {runStart * mm - 1, rowMm}, {page.paperWidthMm(), rowMm});
    RecordProperty("line_mm", std::to_string(line.length()));
    std::cout << c.name << ": line " << line.length() << " mm\n";
    EXPECT_NEAR(line.length(), c.lineMm, kLineToleranceMm);
    // Within the printable area's width, which the printer prints.
    EXPECT_GE(line.first, marginMm);
    EXPECT_LE(line.last, page.paperWidthMm() - marginMm);
}

INSTANTIATE_TEST_SUITE_P(
    PdfFile, TrueSizeNoteTest,
    ::testing::Values(NoteCase{"A4OwnMargin", QPageSize::A4, std::nullopt, 100},
                      NoteCase{"A4FiveMillimetres", QPageSize::A4, 5.0, 100},
                      NoteCase{"A4At300", QPageSize::A4, std::nullopt, 100, 300},
                      NoteCase{"A4At600", QPageSize::A4, std::nullopt, 100, 600},
                      NoteCase{"LetterTenMillimetres", QPageSize::Letter, 10.0, 100},
                      // Too narrow for 100 mm after the text.
                      NoteCase{"A5", QPageSize::A5, std::nullopt, 50},
                      NoteCase{"A6", QPageSize::A6, std::nullopt, 0},
                      // No room above the drawing.
                      NoteCase{"ThreeMillimetres", QPageSize::A4, 3.0, 0},
                      NoteCase{"EdgeToEdge", QPageSize::A4, 0.0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct TitleCase {
    const char *name;
    FakeInputs inputs;
    const char *title;
};

void PrintTo(const TitleCase &c, std::ostream *os) { *os << c.name; }

class PdfTitleTest : public ::testing::TestWithParam<TitleCase> { };

TEST_P(PdfTitleTest, NamesTheSheetsRadiiStepAndUnit)
{
    const TitleCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gauge.pdf"));
    Printer printer;
    printer.setDestination(PdfFilePrintDestination(file));
    SheetParameters sheet;
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, c.inputs, notice).run());
    EXPECT_EQ(PdfInfoField(file.toStdString(), "Title"), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    PdfFile, PdfTitleTest,
    ::testing::Values(TitleCase{"Millimetres", FakeInputs(20, 120, 20, true),
                                "Galbures\u00a0: rayons de 20 à 120 mm, pas de 20 mm"},
                      TitleCase{"Centimetres", FakeInputs(1, 10, 1, false),
                                "Galbures\u00a0: rayons de 1 à 10 cm, pas de 1 cm"},
                      // As the sheet draws them.
                      TitleCase{"Reversed", FakeInputs(50, 10, 5, true),
                                "Galbures\u00a0: rayons de 10 à 50 mm, pas de 5 mm"}),
    [](const auto &info) { return std::string(info.param.name); });

// A queue's job is the page as the sheet draws it, with no note and no title.
TEST(TrueSizeNoteOnAQueueTest, AQueuesPageHasNeither)
{
    const std::string printed = DefaultQueueFile();
    std::filesystem::remove(printed);
    Printer printer;
    SheetParameters sheet;
    FakeInputs inputs(20, 120, 20, true);
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
    const int job = LatestJobId(kDefaultQueue);
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
    EXPECT_FALSE(PdfText(printed).contains(QStringLiteral("Imprimer à 100")));
    EXPECT_EQ(PdfInfoField(printed, "Title"), "");
}

} // namespace
} // namespace galbures::test

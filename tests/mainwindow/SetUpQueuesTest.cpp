// The set-up form on queues that are odd in what they offer or how they are
// named, on the private spooler: the resolutions it offers and what a
// choice sends, the queue it opens on after the system's default changes or
// when the user's default is named in another case or with an instance, and
// the calibration of a paper with nothing to print on.

#include "OwnPpd.h"
#include "SetUpDriving.h"
#include "SpoolerSupport.h"
#include "WindowDriving.h"

#include "CalibrationDialog.h"
#include "ChoiceNames.h"
#include "PrintCommand.h"
#include "PrintResolution.h"
#include "Printer.h"
#include "PrinterFailure.h"
#include "SheetParameters.h"
#include "Unit1.h"

#include <QPageSize>
#include <QPushButton>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace galbures::test {
namespace {

const char *const kOneDpiQueue = "galbures-one-dpi";
const char *const kOddDpiQueue = "galbures-odd-dpi";
const char *const kUnevenQueue = "galbures-uneven";
const char *const kLabelQueue = "galbures-label";
const char *const kOtherQueue = "galbures-other";

QString NameOf(const char *queue) { return QString::fromLatin1(queue); }

OwnPpd WithResolutions(std::vector<std::string> resolutions, std::string preferred)
{
    OwnPpd ppd;
    ppd.resolutions = std::move(resolutions);
    ppd.defaultResolution = std::move(preferred);
    return ppd;
}

class SetUpQueues : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto add = [](const char *queue, const OwnPpd &ppd) {
            AddFileQueue(queue, QueueFile(queue), WriteOwnPpd(queue, ppd));
        };
        add(kOneDpiQueue, WithResolutions({"1dpi"}, "1dpi"));
        add(kOddDpiQueue, WithResolutions({"1dpi", "600dpi", "10000000dpi"}, "1dpi"));
        add(kUnevenQueue, WithResolutions({"1200x600dpi", "600dpi"}, "1200x600dpi"));
        OwnPpd label; // 50 × 30 mm, 30 mm margins at both sides
        label.paper = "Label";
        label.widthPt = 141.73;
        label.heightPt = 85.04;
        label.imageableArea = "85.04 0 56.69 85.04";
        add(kLabelQueue, label);
        AddFileQueue(kOtherQueue, QueueFile(kOtherQueue));
    }
    static void TearDownTestSuite()
    {
        for (const char *queue :
             {kOneDpiQueue, kOddDpiQueue, kUnevenQueue, kLabelQueue, kOtherQueue})
            RemoveQueue(queue);
    }

    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void TearDown() override
    {
        ::unsetenv("LPDEST");
        SetDefaultQueue(kDefaultQueue);
    }

    bool inSetUp(const std::function<void(const SetUpForm &)> &act)
    {
        return OpenSetUp(form.findChild<QPushButton *>(QStringLiteral("Button2")), act);
    }
    // The queue the form opens on, then Annuler.
    QString openedOn()
    {
        QString shown;
        EXPECT_TRUE(inSetUp([&](const SetUpForm &setUp) {
            shown = setUp.names()->currentData().toString();
            Click(setUp.cancel());
        }));
        return shown;
    }
    // "Imprimer"; the job it gave on `queue`, 0 when none came.
    int printOn(const char *queue)
    {
        const int before = LatestJobId(queue);
        Click(form.findChild<QPushButton *>(QStringLiteral("Button1")));
        EXPECT_EQ(notice.texts, std::vector<std::string>{});
        const int job = LatestJobId(queue);
        if (job == before)
            return 0;
        EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
        return job;
    }

    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form{printer, sheet, notice};
};

void ChooseQueue(const SetUpForm &setUp, const char *queue)
{
    const int at = setUp.names()->findData(NameOf(queue));
    ASSERT_GE(at, 0) << "no " << queue << " in Nom";
    setUp.names()->setCurrentIndex(at);
}

std::vector<std::string> Items(const QComboBox *box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

// ---- Resolutions ---------------------------------------------------------------

struct OfferRow {
    const char *name;
    const char *queue;
    std::vector<std::string> offered;
    const char *shown;  // at the queue's default
    const char *choose; // then chosen and confirmed; none: confirmed as shown
    const char *sent;   // the job's printer-resolution, as the spooler writes it; empty: none
    int drawnAt;        // dots per inch of the page
};

void PrintTo(const OfferRow &row, std::ostream *os) { *os << row.name; }

class OfferedResolutions : public SetUpQueues, public ::testing::WithParamInterface<OfferRow> { };

// Only resolutions within the bounds are offered; what is confirmed is
// drawn at, sent exactly, and shown again when the form reopens.
TEST_P(OfferedResolutions, OffersTheUsableOnesAndSendsTheChoiceExactly)
{
    const OfferRow &row = GetParam();
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        ChooseQueue(setUp, row.queue);
        EXPECT_EQ(Items(setUp.resolutions()), row.offered);
        EXPECT_EQ(setUp.resolutions()->currentText().toStdString(), row.shown);
        if (row.choose)
            Choose(setUp.resolutions(), QString::fromUtf8(row.choose));
        Click(setUp.ok());
    }));
    EXPECT_EQ(printer.destination().name, NameOf(row.queue));
    EXPECT_EQ(printer.takePageSetup().resolution, row.drawnAt);

    const int job = printOn(row.queue);
    ASSERT_NE(job, 0);
    EXPECT_EQ(JobAttributeText(job, "printer-resolution"), row.sent);

    const std::string expectedShown = row.choose ? row.choose : row.shown;
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        EXPECT_EQ(setUp.resolutions()->currentText().toStdString(), expectedShown);
        Click(setUp.cancel());
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Queues, OfferedResolutions,
    ::testing::Values(
        // Its one resolution is unusable: none offered, none sent, the
        // page drawn at the resolution of queues that do not say.
        OfferRow{"OnlyOneDpi", kOneDpiQueue, {}, "", nullptr, "", kUnstatedResolution},
        OfferRow{"UsableAmongUnusable", kOddDpiQueue, {"600 ppp"}, "", "600 ppp", "600dpi", 600},
        OfferRow{"UnusableDefaultLeftAsShown",
                 kOddDpiQueue,
                 {"600 ppp"},
                 "",
                 nullptr,
                 "",
                 kUnstatedResolution},
        OfferRow{"SquareBesideUneven",
                 kUnevenQueue,
                 {"1200 × 600 ppp", "600 ppp"},
                 "1200 × 600 ppp",
                 "600 ppp",
                 "600dpi",
                 600},
        OfferRow{"UnevenChosen",
                 kUnevenQueue,
                 {"1200 × 600 ppp", "600 ppp"},
                 "1200 × 600 ppp",
                 "1200 × 600 ppp",
                 "1200x600dpi",
                 600}),
    [](const auto &info) { return std::string(info.param.name); });

// A resolution picked on one queue is kept, both its figures, through a
// queue that lacks it and back.
TEST_F(SetUpQueues, BothFiguresOfAPickedResolutionAreKeptAcrossDestinations)
{
    const char *const offered[] = {"600 ppp", "1200 × 600 ppp"};
    for (const char *picked : offered) {
        SCOPED_TRACE(picked);
        ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
            ChooseQueue(setUp, kUnevenQueue);
            // The other first, so that this one is a change of choice.
            for (const char *each : offered)
                if (each != picked)
                    Choose(setUp.resolutions(), QString::fromUtf8(each));
            Choose(setUp.resolutions(), QString::fromUtf8(picked));
            ChooseQueue(setUp, kOneDpiQueue);
            EXPECT_EQ(setUp.resolutions()->count(), 0);
            ChooseQueue(setUp, kUnevenQueue);
            EXPECT_EQ(setUp.resolutions()->currentText().toStdString(), picked);
            Click(setUp.cancel());
        }));
    }
}

// A destination that carries a resolution outside the bounds (from no path
// of the program, but a test can make one) is not shown as chosen.
TEST_F(SetUpQueues, AChosenResolutionOutsideTheBoundsIsNotShown)
{
    PrintDestination odd;
    odd.kind = PrintDestination::Kind::Queue;
    odd.name = NameOf(kOddDpiQueue);
    odd.resolution = 1;
    printer.setDestination(odd);
    ASSERT_TRUE(inSetUp([&](const SetUpForm &setUp) {
        EXPECT_EQ(setUp.names()->currentData().toString(), NameOf(kOddDpiQueue));
        EXPECT_EQ(setUp.resolutions()->findText(QStringLiteral("1 ppp")), -1);
        EXPECT_EQ(setUp.resolutions()->currentText(), QString());
        Click(setUp.ok());
    }));
    EXPECT_EQ(printer.destination().resolution, std::nullopt);
}

// ---- The destination the form opens on ------------------------------------------

TEST_F(SetUpQueues, OpensOnTheDefaultQueueTheNextPrintUses)
{
    // Before any print, on the system's default of the moment.
    SetDefaultQueue(kOtherQueue);
    EXPECT_EQ(openedOn(), NameOf(kOtherQueue));
    SetDefaultQueue(kDefaultQueue);
    EXPECT_EQ(openedOn(), NameOf(kDefaultQueue));

    // Once printed on, that queue stays the destination and the form's.
    EXPECT_NE(printOn(kDefaultQueue), 0);
    SetDefaultQueue(kOtherQueue);
    EXPECT_EQ(openedOn(), NameOf(kDefaultQueue));
    const int otherJobs = LatestJobId(kOtherQueue);
    EXPECT_NE(printOn(kDefaultQueue), 0);
    EXPECT_EQ(LatestJobId(kOtherQueue), otherJobs) << "printed on the new system default";
    EXPECT_EQ(openedOn(), NameOf(kDefaultQueue));
}

struct LpdestRow {
    const char *name;
    const char *lpdest;
};

void PrintTo(const LpdestRow &row, std::ostream *os) { *os << row.name; }

class UserDefaultNames : public SetUpQueues, public ::testing::WithParamInterface<LpdestRow> { };

TEST_P(UserDefaultNames, OpenOnTheQueueTheSpoolerTakesThemFor)
{
    ::setenv("LPDEST", GetParam().lpdest, 1);
    EXPECT_EQ(openedOn(), NameOf(kOtherQueue)) << "before a print";
    EXPECT_NE(printOn(kOtherQueue), 0);
    EXPECT_EQ(openedOn(), NameOf(kOtherQueue)) << "after a print";
}

INSTANTIATE_TEST_SUITE_P(Names, UserDefaultNames,
                         ::testing::Values(LpdestRow{"OtherCase", "GALBURES-OTHER"},
                                           LpdestRow{"Instance", "galbures-other/deux"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- A paper with nothing to print on --------------------------------------------

TEST_F(SetUpQueues, CalibrationOfAPaperWithNoPrintableAreaIsRefused)
{
    PrintDestination label;
    label.kind = PrintDestination::Kind::Queue;
    label.name = NameOf(kLabelQueue);
    const std::size_t jobs = CountAllJobs(kLabelQueue);
    CalibrationDialog dialog(label, notice);
    const QString paper = PaperName(
        QPageSize(QSizeF(50, 30), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    EXPECT_EQ(notice.texts,
              std::vector<std::string>{
                  kErrorPrefix +
                  FailureText(kNoPrintableArea, paper, NameOf(kLabelQueue)).toStdString()});
    EXPECT_FALSE(CalibrationForm(&dialog).print()->isEnabled());
    // No nominal length is shown for bars that cannot be drawn.
    EXPECT_EQ(CalibrationForm(&dialog).horizontal()->placeholderText(), QString());
    EXPECT_EQ(CalibrationForm(&dialog).vertical()->placeholderText(), QString());
    EXPECT_EQ(CountAllJobs(kLabelQueue), jobs);
}

} // namespace
} // namespace galbures::test

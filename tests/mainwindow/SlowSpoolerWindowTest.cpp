// The main window while a slow spooler holds back the answer to its print,
// through a proxy in front of the private spooler: the window is painted and
// its buttons answer, and a second "Imprimer" starts no second job. The
// set-up dialog opens in the time of one exchange when the spooler trickles
// a queue's PPD, and says that it went on without it.

#include "RepaintWatch.h"
#include "SpoolerProxy.h"
#include "SpoolerSupport.h"
#include "TraysPpd.h"
#include "WindowDriving.h"

#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterSetupDialog.h"
#include "QueueSource.h"
#include "cups/CupsQueue.h"
#include "SheetParameters.h"
#include "Unit1.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <chrono>

namespace galbures::test {
namespace {

// Longer than the three seconds any other request may take.
constexpr std::chrono::milliseconds kHeldAnswer(4000);
constexpr std::chrono::milliseconds kSecondClickAfter(500);
constexpr std::chrono::milliseconds kRepaintEvery(100);

TEST(SlowSpoolerWindowTest, SecondPrintClickWhileTheAnswerIsHeldStartsNoJob)
{
    SpoolerProxy proxy(SpoolerSocket());
    proxy.setFault({SpoolerProxy::JobAnswer::Delayed, kHeldAnswer});
    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form{printer, sheet, notice};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QPushButton *print = form.findChild<QPushButton *>(QStringLiteral("Button1"));
    ASSERT_NE(print, nullptr);
    const int latestBefore = LatestJobId(kDefaultQueue);

    RepaintWatch watch(form, kRepaintEvery);
    bool secondClicked = false;
    std::size_t noticesAtSecondClick = 0;
    QTimer::singleShot(kSecondClickAfter, &form, [&] {
        noticesAtSecondClick = notice.texts.size();
        Click(print);
        secondClicked = true;
    });

    const auto start = std::chrono::steady_clock::now();
    {
        const ThroughProxy through(proxy);
        Click(print);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    watch.stop();

    EXPECT_GE(took, kHeldAnswer) << "the answer was not held";
    EXPECT_EQ(proxy.faultedAnswers(), 1);
    ASSERT_TRUE(secondClicked) << "the window's events waited for the spooler";
    EXPECT_EQ(noticesAtSecondClick, 0u);
    EXPECT_EQ(notice.texts,
              std::vector<std::string>{std::string(kErrorPrefix) + kPrintingInProgress});
    EXPECT_GE(watch.paints(), static_cast<int>(kHeldAnswer / kRepaintEvery) / 2);
    EXPECT_FALSE(printer.jobInProgress());

    std::vector<JobInfo> jobs;
    for (const JobInfo &job : AllJobs(kDefaultQueue))
        if (job.id > latestBefore)
            jobs.push_back(job);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(WaitForJobEnd(jobs.front().id), IPP_JSTATE_COMPLETED);
}

// Four paper sources, two of them with French names in their PPD.
const char *const kTraysQueue = "galbures-slow-trays";
const QString kFrenchTray = QStringLiteral("Bac supérieur (500 feuilles)");
// The fixture's PPD (15 KB) at this pace takes about twenty seconds.
constexpr int kTrickleBytesPerSecond = 800;
// One exchange's three seconds, and some for a loaded machine.
constexpr qint64 kSetUpAtMostMs = 6000;

struct SetUpSeen {
    qint64 tookMs = 0;
    bool noteShown = false;
    QString note;
    QStringList sources;
};

// Opens the set-up dialog on the trays queue, its PPD fetched anew, and
// tells what it showed.
SetUpSeen OpenSetUpOnTrays()
{
    ForgetDriverFiles();
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromLatin1(kTraysQueue);
    SpoolerQueueSource queues;
    SetUpSeen seen;
    QElapsedTimer clock;
    clock.start();
    PrinterSetupDialog dialog(queues, destination);
    seen.tookMs = clock.elapsed();
    dialog.show();
    const auto *note = dialog.findChild<QLabel *>(QStringLiteral("DriverNote"));
    const auto *sources = dialog.findChild<QComboBox *>(QStringLiteral("PaperSourceBox"));
    if (note) {
        seen.noteShown = note->isVisibleTo(&dialog);
        seen.note = note->text();
    }
    for (int i = 0; sources && i < sources->count(); ++i)
        seen.sources << sources->itemText(i);
    return seen;
}

TEST(SlowSpoolerWindowTest, SetUpGoesOnWithoutADriverThatTricklesAndSaysSo)
{
    AddFileQueue(kTraysQueue, QueueFile(kTraysQueue),
                 FixturePpdWith(std::string(kTraysQueue) + ".ppd", kTraysPpdLines));
    SpoolerProxy proxy(SpoolerSocket());
    SpoolerProxy::Fault trickle;
    trickle.ppdBytesPerSecond = kTrickleBytesPerSecond;
    proxy.setFault(trickle);

    // The main window, painted while the dialog's facts are read.
    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form{printer, sheet, notice};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    RepaintWatch watch(form, kRepaintEvery);
    SetUpSeen slow;
    {
        const ThroughProxy through(proxy);
        slow = OpenSetUpOnTrays();
    }
    watch.stop();
    const SetUpSeen usual = OpenSetUpOnTrays();
    RemoveQueue(kTraysQueue);

    EXPECT_LT(slow.tookMs, kSetUpAtMostMs);
    EXPECT_GE(watch.paints(), static_cast<int>(slow.tookMs / kRepaintEvery.count()) / 2);
    EXPECT_TRUE(slow.noteShown);
    EXPECT_EQ(slow.note,
              QStringLiteral("Pilote non lu à temps\u00a0: bacs sous leur nom générique"));
    EXPECT_EQ(slow.sources.size(), 4);
    EXPECT_FALSE(slow.sources.contains(kFrenchTray)) << slow.sources.join(u',').toStdString();

    // Straight to the spooler, the driver's own names, and no note.
    EXPECT_FALSE(usual.noteShown);
    EXPECT_EQ(usual.sources.size(), 4);
    EXPECT_TRUE(usual.sources.contains(kFrenchTray)) << usual.sources.join(u',').toStdString();
}

} // namespace
} // namespace galbures::test

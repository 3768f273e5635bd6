// The main window while a slow spooler holds back the answer to its print,
// through a proxy in front of the private spooler: the window is painted and
// its buttons answer, and a second "Imprimer" starts no second job.

#include "SpoolerProxy.h"
#include "SpoolerSupport.h"
#include "WindowDriving.h"

#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"
#include "Unit1.h"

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

// Counts the paints a widget gets.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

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

    PaintCounter counter;
    form.installEventFilter(&counter);
    QTimer repaint;
    repaint.setInterval(kRepaintEvery);
    QObject::connect(&repaint, &QTimer::timeout, &form, [&form] { form.update(); });
    repaint.start();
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
    repaint.stop();

    EXPECT_GE(took, kHeldAnswer) << "the answer was not held";
    EXPECT_EQ(proxy.faultedAnswers(), 1);
    ASSERT_TRUE(secondClicked) << "the window's events waited for the spooler";
    EXPECT_EQ(noticesAtSecondClick, 0u);
    EXPECT_EQ(notice.texts,
              std::vector<std::string>{std::string(kErrorPrefix) + kPrintingInProgress});
    EXPECT_GE(counter.paints, static_cast<int>(kHeldAnswer / kRepaintEvery) / 2);
    EXPECT_FALSE(printer.jobInProgress());

    std::vector<JobInfo> jobs;
    for (const JobInfo &job : AllJobs(kDefaultQueue))
        if (job.id > latestBefore)
            jobs.push_back(job);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(WaitForJobEnd(jobs.front().id), IPP_JSTATE_COMPLETED);
}

} // namespace
} // namespace galbures::test

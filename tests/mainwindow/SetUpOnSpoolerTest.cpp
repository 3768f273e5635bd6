// The printer set-up of the main window against the private spooler: a
// queue picked in the dialog becomes the one every later print goes to.

#include "SpoolerSupport.h"
#include "WindowDriving.h"

#include "Printer.h"
#include "SheetParameters.h"
#include "Unit1.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

const char *const kSecondQueue = "galbures-second";

// A second queue next to the spooler's default one, removed afterwards.
class SecondQueue {
public:
    SecondQueue() : m_file(SpoolerDir() + "/second.pdf")
    {
        fs::remove(m_file);
        AddFileQueue(kSecondQueue, m_file);
    }
    ~SecondQueue() { RemoveQueue(kSecondQueue); }
    const std::string &file() const { return m_file; }

private:
    std::string m_file;
};

TEST(SetUpOnSpooler, AConfirmedQueueTakesEveryLaterPrint)
{
    const SecondQueue second;
    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form(printer, sheet, notice);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const int defaultJobs = LatestJobId(kDefaultQueue);

    bool listed = false;
    WhenModalOpens<QPrintDialog>([&](QPrintDialog *dialog) {
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        const int at = printers ? printers->findText(QString::fromLatin1(kSecondQueue)) : -1;
        listed = at >= 0;
        if (!listed || !buttons) {
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(at);
        for (QAbstractButton *b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                Click(b);
    });
    Click(form.findChild<QPushButton *>(QStringLiteral("Button2")));
    ASSERT_TRUE(listed) << "the dialog does not offer " << kSecondQueue;

    EXPECT_EQ(printer.destination().kind, PrintDestination::Kind::Queue);
    EXPECT_EQ(printer.destination().name, QString::fromLatin1(kSecondQueue));

    Click(form.findChild<QPushButton *>(QStringLiteral("Button1")));
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    const int job = LatestJobId(kSecondQueue);
    ASSERT_NE(job, 0) << "nothing reached " << kSecondQueue;
    EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(fs::exists(second.file()));
    EXPECT_EQ(LatestJobId(kDefaultQueue), defaultJobs) << "the default queue printed too";
}

} // namespace
} // namespace galbures::test

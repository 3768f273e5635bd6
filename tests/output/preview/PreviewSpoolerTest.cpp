// Previews on the private spooler: the preview asks the queue for its page
// and resolution, and nothing of it ever becomes a job, not even a cancelled
// one.

#include "PreviewSupport.h"
#include "SpoolerSupport.h"

#include "ArcSheet.h"
#include "Calibration.h"
#include "preview/PageView.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "QtSurface.h"
#include "preview/ScrollBox.h"
#include "SheetParameters.h"
#include "preview/Unit2.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

// What the queue's device file looks like, to see that it was not touched.
std::string DeviceFileState()
{
    const std::string path = DefaultQueueFile();
    // A missing file gets its own word, since file_size would throw on it, and a file that appears
    // during the test still changes the result.
    if (!fs::exists(path))
        return "absent";
    // The write time is there as well as the size, so that a rewrite of equal length shows.
    return std::to_string(fs::file_size(path)) + " bytes, written " +
           std::to_string(fs::last_write_time(path).time_since_epoch().count());
}

// One preview to open. `set` edits the fields the previous case left behind, so the order of the
// cases matters.
struct PreviewCase {
    const char *what;
    std::function<void(FakeInputs &)> set;
};

TEST(PreviewOnQueue, SeveralPreviewsLeaveNoJobAndDoNotTouchTheDevice)
{
    // With no queue, the job comparisons at the end would hold without proving anything.
    ASSERT_FALSE(QueueNames().empty()) << "the fixture's spooler has no queue";
    const std::size_t jobsBefore = CountAllJobs();
    // The count alone would miss a job that came and went between the two readings; a newer id
    // gives it away.
    const int latestBefore = LatestJobId(kDefaultQueue);
    const std::string deviceBefore = DeviceFileState();

    Printer printer; // the spooler's default queue
    SheetParameters sheet;
    FakeInputs fields;
    RecordingNotice notices;
    TForm2 form(printer, sheet, fields, notices);
    auto *view = form.findChild<PageView *>(QStringLiteral("Image1"));
    auto *box = form.findChild<ScrollBox *>(QStringLiteral("ScrollBox1"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(box, nullptr);
    QScrollBar *vertical = box->verticalScrollBar();

    // The edits add up: "largest sheet" sets 1 and 10000, "reversed radii" swaps them to 10000 and
    // 1, "zero radius" makes that 0 and 1, and the last case runs with 10 and 1 and an increment
    // of 0.
    const PreviewCase previews[] = {
        {"default sheet", [](FakeInputs &) {}},
        {"largest sheet",
         [](FakeInputs &f) {
             f.minimum = 1;
             f.maximum = 10000;
             f.millimetres = true;
         }},
        {"reversed radii", [](FakeInputs &f) { std::swap(f.minimum, f.maximum); }},
        {"zero radius", [](FakeInputs &f) { f.minimum = 0; }},
        {"step of zero (a drawing failure)",
         [](FakeInputs &f) {
             f.minimum = 10;
             f.increment = 0;
         }},
    };
    for (const PreviewCase &preview : previews) {
        SCOPED_TRACE(preview.what);
        preview.set(fields);
        form.show();
        QCoreApplication::processEvents();
        // Scrolling to mid-range between two rounds of events brings another part of the page into
        // view while the form is still open.
        vertical->setValue(vertical->maximum() / 2);
        QCoreApplication::processEvents();
        form.close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(printer.jobInProgress());
    }

    // The page was the queue's, at the queue's resolution.
    ASSERT_TRUE(view->page().has_value());
    // Read after the last case has closed the form, so the page has to outlast both the closing
    // and the failed drawing.
    EXPECT_EQ(view->page()->dotsPerInch(), printer.takePageSetup().resolution);
    EXPECT_EQ(view->page()->size(), printer.takePageSetup().printableArea.size());

    EXPECT_EQ(CountAllJobs(), jobsBefore);
    EXPECT_EQ(LatestJobId(kDefaultQueue), latestBefore) << "a job was made, then removed";
    EXPECT_EQ(DeviceFileState(), deviceBefore);
}

TEST(PreviewOnEmptySpooler, ReportsNoDefaultPrinterAndStillOpens)
{
    ASSERT_TRUE(QueueNames().empty()) << "the empty spooler has queues";
    Printer printer;
    SheetParameters sheet;
    FakeInputs fields;
    fields.minimum = 0; // the printer is asked first: no zero-radius message
    RecordingNotice notices;
    TForm2 form(printer, sheet, fields, notices);

    form.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    // The whole list is compared, so a second message, or the same one twice, fails too.
    EXPECT_EQ(notices.texts,
              std::vector<std::string>{"Erreur ! Aucune imprimante par défaut sélectionnée"});
    EXPECT_FALSE(form.findChild<PageView *>(QStringLiteral("Image1"))->page().has_value());
    EXPECT_EQ(CountAllJobs(), 0u);
}

// A part of a page drawn on a painter whose coordinates are the page's
// device pixels, as an image of that part alone.
QImage PartOfPage(const QRect &part, const std::function<void(QPainter &)> &draw)
{
    QImage image(part.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill, comparing two images would mean
    // nothing where no drawing lands.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Brings the part's top left corner to the image's origin: for a part at (1000, 500), page
    // pixel (1000, 500) lands on (0, 0).
    painter.translate(-part.topLeft());
    draw(painter);
    return image;
}

TEST(PreviewOnCalibratedQueue, ShowsThePageStretchedAsItIsSent)
{
    // One factor enlarges and the other shrinks, so exchanging the two would change the picture.
    const Calibration calibration{1.01, 0.995};
    CalibrationStore store;
    store.store(QString::fromLatin1(kDefaultQueue), calibration);

    Printer printer;
    SheetParameters sheet;
    FakeInputs fields;
    RecordingNotice notices;
    TForm2 form(printer, sheet, fields, notices);
    form.show();
    QCoreApplication::processEvents();
    form.close();
    // Erased ahead of the assertion below, which may leave the test early, so the entry does not
    // reach other tests. The page is drawn after this, so it must already hold its calibration.
    store.erase(QString::fromLatin1(kDefaultQueue));
    auto *view = form.findChild<PageView *>(QStringLiteral("Image1"));
    ASSERT_TRUE(view && view->page());
    const PreviewPage &page = *view->page();

    // As the print job draws it: the same drawing, its points stretched about
    // the page's centre.
    const QRect whole(QPoint(0, 0), page.size());
    // Centred across the page but 1501 to 3000 pixels above its middle, where the stretch is easy
    // to see: at 3000 pixels, 1.01 moves a point by 30 pixels and 0.995 by 15.
    const QRect part(whole.center() - QPoint(1500, 3000), QSize(3000, 1500));
    const QImage shown = PartOfPage(part, [&](QPainter &p) { page.draw(p, part); });
    const QImage sent = PartOfPage(part, [&](QPainter &p) {
        const QTransform stretch = CalibrationTransform(calibration, QRectF(whole));
        // The surface is told its visible area in coordinates before the stretch, hence the
        // inverse. Where the factor is 0.995, a 10000 pixel side becomes about 10050, and what
        // lies just past the page's edge is still drawn because the stretch pulls it in.
        QtSurface surface(p, page.dotsPerInch(),
                          stretch.inverted().mapRect(QRectF(whole)).toAlignedRect(), stretch);
        DrawArcSheet(surface, page.size().width(), sheet, page);
    });
    // The control image: the same sheet without the calibration.
    const QImage unstretched = PartOfPage(part, [&](QPainter &p) {
        QtSurface surface(p, page.dotsPerInch(), whole);
        DrawArcSheet(surface, page.size().width(), sheet, page);
    });
    EXPECT_TRUE(shown == sent);
    // Without this, two blank parts, or a stretch too small to show, would pass the comparison
    // above.
    EXPECT_FALSE(shown == unstretched);
}

} // namespace
} // namespace galbures::test

// Opening the print preview on a real 1200 dpi queue of a private spooler
// (the tests' fixture, its default queue at 1200 dpi): the window that draws only
// what is visible, against a full-page bitmap (the whole page drawn into one
// image, the picture a copy of it). Both ask the
// spooler the same two questions, the resolution and the page's size.
//
// Time: from the command to the first painted view, warm, per show. Memory:
// each case runs once more in a fresh process of this program
// (--preview-case=NAME), which reports its peak resident size (VmHWM) and its
// cold first opening.
//
// Painting the 1:1 view of the largest sheet, against a plain QPainter
// drawing of the same visible arcs into an image of the view's size.

#include "ArcSheet.h"
#include "BenchSupport.h"
#include "PageSetup.h"
#include "preview/PageView.h"
#include "PrintCommand.h"
#include "PrintDestination.h"
#include "Printer.h"
#include "PrivateSpooler.h"
#include "QtSurface.h"
#include "SheetInputs.h"
#include "SheetParameters.h"
#include "preview/Unit2.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <exception>
#include <string>

namespace galbures {
namespace {

constexpr const char *kCaseOption = "--preview-case=";
// A paint that never comes should fail the run, not hang it.
constexpr int kPaintWaitLimitMs = 60000;

using bench::InputsOf;
using bench::kDefaultSheet;
using bench::kLargestSheet;
using bench::Sheet;

// Counts the paint events a widget has received (and finished: the count is
// read once the event loop has returned).
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool waitForPaint(const PaintCounter &counter, int before)
{
    QElapsedTimer waited;
    waited.start();
    while (counter.count == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (waited.elapsed() > kPaintWaitLimitMs)
            return false;
    }
    return true;
}

// The private spooler's 1200 dpi queue, by name: the cases ask the spooler
// of that one queue, as the window does of a chosen one.
void useBenchQueue(Printer &printer)
{
    PrintDestination queue;
    queue.kind = PrintDestination::Kind::Queue;
    queue.name = QString::fromLatin1(bench::PrivateSpooler::kDefaultQueue);
    printer.setDestination(queue);
}

// One way of opening the preview: open() shows it and returns once the
// page's first view has been painted; close() hides it again.
class Preview {
public:
    virtual ~Preview() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
};

// The preview window as the program has it.
class OnDemandPreview final : public Preview {
public:
    explicit OnDemandPreview(const Sheet &sheet)
        : m_inputs(InputsOf(sheet))
        , m_form(m_printer, m_sheet, m_inputs, m_notice)
        , m_painted(*m_form.findChild<PageView *>(QStringLiteral("Image1")))
    {
        useBenchQueue(m_printer);
    }
    bool open() override
    {
        const int before = m_painted.count;
        m_form.show();
        return m_notice.texts.empty() && waitForPaint(m_painted, before);
    }
    void close() override
    {
        m_form.close();
        QCoreApplication::processEvents();
    }

private:
    Printer m_printer;
    SheetParameters m_sheet;
    test::FakeInputs m_inputs;
    test::RecordingNotice m_notice;
    TForm2 m_form;
    PaintCounter m_painted;
};

// The full-page bitmap: a white bitmap of the whole page, the whole sheet
// drawn on it, a picture that keeps its own copy, the bitmap freed. Drawn
// through the same surface at the printer's resolution, so that only the
// way of showing differs.
class FullBitmapPreview final : public Preview {
public:
    explicit FullBitmapPreview(const Sheet &sheet)
        : m_inputs(InputsOf(sheet))
        , m_box(new QScrollArea(&m_window))
        , m_image(new QLabel)
        , m_painted(*m_image)
    {
        useBenchQueue(m_printer);
        m_window.resize(775, 506);
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_box);
        m_box->setWidget(m_image);
    }
    bool open() override
    {
        const int before = m_painted.count;
        if (!render())
            return false;
        m_window.show();
        return waitForPaint(m_painted, before);
    }
    void close() override
    {
        m_window.close();
        QCoreApplication::processEvents();
    }

private:
    bool render()
    {
        // The same one exchange with the spooler as the window's.
        const std::optional<PageSetup> setup = OpenPage(m_printer, m_sheet, m_inputs, m_notice);
        if (!setup)
            return false;
        const int dotsPerInch = setup->resolution;
        const QSize page = setup->printableArea.size();
        const int width = page.width();
        QImage bitmap(page, QImage::Format_RGB32);
        if (bitmap.isNull())
            return false;
        bitmap.fill(Qt::white);
        {
            QPainter painter(&bitmap);
            QtSurface surface(painter, dotsPerInch, bitmap.rect());
            DrawArcSheet(surface, width, m_sheet, m_inputs);
        }
        m_image->setPixmap(QPixmap::fromImage(bitmap));
        m_image->adjustSize();
        m_box->horizontalScrollBar()->setValue(
            TForm2::centringPosition(width, m_window.frameGeometry().width()));
        return true;
    }

    Printer m_printer;
    SheetParameters m_sheet;
    test::FakeInputs m_inputs;
    test::RecordingNotice m_notice;
    QDialog m_window;
    QScrollArea *m_box;
    QLabel *m_image;
    PaintCounter m_painted;
};

// A blank window of the preview's size, made afresh for each opening: the
// least a window costs to open and paint once.
class BlankWindow final : public Preview {
public:
    bool open() override
    {
        m_window = std::make_unique<QDialog>();
        m_window->resize(775, 506);
        PaintCounter painted(*m_window);
        m_window->show();
        return waitForPaint(painted, 0);
    }
    void close() override
    {
        m_window.reset();
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<QDialog> m_window;
};

std::unique_ptr<Preview> makePreview(const std::string &name)
{
    const Sheet &sheet = name.find("Largest") != std::string::npos ? kLargestSheet : kDefaultSheet;
    if (name.rfind("FullBitmap", 0) == 0)
        return std::make_unique<FullBitmapPreview>(sheet);
    return std::make_unique<OnDemandPreview>(sheet);
}

long residentPeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// In the child: build the case, open it once, report.
int runCaseOnce(const std::string &name)
{
    const std::unique_ptr<Preview> preview = makePreview(name);
    const long beforeKb = residentPeakKb();
    QElapsedTimer timer;
    timer.start();
    const bool opened = preview->open();
    const double firstMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!opened)
        return 1;
    std::printf("%ld %ld %.3f\n", beforeKb, residentPeakKb(), firstMs);
    return 0;
}

struct ChildFigures {
    bool ok = false;
    double startMb = 0; // peak resident size before opening
    double peakMb = 0;  // peak resident size of the whole process
    double firstMs = 0; // cold first opening
};

ChildFigures measureInChild(const std::string &name)
{
    static std::map<std::string, ChildFigures> measured;
    const auto known = measured.find(name);
    if (known != measured.end())
        return known->second;

    ChildFigures figures;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kCaseOption) + QString::fromStdString(name)});
    if (child.waitForFinished(kPaintWaitLimitMs * 2) && child.exitCode() == 0) {
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() == 3) {
            figures.ok = true;
            figures.startMb = fields[0].toDouble() / 1024;
            figures.peakMb = fields[1].toDouble() / 1024;
            figures.firstMs = fields[2].toDouble();
        }
    }
    measured[name] = figures;
    return figures;
}

void openPreview(benchmark::State &state, const std::string &name)
{
    const ChildFigures figures = measureInChild(name);
    if (!figures.ok) {
        state.SkipWithError("the case failed in its own process");
        return;
    }
    const std::unique_ptr<Preview> preview = makePreview(name);
    for (auto _ : state) {
        if (!preview->open()) {
            state.SkipWithError("the preview did not open");
            return;
        }
        state.PauseTiming();
        preview->close();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = figures.peakMb;
    state.counters["start_MB"] = figures.startMb;
    state.counters["cold_first_ms"] = figures.firstMs;
}

void BM_OnDemandDefaultSheet(benchmark::State &state) { openPreview(state, "OnDemandDefault"); }
void BM_FullBitmapDefaultSheet(benchmark::State &state) { openPreview(state, "FullBitmapDefault"); }
void BM_OnDemandLargestSheet(benchmark::State &state) { openPreview(state, "OnDemandLargest"); }
void BM_FullBitmapLargestSheet(benchmark::State &state) { openPreview(state, "FullBitmapLargest"); }

BENCHMARK(BM_OnDemandDefaultSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullBitmapDefaultSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OnDemandLargestSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullBitmapLargestSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest sheet's first picture, round by round: a blank window of the
// same size, the preview window and the full-page bitmap. A window costs
// almost nothing on the offscreen platform: to compare with a real one, run
// on a display (QT_QPA_PLATFORM=xcb, under Xvfb for one).
void BM_LargestSheetFirstPictureSideBySide(benchmark::State &state)
{
    BlankWindow blank;
    OnDemandPreview onDemand(kLargestSheet);
    FullBitmapPreview fullBitmap(kLargestSheet);
    bench::SideBySide rounds({{"blank", [&] { return blank.open(); }},
                              {"preview", [&] { return onDemand.open(); }},
                              {"full_bitmap", [&] { return fullBitmap.open(); }}});
    rounds.compare(1, 2);
    rounds.compare(1, 0);
    rounds.run(state, [&] {
        blank.close();
        onDemand.close();
        fullBitmap.close();
    });
}

BENCHMARK(BM_LargestSheetFirstPictureSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// Where the 1:1 view is painted: the first view of a show (the top of the
// page, centred), and the middle of the page; and the first view painted as
// just after a show, its labels' pictures not yet made.
enum ViewPlace { kFirstView = 0, kMiddleOfPage = 1, kFirstViewAfterShow = 2 };

// The preview window showing the largest sheet at 1:1, placed.
class ShownLargestSheet {
public:
    explicit ShownLargestSheet(ViewPlace place)
        : m_inputs(InputsOf(kLargestSheet))
        , m_form(m_printer, m_sheet, m_inputs, m_notice)
        , m_box(*m_form.findChild<QScrollArea *>(QStringLiteral("ScrollBox1")))
        , m_view(*m_form.findChild<PageView *>(QStringLiteral("Image1")))
    {
        useBenchQueue(m_printer);
        m_form.show();
        QCoreApplication::processEvents();
        if (place == kMiddleOfPage) {
            m_box.horizontalScrollBar()->setValue(m_box.horizontalScrollBar()->maximum() / 2);
            m_box.verticalScrollBar()->setValue(m_box.verticalScrollBar()->maximum() / 2);
            QCoreApplication::processEvents();
        }
    }
    bool shown() const { return m_notice.texts.empty() && m_view.page().has_value(); }
    const PreviewPage &page() const { return *m_view.page(); }
    PageView &view() { return m_view; }
    // The part of the page in view, page pixels (the zoom is 1:1).
    QRect visiblePart() const
    {
        return QRect(
            QPoint(m_box.horizontalScrollBar()->value(), m_box.verticalScrollBar()->value()),
            m_box.viewport()->size());
    }

private:
    Printer m_printer;
    SheetParameters m_sheet;
    test::FakeInputs m_inputs;
    test::RecordingNotice m_notice;
    TForm2 m_form;
    QScrollArea &m_box;
    PageView &m_view;
};

// The window repaints everything in view, as after a scroll of more than a
// view or an expose.
void BM_ViewPaintActualSize(benchmark::State &state)
{
    ShownLargestSheet shown(static_cast<ViewPlace>(state.range(0)));
    if (!shown.shown()) {
        state.SkipWithError("the preview did not open");
        return;
    }
    const QRect visible = shown.visiblePart();
    const PreviewPage page = shown.page();
    const bool afresh = state.range(0) == kFirstViewAfterShow;
    for (auto _ : state) {
        if (afresh)
            shown.view().setPage(page);
        shown.view().repaint(visible);
    }
    state.counters["view_w"] = visible.width();
    state.counters["view_h"] = visible.height();
}

// What a plain program does for the same view: an image of the view's size,
// white, and QPainter's own text and arcs for the labels and the domes that
// reach the view, placed as on the page (the labels in the same font).
void BM_PlainVisibleArcs(benchmark::State &state)
{
    ShownLargestSheet shown(static_cast<ViewPlace>(state.range(0)));
    if (!shown.shown()) {
        state.SkipWithError("the preview did not open");
        return;
    }
    const QRect visible = shown.visiblePart();
    const PreviewPage &page = shown.page();
    const double pixelsPerMm = PixelsPerMmFor(page.dotsPerInch());
    const QFont font = LabelFont(page.dotsPerInch());
    const QFontMetrics metrics(font);
    const int cellHeight = LabelCellHeight(metrics);
    const int h = cellHeight / 2;
    const int r = page.size().width() / 2;
    int arcs = 0;
    int labels = 0;
    for (auto _ : state) {
        QImage image(visible.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(-visible.topLeft());
        painter.setPen(QPen(Qt::black, 1.0));
        painter.setFont(font);
        arcs = 0;
        labels = 0;
        int y = 0;
        for (int radius = page.maximumRadius(); radius >= page.minimumRadius(); --radius) {
            y += h;
            if (y > visible.bottom())
                break;
            const double b = std::nearbyint(radius * pixelsPerMm);
            if (y + cellHeight >= visible.top()) {
                const QString label = QStringLiteral("Rayon = %1 mm").arg(radius);
                const int width = metrics.horizontalAdvance(label);
                painter.fillRect(QRect(r - width / 2, y, width, cellHeight), Qt::white);
                painter.drawText(QPoint(r - width / 2, y + metrics.ascent()), label);
                ++labels;
            }
            y += 3 * h;
            if (y + 2 * b >= visible.top() && y <= visible.bottom()) {
                painter.drawArc(QRectF(r - b, y, 2 * b, 2 * b), 0, 180 * 16);
                ++arcs;
            }
        }
    }
    state.counters["arcs"] = arcs;
    state.counters["labels"] = labels;
}

BENCHMARK(BM_ViewPaintActualSize)
    ->Arg(kFirstView)
    ->Arg(kMiddleOfPage)
    ->Arg(kFirstViewAfterShow)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVisibleArcs)->Arg(kFirstView)->Arg(kMiddleOfPage)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace galbures

int main(int argc, char **argv)
{
    return galbures::bench::BenchmarkMain<QApplication>(
        argc, argv, [](int argc, char **argv, const std::function<int()> &run) {
            const std::size_t optionLength = std::strlen(galbures::kCaseOption);
            if (argc == 2 && std::strncmp(argv[1], galbures::kCaseOption, optionLength) == 0)
                return galbures::runCaseOnce(argv[1] + optionLength);
            try {
                galbures::bench::PrivateSpooler spooler(GALBURES_BENCH_SPOOLER_DIR, 1200);
                galbures::Printer queue;
                galbures::useBenchQueue(queue);
                if (queue.takePageSetup().resolution != 1200) {
                    std::fprintf(stderr, "the queue is not at 1200 dpi\n");
                    return 1;
                }
                return run();
            } catch (const std::exception &failure) {
                std::fprintf(stderr, "no private spooler's queue: %s\n", failure.what());
                return 1;
            }
        });
}

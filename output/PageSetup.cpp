#include "PageSetup.h"

#include "ChoiceNames.h"
#include "PrintResolution.h"
#include "Printer.h"
#include "PrinterFailure.h"

namespace galbures {

namespace {

// The longest side of a printable area, device pixels: 2^21, a side of
// 5.5 m at 9600 dpi and 44 m at 1200 dpi. The gauge itself costs little on
// any page, but the calibration page's bars span the printable area with a
// tick each millimetre, each drawn as strokes one pixel wide side by side,
// so its cost grows with that side in pixels: under a second and about
// 85 MB at this bound (bench/CalibrationPageBench.cpp), over ten seconds
// and 350 MB for a 914 mm × 91 m roll at 9600 dpi (34 million pixels).
constexpr int kLongestPageSide = 1 << 21;

// What a chosen resolution is drawn at: both figures when the choice named
// them, else the same resolution both ways.
QueueResolution WantedResolution(const PrintDestination &destination)
{
    const int vertical = *destination.resolution;
    return {destination.horizontalResolution.value_or(vertical), vertical};
}

// What a chosen resolution is sent to the queue as: the queue's own entry
// for it, else the resolution as chosen.
QueueResolution ChosenResolution(const QueueFacts &facts, const PrintDestination &destination)
{
    const int index = IndexOfResolution(facts.resolutions, *destination.resolution,
                                        destination.horizontalResolution);
    return index >= 0 ? facts.resolutions[static_cast<std::size_t>(index)]
                      : WantedResolution(destination);
}

// A chosen resolution outside the bounds is neither drawn at nor sent.
void CheckResolution(const QueueResolution &resolution)
{
    if (UsableResolution(resolution))
        return;
    const QString shown = resolution.horizontal == resolution.vertical
                              ? QStringLiteral("%1\u00a0ppp").arg(resolution.vertical)
                              : QStringLiteral("%1 × %2\u00a0ppp")
                                    .arg(resolution.horizontal)
                                    .arg(resolution.vertical);
    Fail(kResolutionOutOfBounds, shown, QString::number(kLowestResolution),
         QString::number(kHighestResolution));
}

// A paper whose margins leave nothing to print on would go out blank; one
// far too large in pixels would take seconds and hundreds of megabytes.
void CheckPrintableArea(const PageSetup &setup)
{
    const QSize area = setup.printableArea.size();
    const QString printer = setup.queue.isEmpty() ? setup.destination.name : setup.queue;
    if (area.isEmpty())
        Fail(kNoPrintableArea, PaperName(setup.layout.pageSize()), printer);
    if (area.width() > kLongestPageSide || area.height() > kLongestPageSide)
        Fail(kPageTooLarge, PaperName(setup.layout.pageSize()), printer,
             QString::number(setup.resolution));
}

// Calibrations are kept for the paper as it leaves the printer: in
// landscape the page's x runs along the paper.
std::optional<Calibration> CalibrationFor(const QString &queue, const QPageLayout &layout)
{
    const std::optional<Calibration> calibration = CalibrationStore().find(queue);
    if (!calibration)
        return std::nullopt;
    return TurnedFor(*calibration, layout.orientation());
}

} // namespace

QTransform PageSetup::drawingTransform() const
{
    return calibration ? CalibrationTransform(*calibration, QRectF(printableArea)) : QTransform();
}

QRect PageSetup::drawnArea() const
{
    return drawingTransform().inverted().mapRect(QRectF(printableArea)).toAlignedRect();
}

PageSetup MakePageSetup(const PrintDestination &destination, const QueueFacts *facts)
{
    PageSetup setup;
    setup.destination = destination;
    if (!facts) {
        if (destination.resolution)
            CheckResolution(WantedResolution(destination));
        setup.resolution = destination.resolution.value_or(kPdfFileResolution);
        setup.layout = destination.layout
                           ? *destination.layout
                           : QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF());
    } else {
        setup.queue = facts->name;
        setup.state = facts->state;
        setup.acceptingJobs = facts->acceptingJobs;
        if (destination.resolution) {
            setup.chosenResolution = ChosenResolution(*facts, destination);
            CheckResolution(*setup.chosenResolution);
            setup.resolution = setup.chosenResolution->vertical;
        } else {
            setup.resolution = facts->defaultVerticalResolution();
        }
        // A spooler would silently print a size the queue lacks on its
        // default paper, cutting or shifting the arcs.
        if (destination.layout && !facts->paperFor(destination.layout->pageSize()))
            Fail(kPaperUnavailable, PaperName(destination.layout->pageSize()), setup.queue);
        setup.layout = destination.layout ? *destination.layout : facts->defaultLayout();
        setup.calibration = CalibrationFor(setup.queue, setup.layout);
    }
    setup.printableArea =
        QRect(QPoint(0, 0), setup.layout.paintRectPixels(setup.resolution).size());
    CheckPrintableArea(setup);
    return setup;
}

int PageSetupOnce::verticalResolution()
{
    m_setup = m_printer.takePageSetup();
    return m_setup->resolution;
}

const PageSetup &PageSetupOnce::pageSetup()
{
    if (!m_setup)
        m_setup = m_printer.takePageSetup();
    return *m_setup;
}

} // namespace galbures

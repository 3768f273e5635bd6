#include "PageSetup.h"

#include "ChoiceNames.h"
#include "Printer.h"
#include "PrinterFailure.h"

namespace galbures {

namespace {

// What a chosen resolution is sent to the queue as: the queue's own entry
// of that vertical resolution, else the same resolution both ways.
QueueResolution ChosenResolution(const QueueFacts &facts, int vertical)
{
    for (const QueueResolution &supported : facts.resolutions)
        if (supported.vertical == vertical)
            return supported;
    return {vertical, vertical};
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
            setup.chosenResolution = ChosenResolution(*facts, *destination.resolution);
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

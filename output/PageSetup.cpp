#include "PageSetup.h"

#include "Printer.h"
#include "PrinterFailure.h"

#include <algorithm>
#include <cmath>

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

// What the driver really draws at: a chosen resolution reaches it only by
// its own Resolution option (the spooler does not turn printer-resolution
// into it), and without one its current choices decide (hpcups sets it by
// the print quality). Adds the Resolution choice to send, if any.
void ApplyDriverResolution(const DriverFacts &driver, PageSetup &setup)
{
    if (setup.chosenResolution) {
        for (const auto &[sets, name] : driver.resolutionChoices) {
            if (sets.vertical == setup.chosenResolution->vertical) {
                setup.driverOptions.emplace_back(QStringLiteral("Resolution"), name);
                setup.resolution = sets.vertical;
                return;
            }
        }
    }
    if (const std::optional<int> own = driver.verticalResolution())
        setup.resolution = *own;
}

// A driver that prints less than its PPD declares (Gutenprint) has the page
// drawn within what it really prints. Its margins are the paper's in
// portrait; a landscape page keeps, on each side, the larger of the two
// that may come there.
void KeepToDriverMargins(const DriverFacts &driver, PageSetup &setup)
{
    const QSizeF paper =
        setup.paperMm.isEmpty() ? setup.layout.pageSize().size(QPageSize::Millimeter) : setup.paperMm;
    std::optional<QMarginsF> own = driver.marginsOn(paper);
    if (!own)
        return;
    if (setup.layout.orientation() == QPageLayout::Landscape) {
        const double across = std::max(own->left(), own->right());
        const double along = std::max(own->top(), own->bottom());
        own = QMarginsF(along, across, along, across);
    }
    const QMarginsF shown = setup.layout.margins(QPageLayout::Millimeter);
    setup.layout.setUnits(QPageLayout::Millimeter);
    setup.layout.setMargins(QMarginsF(
        std::max(shown.left(), own->left()), std::max(shown.top(), own->top()),
        std::max(shown.right(), own->right()), std::max(shown.bottom(), own->bottom())));
}

// Calibrations are kept for the paper as it comes out in portrait: in
// landscape the page's x runs along the paper.
std::optional<Calibration> CalibrationFor(const QString &queue, const QPageLayout &layout)
{
    std::optional<Calibration> calibration = CalibrationStore().find(queue);
    if (calibration && layout.orientation() == QPageLayout::Landscape)
        std::swap(calibration->horizontal, calibration->vertical);
    return calibration;
}

} // namespace

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
// Sizes in device pixels this close to a whole one are that one.
constexpr double kWholePixelSlack = 1e-6;
} // namespace

QSizeF PageSetup::paperPoints() const
{
    QSizeF points = paperMm.isEmpty()
                        ? layout.pageSize().size(QPageSize::Millimeter) * (kPointsPerInch / kMmPerInch)
                        : paperMm * (kPointsPerInch / kMmPerInch);
    if (layout.orientation() == QPageLayout::Landscape)
        points.transpose();
    return points;
}

QRectF PageSetup::exactPrintableRect() const
{
    const double pixelsPerPoint = resolution / kPointsPerInch;
    const double pixelsPerMm = resolution / kMmPerInch;
    const QSizeF paper = paperPoints() * pixelsPerPoint;
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter) * pixelsPerMm;
    return QRectF(margins.left(), margins.top(), paper.width() - margins.left() - margins.right(),
                  paper.height() - margins.top() - margins.bottom());
}

QTransform PageSetup::drawingTransform() const
{
    return calibration ? CalibrationTransform(*calibration, QRectF(printableArea)) : QTransform();
}

QRect PageSetup::drawnArea() const
{
    return drawingTransform().inverted().mapRect(QRectF(printableArea)).toAlignedRect();
}

PageSetup MakePageSetup(const PrintDestination &destination, const QueueFacts *facts,
                        const DriverFacts *driver)
{
    PageSetup setup;
    setup.destination = destination;
    if (!facts) {
        setup.resolution = destination.resolution.value_or(kPdfFileResolution);
        setup.layout = destination.layout
                           ? *destination.layout
                           : QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kPdfFileMarginMm, kPdfFileMarginMm,
                                                   kPdfFileMarginMm, kPdfFileMarginMm),
                                         QPageLayout::Millimeter);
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
        if (driver) {
            ApplyDriverResolution(*driver, setup);
            setup.driverOptions.insert(setup.driverOptions.end(), driver->unscaledChoices.begin(),
                                       driver->unscaledChoices.end());
        }
        // A spooler would silently print a size the queue lacks on its
        // default paper, cutting or shifting the arcs.
        if (destination.layout && !facts->paperFor(destination.layout->pageSize()))
            Fail(kPaperUnavailable, destination.layout->pageSize().name(), setup.queue);
        setup.layout = destination.layout ? *destination.layout : facts->defaultLayout();
        if (const std::optional<QueuePaper> paper = facts->paperFor(setup.layout.pageSize()))
            setup.paperMm = paper->sizeMm;
        if (driver)
            KeepToDriverMargins(*driver, setup);
        setup.calibration = CalibrationFor(setup.queue, setup.layout);
    }
    if (setup.paperMm.isEmpty()) {
        setup.printableArea =
            QRect(QPoint(0, 0), setup.layout.paintRectPixels(setup.resolution).size());
    } else {
        // The queue's own paper and margins, in whole device pixels.
        const QRectF exact = setup.exactPrintableRect();
        setup.printableArea =
            QRect(0, 0, std::max(0, int(std::floor(exact.width() + kWholePixelSlack))),
                  std::max(0, int(std::floor(exact.height() + kWholePixelSlack))));
    }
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

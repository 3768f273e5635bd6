#include "PageSetup.h"

#include "ChoiceNames.h"
#include "PrintResolution.h"
#include "PrinterFailure.h"
#include "ShownText.h"
#include "Units.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace galbures {

namespace {

// The state messages and reasons the spooler gives a stopped queue, or one
// that refuses jobs, when nobody said why.
const char *const kSpoolerStateWords[] = {"Paused", "Rejecting Jobs"};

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

// What the driver really draws at. A chosen resolution reaches it only by
// the PPD choice that sets it (the spooler does not turn
// printer-resolution into one): hpcups' print quality, Gutenprint's, most
// others' Resolution. The resolution the driver draws at, of both figures,
// else of that vertical one; a choice the driver cannot draw at is neither
// sent nor drawn at, and the driver's current resolution is taken. A driver
// that says none leaves the queue's. Adds the choice to send, if any.
void ApplyDriverResolution(const DriverFacts &driver, PageSetup &setup)
{
    if (setup.chosenResolution && !driver.resolutions.empty()) {
        const QueueResolution wanted = *setup.chosenResolution;
        const auto find = [&](auto matches) {
            return std::find_if(driver.resolutions.begin(), driver.resolutions.end(), matches);
        };
        auto drawn = find([&](const DriverResolution &d) {
            return d.resolution.horizontal == wanted.horizontal &&
                   d.resolution.vertical == wanted.vertical;
        });
        if (drawn == driver.resolutions.end())
            drawn = find([&](const DriverResolution &d) {
                return d.resolution.vertical == wanted.vertical;
            });
        if (drawn != driver.resolutions.end() && UsableResolution(drawn->resolution)) {
            setup.driverOptions.insert(setup.driverOptions.end(), drawn->choices.begin(),
                                       drawn->choices.end());
            setup.chosenResolution = drawn->resolution;
            setup.resolution = drawn->resolution.vertical;
            return;
        }
        setup.chosenResolution.reset();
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
    const QSizeF paper = setup.paperMm.isEmpty()
                             ? setup.layout.pageSize().size(QPageSize::Millimeter)
                             : setup.paperMm;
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
    setup.layout.setMargins(
        QMarginsF(std::max(shown.left(), own->left()), std::max(shown.top(), own->top()),
                  std::max(shown.right(), own->right()), std::max(shown.bottom(), own->bottom())));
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

namespace {
// Sizes in device pixels this close to a whole one are that one.
constexpr double kWholePixelSlack = 1e-6;
} // namespace

QSizeF PageSetup::paperPoints() const
{
    QSizeF points = paperMm.isEmpty() ? layout.pageSize().size(QPageSize::Millimeter) *
                                            (kPointsPerInch / kMillimetresPerInch)
                                      : paperMm * (kPointsPerInch / kMillimetresPerInch);
    if (layout.orientation() == QPageLayout::Landscape)
        points.transpose();
    return points;
}

QRectF PageSetup::exactPrintableRect() const
{
    const double pixelsPerPoint = resolution / kPointsPerInch;
    const double pixelsPerMm = resolution / kMillimetresPerInch;
    const QSizeF paper = paperPoints() * pixelsPerPoint;
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter) * pixelsPerMm;
    QRectF rect(margins.left(), margins.top(), paper.width() - margins.left() - margins.right(),
                paper.height() - margins.top() - margins.bottom());
    // A landscape page lies turned a quarter counter-clockwise on the
    // paper: down the paper is to the page's left.
    const double drop = rasterDropPt * pixelsPerPoint;
    if (layout.orientation() == QPageLayout::Landscape)
        rect.translate(drop, 0);
    else
        rect.translate(0, -drop);
    return rect;
}

namespace {

// Where a rasteriser may lay the pixels of one side of the page, as the
// offsets of their edges from the side's near end (device pixels, within
// [0, 1)): from the near end; from the far end of the paper as it is; from
// the far end of the paper rounded, up or down, to whole points (Ghostscript
// lays a PDF page from its bottom on a device of whole points).
std::array<double, 4> PixelGrids(double lengthPoints, double pixelsPerPoint)
{
    const double length = lengthPoints * pixelsPerPoint;
    const auto offset = [length](double deviceLength) {
        const double shift = length - deviceLength;
        return shift - std::floor(shift + kWholePixelSlack);
    };
    return {0.0, offset(std::floor(length + kWholePixelSlack)),
            offset(std::floor(lengthPoints + kWholePixelSlack) * pixelsPerPoint),
            offset(std::ceil(lengthPoints - kWholePixelSlack) * pixelsPerPoint)};
}

// The highest point at or below `edge` that, on each of the grids, lies on
// a pixel's edge or inside a pixel wholly below `edge`.
double EdgeBelow(double edge, const std::array<double, 4> &grids)
{
    double below = edge;
    for (const double shift : grids)
        below = std::min(below, std::floor(edge - shift + kWholePixelSlack) + shift);
    return below;
}

// The same, at or above `edge`.
double EdgeAbove(double edge, const std::array<double, 4> &grids)
{
    double above = edge;
    for (const double shift : grids)
        above = std::max(above, std::ceil(edge - shift - kWholePixelSlack) + shift);
    return above;
}

} // namespace

QRectF PageSetup::printableClip() const
{
    const QRectF exact = exactPrintableRect();
    const QSizeF paper = paperPoints();
    const double pixelsPerPoint = resolution / kPointsPerInch;
    const auto across = PixelGrids(paper.width(), pixelsPerPoint);
    const auto along = PixelGrids(paper.height(), pixelsPerPoint);
    const double left = EdgeAbove(exact.left(), across);
    const double top = EdgeAbove(exact.top(), along);
    const double right = EdgeBelow(exact.right(), across);
    const double bottom = EdgeBelow(exact.bottom(), along);
    return QRectF(QPointF(left, top), QPointF(std::max(left, right), std::max(top, bottom)));
}

QTransform PageSetup::drawingTransform() const
{
    return calibration ? CalibrationTransform(*calibration, QRectF(printableArea)) : QTransform();
}

QRect PageSetup::drawnArea() const
{
    return drawingTransform().inverted().mapRect(QRectF(printableArea)).toAlignedRect();
}

PageSetup MakePageSetup(const PrintDestination &destination, const QueueFacts *spooler,
                        const DriverFacts *driver)
{
    PageSetup setup;
    setup.destination = destination;
    // The queue as its driver has it: its exact papers, the resolutions it
    // draws at, the sources its installed options allow.
    std::optional<QueueFacts> own;
    if (spooler) {
        own = *spooler;
        if (driver)
            ApplyDriverFacts(*own, *driver);
    }
    const QueueFacts *facts = own ? &*own : nullptr;
    if (!facts) {
        if (destination.resolution)
            CheckResolution(WantedResolution(destination));
        setup.resolution = destination.resolution.value_or(kPdfFileResolution);
        setup.layout = destination.layout
                           ? *destination.layout
                           : QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kPdfFileMarginMm, kPdfFileMarginMm,
                                                   kPdfFileMarginMm, kPdfFileMarginMm),
                                         QPageLayout::Millimeter);
    } else {
        setup.queue = facts->name;
        // A source the driver would silently replace is not asked for.
        if (driver &&
            std::find(driver->uninstalledSources.begin(), driver->uninstalledSources.end(),
                      destination.source) != driver->uninstalledSources.end())
            setup.destination.source.clear();
        // The spooler gives the driver no chosen source of its own: it goes
        // as the driver's own choice.
        if (driver && !setup.destination.source.isEmpty()) {
            const auto choice = driver->sourceChoices.find(setup.destination.source);
            if (choice != driver->sourceChoices.end())
                setup.driverOptions.emplace_back(QStringLiteral("InputSlot"), choice->second);
        }
        setup.queueInfo = facts->info;
        setup.state = facts->state;
        setup.acceptingJobs = facts->acceptingJobs;
        setup.stateReason = StateReason(*facts);
        if (destination.resolution) {
            setup.chosenResolution = ChosenResolution(*facts, destination);
            CheckResolution(*setup.chosenResolution);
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
            Fail(kPaperUnavailable, PaperName(destination.layout->pageSize()), setup.queue);
        setup.layout = destination.layout ? *destination.layout : facts->defaultLayout();
        if (const std::optional<QueuePaper> paper = facts->paperFor(setup.layout.pageSize()))
            setup.paperMm = paper->sizeMm;
        if (driver)
            KeepToDriverMargins(*driver, setup);
        if (driver && driver->wholePointRaster) {
            const double length =
                setup.paperMm.isEmpty()
                    ? setup.layout.pageSize().size(QPageSize::Point).height()
                    : setup.paperMm.height() * (kPointsPerInch / kMillimetresPerInch);
            setup.rasterDropPt = std::round(length) - length;
        }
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
    CheckPrintableArea(setup);
    return setup;
}

QString StateReason(const QueueFacts &facts)
{
    if (facts.state != QueueState::Stopped && facts.acceptingJobs)
        return {};
    if (!facts.stateMessage.isEmpty())
        return facts.stateMessage.simplified();
    const QStringList reasons(facts.stateReasons.begin(), facts.stateReasons.end());
    return reasons.join(QStringLiteral(", "));
}

void CheckQueueTakesJobs(const PageSetup &setup)
{
    const bool stopped = setup.state == QueueState::Stopped;
    if (!stopped && setup.acceptingJobs)
        return;
    // The queue as the user knows it: its description, else its name.
    const QString &queue =
        ShownText(setup.queueInfo).trimmed().isEmpty() ? setup.queue : setup.queueInfo;
    // With no reason given, CUPS words the state itself, in English: the
    // French text says it already.
    const bool ownWords = std::any_of(
        std::begin(kSpoolerStateWords), std::end(kSpoolerStateWords), [&](const char *words) {
            return setup.stateReason.compare(QLatin1String(words), Qt::CaseInsensitive) == 0;
        });
    if (setup.stateReason.isEmpty() || ownWords)
        Fail(stopped ? kQueueStopped : kQueueNotAccepting, queue);
    Fail(stopped ? kQueueStoppedBecause : kQueueNotAcceptingBecause, queue, setup.stateReason);
}

} // namespace galbures

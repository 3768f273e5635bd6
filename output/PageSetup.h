#pragma once

#include "Calibration.h"
#include "PrintDestination.h"
#include "QueueFacts.h"
#include "SheetInputs.h"

#include <QPageLayout>
#include <QRect>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace galbures {

// What a PDF file is drawn at when no resolution is chosen.
inline constexpr int kPdfFileResolution = 1200;
// A PDF file's margins when none are chosen, millimetres, each side: a
// quarter of an inch, which nearly every desktop printer prints, so that a
// PDF printed at 100 % loses nothing to the printer's margins.
inline constexpr double kPdfFileMarginMm = 6.35;

// Everything one command needs to know of where its page goes, taken once
// at its start: every later step (the sheet's scale, the job, the page's
// size) reads this value instead of asking the spooler again.
struct PageSetup {
    PrintDestination destination; // as chosen when the set-up was taken
    QString queue;                // the queue the job goes to; empty for a PDF file
    QString queueInfo;            // the description the user gave the queue
    int resolution = 0;           // vertical dots per inch of the page
    // Sent to the queue with the job; none when the queue's own default is used.
    std::optional<QueueResolution> chosenResolution;
    // PPD options sent to the queue with the job (DriverFacts).
    std::vector<std::pair<QString, QString>> driverOptions;
    QPageLayout layout;  // paper, orientation and printable margins
    QRect printableArea; // device pixels, origin at its top-left corner
    // The queue's own paper, millimetres, in portrait; empty when only the
    // layout's standard size is known.
    QSizeF paperMm;
    // How much lower on paper the queue's driver puts the page than the
    // page itself says, points along the paper's length: CUPS raster lays
    // it on a whole number of points from its bottom edge up (hpcups' A4,
    // 841.68, on 842). The printable area is drawn that much higher.
    double rasterDropPt = 0;
    QueueState state = QueueState::Idle;
    bool acceptingJobs = true;
    // The queue's own words on its state (StateReason()); empty when it works.
    QString stateReason;
    // The queue's stored calibration, its factors turned to the page's
    // orientation; none for a PDF file or an uncalibrated queue. A
    // calibrated page is drawn through CalibrationTransform() about the
    // printable area's centre, and its PDF names the factors in its Subject.
    std::optional<Calibration> calibration;
    // A PDF file's Title: the sheet it carries; none on a queue's job.
    QString title;

    std::int32_t pageWidth() const { return printableArea.width(); }
    std::int32_t pageHeight() const { return printableArea.height(); }

    // The paper as the page lies, points, exactly (not rounded to whole
    // points): the queue's own size, else the layout's.
    QSizeF paperPoints() const;
    // The printable area exactly, device pixels from the page's top-left
    // corner: the layout's margins as they are, not rounded, moved against
    // the driver's drop so that it lands on paper where the margins say.
    QRectF exactPrintableRect() const;
    // What ink may reach of it on a printed page, device pixels from the
    // paper's top-left corner. A rasteriser lights every pixel a stroke
    // touches, so a clip through a pixel lets a part of it print in the
    // margin; and it may count its pixels from either end of each side of a
    // paper that is no whole number of them (see PageSetup.cpp). Each edge
    // lies, on every such grid, on a pixel's edge or inside a pixel wholly
    // inside the printable area.
    QRectF printableClip() const;

    // What the page is drawn through: the calibration's stretch, else none.
    QTransform drawingTransform() const;
    // The part of the drawing that reaches the printable area, in the
    // coordinates the page is drawn in: more or less of it when stretched.
    QRect drawnArea() const;
};

// The page set-up for a destination whose queue said `facts` (none for a PDF
// file) and whose driver said `driver` (none when not asked). Throws
// OutputFailure when the queue has no such paper, when the chosen resolution
// lies outside the bounds of PrintResolution.h, when the paper's margins
// leave no printable area, and when a side of that area is longer than 2^21
// device pixels.
PageSetup MakePageSetup(const PrintDestination &destination, const QueueFacts *facts,
                        const DriverFacts *driver = nullptr);

// The queue's own words on why it is stopped or refuses jobs: its state
// message, else its state reasons; none for a queue at work.
QString StateReason(const QueueFacts &facts);

// Throws OutputFailure when the queue, as the page set-up found it, is
// stopped or refuses jobs, naming it by its description, with its reason.
void CheckQueueTakesJobs(const PageSetup &setup);

} // namespace galbures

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

namespace galbures {

class Printer;

// What a PDF file is drawn at when no resolution is chosen.
inline constexpr int kPdfFileResolution = 1200;

// Everything one command needs to know of where its page goes, taken once
// at its start: every later step (the sheet's scale, the job, the page's
// size) reads this value instead of asking the spooler again.
struct PageSetup {
    PrintDestination destination; // as chosen when the set-up was taken
    QString queue;                // the queue the job goes to; empty for a PDF file
    int resolution = 0;           // vertical dots per inch of the page
    // Sent to the queue with the job; none when the queue's own default is used.
    std::optional<QueueResolution> chosenResolution;
    QPageLayout layout;    // paper, orientation and printable margins
    QRect printableArea;   // device pixels, origin at its top-left corner
    QueueState state = QueueState::Idle;
    bool acceptingJobs = true;
    // The queue's stored calibration, its factors turned to the page's
    // orientation; none for a PDF file or an uncalibrated queue. A
    // calibrated page is drawn through CalibrationTransform() about the
    // printable area's centre, and its PDF names the factors in its Subject.
    std::optional<Calibration> calibration;

    std::int32_t pageWidth() const { return printableArea.width(); }
    std::int32_t pageHeight() const { return printableArea.height(); }

    // What the page is drawn through: the calibration's stretch, else none.
    QTransform drawingTransform() const;
    // The part of the drawing that reaches the printable area, in the
    // coordinates the page is drawn in: more or less of it when stretched.
    QRect drawnArea() const;
};

// The page set-up for a destination whose queue said `facts` (none for a PDF
// file). Throws SheetFailure when the queue has no such paper, when the
// chosen resolution lies outside the bounds of PrintResolution.h, when the
// paper's margins leave no printable area, and when a side of that area is
// longer than 2^21 device pixels.
PageSetup MakePageSetup(const PrintDestination &destination, const QueueFacts *facts);

// A command's page set-up, taken from the printer the first time the
// resolution is asked for: PrepareSheet's first step is the command's one
// exchange with the spooler, and a missing queue fails there.
class PageSetupOnce final : public ResolutionSource {
public:
    explicit PageSetupOnce(Printer &printer) : m_printer(printer) {}

    int verticalResolution() override;
    // The set-up taken by verticalResolution(), or taken now.
    const PageSetup &pageSetup();

private:
    Printer &m_printer;
    std::optional<PageSetup> m_setup;
};

} // namespace galbures

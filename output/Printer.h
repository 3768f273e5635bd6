#pragma once

#include "Calibration.h"
#include "SheetInputs.h"

#include <QPageLayout>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace galbures {

class DrawingSurface;

inline constexpr const char *kNoDefaultPrinter = "Aucune imprimante par défaut sélectionnée";
inline constexpr const char *kInvalidPrinter = "Imprimante sélectionnée incorrecte";
inline constexpr const char *kPrintingInProgress = "Impression en cours";
inline constexpr const char *kNotPrinting = "L'imprimante n'imprime pas pour l'instant";

// Where pages go: a CUPS queue, or a PDF file written at true size.
struct PrintDestination {
    enum class Kind { DefaultQueue, Queue, PdfFile };
    Kind kind = Kind::DefaultQueue;
    QString name;                       // queue name, or the PDF file's path
    std::optional<QPageLayout> layout; // chosen paper; none: the queue's default
    std::optional<int> resolution;      // chosen vertical dots per inch; none: the queue's default
    QString source;                     // chosen media source; empty: the queue's default
};

// The application's current printer: the system's default CUPS queue until
// another destination is chosen. One job of one page at a time.
//
// Nothing reaches the spooler before endDocument(): the page is drawn into a
// temporary PDF of the destination's page layout, handed to CUPS (or moved
// to the chosen file) only when the document ends; abort() deletes it.
// Failures throw SheetFailure with their French text.
class Printer final : public ResolutionSource {
public:
    Printer();
    ~Printer() override; // aborts a job left in progress

    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    void setDestination(const PrintDestination &destination);
    const PrintDestination &destination() const;

    // Device pixels per inch of the page. Asks the spooler afresh, so a
    // missing or deleted queue fails here.
    int verticalResolution() override;
    // Paper, orientation and printable margins of the current destination.
    QPageLayout pageLayout();
    // Printable area, device pixels; pageSize() asks the spooler once for both.
    std::int32_t pageWidth();
    std::int32_t pageHeight();
    QSize pageSize();
    // The calibration stored for the current queue, its factors turned to
    // the page's orientation; none for a PDF file or an uncalibrated queue.
    // A calibrated page is drawn through CalibrationTransform() about the
    // printable area's centre, and its PDF names the factors in its Subject.
    std::optional<Calibration> calibration();
    // The current queue's name as the spooler spells it (the system's
    // default resolved); none for a PDF file.
    std::optional<QString> queueName();

    void beginDocument();
    DrawingSurface &pageCanvas();
    // Ends the page and hands the job over; returns the spooler's job id
    // (0 for a PDF file). Throws when the spooler refuses the job.
    int endDocument();
    bool jobInProgress() const;
    void abort();

private:
    struct Job;
    struct Resolved;
    Resolved resolve() const;

    PrintDestination m_destination;
    std::unique_ptr<Job> m_job;
};

} // namespace galbures

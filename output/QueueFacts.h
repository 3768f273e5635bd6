#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace galbures {

// Paper sizes this close are the same paper, as libcups matches them (5 points).
inline constexpr double kSamePaperMm = 1.76;

// What the spooler says of one queue, read in a single request: enough for
// the set-up dialog and for a page set-up.
struct QueuePaper {
    QString key;       // the queue's own media name ("iso_a4_210x297mm", "A4")
    QPageSize size;    // its dimensions; a custom QPageSize when Qt has no name for it
    QMarginsF margins; // the printer's hardware margins, millimetres
    // The paper's own size, millimetres (hpcups' A4 is 210.06 x 296.93): its
    // driver's exactly where its PPD gives it, else as the spooler gives it,
    // to the hundredth of a millimetre; empty when only `size` is known.
    QSizeF sizeMm = QSizeF();
    // The driver's own name of the paper ("16K"), French where its PPD
    // translates it; empty when it has none.
    QString name = QString();
};

struct QueueResolution {
    int horizontal = 0; // dots per inch
    int vertical = 0;
};

enum class QueueState { Idle, Printing, Stopped };

struct QueueFacts {
    QString name;         // the queue's name, as the spooler spells it
    QString info;         // printer-info: the description the user gave it
    QString makeAndModel; // printer-make-and-model
    QString location;     // printer-location
    QueueState state = QueueState::Idle;
    bool acceptingJobs = true;
    QString stateMessage;              // printer-state-message, as the queue words it
    std::vector<QString> stateReasons; // printer-state-reasons but "none"

    std::vector<QueuePaper> papers; // media the queue can print on
    int defaultPaper = -1;          // index into papers, -1 when unknown
    std::vector<QString> sources;   // media-source-supported; may be empty
    QString defaultSource;          // media-source-default; may be empty
    // The printer's own French names of its sources, by keyword; only
    // ApplyDriverFacts fills it, and only for those its driver names.
    std::map<QString, QString> sourceNames;
    // The driver's PPD did not come in time: its names are missing.
    bool driverUnread = false;
    std::vector<QueueResolution> resolutions; // printer-resolution-supported
    int defaultResolution = -1;               // index into resolutions, -1 when unknown

    // Sizes the queue takes beyond its list, millimetres; empty when none.
    QSizeF customMinimum;
    QSizeF customMaximum;
    QMarginsF customMargins; // millimetres

    // The queue's paper of this size (within the spooler's own tolerance),
    // or a custom one it accepts; none when it cannot print on it.
    std::optional<QueuePaper> paperFor(const QPageSize &size) const;
    // Its default paper, or A4 with no margins when it does not say.
    QPageLayout defaultLayout() const;
    // The default vertical resolution, dots per inch; 1200 when it does not
    // say or says one outside the bounds of PrintResolution.h.
    int defaultVerticalResolution() const;
};

// PPD choices by their keywords: option, choice.
using DriverChoices = std::vector<std::pair<QString, QString>>;

// A resolution the driver really draws at, and the PPD choices that set it
// (hpcups' print quality, Gutenprint's too, most others' Resolution).
struct DriverResolution {
    QueueResolution resolution;
    DriverChoices choices;
};

// A paper of the driver's PPD.
struct DriverPaper {
    QSizeF points; // its size, exactly as the PPD gives it
    QString name;  // its name, French where the PPD translates it; may be empty
};

// What a queue's driver says that the spooler's attributes do not: read from
// its PPD, the choices its filters act on.
struct DriverFacts {
    // The resolution the PPD's current choices set (their HWResolution):
    // what the driver really receives, whatever printer-resolution-default
    // says. None when the PPD does not say.
    std::optional<QueueResolution> resolution;
    // Every resolution one of its choices makes the driver draw at, each
    // once, with the choice that does; the current one's is the current
    // choice. Empty when the PPD sets none.
    std::vector<DriverResolution> resolutions;
    // The media-source keywords of the sources its installed options (the
    // PPD's *Installable ones, as the queue has them) rule out: the driver
    // would silently take another.
    std::vector<QString> uninstalledSources;
    // Its own French names of its sources, by media-source keyword.
    std::map<QString, QString> sourceNames;
    // Its InputSlot choice of each source it has, by media-source keyword:
    // the spooler turns a job's media-source into none (only a media-col's),
    // so a chosen source reaches the driver by this choice.
    std::map<QString, QString> sourceChoices;
    // Its papers, with their exact sizes and names.
    std::vector<DriverPaper> papers;
    // Its filters turn the page into CUPS raster, which lays the page, from
    // its bottom edge up, on a paper of a whole number of points (842 for
    // hpcups' A4 of 841.68): the page's top lands that much lower on paper.
    bool wholePointRaster = false;
    // Options known to scale the page (a driver that shrinks it to fit),
    // each with its choice that keeps the page at its size; sent with every job.
    std::vector<std::pair<QString, QString>> unscaledChoices;
    // The margins the driver really leaves on each of its papers (portrait,
    // millimetres), when it says them and its PPD declares less: Gutenprint's
    // PPDs declare the whole sheet printable.
    std::vector<std::pair<QSizeF, QMarginsF>> printableMargins; // paper, margins; mm

    // The driver's own margins on a paper of this size (portrait, mm).
    std::optional<QMarginsF> marginsOn(const QSizeF &paperMm) const;

    // The vertical resolution the driver draws at, when it says one that is
    // taken from a queue.
    std::optional<int> verticalResolution() const;
};

// The queue's facts as its driver has them, when it says: only the sources
// its installed options allow, named as it names them; its papers at their
// exact sizes and with its names; the resolutions it really draws at, its
// current one the default. An empty driver changes nothing.
void ApplyDriverFacts(QueueFacts &facts, const DriverFacts &driver);

// One entry of the spooler's list of queues.
struct QueueEntry {
    QString name;
    QString info;
    bool isDefault = false;
};

// A queue as the user knows it: "description (name)", or its name alone
// when the description is empty or the name itself.
QString NamedQueue(const QString &info, const QString &name);

// Every queue of the spooler, the system's default (the user's own, when it
// names one of them) first. Throws
// OutputFailure ("Le service d'impression ne répond pas") when the spooler
// does not answer; an empty list is no failure.
std::vector<QueueEntry> ListQueues();

// The facts of one queue, from one Get-Printer-Attributes request. Throws
// OutputFailure with "Imprimante sélectionnée incorrecte" for a missing
// queue and "Le service d'impression ne répond pas" for a silent spooler.
QueueFacts ReadQueueFacts(const QString &name);

// The queue's driver, from its PPD in one request (kept for the run and
// revalidated); empty when it has none or the spooler does not give it (the
// spooler's attributes then stand). Its sources' and papers' names are its
// French translations, or its own texts when it is French (a paper's own
// text otherwise). Throws OutputFailure ("Le service d'impression ne répond
// pas") when the PPD does not come whole in time.
DriverFacts ReadDriverFacts(const QString &queue);

// The default queue's facts from one request: the user's own default, else
// the spooler's. None when there is no default queue; throws OutputFailure
// when the spooler does not answer, and "Imprimante sélectionnée incorrecte"
// when the user's own default is a queue the spooler does not have.
std::optional<QueueFacts> ReadDefaultQueueFacts();

} // namespace galbures

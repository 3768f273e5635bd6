#pragma once

#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>
#include <string>

namespace galbures {

// How much one printer's paper needs stretching to come out true: each
// factor is a bar's nominal length over its length measured on paper.
// Stored and shown, a calibration is the paper's as it leaves the printer:
// `horizontal` across the sheet, `vertical` along it (a portrait page's x
// and y); a page drawn lying takes it turned (TurnedFor).
struct Calibration {
    double horizontal = 1.0;
    double vertical = 1.0;
};

// Measurements further than this from the nominal length are a misread
// ruler, not a printer.
inline constexpr double kLowestMeasuredShare = 0.90;
inline constexpr double kHighestMeasuredShare = 1.10;

// The factors from the two bars' nominal and measured lengths, millimetres.
// None when a measurement lies outside 90 to 110 % of its nominal length:
// `refusal` is then the French text, naming the bar, that tells the user.
std::optional<Calibration> CalibrationFromMeasures(double horizontalNominalMm,
                                                   double horizontalMeasuredMm,
                                                   double verticalNominalMm,
                                                   double verticalMeasuredMm, std::string &refusal);

// The factors of the paper as a page of `orientation` is drawn on it, or
// the other way round: a landscape page's x runs along the sheet, so it
// takes them swapped. Turning twice gives them back.
Calibration TurnedFor(const Calibration &calibration, QPageLayout::Orientation orientation);

// "Correction appliquée : en travers 100,30 %, en long 99,70 %":
// the scale the drawing is given across and along the sheet as it leaves
// the printer, or "Étalonnage : aucun" without one.
QString CalibrationText(const std::optional<Calibration> &calibration);

// The Subject of a calibrated job's PDF, naming its factors across and
// along the sheet as CalibrationText does, whatever the page's orientation.
QString CalibrationSubject(const Calibration &calibration);

// Scales x and y by the factors about the centre of `printableArea`, in the
// coordinates the page is drawn in (device pixels).
QTransform CalibrationTransform(const Calibration &calibration, const QRectF &printableArea);

// The factors of each queue, kept in the user's settings under the
// application's names (QSettings with the organisation and application
// names of QCoreApplication), by queue name.
//
// `store` and `erase` write the settings at once and check that they were
// written. When they were not, they throw OutputFailure with a French text
// naming the settings file and the system's reason, and the change is
// undone: `find` goes on reading what the file holds. A settings file that
// cannot be read whole, or that is no regular file (a FIFO), is never
// written over: it is left as it is and the failure says why. `find` reads
// no such file and finds no calibration.
class CalibrationStore {
public:
    std::optional<Calibration> find(const QString &queue) const;
    void store(const QString &queue, const Calibration &calibration);
    void erase(const QString &queue);
    // Where the settings are kept: a file, or the registry on Windows.
    static QString location();
};

} // namespace galbures

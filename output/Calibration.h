#pragma once

#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

namespace galbures {

// How much one printer's paper needs stretching to come out true: each
// factor is a bar's nominal length over its length measured on paper.
struct Calibration {
    double horizontal = 1.0;
    double vertical = 1.0;
};

// Measurements further than this from the nominal length are a misread
// ruler, not a printer.
inline constexpr double kLowestMeasuredShare = 0.90;
inline constexpr double kHighestMeasuredShare = 1.10;

// The factors from the two bars' nominal and measured lengths, millimetres.
// Throws SheetFailure with a French text naming the bar when a measurement
// lies outside 90 to 110 % of its nominal length.
Calibration CalibrationFromMeasures(double horizontalNominalMm, double horizontalMeasuredMm,
                                    double verticalNominalMm, double verticalMeasuredMm);

// "Étalonnage : horizontal 100,30 %, vertical 99,70 %", or "Étalonnage :
// aucun" without one.
QString CalibrationText(const std::optional<Calibration> &calibration);

// The Subject of a calibrated job's PDF, naming its factors.
QString CalibrationSubject(const Calibration &calibration);

// Scales x and y by the factors about the centre of `printableArea`, in the
// coordinates the page is drawn in (device pixels).
QTransform CalibrationTransform(const Calibration &calibration, const QRectF &printableArea);

// The factors of each queue, kept in the user's settings under the
// application's names (QSettings with the organisation and application
// names of QCoreApplication), by queue name.
class CalibrationStore {
public:
    std::optional<Calibration> find(const QString &queue) const;
    void store(const QString &queue, const Calibration &calibration);
    void erase(const QString &queue);
};

} // namespace galbures

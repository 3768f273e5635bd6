#include "Calibration.h"

#include "SheetFailure.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

#include <cmath>

namespace galbures {

namespace {

const char *const kMeasureRefused =
    "La longueur mesurée de la barre %1 (%2 mm) s'écarte de plus de 10\u00a0% de sa longueur "
    "nominale (%3 mm)\u00a0: vérifiez la lecture de la règle.";
const char *const kHorizontalBar = "horizontale";
const char *const kVerticalBar = "verticale";
const char *const kCalibrationNone = "Étalonnage\u00a0: aucun";
const char *const kCalibrationFactors = "Étalonnage\u00a0: horizontal %1\u00a0%, vertical %2\u00a0%";
const char *const kSubject = "Page corrigée par l'étalonnage de l'imprimante\u00a0: horizontal %1\u00a0%, "
                             "vertical %2\u00a0%";

// Settings keys: a group per queue.
const char *const kGroup = "Etalonnage";
const char *const kHorizontalKey = "horizontal";
const char *const kVerticalKey = "vertical";

QString millimetres(double mm) { return QLocale(QLocale::French).toString(mm, 'f', 1); }

QString percent(double factor) { return QLocale(QLocale::French).toString(factor * 100, 'f', 2); }

void checkMeasure(const char *bar, double nominalMm, double measuredMm)
{
    const double share = measuredMm / nominalMm;
    if (!(nominalMm > 0) || !(share >= kLowestMeasuredShare && share <= kHighestMeasuredShare))
        throw SheetFailure(QString::fromUtf8(kMeasureRefused)
                               .arg(QString::fromUtf8(bar), millimetres(measuredMm),
                                    millimetres(nominalMm))
                               .toStdString());
}

bool plausible(double factor)
{
    return std::isfinite(factor) && factor >= 1 / kHighestMeasuredShare &&
           factor <= 1 / kLowestMeasuredShare;
}

} // namespace

Calibration CalibrationFromMeasures(double horizontalNominalMm, double horizontalMeasuredMm,
                                    double verticalNominalMm, double verticalMeasuredMm)
{
    checkMeasure(kHorizontalBar, horizontalNominalMm, horizontalMeasuredMm);
    checkMeasure(kVerticalBar, verticalNominalMm, verticalMeasuredMm);
    return {horizontalNominalMm / horizontalMeasuredMm, verticalNominalMm / verticalMeasuredMm};
}

QString CalibrationText(const std::optional<Calibration> &calibration)
{
    if (!calibration)
        return QString::fromUtf8(kCalibrationNone);
    return QString::fromUtf8(kCalibrationFactors)
        .arg(percent(calibration->horizontal), percent(calibration->vertical));
}

QString CalibrationSubject(const Calibration &calibration)
{
    return QString::fromUtf8(kSubject).arg(percent(calibration.horizontal),
                                           percent(calibration.vertical));
}

QTransform CalibrationTransform(const Calibration &calibration, const QRectF &printableArea)
{
    const QPointF centre = printableArea.center();
    return QTransform::fromTranslate(-centre.x(), -centre.y()) *
           QTransform::fromScale(calibration.horizontal, calibration.vertical) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

std::optional<Calibration> CalibrationStore::find(const QString &queue) const
{
    if (queue.isEmpty())
        return std::nullopt;
    QSettings s(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    s.beginGroup(QString::fromLatin1(kGroup));
    s.beginGroup(queue);
    bool horizontalRead = false, verticalRead = false;
    const Calibration calibration{s.value(QString::fromLatin1(kHorizontalKey)).toDouble(&horizontalRead),
                                  s.value(QString::fromLatin1(kVerticalKey)).toDouble(&verticalRead)};
    // A hand-edited or damaged entry is no calibration.
    if (!horizontalRead || !verticalRead || !plausible(calibration.horizontal) ||
        !plausible(calibration.vertical))
        return std::nullopt;
    return calibration;
}

void CalibrationStore::store(const QString &queue, const Calibration &calibration)
{
    QSettings s(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    s.beginGroup(QString::fromLatin1(kGroup));
    s.beginGroup(queue);
    s.setValue(QString::fromLatin1(kHorizontalKey), calibration.horizontal);
    s.setValue(QString::fromLatin1(kVerticalKey), calibration.vertical);
}

void CalibrationStore::erase(const QString &queue)
{
    QSettings s(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    s.beginGroup(QString::fromLatin1(kGroup));
    s.remove(queue);
}

} // namespace galbures

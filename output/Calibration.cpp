#include "Calibration.h"

#include "FrenchSystemError.h"
#include "SettingsWriteProbe.h"
#include "OutputFailure.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace galbures {

namespace {

const char *const kMeasureRefused =
    "La longueur mesurée de la barre %1 (%2 mm) s'écarte de plus de 10\u00a0% de sa longueur "
    "nominale (%3 mm)\u00a0: vérifiez la lecture de la règle.";
const char *const kHorizontalBar = "horizontale";
const char *const kVerticalBar = "verticale";
const char *const kCalibrationNone = "Étalonnage\u00a0: aucun";
// What the percentages are: the scale the drawing is given in each direction.
const char *const kCalibrationFactors =
    "Correction appliquée\u00a0: en travers %1\u00a0%, en long %2\u00a0%";
const char *const kSubject = "Page corrigée par l'étalonnage de l'imprimante, correction "
                             "appliquée\u00a0: en travers %1\u00a0%, en long %2\u00a0%";
const char *const kCannotStore =
    "Impossible d'enregistrer l'étalonnage dans «\u00a0%1\u00a0»\u00a0: %2.";
const char *const kCannotErase =
    "Impossible d'effacer l'étalonnage dans «\u00a0%1\u00a0»\u00a0: %2.";
// QSettings' own reasons, when the system names none.
const char *const kAccessRefused = "accès refusé";
const char *const kUnreadable = "son contenu est illisible";

// Settings keys: a group per queue.
const char *const kGroup = "Etalonnage";
// find, store, erase and the rollback in writeChecked share these two names; renaming one makes
// the pairs already stored read as no calibration.
const char *const kHorizontalKey = "horizontal";
const char *const kVerticalKey = "vertical";

// A length as typed: its own decimals, none when it has none.
QString millimetres(double mm)
{
    return QLocale(QLocale::French).toString(mm, 'f', QLocale::FloatingPointShortest);
}

// Gives the number alone, as the texts hold the percent sign: 1.00301 becomes "100,30".
QString percent(double factor) { return QLocale(QLocale::French).toString(factor * 100, 'f', 2); }

// Whether a bar's measure is taken; when it is not, `refusal` says why.
bool measureTaken(const char *bar, double nominalMm, double measuredMm, std::string &refusal)
{
    const double share = measuredMm / nominalMm;
    if (nominalMm > 0 && share >= kLowestMeasuredShare && share <= kHighestMeasuredShare)
        return true;
    refusal = QString::fromUtf8(kMeasureRefused)
                  .arg(QString::fromUtf8(bar), millimetres(measuredMm), millimetres(nominalMm))
                  .toStdString();
    return false;
}

bool plausible(double factor)
{
    // A factor is the inverse of a measured share, so the bounds swap: 1 / 1.10 is about 0.909 and
    // 1 / 0.90 about 1.111.
    return std::isfinite(factor) && factor >= 1 / kHighestMeasuredShare &&
           factor <= 1 / kLowestMeasuredShare;
}

[[noreturn]] void failWriting(const char *message, const QString &reason)
{
    throw OutputFailure(
        QString::fromUtf8(message).arg(UserSettingsLocation(), reason).toStdString());
}

// Makes `change` on the queue's group, writes the settings and checks that
// they were written. On failure the queue's keys are set back to what they
// were, so that this process reads what the file still holds (QSettings
// keeps unwritten changes in memory for every later reader), and the
// failure is thrown with `message` naming the file and the reason. A file
// that is no regular file, or that QSettings cannot read whole, is left as
// it is and not written at all: QSettings would write back only what it
// understood of it, or nothing.
void writeChecked(const QString &queue, const char *message,
                  const std::function<void(QSettings &)> &change)
{
    QString refusal;
    const std::unique_ptr<QSettings> settings = OpenUserSettings(refusal);
    if (!settings)
        failWriting(message, refusal);
    if (!SettingsReadWhole(settings->fileName()))
        failWriting(message, QString::fromUtf8(kUnreadable));
    settings->beginGroup(QString::fromLatin1(kGroup));
    settings->beginGroup(queue);
    std::vector<std::pair<QString, QVariant>> before;
    for (const char *key : {kHorizontalKey, kVerticalKey}) {
        const QString name = QString::fromLatin1(key);
        before.emplace_back(name, settings->value(name));
    }
    change(*settings);
    settings->sync();
    const QSettings::Status status = settings->status();
    if (status == QSettings::NoError)
        return;

    for (const auto &[name, value] : before) {
        if (value.isValid())
            settings->setValue(name, value);
        else
            settings->remove(name);
    }
    QString reason;
    if (status == QSettings::FormatError) {
        reason = QString::fromUtf8(kUnreadable);
    } else {
        const qint64 size = QFileInfo(settings->fileName()).size();
        const int error = SettingsWriteError(settings->fileName(), size);
        reason = error != 0 ? FrenchSystemError(error) : QString::fromUtf8(kAccessRefused);
    }
    failWriting(message, reason);
}

} // namespace

Calibration TurnedFor(const Calibration &calibration, QPageLayout::Orientation orientation)
{
    if (orientation == QPageLayout::Landscape)
        return {calibration.vertical, calibration.horizontal};
    return calibration;
}

std::optional<Calibration> CalibrationFromMeasures(double horizontalNominalMm,
                                                   double horizontalMeasuredMm,
                                                   double verticalNominalMm,
                                                   double verticalMeasuredMm, std::string &refusal)
{
    if (!measureTaken(kHorizontalBar, horizontalNominalMm, horizontalMeasuredMm, refusal) ||
        !measureTaken(kVerticalBar, verticalNominalMm, verticalMeasuredMm, refusal))
        return std::nullopt;
    return Calibration{horizontalNominalMm / horizontalMeasuredMm,
                       verticalNominalMm / verticalMeasuredMm};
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
    // QTransform applies the left operand first: move the centre to the origin, scale, move back.
    // With the centre at x = 1000 and a factor of 1.003, x = 2000 goes to 1000, 1003, then 2003,
    // while the centre stays put.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) *
           QTransform::fromScale(calibration.horizontal, calibration.vertical) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

std::optional<Calibration> CalibrationStore::find(const QString &queue) const
{
    if (queue.isEmpty())
        return std::nullopt;
    QString refusal;
    const std::unique_ptr<QSettings> settings = OpenUserSettings(refusal);
    if (!settings)
        return std::nullopt;
    QSettings &s = *settings;
    s.beginGroup(QString::fromLatin1(kGroup));
    s.beginGroup(queue);
    bool horizontalRead = false, verticalRead = false;
    const Calibration calibration{
        s.value(QString::fromLatin1(kHorizontalKey)).toDouble(&horizontalRead),
        s.value(QString::fromLatin1(kVerticalKey)).toDouble(&verticalRead)};
    // A hand-edited or damaged entry is no calibration.
    if (!horizontalRead || !verticalRead || !plausible(calibration.horizontal) ||
        !plausible(calibration.vertical))
        return std::nullopt;
    return calibration;
}

void CalibrationStore::store(const QString &queue, const Calibration &calibration)
{
    writeChecked(queue, kCannotStore, [&calibration](QSettings &s) {
        s.setValue(QString::fromLatin1(kHorizontalKey), calibration.horizontal);
        s.setValue(QString::fromLatin1(kVerticalKey), calibration.vertical);
    });
}

void CalibrationStore::erase(const QString &queue)
{
    // Removes just the two keys that writeChecked saved, so that a failed erase can be undone in
    // full. Removing an absent key does nothing.
    writeChecked(queue, kCannotErase, [](QSettings &s) {
        s.remove(QString::fromLatin1(kHorizontalKey));
        s.remove(QString::fromLatin1(kVerticalKey));
    });
}

QString CalibrationStore::location() { return UserSettingsLocation(); }

} // namespace galbures

#include "QueueShown.h"

#include "PageSetup.h"
#include "ProgramText.h"
#include "ShownText.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace galbures {

namespace {

const char *const kResolutionText = "%1 ppp";
const char *const kUnevenResolutionText = "%1 × %2 ppp";
const char *const kStateText = "%1, %2";
const char *const kIdle = "Prête";
const char *const kPrinting = "En cours d'impression";
const char *const kStopped = "Arrêtée";
const char *const kAccepting = "accepte les travaux";
const char *const kNotAccepting = "n'accepte pas de travaux";
const char *const kStateReasonText = "%1\u00a0: %2"; // the state, then the queue's reason
// Side of the square the page picture is drawn in.
constexpr int kPictureSide = 48;

} // namespace

// A queue as "Nom" lists it: its description, if it has one that shows,
// then its name.
QString QueueEntryLabel(const QueueEntry &entry)
{
    return NamedQueue(ShownText(entry.info).trimmed(), entry.name);
}

QString QueueStateText(const QueueFacts &facts)
{
    const char *state = kIdle;
    if (facts.state == QueueState::Printing)
        state = kPrinting;
    else if (facts.state == QueueState::Stopped)
        state = kStopped;
    const QString shown =
        Text(kStateText).arg(Text(state), Text(facts.acceptingJobs ? kAccepting : kNotAccepting));
    const QString reason = StateReason(facts);
    return reason.isEmpty() ? shown : Text(kStateReasonText).arg(shown, reason);
}

QString ResolutionText(const QueueResolution &resolution)
{
    if (resolution.horizontal == resolution.vertical || resolution.horizontal <= 0)
        return Text(kResolutionText).arg(resolution.vertical);
    return Text(kUnevenResolutionText).arg(resolution.horizontal).arg(resolution.vertical);
}

// Adds an item naming something from outside, as ShownText() makes it:
// elided in the middle to `room` pixels in `font`, whole in its tooltip
// when elided.
void AddShownItem(QComboBox &box, const QString &outside, const QVariant &data, int room,
                  const QFont &font)
{
    const QString shown = ShownText(outside);
    const QString fitted = QFontMetrics(font).elidedText(shown, Qt::ElideMiddle, room);
    box.addItem(fitted, data);
    if (fitted != shown)
        box.setItemData(box.count() - 1, ShownRichText(shown), Qt::ToolTipRole);
}

// The box's tooltip is its current item's, when that one is elided.
void ShowWholeCurrent(QComboBox &box)
{
    box.setToolTip(box.currentData(Qt::ToolTipRole).toString());
}

// A4-shaped sheet with a folded corner and a few lines of writing, upright
// or lying, so the choice of orientation shows at a glance.
QPixmap PagePicture(QPageLayout::Orientation orientation, const QPalette &palette, qreal ratio)
{
    QPixmap picture(QSize(kPictureSide, kPictureSide) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    const double longSide = kPictureSide - 4.0;
    const double shortSide = longSide / std::sqrt(2.0);
    const QSizeF page = orientation == QPageLayout::Portrait ? QSizeF(shortSide, longSide)
                                                             : QSizeF(longSide, shortSide);
    const QRectF sheet(
        QPointF((kPictureSide - page.width()) / 2, (kPictureSide - page.height()) / 2), page);
    const double fold = std::min(page.width(), page.height()) / 4;

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::WindowText), 1.0));
    painter.setBrush(palette.color(QPalette::Base));
    const QPolygonF outline{sheet.topLeft(), sheet.topRight() - QPointF(fold, 0),
                            sheet.topRight() + QPointF(0, fold), sheet.bottomRight(),
                            sheet.bottomLeft()};
    painter.drawPolygon(outline);
    painter.drawPolyline(QPolygonF{sheet.topRight() - QPointF(fold, 0),
                                   sheet.topRight() + QPointF(-fold, fold),
                                   sheet.topRight() + QPointF(0, fold)});
    painter.setPen(QPen(palette.color(QPalette::Mid), 1.0));
    const double inset = fold / 2 + 1;
    for (double y = sheet.top() + fold + inset; y < sheet.bottom() - inset; y += 4)
        painter.drawLine(QPointF(sheet.left() + inset, y), QPointF(sheet.right() - inset, y));
    return picture;
}

} // namespace galbures

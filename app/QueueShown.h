#pragma once

#include "QueueFacts.h"

#include <QPageLayout>
#include <QPixmap>
#include <QString>
#include <QVariant>

class QComboBox;
class QFont;
class QPalette;

namespace galbures {

// How the printer set-up dialog shows what it learns of a queue; texts from
// outside made safe to show by ShownText().

// A queue as "Nom" lists it: its description, if it has one that shows,
// then its name.
QString QueueEntryLabel(const QueueEntry &entry);

// The "État" line: the queue's state, whether it takes jobs, and its reason.
QString QueueStateText(const QueueFacts &facts);

// "600 ppp", or "1200 × 600 ppp" for an uneven resolution.
QString ResolutionText(const QueueResolution &resolution);

// Adds an item naming something from outside, elided in the middle to
// `room` pixels in `font`, whole in its tooltip when elided.
void AddShownItem(QComboBox &box, const QString &outside, const QVariant &data, int room,
                  const QFont &font);

// The box's tooltip is its current item's, when that one is elided.
void ShowWholeCurrent(QComboBox &box);

// A sheet upright or lying, as the orientation's picture, at `ratio`
// device pixels per pixel.
QPixmap PagePicture(QPageLayout::Orientation orientation, const QPalette &palette, qreal ratio);

} // namespace galbures

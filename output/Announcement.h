#pragma once

#include <QString>

class QWidget;

namespace galbures {

// Tells assistive tools (a screen reader) of an outcome, `text`, as a
// notification of the window `from` is in, without changing what any
// window shows: an object of the notification role, made for it, shows
// itself to them once the events being handled now are done, so that a
// window closing meanwhile does not talk over it. Nothing is made while no
// assistive tool listens.
void Announce(QWidget *from, const QString &text);

} // namespace galbures

#pragma once

#include <QString>

namespace galbures {

// The longest text from outside the program that is shown, in characters:
// a queue's description or a driver's tray name is much shorter, a state
// message or a path may be longer and loses its middle.
inline constexpr int kLongestShownText = 256;

// Text from outside the program (the spooler, a driver's PPD, a file name,
// the system) as a widget or a message shows it: line breaks and tabs
// become spaces, other control characters and the bidirectional
// embeddings, overrides and isolates go, and a text longer than
// kLongestShownText keeps its start and its end around "…". Shown as plain
// text: a widget that would take markup is told it is plain.
QString ShownText(const QString &outside);

// The same text where Qt reads markup whatever it is told (a tooltip, an
// item's tooltip): escaped, and marked as rich text so that Qt does not
// guess from what the text looks like.
QString ShownRichText(const QString &outside);

} // namespace galbures

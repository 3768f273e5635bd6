#pragma once

#include <QString>

namespace galbures {

// One of the program's own texts, written in UTF-8 in its sources, as Qt
// holds it.
inline QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace galbures

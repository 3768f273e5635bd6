#pragma once

// Readable failure messages for Qt values: GoogleTest finds these beside
// the types they print.

#include <QRect>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}
QT_END_NAMESPACE

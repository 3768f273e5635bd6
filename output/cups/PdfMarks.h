#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

namespace galbures {

// Marks written into a finished PDF. Each throws OutputFailure when the
// document cannot be read back.

// The PDF with its catalog asking viewers to print it at 100 %
// (/ViewerPreferences << /PrintScaling /None >>): by default they shrink
// pages to the printable area, which would ruin a gauge.
QByteArray WithPrintScalingNone(const QByteArray &pdf);

// The PDF with its first page's MediaBox `points` exactly, its drawing kept
// where it was from the page's top-left corner: Qt writes whole points.
QByteArray WithPageSize(const QByteArray &pdf, const QSizeF &points);

// The PDF with `subject` as its document information's Subject.
QByteArray WithSubject(const QByteArray &pdf, const QString &subject);

} // namespace galbures

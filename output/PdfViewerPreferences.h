#pragma once

#include <QByteArray>

namespace galbures {

// Returns the PDF with its catalog asking viewers to print it at 100 %
// (/ViewerPreferences << /PrintScaling /None >>): by default they shrink
// pages to the printable area, which would ruin a gauge. Throws
// SheetFailure when the document cannot be read back.
QByteArray WithPrintScalingNone(const QByteArray &pdf);

} // namespace galbures

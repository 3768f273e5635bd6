#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <optional>

namespace galbures {

// What is marked into a finished PDF, in one pass.
struct PdfMarks {
    // The first page's MediaBox exactly, its drawing kept where it was from
    // the page's top-left corner: Qt writes whole points.
    QSizeF pageSize;
    // The document information's Subject, when there is one.
    std::optional<QString> subject;
    // The catalog asking viewers to print it at 100 %
    // (/ViewerPreferences << /PrintScaling /None >>): by default they shrink
    // pages to the printable area, which would ruin a gauge.
    bool printScalingNone = false;
};

// The PDF with `marks`, read and written once. Throws OutputFailure when the
// document cannot be read back.
QByteArray WithMarks(const QByteArray &pdf, const PdfMarks &marks);

} // namespace galbures

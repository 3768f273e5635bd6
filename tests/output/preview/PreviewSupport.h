#pragma once

#include "PdfFilePrintDestination.h"
#include "Printer.h"
#include "WindowFakes.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>

namespace galbures::test {

// A PDF file destination whose page is exactly the given size in points,
// with no margins. PDF destinations print at 1200 dpi, where a point is
// 50/3 device pixels: 60 points make 1000 pixels, A4 (595 x 842) makes
// 9917 x 14033.
inline PrintDestination PdfPageOfPoints(const QString &file, int widthPoints, int heightPoints)
{
    return PdfFilePrintDestination(
        file, QPageLayout(QPageSize(QSizeF(widthPoints, heightPoints), QPageSize::Point, QString(),
                                    QPageSize::ExactMatch),
                          QPageLayout::Portrait, QMarginsF()));
}

} // namespace galbures::test

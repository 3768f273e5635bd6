#pragma once

#include "Printer.h"
#include "SheetInputs.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace galbures::test {

// The parameter window's fields, as the tests set them; the default sheet.
struct Fields final : SheetInputs {
    std::int32_t minimum = 10;
    std::int32_t maximum = 50;
    std::int32_t increment = 1;
    bool millimetres = false;

    std::int32_t minimumRadius() const override { return minimum; }
    std::int32_t maximumRadius() const override { return maximum; }
    std::int32_t step() const override { return increment; }
    bool millimetresChosen() const override { return millimetres; }
};

// Every message the user would have seen, in order.
struct Notices final : UserNotice {
    std::vector<std::string> texts;
    void alert(const std::string &text) override { texts.push_back(text); }
};

// A PDF file destination whose page is exactly the given size in points,
// with no margins. PDF destinations print at 1200 dpi, where a point is
// 50/3 device pixels: 60 points make 1000 pixels, A4 (595 x 842) makes
// 9917 x 14033.
inline PrintDestination PdfPageOfPoints(const QString &file, int widthPoints, int heightPoints)
{
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::PdfFile;
    destination.name = file;
    destination.layout =
        QPageLayout(QPageSize(QSizeF(widthPoints, heightPoints), QPageSize::Point, QString(),
                              QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF());
    return destination;
}

} // namespace galbures::test

#include "preview/LabelPictures.h"
#include "QtSurface.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace galbures::test {
namespace {

// A picture drawn a part at a time, in any order, shows in every part asked
// for so far exactly the label drawn whole on its cell.
struct PartsCase {
    const char *name;
    int dotsPerInch;
    // Parts of the cell, in the order they are asked for; an empty width or
    // height reaches the cell's right or bottom edge.
    std::vector<QRect> parts;
};

void PrintTo(const PartsCase &c, std::ostream *os) { *os << c.name; }

class LabelPicturesParts : public testing::TestWithParam<PartsCase> { };

TEST_P(LabelPicturesParts, MatchTheLabelDrawnWhole)
{
    const std::string text = "Rayon = 10000 mm";
    const int dotsPerInch = GetParam().dotsPerInch;
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter idle(&probe);
    QtSurface measure(idle, dotsPerInch, probe.rect());
    const QRect cell(0, 0, measure.textWidth(text), measure.textHeight(text));

    // The label drawn whole, as the page's surface draws it.
    QImage whole(cell.size(), QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        QtSurface surface(painter, dotsPerInch, whole.rect());
        surface.textOut(0, 0, text);
    }

    LabelPictures pictures;
    std::vector<QRect> asked;
    for (QRect part : GetParam().parts) {
        if (part.width() == 0)
            part.setRight(cell.right());
        if (part.height() == 0)
            part.setBottom(cell.bottom());
        asked.push_back(part);
        const QImage *picture = pictures.pictureOf(dotsPerInch, text, part);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->size(), cell.size());
        for (const QRect &drawn : asked) {
            SCOPED_TRACE(testing::Message()
                         << "part " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x"
                         << drawn.height() << " after " << asked.size() << " asked");
            EXPECT_TRUE(picture->copy(drawn) == whole.copy(drawn));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelPicturesParts,
    testing::Values(
        // Glyphs filled as outlines; a cell many strips wide.
        PartsCase{"WholeAtOnce", 1200, {QRect(0, 0, 0, 0)}},
        PartsCase{
            "StripsThenAll",
            1200,
            {QRect(500, 0, 40, 0), QRect(0, 0, 700, 60), QRect(690, 50, 0, 0), QRect(0, 0, 0, 0)}},
        PartsCase{"CornersAndRows",
                  1200,
                  {QRect(1000, 120, 0, 0), QRect(0, 20, 0, 11), QRect(3, 0, 1, 1),
                   QRect(250, 0, 270, 0)}},
        // Glyphs small enough to be copied from Qt's glyph cache.
        PartsCase{"SmallGlyphs", 300, {QRect(100, 0, 30, 0), QRect(0, 10, 0, 0)}}),
    [](const testing::TestParamInfo<PartsCase> &info) { return info.param.name; });

} // namespace
} // namespace galbures::test

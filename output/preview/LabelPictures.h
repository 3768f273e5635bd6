#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace galbures {

// Labels as the page's surface paints them, each on an image of its own cell
// and kept while it is in use. At a printer's resolution a label is large and
// its glyphs are filled as outlines, which costs far more than copying it;
// and a glyph cut by the left or top edge of the device it is drawn on comes
// out a shade different there, which a label drawn on its own cell never does.
//
// A picture is drawn only where it has been asked for, a part at a time:
// drawing the label through a clip gives, inside the clip, exactly the
// pixels of the label drawn whole, and costs far less when the clip is
// narrow. A view's first paint draws only what it shows of each label.
class LabelPictures {
public:
    // The picture of the label with at least `part` (the cell's pixels, from
    // its top-left corner) drawn; the rest of it is undefined. Null when some
    // of the label's ink may fall outside its cell: such a label can only be
    // drawn in place.
    const QImage *pictureOf(int dotsPerInch, const std::string &text, const QRect &part);
    void clear();

private:
    struct Picture {
        QImage image; // null: the ink leaves the cell
        QRegion drawn;
        std::uint64_t lastUse = 0;
    };
    static void drawPart(Picture &picture, int dotsPerInch, const std::string &text,
                         const QRect &part);
    std::map<std::pair<int, std::string>, Picture> m_pictures;
    std::uint64_t m_uses = 0;
    std::size_t m_bytes = 0;
};

} // namespace galbures

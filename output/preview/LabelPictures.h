#pragma once

#include <QCache>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <memory>
#include <string>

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
    LabelPictures();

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
    };
    static Picture *newPicture(int dotsPerInch, const std::string &text);
    static void drawPart(Picture &picture, int dotsPerInch, const std::string &text,
                         const QRect &part);
    // The picture last asked for, kept out of the cache while it is in use
    // (a label's picture at 9600 dpi is larger than the cache's whole
    // budget, which the cache would drop at once).
    QString m_currentKey;
    std::unique_ptr<Picture> m_current;
    // The others, the least recently used dropped first.
    QCache<QString, Picture> m_kept;
};

} // namespace galbures

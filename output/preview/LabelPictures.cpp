#include "LabelPictures.h"

#include "QtSurface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <utility>

namespace galbures {

namespace {

// Pictures kept at most: a few screens' worth of labels.
constexpr std::size_t kPictureBudget = 16u << 20; // bytes
constexpr std::size_t kMostPictures = 256;
// The widest strip of a label's picture drawn at once (see drawPart).
constexpr int kLabelStripWidth = 256;

} // namespace

const QImage *LabelPictures::pictureOf(int dotsPerInch, const std::string &text, const QRect &part)
{
    const auto key = std::make_pair(dotsPerInch, text);
    auto found = m_pictures.find(key);
    if (found == m_pictures.end()) {
        Picture picture;
        const QFontMetrics metrics(LabelFont(dotsPerInch));
        const QString string = QString::fromStdString(text);
        const QRect cell(0, 0, metrics.horizontalAdvance(string), LabelCellHeight(metrics));
        // The pixels the glyphs touch, from the top-left corner of the cell.
        const QRect ink = metrics.tightBoundingRect(string).translated(0, metrics.ascent());
        if (cell.contains(ink) && !cell.isEmpty()) {
            // Left undrawn: each part is drawn, white first, when asked for.
            picture.image = QImage(cell.size(), QImage::Format_RGB32);
            m_bytes += static_cast<std::size_t>(picture.image.sizeInBytes());
        }
        found = m_pictures.emplace(key, std::move(picture)).first;
    }
    Picture &picture = found->second;
    picture.lastUse = ++m_uses;
    if (!picture.image.isNull())
        drawPart(picture, dotsPerInch, text, part.intersected(picture.image.rect()));

    // The least recently used go first, never the one just asked for.
    while ((m_bytes > kPictureBudget || m_pictures.size() > kMostPictures) &&
           m_pictures.size() > 1) {
        auto oldest = m_pictures.begin();
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        m_bytes -= static_cast<std::size_t>(oldest->second.image.sizeInBytes());
        m_pictures.erase(oldest);
    }
    return picture.image.isNull() ? nullptr : &picture.image;
}

// Draws what `part` holds that is not drawn yet, in strips no wider than
// kLabelStripWidth: filling the outlines costs more than in proportion to
// the width drawn, so that a few narrow strips cost less than one wide one
// (at 1200 dpi the 757 pixels of a label in a view take about two thirds of
// the time in strips of 256).
void LabelPictures::drawPart(Picture &picture, int dotsPerInch, const std::string &text,
                             const QRect &part)
{
    const QRegion missing = QRegion(part).subtracted(picture.drawn);
    if (missing.isEmpty())
        return;
    QPainter painter(&picture.image);
    QtSurface surface(painter, dotsPerInch, picture.image.rect());
    for (const QRect &rect : missing) {
        for (int left = rect.left(); left <= rect.right(); left += kLabelStripWidth) {
            const int width = std::min(kLabelStripWidth, rect.right() + 1 - left);
            painter.setClipRect(QRect(left, rect.top(), width, rect.height()));
            surface.textOut(0, 0, text);
        }
    }
    picture.drawn += missing;
}

void LabelPictures::clear()
{
    m_pictures.clear();
    m_bytes = 0;
}

} // namespace galbures

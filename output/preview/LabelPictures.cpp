#include "LabelPictures.h"

#include "QtSurface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <memory>

namespace galbures {

namespace {

// Pictures kept at most: a few screens' worth of labels.
constexpr qsizetype kPictureBudget = 16 << 20; // bytes
constexpr qsizetype kMostPictures = 256;
// The widest strip of a label's picture drawn at once (see drawPart).
constexpr int kLabelStripWidth = 256;

// Each picture costs its bytes, and at least an even share of the budget,
// so that the cache holds at most kMostPictures of them.
qsizetype CostOf(const QImage &image)
{
    return std::max<qsizetype>(image.sizeInBytes(), kPictureBudget / kMostPictures);
}

} // namespace

LabelPictures::LabelPictures()
    : m_kept(kPictureBudget)
{ }

LabelPictures::Picture *LabelPictures::newPicture(int dotsPerInch, const std::string &text)
{
    auto picture = std::make_unique<Picture>();
    const QFontMetrics metrics(LabelFont(dotsPerInch));
    const QString string = QString::fromStdString(text);
    const QRect cell(0, 0, metrics.horizontalAdvance(string), LabelCellHeight(metrics));
    // The pixels the glyphs touch, from the top-left corner of the cell.
    const QRect ink = metrics.tightBoundingRect(string).translated(0, metrics.ascent());
    // Left undrawn: each part is drawn, white first, when asked for.
    if (cell.contains(ink) && !cell.isEmpty())
        picture->image = QImage(cell.size(), QImage::Format_RGB32);
    return picture.release();
}

const QImage *LabelPictures::pictureOf(int dotsPerInch, const std::string &text, const QRect &part)
{
    const QString key =
        QString::number(dotsPerInch) + QLatin1Char(' ') + QString::fromStdString(text);
    if (!m_current || key != m_currentKey) {
        if (m_current) {
            const qsizetype cost = CostOf(m_current->image);
            m_kept.insert(m_currentKey, m_current.release(), cost);
        }
        Picture *kept = m_kept.take(key);
        m_current.reset(kept ? kept : newPicture(dotsPerInch, text));
        m_currentKey = key;
    }
    Picture &picture = *m_current;
    if (picture.image.isNull())
        return nullptr;
    drawPart(picture, dotsPerInch, text, part.intersected(picture.image.rect()));
    return &picture.image;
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
    m_current.reset();
    m_currentKey.clear();
    m_kept.clear();
}

} // namespace galbures

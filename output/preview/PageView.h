#pragma once

#include "LabelPictures.h"
#include "PreviewPage.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace galbures {

// The page at its size times the zoom. Paints only the part that is exposed,
// drawing it afresh through the printed page's surface: no bitmap of the
// page is ever kept, so memory does not grow with the page. Without a page
// it keeps its designed size and paints nothing.
//
// At 1:1 the exposed part is pixel for pixel the printed page drawn whole:
// it is drawn on an image that reaches a little past it on every side (the
// longest line the surface's arcs are made of), cut at the page's edges, and
// copied into the window. At other zooms it is drawn straight into the
// window.
class PageView final : public QWidget {
    Q_OBJECT

public:
    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    // Takes the page once its drawing's arithmetic has run: throws what
    // drawing it would throw, and keeps the page it had.
    void setPage(const PreviewPage &page);
    const std::optional<PreviewPage> &page() const { return m_page; }

    // View pixels per page device pixel; 1 is the page at its own pixels.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }

    // The page's size at a zoom, in view pixels, never empty.
    static QSize scaledSize(QSize pageSize, double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSize();
    QRect pageAreaOf(const QRect &viewRect) const;
    void paintActualSize(QPainter &window, const QRect &exposed);
    void paintZoomed(QPainter &window, const QRect &exposed) const;
    QImage canvasOfSize(QSize size);

    std::optional<PreviewPage> m_page;
    double m_zoom = 1.0;
    std::vector<uchar> m_canvasMemory; // kept from one 1:1 paint to the next
    LabelPictures m_labels;
};

} // namespace galbures

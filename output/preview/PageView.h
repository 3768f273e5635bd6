#pragma once

#include "Calibration.h"
#include "SheetInputs.h"
#include "SheetParameters.h"

#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace galbures {

class LabelPictures;

// One rendering of the sheet, frozen when the preview was shown: the
// printer's resolution and printable page size (device pixels), the
// prepared parameters and the fields' step and unit. It can draw any part of
// the page again, identical to the printed page, without asking the main
// window or the printer.
class PreviewPage final : public SheetInputs {
public:
    PreviewPage(int dotsPerInch, QSize pageSize, const SheetParameters &sheet,
                const SheetInputs &inputs);

    int dotsPerInch() const { return m_dotsPerInch; }
    QSize size() const { return m_pageSize; }

    // Draws the page stretched by the printer's calibration about its
    // centre, as the printer's job does.
    void setCalibration(const std::optional<Calibration> &calibration);

    // Runs the drawing's arithmetic over the label font's real height
    // without painting anything: throws exactly what draw() would throw.
    void check() const;
    // Draws the part of the page inside `pageArea` (page device pixels) on a
    // painter whose coordinates are the page's device pixels; with pictures,
    // the labels that have one are copied from it.
    void draw(QPainter &painter, const QRect &pageArea,
              LabelPictures *pictures = nullptr) const;

    // The page's arcs, and those of them whose half circle lies whole
    // within the page, as draw() places them; measured, not painted.
    struct ArcsOnPage {
        int count = 0;
        int whole = 0;
    };
    ArcsOnPage arcsOnPage() const;

    std::int32_t minimumRadius() const override { return m_sheet.MinRadius; }
    std::int32_t maximumRadius() const override { return m_sheet.MaxRadius; }
    std::int32_t step() const override { return m_step; }
    bool millimetresChosen() const override { return m_millimetres; }

private:
    int m_dotsPerInch;
    QSize m_pageSize;
    SheetParameters m_sheet;
    std::int32_t m_step;
    bool m_millimetres;
    std::optional<QTransform> m_stretch;
};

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
    void drawSheet(QPainter &painter, const QRect &pageArea,
                   LabelPictures *pictures = nullptr) const;
    QImage canvasOfSize(QSize size);

    std::optional<PreviewPage> m_page;
    double m_zoom = 1.0;
    std::vector<uchar> m_canvasMemory; // kept from one 1:1 paint to the next
    LabelPictures m_labels;
};

} // namespace galbures

#pragma once

#include "Calibration.h"
#include "PageSetup.h"
#include "SheetInputs.h"
#include "SheetParameters.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

class QPainter;

namespace galbures {

class DrawingSurface;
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

    int dotsPerInch() const { return m_setup.resolution; }
    QSize size() const { return m_setup.printableArea.size(); }

    // Draws the page stretched by the printer's calibration about its
    // centre, as the printer's job does.
    void setCalibration(const std::optional<Calibration> &calibration);

    // Runs the drawing's arithmetic over the label font's real height
    // without painting anything: throws exactly what draw() would throw.
    void check() const;
    // Draws the part of the page inside `pageArea` (page device pixels) on a
    // painter whose coordinates are the page's device pixels; with pictures,
    // the labels that have one are copied from it.
    void draw(QPainter &painter, const QRect &pageArea, LabelPictures *pictures = nullptr) const;

    // The page's arcs, and those of them whose half circle lies whole
    // within the page, as draw() places them; measured, not painted.
    struct ArcsOnPage {
        int count = 0;
        int whole = 0;
    };
    ArcsOnPage arcsOnPage() const;
    // The same, with the label height of `measuring`. The arcs' places do not
    // depend on the labels' widths: none is measured.
    ArcsOnPage arcsOnPage(DrawingSurface &measuring) const;

    std::int32_t minimumRadius() const override { return m_sheet.MinRadius; }
    std::int32_t maximumRadius() const override { return m_sheet.MaxRadius; }
    std::int32_t step() const override { return m_step; }
    bool millimetresChosen() const override { return m_millimetres; }

private:
    // The printer's page as the preview knows it: its resolution, its
    // printable area and its calibration.
    PageSetup m_setup;
    SheetParameters m_sheet;
    std::int32_t m_step;
    bool m_millimetres;
};

} // namespace galbures

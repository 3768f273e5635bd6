#pragma once

#include "DrawingSurface.h"
#include "QtSurface.h"

#include <QPainter>
#include <QRect>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace galbures {

// A page drawn now and played later onto a printer's surface: the print job
// is begun only once the whole drawing has succeeded. Its text measures are
// those of a QtSurface of the same resolution, so the played page is the
// page as drawn. Only what can fall on the page is kept, which bounds the
// recording however long the sheet.
class RecordedPage final : public DrawingSurface {
public:
    RecordedPage(int dotsPerInch, const QRect &page);

    std::int32_t textHeight(const std::string &text) override;
    std::int32_t textWidth(const std::string &text) override;
    void textOut(std::int32_t x, std::int32_t y, const std::string &text) override;
    void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
             std::int32_t y3, std::int32_t x4, std::int32_t y4) override;
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;

    void playOn(DrawingSurface &surface) const;

private:
    struct Step {
        enum class Kind { Text, Arc, Line };
        Kind kind = Kind::Arc;
        std::array<std::int32_t, 8> at{};
        std::string text;
    };

    // Whether a box drawn with the pen can show on the page.
    bool reachesPage(std::int64_t left, std::int64_t top, std::int64_t right,
                     std::int64_t bottom) const;

    QRect m_page;
    QPainter m_idle; // never begun: the measures need no device
    QtSurface m_measures;
    std::vector<Step> m_steps;
};

} // namespace galbures

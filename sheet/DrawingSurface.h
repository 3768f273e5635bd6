#pragma once

#include <cstdint>
#include <string>

namespace galbures {

// Device pixels a surface's one-pixel pen may light beyond the line it
// strokes: how far outside an area a line may be and still show in it.
inline constexpr int kPenReach = 2;

// A page addressed in device pixels: origin at the top-left corner of the
// printable area, x to the right, y downwards. Anything drawn outside the
// page is clipped. The surface owns its font (8 points at its own
// resolution), its pen (black, solid, one device pixel) and its brush (white).
class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;

    // Full character cell height of the text in the surface's font.
    virtual std::int32_t textHeight(const std::string &text) = 0;
    // Advance width of the text in the surface's font.
    virtual std::int32_t textWidth(const std::string &text) = 0;
    // Draws the text with the top-left corner of its cells at (x, y), the
    // cells painted opaque white first.
    virtual void textOut(std::int32_t x, std::int32_t y, const std::string &text) = 0;
    // The ellipse inscribed in (x1, y1)-(x2, y2), not filled, from where the
    // ray from its centre through (x3, y3) meets it, counter-clockwise as seen
    // on the page, to where the ray through (x4, y4) meets it.
    virtual void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4) = 0;
    // A straight line from (x1, y1) to (x2, y2), both ends included, with
    // the surface's pen.
    virtual void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
};

} // namespace galbures

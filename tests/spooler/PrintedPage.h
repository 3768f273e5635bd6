#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Measures what a printed PDF puts on paper. The page is rasterised with
// pdftoppm (grey, antialiased) and every measure is in millimetres from the
// top-left corner of the paper, y downwards.
namespace galbures::test {

struct PointMm {
    double x = 0.0;
    double y = 0.0;
};

struct Circle {
    PointMm centre;
    double radius = 0.0; // mm
    double rms = 0.0;    // mm, root mean square of the points' distances to the circle
};

// Least-squares circle through the points: algebraic (Kasa) start, then
// Gauss-Newton on the geometric distances, which removes Kasa's bias on a
// short arc. Throws std::invalid_argument for fewer than three points.
Circle FitCircle(const std::vector<PointMm> &points);

// An ellipse whose axes run along the paper's.
struct AxisEllipse {
    PointMm centre;
    double horizontal = 0.0; // mm, semi-axis across the paper
    double vertical = 0.0;   // mm, semi-axis along it
};

// Least-squares (algebraic) fit of an axis-aligned ellipse: how a circle
// comes out of a printer that scales the paper differently across and
// along. Throws std::invalid_argument for fewer than four points or points
// on no such ellipse.
AxisEllipse FitAxisEllipse(const std::vector<PointMm> &points);
// The same about a centre known beforehand: its semi-axes alone. On a half
// ellipse a free centre's height trades against the vertical semi-axis;
// a fixed one leaves the semi-axes nothing to trade. Throws
// std::invalid_argument for fewer than two points or points on no such
// ellipse.
AxisEllipse FitAxisEllipseAbout(const std::vector<PointMm> &points, PointMm centre);

class PrintedPage {
public:
    // Rasterises the first page of the PDF at `dotsPerInch`. Bytes before
    // "%PDF-" (a printer's job language header) are ignored by pdftoppm.
    // Throws std::runtime_error when pdftoppm fails or is missing.
    //
    // At 1200 dpi the radius of a 50 cm arc cut to a 20 cm wide cap comes
    // out within 2 um of the drawn one; at 600 dpi, within 20 um, too close
    // to the 50 um the print tests allow.
    static PrintedPage Rasterise(const std::string &pdfPath, int dotsPerInch = 1200);
    // A binary grey PGM (as pdftoppm or Ghostscript write it) covering the
    // whole paper at `dotsPerInch`. Throws std::runtime_error.
    static PrintedPage ReadPgm(const std::string &pgmPath, int dotsPerInch);
    // A page already in pixels: `grey` row-major, 255 = white, `width` x
    // `height` pixels at `dotsPerInch` covering the whole paper.
    static PrintedPage FromGrey(int dotsPerInch, int width, int height, double paperWidthMm,
                                double paperHeightMm, std::vector<std::uint8_t> grey);

    int dotsPerInch() const { return m_dpi; }
    int widthPx() const { return m_width; }
    int heightPx() const { return m_height; }
    // The paper's size as the PDF states it (not rounded to pixels).
    double paperWidthMm() const { return m_paperWidthMm; }
    double paperHeightMm() const { return m_paperHeightMm; }
    double mmPerPx() const;

    // 0 for white paper, 1 for black ink; bilinear between pixel centres.
    // `x`, `y` in pixels, pixel i covering [i, i + 1). Outside: -1.
    double darkness(double x, double y) const;

private:
    int m_dpi = 0;
    int m_width = 0;
    int m_height = 0;
    double m_paperWidthMm = 0.0;
    double m_paperHeightMm = 0.0;
    std::vector<std::uint8_t> m_grey; // row-major, 255 = white
};

struct ArcSearch {
    PointMm centre;         // where the arc's centre should be
    double radius = 0.0;    // mm, where the arc should be
    double window = 0.8;    // mm either side of `radius` searched along each ray
    double fromDegrees = 0; // rays from the +x axis, counter-clockwise as seen on paper
    double toDegrees = 180; // (0..180: the upper half)
    int rays = 0;           // 0: about one ray per raster pixel along the arc
    // A circle of a page stretched across and along by these factors (a
    // calibrated page): the window follows the ellipse of semi-axes
    // radius * stretchX and radius * stretchY.
    double stretchX = 1.0;
    double stretchY = 1.0;
};

struct ArcMeasure {
    Circle circle;               // valid when `samples` >= the caller's minimum
    int samples = 0;             // rays that met exactly one stroke in the window
    int ambiguous = 0;           // rays that met more than one (another arc, a label)
    double spanDegrees = 0;      // angle between the first and the last accepted ray
    std::vector<PointMm> points; // the stroke's middle on each accepted ray
};

// For test failure messages.
std::ostream &operator<<(std::ostream &os, const ArcMeasure &m);

// The strokes that a straight path across the page meets, from `from` to
// `to` (horizontal or vertical): the darkness-weighted middle of each, in
// millimetres along the path's own axis (x for a horizontal path, y for a
// vertical one), in order.
std::vector<double> StrokesAlong(const PrintedPage &page, PointMm from, PointMm to);

// A field of the PDF's document information as pdfinfo gives it ("Title",
// "Subject"): empty when there is none.
std::string PdfInfoField(const std::string &pdfPath, const std::string &field);

// Where the ink along a straight path (horizontal or vertical) begins and
// ends, as a ruler laid on it reads it: millimetres along the path's axis
// where the darkness crosses one half, between samples a quarter of a
// pixel apart. Both are -1 when the path meets no ink.
struct InkEnds {
    double first = -1;
    double last = -1;
    double length() const { return last - first; }
};
InkEnds InkAlong(const PrintedPage &page, PointMm from, PointMm to);

// Samples the ink along rays from `search.centre` inside the window around
// `search.radius`, keeps the rays that cross exactly one stroke (taking the
// darkness-weighted middle of that stroke), and fits a circle to them. The
// search is repeated once from the fitted centre. Rays that leave the page
// or find no ink are not counted.
ArcMeasure MeasureArc(const PrintedPage &page, const ArcSearch &search);

struct StretchedArcMeasure {
    AxisEllipse ellipse;         // about the searched centre; valid when `samples` suffice
    int samples = 0;             // rays that met exactly one stroke in the window
    double rmsMm = 0;            // the points' root mean square distance to the ellipse
    std::vector<PointMm> points; // the stroke's middle on each accepted ray
};

// A stretched arc measured as an ellipse about `search.centre`, where the
// page puts its centre: rays from that centre within the window around the
// ellipse of the search's stretch, its semi-axes fitted about the centre
// (FitAxisEllipseAbout), then searched again closer around the fitted
// ellipse. A centre elsewhere on paper shows as points far from the fit.
StretchedArcMeasure MeasureStretchedArc(const PrintedPage &page, const ArcSearch &search);

} // namespace galbures::test

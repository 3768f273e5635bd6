/*
 * Turns a printed PDF page into a grey raster and measures the strokes on it in millimetres.
 * Rasterise has pdfinfo state the paper size and pdftoppm draw the pixels; ReadPgm and FromGrey
 * fill the same kind of page from a file or from given bytes. Arc measuring casts rays from an
 * expected centre, takes the darkness-weighted middle of the one stroke each crosses, and fits a
 * circle or an upright ellipse to those points, then searches again in a narrower window round the
 * fit. Straight scans along a row or column use the same darkness reading. Positions are
 * millimetres from the page's top left corner, y downwards; they become pixels only while
 * sampling.
 */
#include "PrintedPage.h"
#include "SpoolerSupport.h"
#include "Units.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace galbures::test {

namespace {

// Sampling along one ray, in raster pixels.
constexpr double kRayStepPx = 0.5;
// Once a circle is fitted the stroke lies within a few micrometres of it;
// the second search looks this far either side, mm.
constexpr double kRefineWindowMm = 0.25;
// Ink darker than this starts a stroke; a stroke extends over its fainter
// antialiased edges down to the first white sample. A hairline thinner than
// a raster pixel comes out as a faint grey (about 0.13 for half a pixel),
// and blank paper is exactly white, so both limits sit low.
constexpr double kInkDarkness = 0.04;
constexpr double kEdgeDarkness = 0.0;
// An upper limit only: FitCircle leaves the loop earlier once its step is negligible.
constexpr int kGaussNewtonIterations = 50;
// With fewer samples than this the first fit is too poorly supported to steer a second search, so
// its result is returned as it is.
constexpr int kMinimumSamplesToRefine = 10;

// Reads the next token of a binary PGM header, skipping comments.
int HeaderNumber(const QByteArray &data, int &pos)
{
    // White space and comments may alternate, so after each comment the loop starts again with
    // white space.
    for (;;) {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        if (pos < data.size() && data[pos] == '#') {
            while (pos < data.size() && data[pos] != '\n')
                ++pos;
            continue;
        }
        break;
    }
    int value = 0;
    // On return pos stands on the first byte after the digits; ReadPgm relies on this to find
    // where the raster begins.
    const int start = pos;
    while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
        value = value * 10 + (data[pos++] - '0');
    // No digit here means other text or the end of the data; without this check it would pass for
    // the number 0.
    if (pos == start)
        throw std::runtime_error("malformed PGM header");
    return value;
}

// Solves three linear equations by Gauss-Jordan elimination with partial pivoting. The caller adds
// its sums into `a`, so it must start zeroed (`Solve3 x{}`). Solving overwrites `a`, so each
// system needs a fresh object.
struct Solve3 {
    long double a[3][4]; // augmented matrix
    bool operator()(long double out[3])
    {
        for (int col = 0; col < 3; ++col) {
            int pivot = col;
            for (int row = col + 1; row < 3; ++row)
                if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                    pivot = row;
            // Even the largest candidate is zero, so the equations have no single solution; `out`
            // is left unset and the caller must not read it.
            if (a[pivot][col] == 0)
                return false;
            for (int k = 0; k < 4; ++k)
                std::swap(a[col][k], a[pivot][k]);
            for (int row = 0; row < 3; ++row) {
                if (row == col)
                    continue;
                const long double f = a[row][col] / a[col][col];
                // Starting at `col` is enough: the pivot row already holds zeros to the left of
                // it.
                for (int k = col; k < 4; ++k)
                    a[row][k] -= f * a[col][k];
            }
        }
        for (int i = 0; i < 3; ++i)
            out[i] = a[i][3] / a[i][i];
        return true;
    }
};

} // namespace

// Fits in two stages: an algebraic fit, solved in one go, gives the start, and an iteration then
// minimises the points' true distances from the circle. The second stage matters on short arcs,
// where the algebraic fit tends to give too small a radius. Throws on fewer than three points or a
// singular system.
Circle FitCircle(const std::vector<PointMm> &points)
{
    if (points.size() < 3)
        throw std::invalid_argument("a circle needs at least three points");

    // Centred coordinates keep the normal equations well conditioned.
    long double mx = 0, my = 0;
    for (const auto &p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= points.size();
    my /= points.size();

    // Kasa: x^2 + y^2 + D x + E y + F = 0 in the least-squares sense.
    Solve3 kasa{};
    for (const auto &p : points) {
        const long double x = p.x - mx, y = p.y - my, z = x * x + y * y;
        const long double row[3] = {x, y, 1};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                kasa.a[i][j] += row[i] * row[j];
            // The constant term x^2 + y^2 moves to the right-hand side, hence the minus.
            kasa.a[i][3] -= row[i] * z;
        }
    }
    long double def[3];
    if (!kasa(def))
        throw std::invalid_argument("the points lie on a line");
    // Completing the square gives the centre (-D/2, -E/2) and r^2 = cx^2 + cy^2 - F. For D = -2, E
    // = 0, F = -3 that is centre (1, 0) and radius sqrt(1 + 3) = 2. The centre is still relative
    // to the mean (mx, my).
    long double cx = -def[0] / 2, cy = -def[1] / 2;
    long double r = std::sqrt(cx * cx + cy * cy - def[2]);

    // Gauss-Newton on the geometric residuals |p - c| - r.
    for (int iteration = 0; iteration < kGaussNewtonIterations; ++iteration) {
        Solve3 gn{};
        for (const auto &p : points) {
            const long double dx = p.x - mx - cx, dy = p.y - my - cy;
            const long double d = std::sqrt(dx * dx + dy * dy);
            // A point exactly on the centre has no direction to it, and dividing by d would spread
            // NaN through the sums.
            if (d == 0)
                continue;
            // Derivatives of the residual d - r with respect to cx, cy and r.
            const long double j[3] = {-dx / d, -dy / d, -1};
            const long double residual = d - r;
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b)
                    gn.a[a][b] += j[a] * j[b];
                gn.a[a][3] -= j[a] * residual;
            }
        }
        long double step[3];
        // A singular step ends the refinement and keeps the estimate reached so far, which at
        // worst is the algebraic fit.
        if (!gn(step))
            break;
        cx += step[0];
        cy += step[1];
        r += step[2];
        if (std::fabs(step[0]) + std::fabs(step[1]) + std::fabs(step[2]) < 1e-12L)
            break;
    }

    // rms is the root mean square distance of the points from the circle, in the points' unit; the
    // mean is added back to the centre only for the result.
    long double sum = 0;
    for (const auto &p : points) {
        const long double d = std::hypot(p.x - mx - cx, p.y - my - cy) - r;
        sum += d * d;
    }
    Circle circle;
    circle.centre = {static_cast<double>(cx + mx), static_cast<double>(cy + my)};
    circle.radius = static_cast<double>(r);
    circle.rms = static_cast<double>(std::sqrt(sum / points.size()));
    return circle;
}

// Rasterises the first page alone. The paper size comes from the PDF and not from the raster,
// which has whole pixels only: 595.28 points at 600 dpi would be 4960.67 pixels.
PrintedPage PrintedPage::Rasterise(const std::string &pdfPath, int dotsPerInch)
{
    const QString pdf = QString::fromStdString(pdfPath);
    if (!QFile::exists(pdf))
        throw std::runtime_error("no printed file " + pdfPath);

    PrintedPage page;
    page.m_dpi = dotsPerInch;

    // Given a page range, pdfinfo numbers the size line ("Page    1 size:"), and the pattern below
    // expects that number.
    const QString info = QString::fromLocal8Bit(
        RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("1"), pdf}));
    static const QRegularExpression kSize(
        QStringLiteral(R"(Page +1 size: +([0-9.]+) x ([0-9.]+) pts)"));
    const auto size = kSize.match(info);
    if (!size.hasMatch())
        throw std::runtime_error("pdfinfo gave no page size for " + pdfPath);
    page.m_paperWidthMm = size.captured(1).toDouble() * kMillimetresPerPoint;
    page.m_paperHeightMm = size.captured(2).toDouble() * kMillimetresPerPoint;

    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder for the raster");
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // -singlefile keeps the page number out of the output name, so the raster is exactly prefix +
    // ".pgm"; -gray makes it a PGM.
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-gray"),
             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
             QStringLiteral("-singlefile"), pdf, prefix});

    // The pixels are read into memory here, before the temporary folder is removed on return. The
    // paper size ReadPgm derived from them is dropped in favour of the one from pdfinfo.
    PrintedPage pixels = ReadPgm((prefix + QStringLiteral(".pgm")).toStdString(), dotsPerInch);
    page.m_width = pixels.m_width;
    page.m_height = pixels.m_height;
    page.m_grey = std::move(pixels.m_grey);
    return page;
}

// Reads a binary PGM with one byte per pixel. With no other source for it, the paper size is the
// pixel count times the pixel size, so m_dpi has to be set before mmPerPx is used.
PrintedPage PrintedPage::ReadPgm(const std::string &pgmPath, int dotsPerInch)
{
    PrintedPage page;
    page.m_dpi = dotsPerInch;
    QFile file(QString::fromStdString(pgmPath));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no PGM " + pgmPath);
    const QByteArray data = file.readAll();
    if (!data.startsWith("P5"))
        throw std::runtime_error("pdftoppm's output is not a binary PGM");
    int pos = 2;
    page.m_width = HeaderNumber(data, pos);
    page.m_height = HeaderNumber(data, pos);
    const int maxValue = HeaderNumber(data, pos);
    ++pos; // the single white space before the raster
    // Widened before multiplying, so that a large raster's pixel count does not overflow int.
    const qsizetype pixels = qsizetype(page.m_width) * page.m_height;
    // A maximum of 255 means one byte per pixel with 255 as white, which darkness() takes for
    // granted. A raster shorter than the header promises is refused before it is copied.
    if (maxValue != 255 || data.size() - pos < pixels)
        throw std::runtime_error("unexpected PGM layout");
    page.m_grey.assign(data.begin() + pos, data.begin() + pos + pixels);
    page.m_paperWidthMm = page.m_width * page.mmPerPx();
    page.m_paperHeightMm = page.m_height * page.mmPerPx();
    return page;
}

// Fits an ellipse whose axes are parallel to the page's, with its centre free: four unknowns, so
// at least four points. The fit is linear least squares on the equation, not on distances from the
// curve. Throws when the points do not settle the unknowns or describe another kind of curve.
AxisEllipse FitAxisEllipse(const std::vector<PointMm> &points)
{
    if (points.size() < 4)
        throw std::invalid_argument("FitAxisEllipse needs at least four points");
    // A u^2 + B v^2 + C u + D v = 1 over coordinates taken from the points'
    // mean, which keeps the normal equations well conditioned.
    double mx = 0, my = 0;
    for (const PointMm &p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= double(points.size());
    my /= double(points.size());
    double m[4][5] = {};
    for (const PointMm &p : points) {
        const double u = p.x - mx, v = p.y - my;
        const double row[4] = {u * u, v * v, u, v};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                m[i][j] += row[i] * row[j];
            // The right-hand side of every point's equation is 1, so the term added is just
            // row[i].
            m[i][4] += row[i];
        }
    }
    // Gauss-Jordan elimination with partial pivoting.
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        if (std::abs(m[pivot][c]) < 1e-300)
            throw std::invalid_argument("FitAxisEllipse: degenerate points");
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 5; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    const double A = m[0][4] / m[0][0], B = m[1][4] / m[1][1];
    const double C = m[2][4] / m[2][2], D = m[3][4] / m[3][3];
    // Written as !(A > 0) so that NaN is refused along with zero and negative values.
    if (!(A > 0) || !(B > 0))
        throw std::invalid_argument("FitAxisEllipse: points on no ellipse");
    // Completing the square gives A (u - u0)^2 + B (v - v0)^2 = F, so the half-axes are sqrt(F /
    // A) and sqrt(F / B). For A = B = 1/3, C = -2/3, D = 0: u0 = 1, F = 4/3, and both half-axes
    // are 2.
    const double u0 = -C / (2 * A), v0 = -D / (2 * B);
    const double F = 1 + A * u0 * u0 + B * v0 * v0;
    AxisEllipse e;
    e.centre = {mx + u0, my + v0};
    e.horizontal = std::sqrt(F / A);
    e.vertical = std::sqrt(F / B);
    return e;
}

// Fits the half-axes alone about a centre the caller fixes, so an error in that centre shows up in
// the axes and the residuals. With two unknowns the normal equations are solved directly by
// Cramer's rule.
AxisEllipse FitAxisEllipseAbout(const std::vector<PointMm> &points, PointMm centre)
{
    if (points.size() < 2)
        throw std::invalid_argument("FitAxisEllipseAbout needs at least two points");
    // A u^2 + B v^2 = 1, u and v from the centre: linear least squares.
    double uu = 0, uv = 0, vv = 0, u1 = 0, v1 = 0;
    for (const PointMm &p : points) {
        const double u2 = (p.x - centre.x) * (p.x - centre.x);
        const double v2 = (p.y - centre.y) * (p.y - centre.y);
        uu += u2 * u2;
        uv += u2 * v2;
        vv += v2 * v2;
        u1 += u2;
        v1 += v2;
    }
    // Only squared offsets count, so points mirrored about the centre tell no more than one.
    // Offsets (3, 4) and (-3, 4) give uu = 162, uv = 288, vv = 512 and a determinant of 0.
    const double determinant = uu * vv - uv * uv;
    if (!(std::abs(determinant) > 1e-300 * std::max(1.0, uu * vv)))
        throw std::invalid_argument("FitAxisEllipseAbout: degenerate points");
    const double A = (u1 * vv - v1 * uv) / determinant;
    const double B = (v1 * uu - u1 * uv) / determinant;
    if (!(A > 0) || !(B > 0))
        throw std::invalid_argument("FitAxisEllipseAbout: points on no ellipse");
    AxisEllipse e;
    e.centre = centre;
    e.horizontal = 1 / std::sqrt(A);
    e.vertical = 1 / std::sqrt(B);
    return e;
}

// Builds a page from pixels in memory, row by row from the top, 0 black and 255 white. The pixel
// count must match width times height; the paper size is taken as given and not compared with the
// pixels.
PrintedPage PrintedPage::FromGrey(int dotsPerInch, int width, int height, double paperWidthMm,
                                  double paperHeightMm, std::vector<std::uint8_t> grey)
{
    if (dotsPerInch <= 0 || width <= 0 || height <= 0 ||
        grey.size() != std::size_t(width) * std::size_t(height))
        throw std::invalid_argument("PrintedPage::FromGrey: pixels do not match the size");
    PrintedPage page;
    page.m_dpi = dotsPerInch;
    page.m_width = width;
    page.m_height = height;
    page.m_paperWidthMm = paperWidthMm;
    page.m_paperHeightMm = paperHeightMm;
    page.m_grey = std::move(grey);
    return page;
}

double PrintedPage::mmPerPx() const { return kMillimetresPerInch / m_dpi; }

// Darkness at a point in pixel coordinates, 0 for white to 1 for black, interpolated between the
// four nearest pixel centres. Where one of those four is outside the raster it returns -1, which
// callers can tell from blank paper.
double PrintedPage::darkness(double x, double y) const
{
    // Pixel centres lie at half coordinates: x = 0.5 reads pixel 0 alone, x = 1.0 is halfway
    // between pixels 0 and 1.
    const double u = x - 0.5, v = y - 0.5;
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    if (i < 0 || j < 0 || i + 1 >= m_width || j + 1 >= m_height)
        return -1.0;
    const double fu = u - i, fv = v - j;
    const auto ink = [this](int a, int b) {
        return (255 - m_grey[std::size_t(b) * m_width + a]) / 255.0;
    };
    return (1 - fv) * ((1 - fu) * ink(i, j) + fu * ink(i + 1, j)) +
           fv * ((1 - fu) * ink(i, j + 1) + fu * ink(i + 1, j + 1));
}

namespace {

// Only Stroke yields a point. Ambiguous rays are counted in the measure, while NoInk and OffPage
// rays just leave it with fewer samples.
enum class RayResult { Stroke, NoInk, Ambiguous, OffPage };

// One ray: where it crosses the single stroke in its window, in pixels
// from the start of the window.
RayResult SampleRay(const PrintedPage &page, double cx, double cy, double dx, double dy,
                    double fromPx, double toPx, std::vector<double> &samples, double &distancePx)
{
    if (page.darkness(cx + fromPx * dx, cy + fromPx * dy) < 0 ||
        page.darkness(cx + toPx * dx, cy + toPx * dy) < 0)
        return RayResult::OffPage;
    // The buffer belongs to the caller and is reused from ray to ray to save allocations.
    samples.clear();
    for (double t = fromPx; t <= toPx; t += kRayStepPx) {
        const double d = page.darkness(cx + t * dx, cy + t * dy);
        if (d < 0)
            return RayResult::OffPage;
        samples.push_back(d);
    }
    const int n = int(samples.size());
    int strokes = 0;
    double weighted = 0, weight = 0;
    for (int i = 0; i < n;) {
        if (samples[i] <= kInkDarkness) {
            ++i;
            continue;
        }
        // The stroke grows both ways to its faint edges, since cutting them off at the ink limit
        // would pull the weighted middle towards the darker side.
        int first = i, last = i;
        while (first > 0 && samples[first - 1] > kEdgeDarkness)
            --first;
        while (last + 1 < n && samples[last + 1] > kEdgeDarkness)
            ++last;
        // A stroke cut by the window's edge may be something else reaching in.
        if (first == 0 || last == n - 1)
            return RayResult::Ambiguous;
        if (++strokes > 1)
            return RayResult::Ambiguous;
        for (int k = first; k <= last; ++k) {
            weighted += samples[k] * (fromPx + k * kRayStepPx);
            weight += samples[k];
        }
        // The sample after `last` is white, so the search resumes there and no stroke is counted
        // twice.
        i = last + 1;
    }
    if (strokes == 0)
        return RayResult::NoInk;
    // The darkness-weighted mean finds the stroke's middle more finely than the step. With fromPx
    // = 100 and samples 0, 0.5, 1, 0.5, 0 it is (50.25 + 101 + 50.75) / 2 = 101.
    distancePx = weighted / weight;
    return RayResult::Stroke;
}

// How far from the search's centre the ray at `angle` meets the ellipse of
// its stretch, mm: the radius itself when unstretched.
double ExpectedDistance(const ArcSearch &search, double angle)
{
    // The ellipse has half-axes radius * stretchX and radius * stretchY. With radius 100 and
    // stretchX 1.01, the ray at angle 0 meets it at 101 mm.
    const double c = std::cos(angle) / search.stretchX, s = std::sin(angle) / search.stretchY;
    return search.radius / std::sqrt(c * c + s * s);
}

// One pass over the arc: casts the rays, gathers the stroke points in page millimetres and fits a
// circle to them. MeasureArc and MeasureStretchedArc each run it up to twice.
ArcMeasure MeasureOnce(const PrintedPage &page, const ArcSearch &search)
{
    const double toPx = 1.0 / page.mmPerPx();
    const double cx = search.centre.x * toPx, cy = search.centre.y * toPx;

    const double sweep = search.toDegrees - search.fromDegrees;
    const double meanRadius = search.radius * (search.stretchX + search.stretchY) / 2;
    // Unless the search sets a number, there is about one ray per raster pixel along the arc. A
    // quarter circle of 20 mm at 600 dpi is 742.1 pixels long, so it gets 743 rays.
    const int rays = search.rays > 0
                         ? search.rays
                         : std::max(1, int(std::ceil(sweep * M_PI / 180.0 * meanRadius * toPx)));

    ArcMeasure measure;
    std::vector<PointMm> points;
    std::vector<double> samples;
    double firstAngle = 0, lastAngle = 0;
    for (int k = 0; k < rays; ++k) {
        // Each ray stands in the middle of an equal share of the sweep: three rays over 0 to 90
        // degrees go to 15, 45 and 75.
        const double degrees = search.fromDegrees + sweep * (k + 0.5) / rays;
        const double angle = degrees * M_PI / 180.0;
        // Counter-clockwise as seen on paper, whose y runs downwards.
        const double dx = std::cos(angle), dy = -std::sin(angle);
        const double expected = ExpectedDistance(search, angle);
        const double fromPx = (expected - search.window) * toPx;
        const double untilPx = (expected + search.window) * toPx;
        double distance = 0;
        switch (SampleRay(page, cx, cy, dx, dy, fromPx, untilPx, samples, distance)) {
        case RayResult::Stroke:
            if (points.empty())
                firstAngle = degrees;
            lastAngle = degrees;
            points.push_back({(cx + distance * dx) / toPx, (cy + distance * dy) / toPx});
            break;
        case RayResult::Ambiguous:
            ++measure.ambiguous;
            break;
        case RayResult::NoInk:
        case RayResult::OffPage:
            break;
        }
    }
    measure.samples = int(points.size());
    // The angle between the first and last rays that hit, so gaps in between do not show. Even a
    // complete arc spans one ray's share less than its sweep: 60 degrees in the example of three
    // rays over 90.
    measure.spanDegrees = lastAngle - firstAngle;
    // With fewer than three points FitCircle would throw, so the circle keeps its initial values;
    // check `samples` before using it.
    if (points.size() >= 3)
        measure.circle = FitCircle(points);
    measure.points = std::move(points);
    return measure;
}

} // namespace

// Returns the trimmed value of the first pdfinfo line that starts with the field's name and a
// colon. The colon keeps "Page" from matching "Pages:". The result is empty when no line matches.
std::string PdfInfoField(const std::string &pdfPath, const std::string &field)
{
    const QString info =
        QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(pdfPath)}));
    const QString label = QString::fromStdString(field) + QLatin1Char(':');
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed().toStdString();
    return {};
}

// Finds where ink begins and ends along a horizontal or vertical line, from the first rise through
// half darkness to the last fall through it; gaps between strokes are passed over. `from` must
// have the smaller coordinate, or nothing is scanned. Ink already under the starting point gives
// no rise of its own.
InkEnds InkAlong(const PrintedPage &page, PointMm from, PointMm to)
{
    const bool horizontal = from.y == to.y;
    const double step = page.mmPerPx() / 4;
    const double begin = horizontal ? from.x : from.y, end = horizontal ? to.x : to.y;
    // One half is subtracted so that an edge is a change of sign. Off the page the value is -1.5,
    // which counts as no ink.
    const auto dark = [&](double at) {
        const PointMm p = horizontal ? PointMm{at, from.y} : PointMm{from.x, at};
        return page.darkness(p.x / page.mmPerPx(), p.y / page.mmPerPx()) - 0.5;
    };
    InkEnds ends;
    double before = dark(begin);
    for (double at = begin + step; at <= end; at += step) {
        const double here = dark(at);
        // Where the darkness crosses one half, between the two samples.
        const double crossing = at - step * here / (here - before);
        if (before < 0 && here >= 0 && ends.first < 0)
            ends.first = crossing;
        if (before >= 0 && here < 0)
            ends.last = crossing;
        before = here;
    }
    return ends;
}

// Returns the darkness-weighted middle of each stroke along a horizontal or vertical line, in
// millimetres and in scan order. Any grey counts as ink here, so strokes are separate only with a
// white sample between them. A stroke is added once such a sample, or one off the page, follows
// it.
std::vector<double> StrokesAlong(const PrintedPage &page, PointMm from, PointMm to)
{
    const double toPx = 1.0 / page.mmPerPx();
    const bool horizontal = from.y == to.y;
    const double start = (horizontal ? from.x : from.y) * toPx;
    const double end = (horizontal ? to.x : to.y) * toPx;
    const double across = (horizontal ? from.y : from.x) * toPx;
    std::vector<double> strokes;
    double weighted = 0, weight = 0;
    bool inStroke = false;
    for (double t = start; t <= end; t += kRayStepPx) {
        const double d = horizontal ? page.darkness(t, across) : page.darkness(across, t);
        if (d > kEdgeDarkness) {
            weighted += d * t;
            weight += d;
            inStroke = true;
        } else if (inStroke) {
            // The weights are sums over t in pixels, so the mean is turned back into millimetres
            // here.
            strokes.push_back(weighted / weight / toPx);
            weighted = weight = 0;
            inStroke = false;
        }
    }
    return strokes;
}

std::ostream &operator<<(std::ostream &os, const ArcMeasure &m)
{
    return os << "measured radius " << m.circle.radius << " mm, centre (" << m.circle.centre.x
              << ", " << m.circle.centre.y << ") mm, rms " << m.circle.rms << " mm, from "
              << m.samples << " rays over " << m.spanDegrees << " deg (" << m.ambiguous
              << " ambiguous)";
}

// Measures twice: a wide search to find the stroke, then a narrow one round the fitted circle,
// which leaves out neighbouring ink that made rays ambiguous the first time.
ArcMeasure MeasureArc(const PrintedPage &page, const ArcSearch &search)
{
    ArcMeasure first = MeasureOnce(page, search);
    if (first.samples < kMinimumSamplesToRefine)
        return first;
    // Searching again from the fitted circle centres the window on the
    // stroke even when the expected centre was somewhat off.
    ArcSearch again = search;
    again.centre = first.circle.centre;
    again.radius = first.circle.radius;
    // The smaller of the two, so a caller's window that is already narrower is never widened.
    again.window = std::min(search.window, kRefineWindowMm);
    return MeasureOnce(page, again);
}

namespace {

// Fits the ellipse about the given centre to one pass's points, which it moves out of `m`. With
// fewer than two points the ellipse and rms keep their initial values.
StretchedArcMeasure FitStretched(ArcMeasure &&m, PointMm centre)
{
    StretchedArcMeasure measure;
    measure.samples = m.samples;
    measure.points = std::move(m.points);
    if (measure.points.size() < 2)
        return measure;
    measure.ellipse = FitAxisEllipseAbout(measure.points, centre);
    double squares = 0;
    for (const PointMm &p : measure.points) {
        // Along the ray from the centre, which crosses the nearly round
        // ellipse at nearly a right angle.
        const double u = p.x - centre.x, v = p.y - centre.y;
        const double distance = std::hypot(u, v);
        const double c = u / distance / measure.ellipse.horizontal;
        const double s = v / distance / measure.ellipse.vertical;
        // u / distance and v / distance are the ray's cosine and sine, so 1 / sqrt(c^2 + s^2) is
        // where that ray meets the ellipse, and `off` is the point's signed distance from it along
        // the ray.
        const double off = distance - 1 / std::sqrt(c * c + s * s);
        squares += off * off;
    }
    measure.rmsMm = std::sqrt(squares / double(measure.points.size()));
    return measure;
}

} // namespace

// The two-pass search of MeasureArc for an arc stretched differently across and down the page.
// Both passes cast their rays from the caller's centre and fit about it; only the axes are
// refined.
StretchedArcMeasure MeasureStretchedArc(const PrintedPage &page, const ArcSearch &search)
{
    StretchedArcMeasure first = FitStretched(MeasureOnce(page, search), search.centre);
    if (first.samples < kMinimumSamplesToRefine)
        return first;
    ArcSearch again = search;
    // With a radius of 1 the stretches are the fitted half-axes in millimetres themselves, and
    // ExpectedDistance then follows the fitted ellipse.
    again.radius = 1.0;
    again.stretchX = first.ellipse.horizontal;
    again.stretchY = first.ellipse.vertical;
    again.window = std::min(search.window, kRefineWindowMm);
    return FitStretched(MeasureOnce(page, again), search.centre);
}

} // namespace galbures::test

/*
 * Converts between a zoomed, panned viewport and the data grid, and prepares curves for drawing on
 * the shown image. visibleRegion, sampledCoordinate, zoomStep, panStep and centredOrigin work on
 * an integer data origin and a zoom factor taken from zoomTable. scaleBar chooses a bar length in
 * screen pixels and labels it in metres. clipPolygon and clipOpenPolyline cut curves to the image
 * rectangle from 0 to size minus one, and mergeOnGrid and mergeLinesOnGrid thin out points or
 * segments that share a grid cell. No function keeps state: callers pass back the origins, indices
 * and remainders they were given.
 */
#include "viewers/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace UI::ViewGeometry {

// The span is the viewport less viewportMargin, in data pixels, rounded. For example, with a width
// 40 above the margin and zoom 2, spanX = int(20.5) = 20. An origin of 90 in data 100 wide gives
// endX = 100, a width of 10 and an image width of int(20.5) = 20.
VisibleRegion visibleRegion(QSize viewportSize, QPoint origin, double zoom, int dataWidth, int dataHeight)
{
    VisibleRegion region;
    // A zoom that is zero, negative or NaN gives an empty region whose end is the origin.
    if (!(zoom > 0.0)) {
        region.end = origin;
        return region;
    }
    // int() truncates toward zero, also for the negative spans of a viewport
    // smaller than its margin.
    const int spanX = static_cast<int>((viewportSize.width() - viewportMargin) / zoom + 0.5);
    const int spanY = static_cast<int>((viewportSize.height() - viewportMargin) / zoom + 0.5);
    int endX = std::min(origin.x() + spanX, dataWidth);
    int endY = std::min(origin.y() + spanY, dataHeight);
    // An origin at or past the data's end shows nothing rather than a
    // negative region.
    endX = std::max(endX, origin.x());
    endY = std::max(endY, origin.y());
    region.end = QPoint(endX, endY);
    region.size = QSize(endX - origin.x(), endY - origin.y());
    region.imageSize = QSize(static_cast<int>(region.size.width() * zoom + 0.5),
                             static_cast<int>(region.size.height() * zoom + 0.5));
    return region;
}

// The origin is converted to image pixels and truncated, the image position is added, and the sum
// is divided back. For example, origin 10, zoom 1.5 and position 4 give (15 + 4) / 1.5 = 12.67,
// which truncates to 12.
int sampledCoordinate(int imagePosition, int origin, double zoom)
{
    return static_cast<int>((static_cast<int>(origin * zoom) + imagePosition) / zoom);
}

// An index outside the table reports zoom 1.0 and no change. A step that would leave the table
// does nothing; it is not clamped to the table's end.
ZoomStepResult zoomStep(QPointF position, int steps, int zoomIndex, QPoint origin)
{
    ZoomStepResult result;
    result.zoomIndex = zoomIndex;
    result.origin = origin;
    result.zoom = (zoomIndex >= 0 && zoomIndex < zoomLevelCount) ? zoomTable[zoomIndex] : 1.0;
    const int newIndex = zoomIndex + steps;
    if (steps == 0 || newIndex < 0 || newIndex >= zoomLevelCount || zoomIndex < 0 || zoomIndex >= zoomLevelCount)
        return result;
    const double z0 = zoomTable[zoomIndex];
    const double z1 = zoomTable[newIndex];
    // The data point under the position before the step...
    const int px = static_cast<int>(position.x() / z0 + origin.x() + 0.5);
    const int py = static_cast<int>(position.y() / z0 + origin.y() + 0.5);
    // ...stays under it after the step.
    result.origin = QPoint(std::max(0, static_cast<int>(px - position.x() / z1 + 0.5)),
                           std::max(0, static_cast<int>(py - position.y() / z1 + 0.5)));
    result.zoom = z1;
    result.zoomIndex = newIndex;
    result.changed = true;
    return result;
}

namespace {

// The origin moves against the drag and not below zero. It may not come so close to the data's end
// that fewer than panKeepVisible pixels remain; data smaller than that keeps origin 0.
int panAxis(int origin, int delta, int dataExtent)
{
    const int moved = std::max(0, origin - delta);
    if (moved + panKeepVisible <= dataExtent)
        return moved;
    return std::max(0, dataExtent - panKeepVisible);
}

} // namespace

// The screen delta is converted to data pixels, and the fraction is carried in remainder. When no
// whole pixel results, lastMousePos is left unchanged, so the next call measures the drag from the
// same point. For example, at zoom 4 a move of 3 gives 0.75 and no pan. A later move of 5 from
// that point gives dx 1 and a remainder of 0.25.
PanResult panStep(QPoint origin, QPoint lastMousePos, QPoint mousePos, double zoom, int dataWidth, int dataHeight,
                  QPointF remainder)
{
    PanResult result;
    result.origin = origin;
    result.lastMousePos = lastMousePos;
    result.remainder = remainder;
    if (!(zoom > 0.0))
        return result;
    const double fx = (mousePos.x() - lastMousePos.x()) / zoom + remainder.x();
    const double fy = (mousePos.y() - lastMousePos.y()) / zoom + remainder.y();
    const int dx = static_cast<int>(fx);
    const int dy = static_cast<int>(fy);
    if (dx == 0 && dy == 0)
        return result;
    result.moved = true;
    result.lastMousePos = mousePos;
    result.remainder = QPointF(fx - dx, fy - dy);
    result.origin = QPoint(panAxis(origin.x(), dx, dataWidth), panAxis(origin.y(), dy, dataHeight));
    return result;
}

// The result puts data point (x, y) at the image's centre, clamped at zero only.
QPoint centredOrigin(int x, int y, int imageWidth, int imageHeight, double zoom)
{
    if (!(zoom > 0.0))
        return QPoint(0, 0);
    return QPoint(std::max(0, static_cast<int>(x - imageWidth * 0.5 / zoom + 0.5)),
                  std::max(0, static_cast<int>(y - (imageHeight / 2) / zoom + 0.5)));
}

// Any zoom that does not equal one of these constants exactly gets 200.
int scaleBarPixels(double zoom)
{
    // Exact comparisons with the table values.
    if (zoom == 3.35 || zoom == 6.7)
        return 201;
    if (zoom == 0.29 || zoom == 2.9)
        return 203;
    if (zoom == 0.22 || zoom == 0.33 || zoom == 0.66 || zoom == 2.2)
        return 198;
    return 200;
}

// For example, a ground pixel of 10 m at zoom 1 over 200 pixels gives 2000 m, shown as "2.0km". A
// ground pixel of 0.5 m at zoom 2 gives 50 m, shown as "50m".
ScaleBar scaleBar(double zoom, double groundPixelSize)
{
    ScaleBar bar;
    bar.pixels = scaleBarPixels(zoom);
    // When the zoom is not positive, only pixels is set.
    if (!(zoom > 0.0))
        return bar;
    // A ground size that is not positive, or not finite, falls back to defaultGroundPixelSize.
    const double pixelSize =
        (groundPixelSize > 0.0 && std::isfinite(groundPixelSize)) ? groundPixelSize : defaultGroundPixelSize;
    bar.metres = pixelSize / zoom * bar.pixels;
    const int length = static_cast<int>(bar.metres + 0.5);
    // The test uses the rounded length, so 999.6 m is shown as "1.0km".
    if (length >= 1000)
        bar.text = QString("%1km").arg(QString::number(length / 1000.0, 'f', 1));
    else if (bar.metres >= 10.0)
        bar.text = QString("%1m").arg(length);
    else // fine orthophoto grids at high zoom: whole metres would be far off
        bar.text = QString("%1m").arg(QString::number(bar.metres, 'f', 1));
    return bar;
}

bool isClosedCurve(const QList<QPointF>& points)
{
    // Closed means the first and last points are exactly equal; a single point is never closed.
    return points.size() >= 2 && points.first() == points.last();
}

namespace {

enum class Edge { Left, Top, Right, Bottom };

// Points lying on an edge count as inside. maxX and maxY are the last pixel, width minus one and
// height minus one.
bool inside(const QPointF& p, Edge edge, double maxX, double maxY)
{
    switch (edge) {
    case Edge::Left:
        return p.x() >= 0.0;
    case Edge::Top:
        return p.y() >= 0.0;
    case Edge::Right:
        return p.x() <= maxX;
    case Edge::Bottom:
        return p.y() <= maxY;
    }
    return false;
}

// S and E lie on different sides of the edge, so the divisor is not zero.
QPointF intersection(const QPointF& s, const QPointF& e, Edge edge, double maxX, double maxY)
{
    switch (edge) {
    case Edge::Left:
    case Edge::Right: {
        // The crossing is rounded to a whole pixel along the edge.
        const double x = edge == Edge::Left ? 0.0 : maxX;
        const double y = s.y() + (x - s.x()) * (e.y() - s.y()) / (e.x() - s.x());
        return QPointF(x, std::round(y));
    }
    case Edge::Top:
    case Edge::Bottom: {
        const double y = edge == Edge::Top ? 0.0 : maxY;
        const double x = s.x() + (y - s.y()) * (e.x() - s.x()) / (e.y() - s.y());
        return QPointF(std::round(x), y);
    }
    }
    return s;
}

} // namespace

// Each pass clips against one edge in turn: Left, Top, Right, then Bottom. An empty input, or a
// curve cut away entirely, yields an empty out.
void clipPolygon(const QList<QPointF>& in, QList<QPointF>& out, QSize imageSize)
{
    out = in;
    const double maxX = imageSize.width() - 1;
    const double maxY = imageSize.height() - 1;
    QList<QPointF> pass;
    for (Edge edge : {Edge::Left, Edge::Top, Edge::Right, Edge::Bottom}) {
        if (out.isEmpty())
            break;
        pass.swap(out);
        out.clear();
        // Closedness is tested again on every pass's input. A closed curve starts from its last
        // point, so its closing segment is clipped too; an open one starts from its first point,
        // so no wrap-around segment is added.
        const bool closed = pass.last() == pass.first();
        QPointF s = closed ? pass.last() : pass.first();
        for (const QPointF& e : pass) {
            const bool eInside = inside(e, edge, maxX, maxY);
            const bool sInside = inside(s, edge, maxX, maxY);
            if (eInside) {
                if (!sInside)
                    out.append(intersection(s, e, edge, maxX, maxY));
                out.append(e);
            } else if (sInside) {
                out.append(intersection(s, e, edge, maxX, maxY));
            }
            s = e;
        }
        // A closed curve whose first point was cut away would otherwise lose
        // its closing piece along this edge, depending only on where the
        // curve happens to start.
        if (closed && !out.isEmpty() && !(out.last() == out.first()))
            out.append(out.first());
    }
}

// Each segment is clipped on its own, and visible pieces that meet at an inside point join into
// one run. Fewer than two points, or an empty image, give no runs. For example, in a 100 by 100
// image, (50,50) to (150,50) gives t1 = 49/100, so the run ends at (99,50).
QList<QList<QPointF>> clipOpenPolyline(const QList<QPointF>& in, QSize imageSize)
{
    QList<QList<QPointF>> runs;
    if (in.size() < 2 || imageSize.width() <= 0 || imageSize.height() <= 0)
        return runs;
    const double minX = 0.0;
    const double minY = 0.0;
    const double maxX = imageSize.width() - 1;
    const double maxY = imageSize.height() - 1;
    bool runOpen = false; // the last run ends at the current segment's start
    for (qsizetype k = 1; k < in.size(); ++k) {
        const QPointF p = in[k - 1];
        const QPointF q = in[k];
        const double dx = q.x() - p.x();
        const double dy = q.y() - p.y();
        // Liang-Barsky: the segment's parameter range inside the rectangle.
        const double pk[4] = {-dx, dx, -dy, dy};
        const double qk[4] = {p.x() - minX, maxX - p.x(), p.y() - minY, maxY - p.y()};
        double t0 = 0.0;
        double t1 = 1.0;
        bool visible = true;
        for (int i = 0; i < 4 && visible; ++i) {
            // For a segment parallel to this boundary, a start outside it hides the whole segment;
            // otherwise this boundary sets no limit.
            if (pk[i] == 0.0) {
                if (qk[i] < 0.0)
                    visible = false;
                continue;
            }
            const double r = qk[i] / pk[i];
            if (pk[i] < 0.0) {
                if (r > t1)
                    visible = false;
                else if (r > t0)
                    t0 = r;
            } else {
                if (r < t0)
                    visible = false;
                else if (r < t1)
                    t1 = r;
            }
        }
        if (!visible) {
            runOpen = false;
            continue;
        }
        const QPointF a = t0 == 0.0 ? p : QPointF(p.x() + t0 * dx, p.y() + t0 * dy);
        const QPointF b = t1 == 1.0 ? q : QPointF(p.x() + t1 * dx, p.y() + t1 * dy);
        // A segment starting at p continues the previous run, whose last point is p.
        if (runOpen && t0 == 0.0)
            runs.last().append(b);
        else
            runs.append(QList<QPointF>{a, b});
        // The run stays open only if this segment ended at q itself, inside the image.
        runOpen = t1 == 1.0;
    }
    return runs;
}

namespace {

// The grid cell of a coordinate, as an index; coordinates far outside any
// image are held inside the int range.
std::int64_t cellIndex(double value, double cell)
{
    constexpr double limit = 1e9;
    const double index = std::floor(value / cell);
    // A NaN floor fails this self-comparison and maps to cell 0.
    if (!(index == index))
        return 0;
    return static_cast<std::int64_t>(std::clamp(index, -limit, limit));
}

// The cell of a point as one number (both indices lie within +-1e9).
std::uint64_t cellKey(const QPointF& point, double cell)
{
    // Each index is offset by 2^31 and kept to 32 bits, with x in the high half and y in the low.
    // Since ±1e9 lies within ±2^31, distinct index pairs give distinct keys.
    const auto part = [cell](double value) {
        return static_cast<std::uint64_t>(cellIndex(value, cell) + (std::int64_t(1) << 31)) & 0xffffffffu;
    };
    return (part(point.x()) << 32) | part(point.y());
}

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const
    {
        // The first key is multiplied before the xor, so swapping the two keys usually changes the
        // hash.
        return std::hash<std::uint64_t>()(key.first * 0x9e3779b97f4a7c15ull ^ key.second);
    }
};

} // namespace

// An empty list, or a cell that is not positive, returns the input. Everywhere keeps the first
// point met in each cell anywhere in the list. The other mode drops only consecutive points in the
// same cell, keeping the first of each run and the curve's last point.
QList<QPointF> mergeOnGrid(const QList<QPointF>& points, double cell, GridMerge merge)
{
    QList<QPointF> out;
    if (points.isEmpty() || !(cell > 0.0))
        return points;
    if (merge == GridMerge::Everywhere) {
        std::unordered_set<std::uint64_t> seen;
        seen.reserve(static_cast<std::size_t>(points.size()));
        for (const QPointF& point : points) {
            if (seen.insert(cellKey(point, cell)).second)
                out.append(point);
        }
        return out;
    }
    // The cell of a point as its floored coordinates (a point with a NaN
    // coordinate shares its cell with none).
    const double scale = 1.0 / cell;
    const auto cellOf = [scale](const QPointF& p) {
        return std::make_pair(std::floor(p.x() * scale), std::floor(p.y() * scale));
    };
    // Most curves have no two consecutive points on one cell: they are
    // returned as they are, without a copy.
    std::pair<double, double> runCell = cellOf(points.front());
    // For example, with cell 2, the points (0,0), (1,1), (3,0), (3.5,0.5) stop the scan at index
    // 1. Out then becomes (0,0), (3,0), and (3.5,0.5) is appended at the end.
    qsizetype first = 1;
    for (; first < points.size(); ++first) {
        const std::pair<double, double> next = cellOf(points[first]);
        if (next == runCell)
            break;
        runCell = next;
    }
    if (first == points.size())
        return points;
    out.reserve(points.size());
    out.append(points.cbegin(), points.cbegin() + first);
    for (qsizetype k = first + 1; k < points.size(); ++k) {
        const std::pair<double, double> next = cellOf(points[k]);
        if (next != runCell) {
            out.append(points[k]);
            runCell = next;
        }
    }
    // Re-adding the original last point keeps the curve ending, and a closed curve closing, where
    // it did.
    if (points.size() > 1 && !(out.size() > 1 && out.last() == points.last()))
        out.append(points.last());
    return out;
}

// Each line is snapped to the centres of its end cells. Lines inside one cell are dropped, as are
// cell pairs already met in either direction. For example, with cell 10, (1,1) to (12,3) becomes
// (5,5) to (15,5).
QList<QLineF> mergeLinesOnGrid(const QList<QLineF>& lines, double cell)
{
    if (!(cell > 0.0) || lines.isEmpty())
        return lines;
    const auto centre = [cell](const QPointF& point) {
        return QPointF((static_cast<double>(cellIndex(point.x(), cell)) + 0.5) * cell,
                       (static_cast<double>(cellIndex(point.y(), cell)) + 0.5) * cell);
    };
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    // The pairs met so far; a short list (one small curve of many) is
    // searched through instead of hashed.
    constexpr qsizetype shortList = 64;
    std::vector<Pair> few;
    std::unordered_set<Pair, PairHash> seen;
    // Above 64 lines a hash set is used; at or below that, a linear search of few is used.
    const bool hashed = lines.size() > shortList;
    if (hashed)
        seen.reserve(static_cast<std::size_t>(lines.size()));
    const auto firstTime = [&](Pair pair) {
        if (hashed)
            return seen.insert(pair).second;
        if (std::find(few.cbegin(), few.cend(), pair) != few.cend())
            return false;
        few.push_back(pair);
        return true;
    };
    QList<QLineF> out;
    for (const QLineF& line : lines) {
        const std::uint64_t a = cellKey(line.p1(), cell);
        const std::uint64_t b = cellKey(line.p2(), cell);
        if (a != b && firstTime(a < b ? Pair(a, b) : Pair(b, a)))
            out.append(QLineF(centre(line.p1()), centre(line.p2())));
    }
    // Lines all within one cell leave a dot there.
    if (out.isEmpty())
        out.append(QLineF(centre(lines.front().p1()), centre(lines.front().p1())));
    return out;
}

} // namespace UI::ViewGeometry

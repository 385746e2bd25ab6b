#include "PathFill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// What this file copies from JUCE 7.0.5 (juce_graphics):
//
// 1. EdgeTable::EdgeTable (Rectangle<int>, const Path&, const AffineTransform&)
//    in geometry/juce_EdgeTable.cpp: every line of the flattened path adds an
//    edge point per step down its rows; a step is at most 256 / (1 + |dx/dy|)
//    sub-rows and never crosses a row; the point's x is rounded (roundToInt) at
//    the step's middle and clamped into the table's columns; its winding is the
//    step's height, negative for a line going down. The same expressions are
//    written here, in the same types, so they round alike.
// 2. EdgeTable::sanitiseLevels: after sorting a row's points, the level after
//    each is the winding so far, taken as min (|w|, 255) under the non-zero
//    rule, or folded every 512 under the even-odd rule; the row's last level is
//    forced to 0.
// 3. EdgeTable::clipToRectangle / clipEdgeTableLineToRange (also the fast path
//    of intersectWithEdgeTableLine for a clip line fully open between two
//    points): the points at or left of the clip's left edge become one point at
//    that edge, those right of its right edge are dropped.
// 4. EdgeTable::iterate (juce_EdgeTable.h): a pixel that holds a point gets the
//    floor of its summed coverage / 256 through handleEdgeTablePixel (Full at
//    255 and over); the pixels strictly inside a run between two points get
//    the run's level through handleEdgeTableLine; a level of 0 draws nothing.
// 5. EdgeTableFillers::SolidColour (native/juce_RenderingHelpers.h): a pixel is
//    blended with PixelARGB::blend (colour, level), or blend (colour) when full;
//    a run's colour is first scaled with multiplyAlpha (level) and then blended,
//    or written when it comes out opaque.
//
// tests/PathFillTest.cpp holds each of these against JUCE's own classes.

namespace pathfill
{

namespace
{
constexpr int scale = 256;

// The level a winding gives (2.).
int levelOf (int winding, bool nonZero) noexcept
{
    auto corrected = std::abs (winding);

    if (corrected / scale)
    {
        if (nonZero)
            return 255;

        corrected &= 511;

        if (corrected / scale)
            corrected = 511 - corrected;
    }

    return corrected;
}

// Beyond this the rounding of x (1.) no longer follows the line, so the walk
// takes every point as JUCE does rather than reason about their range.
constexpr double saneRange = 1 << 30;

/** (4.) The coverage summed across one pixel from its points in order of
    position, given the winding where it starts, as 0..255. */
template <typename Item>
int coverageOf (int winding, const Item* items, int n, bool lastInRow, bool nonZero) noexcept
{
    int position = 0, sum = 0;

    for (int i = 0; i < n; ++i)
    {
        sum += (items[i].position - position) * levelOf (winding, nonZero);
        winding += items[i].winding;
        position = items[i].position;
    }

    if (lastInRow)
        winding = 0;

    return (sum + (scale - position) * levelOf (winding, nonZero)) / scale;
}
} // namespace

// Pass 1: each point is added to its pixel's sums as it comes, without a branch:
// the columns left and right of the clip collect what falls there.
struct Filler::Summing
{
    static constexpr bool byRow = false;

    Cell* cells;
    const Geometry& g;

    static constexpr bool wantsRow (int) noexcept                   { return true; }
    static constexpr bool wantsColumns (int, int, int) noexcept     { return true; }

    void point (int x, int row, int winding, int size) const noexcept
    {
        const auto offset = x - g.left;
        const auto column = std::clamp (offset >> 8, -1, g.width);
        auto& c = cells[(row - g.firstRow) * (g.width + 2) + column + 1];
        const auto k = std::min (c.count, 2);
        const auto position = offset & 255;
        c.points[k] = { position, winding };
        ++c.count;
        c.sum += winding;
        c.magnitude += size;
        c.weighted += winding * position;
    }
};

// Pass 2: the points of the pixels that need their order are gathered, row by
// row, skipping rows without such a pixel.
struct Filler::Gathering
{
    static constexpr bool byRow = true;

    Filler& f;
    const Geometry& g;

    bool wantsRow (int row) const noexcept
    {
        const auto& mask = f.rowPending[(size_t) (row - g.firstRow)];
        return (mask[0] | mask[1]) != 0;
    }

    // Whether a pixel waiting for its points lies between these sub-pixel
    // offsets from the clip's left edge.
    bool wantsColumns (int row, int from, int to) const noexcept
    {
        const auto& mask = f.rowPending[(size_t) (row - g.firstRow)];
        const auto first = std::max (from >> 8, 0), last = std::min (to >> 8, g.width - 1);

        for (int word = first >> 6; word <= (last >> 6) && word < 2; ++word)
        {
            const auto lo = std::max (first - word * 64, 0), hi = std::min (last - word * 64, 63);

            if (lo <= hi && (mask[(size_t) word] & ((~std::uint64_t {} >> (63 - hi)) & (~std::uint64_t {} << lo))) != 0)
                return true;
        }

        return false;
    }

    void point (int x, int row, int winding, int) const noexcept
    {
        const auto offset = x - g.left;

        if (offset < 0 || offset >= g.width * scale)
            return;

        const auto cell = (size_t) ((row - g.firstRow) * (g.width + 2) + (offset >> 8) + 1);
        const auto start = f.slot[cell];

        if (start >= 0)
            f.items[(size_t) (start + f.filled[cell]++)] = { offset & 255, winding };
    }
};

template <typename Sink>
bool Filler::addLine (const Geometry& g, const Line& line, Sink& sink)
{
    // (1.) as JUCE writes it, rows relative to the table's top.
    auto y1 = juce::roundToInt (line.y1 * 256.0f);
    auto y2 = juce::roundToInt (line.y2 * 256.0f);

    if (y1 == y2)
        return false;

    y1 -= g.topLimit;
    y2 -= g.topLimit;

    const auto startY = y1;
    int direction = -1;

    if (y1 > y2)
    {
        std::swap (y1, y2);
        direction = 1;
    }

    if (y1 < 0)
        y1 = 0;

    if (y2 > g.heightLimit)
        y2 = g.heightLimit;

    // Rows outside the clip are emptied by it afterwards; a step never crosses
    // a row, so the steps inside come out the same when the walk starts at the
    // clip's first row.
    y1 = std::max (y1, g.firstRow * scale);
    y2 = std::min (y2, g.endRow * scale);

    if (y1 >= y2)
        return false;

    const double startX = 256.0f * line.x1;
    const double multiplier = (line.x2 - line.x1) / (line.y2 - line.y1);
    const auto stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier)));

    auto xAt = [&] (int y, int step)
    {
        const auto x = juce::roundToInt (startX + multiplier * ((y + (step >> 1)) - startY));

        if (x < g.leftLimit)
            return g.leftLimit;

        return x >= g.rightLimit ? g.rightLimit - 1 : x;
    };

    // x follows y monotonically, so a line's first and last sub-rows bound
    // every point's x, and so do a row's first and last steps for its points
    // in that row. Points that all land left of the clip, or all right of it,
    // or all in one place, go in as one.
    const auto left = g.left, right = g.left + g.width * scale;

    auto asOne = [&] (int lo, int hi) { return hi < left || lo >= right || lo == hi; };

    auto addRowAsOne = [&] (int y, int rowEnd, int x)
    {
        sink.point (x, y >> 8, direction * (rowEnd - y), rowEnd - y);
    };

    const auto xa = startX + multiplier * (y1 - startY);
    const auto xb = startX + multiplier * ((y2 - 1) - startY);

    if (std::abs (xa) < saneRange && std::abs (xb) < saneRange)
    {
        const auto lo = std::clamp (juce::roundToInt (std::min (xa, xb)), g.leftLimit, g.rightLimit - 1);
        const auto hi = std::clamp (juce::roundToInt (std::max (xa, xb)), g.leftLimit, g.rightLimit - 1);

        if (asOne (lo, hi))
        {
            for (auto y = y1; y < y2;)
            {
                const auto rowEnd = std::min (y2, ((y >> 8) + 1) * scale);

                if (sink.wantsRow (y >> 8))
                    addRowAsOne (y, rowEnd, lo);

                y = rowEnd;
            }

            return lo >= left && lo < right;
        }
    }

    if (stepSize > 64 && ! Sink::byRow)
    {
        // A few points per row: one loop over the line's steps, without a branch.
        do
        {
            const auto step = std::min ({ stepSize, y2 - y1, 256 - (y1 & 255) });
            sink.point (xAt (y1, step), y1 >> 8, direction * step, step);
            y1 += step;
        }
        while (y1 < y2);

        return true;
    }

    for (auto y = y1; y < y2;)
    {
        const auto rowEnd = std::min (y2, ((y >> 8) + 1) * scale);

        if (sink.wantsRow (y >> 8))
        {
            const auto lastStart = y + ((rowEnd - y - 1) / stepSize) * stepSize;
            const auto first = xAt (y, std::min (stepSize, rowEnd - y)), last = xAt (lastStart, rowEnd - lastStart);

            if (asOne (std::min (first, last), std::max (first, last)))
            {
                addRowAsOne (y, rowEnd, first);
            }
            else if (sink.wantsColumns (y >> 8, std::min (first, last) - left, std::max (first, last) - left))
            {
                for (auto s = y; s < rowEnd;)
                {
                    const auto step = std::min (stepSize, rowEnd - s);
                    sink.point (xAt (s, step), s >> 8, direction * step, step);
                    s += step;
                }
            }
        }

        y = rowEnd;
    }

    return true;
}

//==============================================================================
Filler::Filler (int largestClipWidth, int largestClipHeight)
    : maxWidth (std::clamp (largestClipWidth, 1, 128)), maxHeight (std::max (largestClipHeight, 1))
{
    const auto cellCount = (size_t) ((maxWidth + 2) * maxHeight);

    // Sized once and written through here, so a new screen's first frames
    // touch no fresh pages.
    cells.assign (cellCount, Cell {});
    coverage.assign (cellCount, Coverage {});
    slot.assign (cellCount, -1);
    filled.assign (cellCount, 0);
    pending.assign (cellCount, Pending {});
    pending.clear();
    rowPending.assign ((size_t) maxHeight, {});
    items.assign (16384, Item {});
    lines.assign (8192, Line {});
    lines.clear();

    for (int i = 0; i < 8192; ++i)
        stroked.lineTo ((float) i, 0.0f);

    stroked.clear();
}

void Filler::cover (const juce::Path& path, const juce::AffineTransform& transform,
                    juce::Rectangle<int> tableBounds, juce::Rectangle<int> clip)
{
    area = clip.getIntersection (tableBounds);
    jassert (area == clip && area.getWidth() <= maxWidth && area.getHeight() <= maxHeight);
    area.setSize (std::min (area.getWidth(), maxWidth), std::min (area.getHeight(), maxHeight));
    nonZero = path.isUsingNonZeroWinding();

    const auto w = area.getWidth(), h = area.getHeight();
    std::fill_n (cells.begin(), (w + 2) * h, Cell {});
    std::fill_n (coverage.begin(), w * h, Coverage {});
    lines.clear();
    pending.clear();

    if (area.isEmpty())
        return;

    geometry.topLimit = scale * tableBounds.getY();
    geometry.heightLimit = scale * tableBounds.getHeight();
    geometry.leftLimit = scale * tableBounds.getX();
    geometry.rightLimit = scale * tableBounds.getRight();
    geometry.firstRow = area.getY() - tableBounds.getY();
    geometry.endRow = area.getBottom() - tableBounds.getY();
    geometry.left = scale * area.getX();
    geometry.width = w;

    const Summing sink { cells.data(), geometry };
    juce::PathFlatteningIterator it (path, transform);

    while (it.next())
    {
        const Line line { it.x1, it.y1, it.x2, it.y2 };

        // Only lines with points inside the clip can be needed again.
        if (addLine (geometry, line, sink))
            lines.push_back (line);
    }

    resolveRows();
    resolvePending();
}

void Filler::resolveRows()
{
    const auto w = area.getWidth(), h = area.getHeight();

    for (int r = 0; r < h; ++r)
    {
        auto* row = rowCells (r);
        const auto& outside = row[0];
        auto* pixels = row + 1;

        // (3.) what lies left of the clip is one point at its left edge.
        if (outside.count > 0)
        {
            auto& c = pixels[0];
            const auto k = std::min (c.count, 2);
            c.points[k] = { 0, outside.sum };
            ++c.count;
            c.sum += outside.sum;
            c.magnitude += std::abs (outside.sum);
        }

        int total = 0, last = -1;

        for (int c = 0; c < w; ++c)
        {
            total += pixels[c].sum;
            last = pixels[c].count > 0 ? c : last;
        }

        // (2.) the row's last level is 0: it matters only where the windings
        // of a row do not cancel (an open path) and its last point is inside.
        const auto forceZero = total != 0 && row[w + 1].count == 0;
        auto* out = coverage.data() + r * w;
        int winding = 0;

        for (int c = 0; c < w; ++c)
        {
            auto& cell = pixels[c];
            const auto lastInRow = forceZero && c == last;

            if (cell.count == 0)
            {
                out[c] = { (std::uint8_t) (forceZero && c > last ? 0 : levelOf (winding, nonZero)), true };
            }
            else if (cell.count <= 2)
            {
                // The one or two points are at hand.
                if (cell.count == 2 && cell.points[1].position < cell.points[0].position)
                    std::swap (cell.points[0], cell.points[1]);

                out[c] = { (std::uint8_t) coverageOf (winding, cell.points, cell.count, lastInRow, nonZero), false };
            }
            else
            {
                // (4.) with the windings' range across the pixel: wholly
                // saturated, or wholly on one side of zero and below 256,
                // where the coverage is linear in the points and their order
                // does not matter.
                const auto rise = (cell.magnitude + cell.sum) / 2;
                const auto fall = (cell.magnitude - cell.sum) / 2;
                const auto low = winding - fall, high = winding + rise;
                const auto area256 = scale * (winding + cell.sum) - cell.weighted;

                if (lastInRow)
                    pending.push_back ({ (int) (&cell - cells.data()), winding, true });
                else if (nonZero && (low >= 255 || high <= -255))
                    out[c] = { 255, false };
                else if (low >= 0 && high <= 255)
                    out[c] = { (std::uint8_t) (area256 / scale), false };
                else if (high <= 0 && low >= -255)
                    out[c] = { (std::uint8_t) (-area256 / scale), false };
                else
                    pending.push_back ({ (int) (&cell - cells.data()), winding, false });
            }

            winding += cell.sum;
        }
    }
}

void Filler::resolvePending()
{
    const auto w = area.getWidth();
    const auto stride = w + 2;
    size_t next = 0;

    while (next < pending.size())
    {
        // As many pixels as the gathering room holds (always at least one).
        int used = 0;
        auto end = next;
        std::fill_n (rowPending.begin(), area.getHeight(), std::array<std::uint64_t, 2> {});

        while (end < pending.size())
        {
            const auto cell = (size_t) pending[end].cell;
            const auto count = cells[cell].count;

            if (end > next && used + count > (int) items.size())
                break;

            if (count > (int) items.size())
                items.resize ((size_t) count);

            slot[cell] = used;
            filled[cell] = 0;
            const auto column = (int) (cell % (size_t) stride) - 1;
            rowPending[cell / (size_t) stride][(size_t) (column >> 6)] |= std::uint64_t { 1 } << (column & 63);
            used += count;

            // (3.) the point standing for everything left of the clip.
            if (cell % (size_t) stride == 1 && cells[cell - 1].count > 0)
                items[(size_t) (used - count + filled[cell]++)] = { 0, cells[cell - 1].sum };

            ++end;
        }

        Gathering sink { *this, geometry };

        for (const auto& line : lines)
            addLine (geometry, line, sink);

        for (auto i = next; i < end; ++i)
        {
            const auto& p = pending[i];
            const auto cell = (size_t) p.cell;
            auto* first = items.data() + slot[cell];
            auto* last = first + filled[cell];
            jassert (filled[cell] == cells[cell].count);

            // A handful of points: sorted by insertion.
            for (auto* a = first + 1; a < last; ++a)
                for (auto* b = a; b > first && b[-1].position > b[0].position; --b)
                    std::swap (b[-1], b[0]);

            const auto row = (int) (cell / (size_t) stride), column = (int) (cell % (size_t) stride) - 1;
            coverage[(size_t) (row * w + column)] = { (std::uint8_t) coverageOf (p.winding, first, (int) (last - first),
                                                                                 p.lastInRow, nonZero), false };
            slot[cell] = -1;
        }

        next = end;
    }
}

Coverage Filler::coverageAt (int x, int y) const noexcept
{
    if (! area.contains (x, y))
        return {};

    return coverage[(size_t) ((y - area.getY()) * area.getWidth() + (x - area.getX()))];
}

void Filler::fill (const juce::Image::BitmapData& image, juce::PixelARGB colour) const noexcept
{
    jassert (image.pixelFormat == juce::Image::ARGB && image.pixelStride == 4);
    const auto drawn = area.getIntersection ({ image.width, image.height });

    for (int y = drawn.getY(); y < drawn.getBottom(); ++y)
    {
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (image.getLinePointer (y));
        const auto* levels = coverage.data() + (y - area.getY()) * area.getWidth() - area.getX();

        for (int x = drawn.getX(); x < drawn.getRight(); ++x)
        {
            const auto c = levels[x];

            if (c.level == 0)
                continue;

            // (5.)
            if (c.run)
            {
                auto p = colour;
                p.multiplyAlpha ((int) c.level);

                if (p.getAlpha() >= 0xff)
                    pixels[x].set (p);
                else
                    pixels[x].blend (p);
            }
            else if (c.level >= 255)
            {
                pixels[x].blend (colour);
            }
            else
            {
                pixels[x].blend (colour, (juce::uint32) c.level);
            }
        }
    }
}

void Filler::stroke (const juce::Image::BitmapData& image, const juce::Path& path, const juce::PathStrokeType& type,
                     const juce::AffineTransform& transform, juce::Rectangle<int> tableBounds,
                     juce::Rectangle<int> clip, juce::PixelARGB colour)
{
    // As Graphics::strokePath: the outline made in the path's own coordinates,
    // flattened as finely as the context's scale asks, then filled through the
    // context's transform.
    const auto pixelScale = transform.isOnlyTranslation() ? 1.0f : std::sqrt (std::abs (transform.getDeterminant()));
    type.createStrokedPath (stroked, path, {}, pixelScale);

    if (stroked.isEmpty())
        return;

    cover (stroked, transform, tableBounds, clip);
    fill (image, colour);
}

} // namespace pathfill

#include "PathFill.h"
#include "EdgeTableLine.h"
#include "RunFill.h"
#include "VectorLevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#if defined (__SSE2__) && defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_PATH_LANES 1
#else
 #define KOLVANTIRE_PATH_LANES 0
#endif

// What this file copies from JUCE 7.0.5 (juce_graphics):
//
// 1. EdgeTable::EdgeTable (Rectangle<int>, const Path&, const AffineTransform&)
//    in geometry/juce_EdgeTable.cpp: every line of the flattened path adds an
//    edge point per step down its rows; a step is at most 256 / (1 + |dx/dy|)
//    sub-rows and never crosses a row; the point's x is rounded (roundToInt) at
//    the step's middle and clamped into the table's columns; its winding is the
//    step's height, negative for a line going down. The same expressions are
//    written here, in the same types, so they round alike; a line's set-up and
//    its step size are in EdgeTableLine.h, shared with EdgeScan.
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
// 6. PathStrokeType::createStrokedPath, in EdgeTableLine.h (3.).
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

enum Side { leftOfClip = -1, inClip = 0, rightOfClip = 1 };

using edgetable::stepSizeFor;
} // namespace

// (1.) A line's steps down its rows and the x of each step's point.
struct Filler::Steps
{
    double startX, multiplier;
    int startY, stepSize, end, direction;

    int stepAt (int y) const noexcept   { return std::min ({ stepSize, end - y, 256 - (y & 255) }); }

    int xAt (int y, const Geometry& g) const noexcept
    {
        return std::clamp (juce::roundToInt (startX + multiplier * ((y + (stepAt (y) >> 1)) - startY)),
                           g.leftLimit, g.rightLimit - 1);
    }
};

// A run of steps of one size down a line, inside the clip: the step at k
// (the middle of the step's rows, from the line's start) has the next at
// k + kStep, and its row of pixels starts at cell rowStart, the next step's at
// rowStart + rowStep. Each step's point goes into its pixel's sums and is kept
// for the second pass.
struct Filler::Runs
{
    Cell* cells;
    Point* points;
    double startX, multiplier;
    int left;

    void run (int k, int kStep, int n, int rowStart, int rowStep, int winding, int size) noexcept
    {
       #if KOLVANTIRE_PATH_LANES
        if (lanes && n >= 4)
            return runLanes (k, kStep, n, rowStart, rowStep, winding, size);
       #endif

        runPlain (k, kStep, n, rowStart, rowStep, winding, size);
    }

    void runPlain (int k, int kStep, int n, int rowStart, int rowStep, int winding, int size) noexcept
    {
        const auto counted = Cell::one + size;
        const auto high = winding * Cell::one;

        for (int i = 0; i < n; ++i, k += kStep, rowStart += rowStep)
        {
            // (1.) the point's x, rounded as JUCE rounds it.
            const auto offset = juce::roundToInt (startX + multiplier * k) - left;
            const auto cell = rowStart + (offset >> 8);
            const auto position = offset & 255;
            auto& c = cells[cell];
            c.counted += counted;
            c.moment += high + winding * position;
            *points++ = { cell, (std::int16_t) position, (std::int16_t) winding };
        }
    }

   #if KOLVANTIRE_PATH_LANES
    bool lanes = false;

    static void addTo (std::int64_t at, std::int64_t moment, std::int64_t counted) noexcept
    {
        auto& c = *reinterpret_cast<Cell*> ((std::intptr_t) at);
        c.counted += counted;
        c.moment += moment;
    }

    // Four points at a time: their x worked out as roundToInt does it (the
    // double's low 32 bits after adding 1.5 * 2^52), the same multiply and two
    // adds (no fused multiply-add), then added to their pixels one by one.
    // The last four may hold fewer; the points kept have room for the rest.
    __attribute__ ((target ("avx2"))) void runLanes (int k, int kStep, int n, int rowStart, int rowStep,
                                                     int winding, int size) noexcept
    {
        static_assert (sizeof (Point) == 8 && offsetof (Point, position) == 4 && offsetof (Point, winding) == 6);

        const auto x0 = _mm256_set1_pd (startX), m = _mm256_set1_pd (multiplier);
        const auto magic = _mm256_set1_pd (6755399441055744.0);
        const auto lowHalves = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
        const auto quarter = _mm_setr_epi32 (0, 1, 2, 3);
        auto ks = _mm_add_epi32 (_mm_set1_epi32 (k), _mm_mullo_epi32 (quarter, _mm_set1_epi32 (kStep)));
        auto rows = _mm_add_epi32 (_mm_set1_epi32 (rowStart), _mm_mullo_epi32 (quarter, _mm_set1_epi32 (rowStep)));
        const auto kStep4 = _mm_set1_epi32 (4 * kStep), rowStep4 = _mm_set1_epi32 (4 * rowStep);
        const auto lefts = _mm_set1_epi32 (left), windings = _mm_set1_epi32 (winding);
        const auto positionMask = _mm_set1_epi32 (255), windingHalves = _mm_set1_epi32 ((int) ((unsigned) winding << 16));
        const auto high = _mm256_set1_epi64x (winding * Cell::one);
        const auto counted = Cell::one + size;
        const auto base = _mm256_set1_epi64x ((std::int64_t) reinterpret_cast<std::intptr_t> (cells));
        auto* kept = points;

        for (int i = 0; i < n; i += 4)
        {
            const auto x = _mm256_add_pd (_mm256_add_pd (x0, _mm256_mul_pd (m, _mm256_cvtepi32_pd (ks))), magic);
            const auto rounded = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (x), lowHalves));
            const auto offset = _mm_sub_epi32 (rounded, lefts);
            const auto cell = _mm_add_epi32 (rows, _mm_srai_epi32 (offset, 8));
            const auto position = _mm_and_si128 (offset, positionMask);
            const auto moment = _mm256_add_epi64 (high, _mm256_cvtepi32_epi64 (_mm_mullo_epi32 (position, windings)));
            const auto at = _mm256_add_epi64 (base, _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (cell), 4));

            alignas (32) std::int64_t atOf[4], momentOf[4];
            _mm256_store_si256 (reinterpret_cast<__m256i*> (atOf), at);
            _mm256_store_si256 (reinterpret_cast<__m256i*> (momentOf), moment);

            if (n - i >= 4)
            {
                for (int j = 0; j < 4; ++j)
                    addTo (atOf[j], momentOf[j], counted);
            }
            else
            {
                for (int j = 0; j < n - i; ++j)
                    addTo (atOf[j], momentOf[j], counted);
            }

            // Kept as { cell, position, winding }: the cells beside the
            // positions with the winding in their upper half.
            const auto both = _mm_or_si128 (position, windingHalves);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (kept), _mm_unpacklo_epi32 (cell, both));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (kept + 2), _mm_unpackhi_epi32 (cell, both));
            kept += 4;

            ks = _mm_add_epi32 (ks, kStep4);
            rows = _mm_add_epi32 (rows, rowStep4);
        }

        points += n;
    }
   #endif
};

// Pass 1: a point inside the clip goes into its pixel's sums (and is kept for
// the second pass while there is room); one left of it into the row's total.
struct Filler::Summing
{
    Filler& f;
    const Geometry& g;
    bool lanes;

    // The steps from..to - 1 of a line, all inside the clip.
    void insideRun (const Steps& line, int from, int to) noexcept
    {
        // At most a step per row more than the sub-rows divided by the step.
        const auto most = (size_t) ((to - from) / line.stepSize + ((to - 1) >> 8) - (from >> 8) + 2);

        if (f.pointCount + most <= f.pointRoom && ! g.clipAtTableEdge)
        {
            Runs runs { f.cells.data(), f.points.data() + f.pointCount, line.startX, line.multiplier, g.left };
           #if KOLVANTIRE_PATH_LANES
            runs.lanes = lanes;
           #endif
            walk (line, from, to, runs, ((from >> 8) - g.firstRow) * g.width, g.width);
            f.pointCount = (size_t) (runs.points - f.points.data());
            return;
        }

        for (auto y = from; y < to;)
        {
            const auto step = line.stepAt (y);
            inside (line.xAt (y, g), y >> 8, line.direction * step, step);
            y += step;
        }
    }

    // The walk as runs of steps of one size. A step never crosses a row and
    // the steps start again at every row, so every row the line crosses whole
    // has the same steps: as many of the full size as fit, and a shorter one
    // for what is left. Each of them, down the whole rows, is a run (the
    // points' order does not matter to their pixels' sums, nor to the
    // coverage of a pixel whose points are sorted); a line so shallow that a
    // row holds more steps than it crosses rows is walked along the rows
    // instead. A row the line crosses only in part is walked along it.
    static void walk (const Steps& line, int from, int to, Runs& runs, int rowStart, int width) noexcept
    {
        const auto startY = line.startY, stepSize = line.stepSize, end = line.end, direction = line.direction;
        const auto half = stepSize >> 1, perRow = scale / stepSize, rest = scale - perRow * stepSize;
        auto y = from;

        // The steps from y to the end of its row or `to`, whichever is first.
        auto alongRow = [&]
        {
            const auto rowEnd = (y & ~255) + scale;
            const auto limit = std::min (end, rowEnd), stop = std::min (to, rowEnd);

            if (const auto n = std::min ((stop - y + stepSize - 1) / stepSize, (limit - y) / stepSize); n > 0)
            {
                runs.run (y + half - startY, stepSize, n, rowStart, 0, direction * stepSize, stepSize);
                y += n * stepSize;
            }

            if (y < stop)
            {
                const auto step = limit - y;
                runs.runPlain (y + (step >> 1) - startY, 0, 1, rowStart, 0, direction * step, step);
                y = limit;
            }

            if ((y & 255) == 0)
                rowStart += width;
        };

        if ((y & 255) != 0)
            alongRow();

        if (const auto rows = y < to ? (std::min (to, end) - y) >> 8 : 0; rows > 0)
        {
            if (perRow > rows)
            {
                for (int r = 0; r < rows; ++r)
                    runs.run (y + r * scale + half - startY, stepSize, perRow, rowStart + r * width, 0,
                              direction * stepSize, stepSize);
            }
            else
            {
                for (int i = 0; i < perRow; ++i)
                    runs.run (y + i * stepSize + half - startY, scale, rows, rowStart, width, direction * stepSize, stepSize);
            }

            if (rest > 0)
                runs.run (y + perRow * stepSize + (rest >> 1) - startY, scale, rows, rowStart, width, direction * rest, rest);

            y += rows * scale;
            rowStart += rows * width;
        }

        if (y < to)
            alongRow();
    }

    void inside (int x, int row, int winding, int size) noexcept
    {
        const auto offset = x - g.left;
        const auto cell = (row - g.firstRow) * g.width + (offset >> 8);
        const auto position = offset & 255;
        f.cells[(size_t) cell].add (position, winding, size);

        if (f.pointCount < f.pointRoom)
            f.points[f.pointCount] = { cell, (std::int16_t) position, (std::int16_t) winding };

        ++f.pointCount;
    }

    void outside (Side side, int row, int winding) noexcept
    {
        auto& edge = f.rowEdges[(size_t) (row - g.firstRow)];

        if (side == leftOfClip)
        {
            edge.leftWinding += winding;
            edge.leftTouched = true;
        }
        else
        {
            edge.rightTouched = true;
        }
    }

    // Whole rows first .. first + count - 1 on one side, each with this winding:
    // noted where the run starts and ends, added up row by row afterwards.
    void outsideRows (Side side, int first, int count, int winding) noexcept
    {
        auto& start = f.rowEdges[(size_t) (first - g.firstRow)];
        auto& end = f.rowEdges[(size_t) (first + count - g.firstRow)];

        if (side == leftOfClip)
        {
            start.fullRows[0] += winding;
            end.fullRows[0] -= winding;
            ++start.fullRows[1];
            --end.fullRows[1];
        }
        else
        {
            ++start.fullRows[2];
            --end.fullRows[2];
        }
    }
};

// Pass 2, when the points did not all fit: the lines walked again and the
// points of the pixels that need their order gathered.
struct Filler::Gathering
{
    Filler& f;
    const Geometry& g;

    void inside (int x, int row, int winding, int) noexcept
    {
        const auto offset = x - g.left;
        const auto cell = (size_t) ((row - g.firstRow) * g.width + (offset >> 8));
        const auto start = f.slot[cell];

        if (start >= 0)
            f.items[(size_t) (start + f.filled[cell]++)] = { offset & 255, winding };
    }

    void outside (Side, int, int) noexcept {}
    void outsideRows (Side, int, int, int) noexcept {}

    void insideRun (const Steps& line, int from, int to) noexcept
    {
        for (auto y = from; y < to;)
        {
            const auto step = line.stepAt (y);
            inside (line.xAt (y, g), y >> 8, line.direction * step, step);
            y += step;
        }
    }

    // The kept points of the pixels waiting for their order, in the order they were kept.
    static void gatherKept (Filler& f, bool lanes) noexcept
    {
        std::size_t i = 0;

       #if KOLVANTIRE_PATH_LANES
        if (lanes)
            i = gatherKeptLanes (f);
       #else
        juce::ignoreUnused (lanes);
       #endif

        for (; i < f.pointCount; ++i)
            gather (f, f.points[i]);
    }

    static void gather (Filler& f, const Point& p) noexcept
    {
        if (const auto start = f.slot[(size_t) p.cell]; start >= 0)
            f.items[(size_t) (start + f.filled[(size_t) p.cell]++)] = { p.position, p.winding };
    }

   #if KOLVANTIRE_PATH_LANES
    // Eight points at a time: few pixels wait, so most eights hold none of
    // theirs and are passed over on their cells' slots alone.
    __attribute__ ((target ("avx2"))) static std::size_t gatherKeptLanes (Filler& f) noexcept
    {
        const auto* const points = f.points.data();
        const auto* const slots = f.slot.data();
        const auto none = _mm256_set1_epi32 (-1);
        const auto n = f.pointCount & ~(std::size_t) 7;

        for (std::size_t i = 0; i < n; i += 8)
        {
            const auto a = _mm256_loadu_ps (reinterpret_cast<const float*> (points + i));
            const auto b = _mm256_loadu_ps (reinterpret_cast<const float*> (points + i + 4));
            const auto cells = _mm256_castps_si256 (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            const auto waiting = _mm256_cmpgt_epi32 (_mm256_i32gather_epi32 (slots, cells, 4), none);

            if (! _mm256_testz_si256 (waiting, waiting))
                for (auto j = i; j < i + 8; ++j)
                    gather (f, points[j]);
        }

        return n;
    }
   #endif
};

template <typename Sink>
bool Filler::addLine (const Geometry& g, const Line& line, Sink& sink)
{
    // (1.) as JUCE writes it, rows relative to the table's top.
    const auto span = edgetable::lineRows (line.y1, line.y2, g.topLimit, g.heightLimit);
    const auto startY = span.startY;
    const auto direction = span.direction;

    // Rows outside the clip are emptied by it afterwards; a step never crosses
    // a row, so the steps inside come out the same when the walk starts at the
    // clip's first row.
    auto y1 = std::max (span.y1, g.firstRow * scale);
    auto y2 = std::min (span.y2, g.endRow * scale);

    if (y1 >= y2)
        return false;

    const double startX = 256.0f * line.x1;
    const double multiplier = (line.x2 - line.x1) / (line.y2 - line.y1);
    const auto stepSize = stepSizeFor (multiplier);

    auto stepAt = [&] (int y) { return std::min ({ stepSize, y2 - y, 256 - (y & 255) }); };

    auto xAt = [&] (int y)
    {
        const auto x = juce::roundToInt (startX + multiplier * ((y + (stepAt (y) >> 1)) - startY));

        if (x < g.leftLimit)
            return g.leftLimit;

        return x >= g.rightLimit ? g.rightLimit - 1 : x;
    };

    auto sideOf = [&g] (int x) { return x < g.left ? leftOfClip : x >= g.right ? rightOfClip : inClip; };

    // Where the step holding sub-row y starts: steps run from the walk's
    // start and start again at every row.
    auto stepStartAt = [&] (int y)
    {
        const auto rowBase = std::max (y1, y & ~255);
        return rowBase + ((y - rowBase) / stepSize) * stepSize;
    };

    // The steps from..to - 1 all on one side of the clip: their windings add up
    // row by row, their places do not matter.
    auto addOutside = [&] (int from, int to, Side side)
    {
        auto y = from;

        if (y < to && ((y & 255) != 0 || to - y < scale))
        {
            const auto rowEnd = std::min (to, (y & ~255) + scale);
            sink.outside (side, y >> 8, direction * (rowEnd - y));
            y = rowEnd;
        }

        if (const auto rows = (to - y) >> 8; rows > 0)
        {
            sink.outsideRows (side, y >> 8, rows, direction * scale);
            y += rows * scale;
        }

        if (y < to)
            sink.outside (side, y >> 8, direction * (to - y));
    };

    {
        // The points' x lie between the line's x at its first and last rows:
        // a line that stays inside the clip there has all its points inside;
        // one that stays a sub-pixel or more beyond an edge of the clip has
        // them all on that side, unless the table ends there too and they
        // are clamped into the clip's last column.
        const auto xFirst = startX + multiplier * (y1 - startY), xLast = startX + multiplier * (y2 - startY);
        const auto xLow = std::min (xFirst, xLast), xHigh = std::max (xFirst, xLast);

        if (xLow >= g.left && xHigh <= g.right - 1)
        {
            sink.insideRun ({ startX, multiplier, startY, stepSize, y2, direction }, y1, y2);
            return true;
        }

        if (xHigh <= g.left - 1 && xLow > -saneRange && g.leftLimit < g.left)
        {
            addOutside (y1, y2, leftOfClip);
            return false;
        }

        if (xLow >= g.right && xHigh < saneRange && g.rightLimit > g.right)
        {
            addOutside (y1, y2, rightOfClip);
            return false;
        }
    }

    const auto firstStep = y1, lastStep = stepStartAt (y2 - 1);
    const auto xa = startX + multiplier * (firstStep - startY), xb = startX + multiplier * (lastStep - startY);

    if (! (std::abs (xa) < saneRange && std::abs (xb) < saneRange))
    {
        // Every point as it comes.
        auto reaches = false;

        for (auto y = y1; y < y2;)
        {
            const auto step = stepAt (y);
            const auto x = xAt (y);
            const auto side = sideOf (x);

            if (side == inClip)
                sink.inside (x, y >> 8, direction * step, step);
            else
                sink.outside (side, y >> 8, direction * step);

            reaches = reaches || side == inClip;
            y += step;
        }

        return reaches;
    }

    // x follows y monotonically, so the steps fall into at most three runs:
    // on one side of the clip, inside it, on its other side. The runs' ends
    // are found from the line's equation and checked point by point.
    const auto firstSide = sideOf (xAt (firstStep)), lastSide = sideOf (xAt (lastStep));

    auto firstStepOff = [&] (int from, Side side, int edge)
    {
        // The first step at or after `from` that is not on `side`.
        const auto guess = (double) startY + ((double) edge - startX) / multiplier;
        auto y = stepStartAt (juce::jlimit (from, y2 - 1, (int) juce::jlimit (-1.0e9, 1.0e9, guess)));

        while (y > from && sideOf (xAt (stepStartAt (y - 1))) != side)
            y = stepStartAt (y - 1);

        while (y < y2 && sideOf (xAt (y)) == side)
            y += stepAt (y);

        return y;
    };

    auto insideFrom = y1, insideTo = y2;

    if (firstSide != inClip)
    {
        insideFrom = firstSide == lastSide ? y2 : firstStepOff (y1, firstSide, firstSide == leftOfClip ? g.left : g.right);
        addOutside (y1, insideFrom, firstSide);
    }

    if (lastSide != inClip && lastSide != firstSide)
    {
        // The first step that reaches the last side.
        insideTo = insideFrom;

        if (insideTo < y2)
        {
            const auto edge = lastSide == leftOfClip ? g.left : g.right;
            const auto guess = (double) startY + ((double) edge - startX) / multiplier;
            insideTo = stepStartAt (juce::jlimit (insideFrom, y2 - 1, (int) juce::jlimit (-1.0e9, 1.0e9, guess)));

            while (insideTo > insideFrom && sideOf (xAt (stepStartAt (insideTo - 1))) == lastSide)
                insideTo = stepStartAt (insideTo - 1);

            while (insideTo < y2 && sideOf (xAt (insideTo)) != lastSide)
                insideTo += stepAt (insideTo);
        }

        addOutside (insideTo, y2, lastSide);
    }

    sink.insideRun ({ startX, multiplier, startY, stepSize, y2, direction }, insideFrom, insideTo);
    return insideFrom < insideTo;
}

//==============================================================================
Filler::Filler (int largestClipWidth, int largestClipHeight, int pointsKept)
    : maxWidth (std::max (largestClipWidth, 1)), maxHeight (std::max (largestClipHeight, 1)),
      pointRoom ((size_t) std::max (pointsKept, 0))
{
    const auto cellCount = (size_t) (maxWidth * maxHeight);

    // Sized once and written through here, so a new screen's first frames
    // touch no fresh pages.
    cells.assign (cellCount, Cell {});
    coverage.assign (cellCount, Coverage {});
    slot.assign (cellCount, -1);
    filled.assign (cellCount, 0);
    pending.assign (cellCount, Pending {});
    pending.clear();
    rowEdges.assign ((size_t) maxHeight + 1, RowEdge {});
    // Room for three more: a run of points is kept four at a time.
    points.assign (pointRoom + 3, Point {});
    items.assign (16384, Item {});
    lines.assign (8192, Line {});
    lines.clear();
    flatteningStack.assign (edgetable::Flattening::stackRoom, 0.0f);
    sections.assign (4096, {});
    sections.clear();

    for (int i = 0; i < 8192; ++i)
        stroked.lineTo ((float) i, 0.0f);

    stroked.clear();
}

void Filler::cover (const juce::Path& path, const juce::AffineTransform& transform,
                    juce::Rectangle<int> tableBounds, juce::Rectangle<int> clip)
{
    if (! start (path.isUsingNonZeroWinding(), tableBounds, clip))
        return;

    Summing sink { *this, geometry, lanes };
    edgetable::Flattening it (path, transform, flatteningStack);

    while (it.next())
        add (sink, { it.x1, it.y1, it.x2, it.y2 });

    finish();
}

bool Filler::start (bool nonZeroWinding, juce::Rectangle<int> tableBounds, juce::Rectangle<int> clip)
{
    area = clip.getIntersection (tableBounds);
    jassert (area == clip && area.getWidth() <= maxWidth && area.getHeight() <= maxHeight);
    area.setSize (std::min (area.getWidth(), maxWidth), std::min (area.getHeight(), maxHeight));
    nonZero = nonZeroWinding;

    const auto w = area.getWidth(), h = area.getHeight();
    std::fill_n (rowEdges.begin(), h + 1, RowEdge {});   // (the cells are left cleared by the last cover)
    pointCount = 0;
    lines.clear();
    pending.clear();

    if (area.isEmpty())
        return false;

    geometry.topLimit = scale * tableBounds.getY();
    geometry.heightLimit = scale * tableBounds.getHeight();
    geometry.leftLimit = scale * tableBounds.getX();
    geometry.rightLimit = scale * tableBounds.getRight();
    geometry.firstRow = area.getY() - tableBounds.getY();
    geometry.endRow = area.getBottom() - tableBounds.getY();
    geometry.left = scale * area.getX();
    geometry.right = scale * area.getRight();
    geometry.width = w;
    geometry.clipAtTableEdge = area.getX() == tableBounds.getX() || area.getRight() == tableBounds.getRight();
    lanes = vectorlevel::atLeast (vectorlevel::Level::avx2);
    return true;
}

void Filler::add (Summing& sink, const Line& line)
{
    // Only lines with points inside the clip can be needed again.
    if (addLine (geometry, line, sink))
        lines.push_back (line);
}

void Filler::finish()
{
    resolveRows();
    resolvePending();
}

void Filler::resolveRows()
{
    const auto w = area.getWidth(), h = area.getHeight();

    int fullRows[3] {};

    for (int r = 0; r < h; ++r)
    {
        auto* row = cells.data() + r * w;
        auto& edge = rowEdges[(size_t) r];

        // The runs of whole rows beside the clip, added up down to this row.
        for (int k = 0; k < 3; ++k)
            fullRows[k] += edge.fullRows[k];

        edge.leftWinding += fullRows[0];
        edge.leftTouched = edge.leftTouched || fullRows[1] > 0;
        edge.rightTouched = edge.rightTouched || fullRows[2] > 0;

        // (3.) what lies left of the clip is one point at its left edge: the
        // row starts with its winding, and the first pixel holds a point.
        if (edge.leftTouched)
            row[0].counted += Cell::one;

        // (2.) the row's last level is 0: it matters only where the windings
        // of a row do not cancel (an open path) and its last point is inside.
        int total = edge.leftWinding, last = -1;

        if (! edge.rightTouched)
        {
            for (int c = 0; c < w; ++c)
            {
                total += row[c].sum();
                last = row[c].count() > 0 ? c : last;
            }
        }

        const auto forceZero = total != 0 && ! edge.rightTouched;
        auto* out = coverage.data() + r * w;
        auto winding = edge.leftWinding;

        for (int c = 0; c < w; ++c)
        {
            auto& cell = row[c];
            const auto count = cell.count(), sum = cell.sum(), weighted = cell.weighted();
            auto waits = false;

            if (count == 0)
            {
                out[c] = { (std::uint8_t) (forceZero && c > last ? 0 : levelOf (winding, nonZero)), true };
            }
            else if (forceZero && c == last)
            {
                pending.push_back ({ r * w + c, winding, true });
                waits = true;
            }
            else
            {
                // (4.) with the windings' range across the pixel: wholly
                // saturated, or wholly on one side of zero and below 256,
                // where the coverage is linear in the points and their order
                // does not matter.
                const auto rise = (cell.magnitude() + sum) / 2;
                const auto fall = (cell.magnitude() - sum) / 2;
                const auto low = winding - fall, high = winding + rise;
                const auto area256 = scale * (winding + sum) - weighted;

                if (nonZero && (low >= 255 || high <= -255))
                    out[c] = { 255, false };
                else if (count == 1 && ! (c == 0 && edge.leftTouched))
                    // One point: its position is what its winding weighs.
                    out[c] = { (std::uint8_t) ((weighted / sum * levelOf (winding, nonZero)
                                                + (scale - weighted / sum) * levelOf (winding + sum, nonZero)) / scale),
                               false };
                else if (low >= 0 && high <= 255)
                    out[c] = { (std::uint8_t) (area256 / scale), false };
                else if (high <= 0 && low >= -255)
                    out[c] = { (std::uint8_t) (-area256 / scale), false };
                else
                    pending.push_back ({ r * w + c, winding, false }), waits = true;
            }

            winding += sum;

            // Cleared for the next cover; a pixel still to be resolved is cleared then.
            if (! waits)
                cell = {};
        }
    }
}

void Filler::resolvePending()
{
    const auto w = area.getWidth();
    const auto kept = pointCount <= pointRoom;
    size_t next = 0;

    while (next < pending.size())
    {
        // As many pixels as the gathering room holds (always at least one).
        int used = 0;
        auto end = next;

        while (end < pending.size())
        {
            const auto cell = (size_t) pending[end].cell;
            const auto count = cells[cell].count();

            if (end > next && used + count > (int) items.size())
                break;

            if (count > (int) items.size())
                items.resize ((size_t) count);

            // (3.) the point standing for everything left of the clip is in
            // the winding the row starts with; it takes no room.
            const auto& edge = rowEdges[cell / (size_t) w];
            slot[cell] = used;
            filled[cell] = 0;
            used += count - (cell % (size_t) w == 0 && edge.leftTouched ? 1 : 0);
            ++end;
        }

        if (kept)
        {
            Gathering::gatherKept (*this, vectorlevel::atLeast (vectorlevel::Level::avx2));
        }
        else
        {
            Gathering sink { *this, geometry };

            for (const auto& line : lines)
                addLine (geometry, line, sink);
        }

        for (auto i = next; i < end; ++i)
        {
            const auto& p = pending[i];
            const auto cell = (size_t) p.cell;
            auto* first = items.data() + slot[cell];
            auto* last = first + filled[cell];

            // A handful of points: sorted by insertion.
            for (auto* a = first + 1; a < last; ++a)
                for (auto* b = a; b > first && b[-1].position > b[0].position; --b)
                    std::swap (b[-1], b[0]);

            coverage[cell] = { (std::uint8_t) coverageOf (p.winding, first, (int) (last - first), p.lastInRow, nonZero), false };
            slot[cell] = -1;
            cells[cell] = {};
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

#if KOLVANTIRE_RUNFILL_AVX2
namespace
{
// (5.) eight pixels at a time. Each of JUCE's three blends is a blend of the
// colour with its channels first scaled by m / 256 (m * channel >> 8): a run's
// multiplyAlpha (level) is m = level + 1, and its colour, blended, comes out
// as it is when opaque, as written; blend (colour, level) is m = level; a full
// pixel's blend (colour) is m = 256, as is a run at 255. A level of 0 gives
// no colour, which blends back the pixel as it was.
__attribute__ ((target ("avx2"))) int fillLanes (juce::PixelARGB* pixels, const Coverage* levels, int x, int end,
                                                 juce::PixelARGB colour) noexcept
{
    static_assert (sizeof (Coverage) == 2 && offsetof (Coverage, level) == 0 && offsetof (Coverage, run) == 1);

    const auto mask = _mm256_set1_epi32 (0x00ff00ff);
    const auto source = _mm256_set1_epi32 ((int) colour.getNativeARGB());
    const auto even = _mm256_and_si256 (source, mask), odd = _mm256_and_si256 (_mm256_srli_epi32 (source, 8), mask);
    const auto lowBytes = _mm_set1_epi16 (0xff), ones = _mm_set1_epi16 (1);

    for (; x + 8 <= end; x += 8)
    {
        const auto both = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (levels + x));
        const auto level = _mm_and_si128 (both, lowBytes);

        if (_mm_testz_si128 (level, level))
            continue;

        const auto raised = _mm_or_si128 (_mm_srli_epi16 (both, 8), _mm_and_si128 (_mm_cmpeq_epi16 (level, lowBytes), ones));
        const auto m16 = _mm256_cvtepu16_epi32 (_mm_add_epi16 (level, raised));
        const auto m = _mm256_or_si256 (m16, _mm256_slli_epi32 (m16, 16));
        const auto scaled = _mm256_or_si256 (_mm256_and_si256 (_mm256_mullo_epi16 (odd, m), _mm256_set1_epi32 ((int) 0xff00ff00)),
                                             _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (even, m), 8), mask));
        auto* p = reinterpret_cast<__m256i*> (pixels + x);
        _mm256_storeu_si256 (p, runfill::blendEight (_mm256_loadu_si256 (p), scaled));
    }

    return x;
}
} // namespace
#endif

void Filler::fill (const juce::Image::BitmapData& image, juce::PixelARGB colour) const noexcept
{
    jassert (image.pixelFormat == juce::Image::ARGB && image.pixelStride == 4);
    const auto drawn = area.getIntersection ({ image.width, image.height });
   #if KOLVANTIRE_RUNFILL_AVX2
    const auto eights = vectorlevel::atLeast (vectorlevel::Level::avx2);
   #endif

    for (int y = drawn.getY(); y < drawn.getBottom(); ++y)
    {
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (image.getLinePointer (y));
        const auto* levels = coverage.data() + (y - area.getY()) * area.getWidth() - area.getX();
        auto x = drawn.getX();

       #if KOLVANTIRE_RUNFILL_AVX2
        if (eights)
            x = fillLanes (pixels, levels, x, drawn.getRight(), colour);
       #endif

        for (; x < drawn.getRight(); ++x)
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

// The outline's lines as the flattening iterator hands a path of straight
// lines on: each point seen through the transform, a closed sub-path ending
// with a line back to its start unless it is there already.
struct Filler::Outline
{
    Filler& f;
    Summing& sink;
    const juce::AffineTransform& transform;
    const bool isIdentityTransform = transform.isIdentity();
    float x = 0, y = 0, closeX = 0, closeY = 0;

    void startNewSubPath (float px, float py) noexcept
    {
        if (! isIdentityTransform)
            transform.transformPoint (px, py);

        closeX = x = px;
        closeY = y = py;
    }

    void lineTo (float px, float py)
    {
        if (! isIdentityTransform)
            transform.transformPoint (px, py);

        lineToPoint (px, py);
    }

    void closeSubPath()
    {
        if (x != closeX || y != closeY)
            lineToPoint (closeX, closeY);
    }

    // Only rounded ends make curves, and strokes with them go through a Path.
    void cubicTo (float, float, float, float, float, float) noexcept
    {
        jassertfalse;
    }

    void lineToPoint (float px, float py)
    {
        f.add (sink, { x, y, px, py });
        x = px;
        y = py;
    }
};

void Filler::stroke (const juce::Image::BitmapData& image, const juce::Path& path, const juce::PathStrokeType& type,
                     const juce::AffineTransform& transform, juce::Rectangle<int> tableBounds,
                     juce::Rectangle<int> clip, juce::PixelARGB colour)
{
    if (edgetable::Stroking::isStraight (path, type))
    {
        // The outline's lines straight into the sums, no Path built. JUCE's
        // outline is empty (and nothing is filled) without lines to stroke.
        if (type.getStrokeThickness() <= 0 || path.isEmpty())
            return;

        if (start (true, tableBounds, clip))
        {
            Summing sink { *this, geometry, lanes };
            Outline outline { *this, sink, transform };
            edgetable::Stroking::strokeStraight (path, type, sections, outline);
            finish();
        }

        fill (image, colour);
        return;
    }

    // As Graphics::strokePath: the outline made in the path's own coordinates,
    // flattened as finely as the context's scale asks, then filled through the
    // context's transform.
    const auto pixelScale = transform.isOnlyTranslation() ? 1.0f : std::sqrt (std::abs (transform.getDeterminant()));
    edgetable::Stroking::createStrokedPath (stroked, path, type, {}, pixelScale, sections, flatteningStack);

    if (stroked.isEmpty())
        return;

    cover (stroked, transform, tableBounds, clip);
    fill (image, colour);
}

} // namespace pathfill

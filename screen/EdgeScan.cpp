/*
 * Builds and combines per-row coverage lists in the manner of juce::EdgeTable: each row of an area
 * holds a list of (x, level) items sorted by x, and each level holds from its x up to the next
 * item's x. scan flattens a path into edge points, buckets them by row and turns their summed
 * windings into levels. scanRectangle fills the rows directly, and clipTo intersects them with
 * another EdgeScan's rows. All rows share one items buffer, indexed through rowStart and rowCount.
 * merging is a second buffer of the same size: sortRow uses it as scratch, and clipTo writes into
 * it before the two buffers swap.
 */
#include "EdgeScan.h"
#include "EdgeTableLine.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

// Each buffer starts with at least one slot, so the doubling in growPoints always adds room; the
// row arrays get one more entry than there are rows.
EdgeScan::EdgeScan (int maxRows, int maxPoints)
    : points ((size_t) std::max (maxPoints, 1)),
      rowStart ((size_t) std::max (maxRows, 1) + 1),
      rowCount ((size_t) std::max (maxRows, 1) + 1),
      items ((size_t) std::max (maxPoints, 1)),
      merging ((size_t) std::max (maxPoints, 1)),
      flatteningStack (edgetable::Flattening::stackRoom)
{
}

void EdgeScan::growPoints()
{
    points.resize (points.size() * 2);
}

inline void EdgeScan::addEdgePoint (int x, int row, int winding)
{
    // Out of line, the growing kept the scan's inner loop from taking this in.
    if (numPoints == (int) points.size()) [[unlikely]]
        growPoints();

    points[(size_t) numPoints++] = { row, x, winding };
}

void EdgeScan::reserveRows (int height)
{
    // The row arrays only ever grow, so a later, smaller area reuses them.
    if ((size_t) height + 1 > rowCount.size())
    {
        rowCount.resize ((size_t) height + 1);
        rowStart.resize ((size_t) height + 1);
    }
}

void EdgeScan::reserveItems (size_t count)
{
    // The merge in sortRow uses the same slots of both buffers.
    if (count > items.size())
    {
        // Both buffers are resized together and never below points.size(), so each items slot has
        // a merging slot at the same index.
        const auto size = std::max (count, points.size());
        items.resize (size);
        merging.resize (size);
    }
}

void EdgeScan::scan (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform)
{
    bounds = area;
    numPoints = 0;

    const auto height = std::max (bounds.getHeight(), 0);
    reserveRows (height);

    // juce::EdgeTable's path constructor, point for point.
    const auto leftLimit = scale * bounds.getX();
    const auto topLimit = scale * bounds.getY();
    const auto rightLimit = scale * bounds.getRight();
    const auto heightLimit = scale * bounds.getHeight();

    edgetable::Flattening iter (path, transform, flatteningStack);

    while (iter.next())
    {
        // lineRows gives the segment's span in sub-row units, clipped to the area, along with its
        // start and direction; a span that is empty after clipping adds nothing.
        auto [y1, y2, startY, direction] = edgetable::lineRows (iter.y1, iter.y2, topLimit, heightLimit);

        if (y1 < y2)
        {
            const double startX = 256.0f * iter.x1;
            const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
            const auto stepSize = edgetable::stepSizeFor (multiplier);

            do
            {
                // A step never passes the next multiple of 256 or the slope-dependent stepSize, so
                // each point falls in one row; x is taken at the middle of the step.
                const auto step = juce::jmin (stepSize, y2 - y1, 256 - (y1 & 255));
                auto x = juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY));

                // Pinning x inside the area keeps an edge that lies beyond the left or right side
                // counting toward the winding at that border.
                if (x < leftLimit)
                    x = leftLimit;
                else if (x >= rightLimit)
                    x = rightLimit - 1;

                // The winding is weighted by the step's height, so a step through half a row adds
                // half of what a full row adds.
                addEdgePoint (x, y1 / scale, direction * step);
                y1 += step;
            }
            while (y1 < y2);
        }
    }

    // The points gathered by row, each row in the order its points came.
    std::fill (rowCount.begin(), rowCount.begin() + height, 0);

    // This is a counting sort: the points are counted per row, prefix sums give each row's first
    // slot, and each point is then put in its row's next free slot. For example, counts of 2, 0
    // and 3 give rowStart values of 0, 2 and 2.
    for (int i = 0; i < numPoints; ++i)
        ++rowCount[(size_t) points[(size_t) i].row];

    int start = 0;

    for (int r = 0; r < height; ++r)
    {
        rowStart[(size_t) r] = start;
        start += rowCount[(size_t) r];
    }

    // items is grown only after counting, because numPoints can outgrow it when points doubled
    // during the scan.
    reserveItems ((size_t) numPoints);

    // The counts are reused as each row's fill position; after the loop they equal the counts
    // again.
    std::fill (rowCount.begin(), rowCount.begin() + height, 0);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto& p = points[(size_t) i];
        items[(size_t) (rowStart[(size_t) p.row] + rowCount[(size_t) p.row]++)] = { p.x, p.winding };
    }

    sanitiseLevels (path.isUsingNonZeroWinding());
}

void EdgeScan::sortRow (Item* begin, int n) noexcept
{
    // Points along one stretch of an edge come in order of x, one way or the
    // other, so a row is a few sorted runs: merge them rather than sort the
    // row whole. Only the order of x matters; levels at equal x are summed.
    constexpr int maxRuns = 16;
    auto byX = [] (const Item& a, const Item& b) { return a.x < b.x; };
    auto* end = begin + n;
    int ends[maxRuns];
    int runs = 0;

    // The row is split into maximal runs, and descending runs are reversed so that all runs
    // ascend. For x = 5, 9, 12, 7, 3 the runs are 5 9 12 and 7 3, the second becoming 3 7, and
    // ends holds 3 and 5.
    for (auto* p = begin; p < end; ++runs)
    {
        // With more runs than ends can hold, the row is far from sorted, so it falls back to a
        // full sort.
        if (runs == maxRuns)
        {
            std::sort (begin, end, byX);
            return;
        }

        auto* q = p + 1;

        if (q < end && q->x < p->x)
        {
            while (q < end && q->x <= (q - 1)->x)
                ++q;

            std::reverse (p, q);
        }
        else
        {
            while (q < end && q->x >= (q - 1)->x)
                ++q;
        }

        ends[runs] = (int) (q - begin);
        p = q;
    }

    // Neighbouring runs merged pairwise through this row's slots of the second buffer.
    auto* scratch = merging.data() + (begin - items.data());

    // Each pass roughly halves the run count, and an odd last run is carried over unmerged; the
    // example above needs one pass to give 3 5 7 9 12.
    while (runs > 1)
    {
        int merged = 0, from = 0;

        for (int r = 0; r < runs; r += 2)
        {
            if (r + 1 == runs)
            {
                ends[merged++] = ends[r];
                break;
            }

            const auto mid = ends[r], to = ends[r + 1];
            std::merge (begin + from, begin + mid, begin + mid, begin + to, scratch + from, byX);
            // Copying back leaves the row in items for the next pass; the scratch slots used
            // belong only to this row.
            std::copy (scratch + from, scratch + to, begin + from);
            ends[merged++] = to;
            from = to;
        }

        runs = merged;
    }
}

void EdgeScan::sanitiseLevels (bool useNonZeroWinding) noexcept
{
    // juce::EdgeTable::sanitiseLevels: relative windings to absolute levels.
    for (int y = 0; y < bounds.getHeight(); ++y)
    {
        const auto num = rowCount[(size_t) y];

        if (num > 0)
        {
            auto* items0 = items.data() + rowStart[(size_t) y];
            auto* itemsEnd = items0 + num;
            sortRow (items0, num);

            auto* src = items0;
            auto* out = items0;
            auto correctedNum = num;
            int level = 0;

            // level is the running sum of windings along the row, with items at the same x folded
            // into one item.
            while (src < itemsEnd)
            {
                level += src->level;
                const auto x = src->x;
                ++src;

                while (src < itemsEnd && src->x == x)
                {
                    level += src->level;
                    ++src;
                    --correctedNum;
                }

                auto corrected = std::abs (level);

                // A magnitude below scale passes through as partial coverage. With nonzero
                // winding, anything larger becomes full (255). With even-odd filling, the value is
                // folded into a 0 to 511 cycle and its upper part is mirrored, so coverage falls
                // again as the winding grows.
                if (corrected / scale)
                {
                    if (useNonZeroWinding)
                    {
                        corrected = 255;
                    }
                    else
                    {
                        corrected &= 511;

                        if (corrected / scale)
                            corrected = 511 - corrected;
                    }
                }

                out->x = x;
                out->level = corrected;
                ++out;
            }

            // rowCount shrinks by the number of duplicates folded away, and the row's last item is
            // always made the closing level 0.
            rowCount[(size_t) y] = correctedNum;
            (out - 1)->level = 0;
        }
    }
}

void EdgeScan::setRun (int row, int x1, int x2, int level) noexcept
{
    // Row r's pair of items sits at slots 2r and 2r + 1, so callers must first reserve 2 * height
    // items.
    rowStart[(size_t) row] = 2 * row;
    rowCount[(size_t) row] = 2;
    items[(size_t) (2 * row)] = { x1, level };
    items[(size_t) (2 * row + 1)] = { x2, 0 };
}

void EdgeScan::scanRectangle (juce::Rectangle<int> area)
{
    // juce::EdgeTable (Rectangle<int>): every row one run at full level.
    bounds = area;
    numPoints = 0;
    const auto height = std::max (bounds.getHeight(), 0);
    reserveRows (height);
    reserveItems (2 * (size_t) height);

    for (int y = 0; y < height; ++y)
        setRun (y, scale * area.getX(), scale * area.getRight(), 255);
}

void EdgeScan::scanRectangle (juce::Rectangle<float> area)
{
    // juce::EdgeTable (Rectangle<float>): a run per row, its level the part of
    // the row the rectangle covers, in a table two rows and columns larger.
    jassert (! area.isEmpty());
    // The bounds start at the floored x and at the row holding the top edge, and they get two
    // extra rows and columns so the fractional ends have room.
    bounds = { (int) std::floor (area.getX()), juce::roundToInt (area.getY() * 256.0f) / scale,
               2 + (int) area.getWidth(), 2 + (int) area.getHeight() };
    numPoints = 0;
    const auto height = bounds.getHeight();
    reserveRows (height);
    reserveItems (2 * (size_t) height);
    // The counts are cleared so that rows past the last covered one, which the extra height allows
    // for, stay empty.
    std::fill (rowCount.begin(), rowCount.begin() + height, 0);

    const auto x1 = juce::roundToInt ((float) scale * area.getX());
    const auto x2 = juce::roundToInt ((float) scale * area.getRight());
    const auto y1 = juce::roundToInt ((float) scale * area.getY()) - (bounds.getY() * scale);
    const auto y2 = juce::roundToInt ((float) scale * area.getBottom()) - (bounds.getY() * scale);

    if (x2 <= x1 || y2 <= y1)
    {
        bounds.setHeight (0);
        return;
    }

    auto run = [&] (int row, int level) { setRun (row, x1, x2, level); };

    // A rectangle that lies within one row gets a single run whose level is its height in
    // sub-rows.
    if (y1 / scale == y2 / scale)
    {
        run (0, y2 - y1);
        return;
    }

    run (0, 255 - (y1 & 255));
    int row = 1;

    for (; row < y2 / scale; ++row)
        run (row, 255);

    jassert (row < height);
    run (row, y2 & 255);
}

bool EdgeScan::isEmpty() const noexcept
{
    // A row with fewer than two items has no run, because a lone item is only the closing level 0.
    for (int y = 0; y < bounds.getHeight(); ++y)
        if (rowCount[(size_t) y] > 1)
            return false;

    return true;
}

void EdgeScan::clipTo (const EdgeScan& other)
{
    // juce::EdgeTable::clipToEdgeTable. JUCE clips each row in place, in the
    // table's spare row and stride; here the clipped rows go to the second
    // buffer, which then takes the first one's place.
    const auto clipped = other.bounds.getIntersection (bounds);

    if (clipped.isEmpty())
    {
        bounds.setHeight (0);
        return;
    }

    const auto top = clipped.getY() - bounds.getY();
    const auto bottom = clipped.getBottom() - bounds.getY();

    if (bottom < bounds.getHeight())
        bounds.setHeight (bottom);

    if (clipped.getRight() < bounds.getRight())
        bounds.setRight (clipped.getRight());

    const auto otherFirst = clipped.getY() - other.bounds.getY();
    size_t room = 0;

    // Each output item comes from an item of one of the two rows, plus one closing item, so this
    // sum is enough room for the clipped rows.
    for (int i = top; i < bottom; ++i)
        room += (size_t) (rowCount[(size_t) i] + other.rowCount[(size_t) (otherFirst + i - top)] + 1);

    reserveItems (room);
    // Rows above the clip are emptied rather than moving the bounds' top.
    std::fill (rowCount.begin(), rowCount.begin() + top, 0);
    int used = 0;

    for (int i = top; i < bottom; ++i)
    {
        const auto o = (size_t) (otherFirst + i - top);
        // The clipped rows are packed one after another into merging, and rowStart is pointed at
        // them; the swap then makes them the items buffer.
        auto* dest = merging.data() + used;
        const auto n = intersectRow (items.data() + rowStart[(size_t) i], rowCount[(size_t) i],
                                     other.items.data() + other.rowStart[o], other.rowCount[o], dest);
        rowStart[(size_t) i] = used;
        rowCount[(size_t) i] = n;
        used += n;
    }

    std::swap (items, merging);
}

int EdgeScan::intersectRow (const Item* line, int count, const Item* other, int otherCount, Item* dest) const noexcept
{
    // juce::EdgeTable::intersectWithEdgeTableLine, writing the row to dest.
    if (count == 0)
        return 0;

    if (otherCount == 0)
        return 0;

    const auto right = bounds.getRight() * scale;

    // When the other row is one full-level run, only its x range matters, so this row is just cut
    // to that range.
    if (otherCount == 2 && other[0].level >= 255)
    {
        // juce::EdgeTable::clipEdgeTableLineToRange on a copy of the row.
        const auto x1 = other[0].x, x2 = std::min (right, other[1].x);
        std::copy (line, line + count, dest);
        int last = count - 1;

        // Cutting at x2 drops the items past it, and the last kept item becomes the closing (x2,
        // 0); a row that starts at or after x2 has nothing left.
        if (x2 < dest[last].x)
        {
            if (x2 <= dest[0].x)
                return 0;

            while (x2 < dest[last - 1].x)
            {
                --count;
                --last;
            }

            dest[last] = { x2, 0 };
        }

        // Cutting at x1 walks back to the last item at or before x1, shifts it and the items after
        // it to the front, and sets its x to x1, so the level in force at x1 is kept.
        if (x1 > dest[0].x)
        {
            while (dest[last].x > x1)
                --last;

            if (last > 0)
            {
                count -= last;
                std::copy (dest + last, dest + last + count, dest);
            }

            dest[0].x = x1;
        }

        return count;
    }

    // JUCE reads each side's next x as it takes a level, past the row's end
    // once the row is done; that x is never used, so here it is 0.
    auto next = [] (const Item*& p, int& n) { ++p; return --n > 0 ? p->x : 0; };
    // The two rows are merged by x, and each side's current level is updated as its items are
    // passed; an equal x advances both sides together.
    auto x1 = line->x, x2 = other->x;
    int level1 = 0, level2 = 0, total = 0;
    int lastX = std::numeric_limits<int>::min(), lastLevel = 0;

    while (count > 0 && otherCount > 0)
    {
        int nextX;

        if (x1 <= x2)
        {
            if (x1 == x2)
            {
                level2 = other->level;
                x2 = next (other, otherCount);
            }

            nextX = x1;
            level1 = line->level;
            x1 = next (line, count);
        }
        else
        {
            nextX = x2;
            level2 = other->level;
            x2 = next (other, otherCount);
        }

        if (nextX > lastX)
        {
            if (nextX >= right)
                break;

            lastX = nextX;
            // The combined coverage is the product of both levels, scaled back down; a side at
            // level 0 gives 0 whatever the other side holds.
            const auto nextLevel = (level1 * (level2 + 1)) / scale;
            jassert (juce::isPositiveAndBelow (nextLevel, 256));

            // An item is written only when the combined level changes, so neighbours with equal
            // levels stay one run.
            if (nextLevel != lastLevel)
            {
                dest[total++] = { nextX, nextLevel };
                lastLevel = nextLevel;
            }
        }
    }

    // A row that is still covered when either side runs out, or when right is reached, is closed
    // at right.
    if (lastLevel > 0)
        dest[total++] = { right, 0 };

    return total;
}

#include "EdgeScan.h"
#include "EdgeTableLine.h"

#include <algorithm>
#include <cstdlib>

EdgeScan::EdgeScan (int maxRows, int maxPoints)
    : points ((size_t) std::max (maxPoints, 1)),
      rowStart ((size_t) std::max (maxRows, 1) + 1),
      rowCount ((size_t) std::max (maxRows, 1) + 1),
      items ((size_t) std::max (maxPoints, 1)),
      merging ((size_t) std::max (maxPoints, 1))
{
}

void EdgeScan::addEdgePoint (int x, int row, int winding)
{
    if (numPoints == (int) points.size())
        points.resize (points.size() * 2);

    points[(size_t) numPoints++] = { row, x, winding };
}

void EdgeScan::scan (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform)
{
    bounds = area;
    numPoints = 0;

    const auto height = std::max (bounds.getHeight(), 0);

    if ((size_t) height + 1 > rowCount.size())
    {
        rowCount.resize ((size_t) height + 1);
        rowStart.resize ((size_t) height + 1);
    }

    // juce::EdgeTable's path constructor, point for point.
    const auto leftLimit = scale * bounds.getX();
    const auto topLimit = scale * bounds.getY();
    const auto rightLimit = scale * bounds.getRight();
    const auto heightLimit = scale * bounds.getHeight();

    juce::PathFlatteningIterator iter (path, transform);

    while (iter.next())
    {
        auto [y1, y2, startY, direction] = edgetable::lineRows (iter.y1, iter.y2, topLimit, heightLimit);

        if (y1 < y2)
        {
            const double startX = 256.0f * iter.x1;
            const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
            const auto stepSize = edgetable::stepSizeFor (multiplier);

            do
            {
                const auto step = juce::jmin (stepSize, y2 - y1, 256 - (y1 & 255));
                auto x = juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY));

                if (x < leftLimit)
                    x = leftLimit;
                else if (x >= rightLimit)
                    x = rightLimit - 1;

                addEdgePoint (x, y1 / scale, direction * step);
                y1 += step;
            }
            while (y1 < y2);
        }
    }

    // The points gathered by row, each row in the order its points came.
    std::fill (rowCount.begin(), rowCount.begin() + height, 0);

    for (int i = 0; i < numPoints; ++i)
        ++rowCount[(size_t) points[(size_t) i].row];

    int start = 0;

    for (int r = 0; r < height; ++r)
    {
        rowStart[(size_t) r] = start;
        start += rowCount[(size_t) r];
    }

    if ((size_t) numPoints > items.size())
    {
        items.resize (points.size());
        merging.resize (points.size());
    }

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

    for (auto* p = begin; p < end; ++runs)
    {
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

            rowCount[(size_t) y] = correctedNum;
            (out - 1)->level = 0;
        }
    }
}

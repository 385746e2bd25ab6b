#pragma once

// JUCE INTERNALS: this file copies the scan conversion of juce::EdgeTable from
// JUCE 7.0.5 (juce_graphics/geometry/juce_EdgeTable.cpp and .h): the
// EdgeTable (Rectangle<int>, const Path&, const AffineTransform&) constructor,
// its sanitiseLevels and its iterate. Only the storage differs. JUCE gives
// every row of the table room for as many edge points as its fullest row and
// allocates that table for each fill; a squashed ellipse puts hundreds of
// points on a row (one per 1/256 pixel step along its flat edges), so each
// frame of the power-off spot built a table of megabytes in fresh pages. Here
// the points live in buffers allocated once and reused, each row holding only
// its own. EdgeScanTest checks that it gives JUCE's calls, in JUCE's order,
// for the paths the screen draws and others; it fails when JUCE changes them.
// It also copies the two rectangle constructors and clipToEdgeTable, with
// which the test card clips its shapes to its circle.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <vector>

class EdgeScan
{
public:
    /** Room for tables of up to maxRows rows and maxPoints edge points in all,
        allocated and touched here. A larger scan grows the buffers once. */
    EdgeScan (int maxRows, int maxPoints);

    /** The table juce::EdgeTable (bounds, path, transform) would hold. */
    void scan (juce::Rectangle<int> bounds, const juce::Path& path, const juce::AffineTransform& transform);

    /** The table juce::EdgeTable (area) would hold. */
    void scanRectangle (juce::Rectangle<int> area);

    /** The table juce::EdgeTable (area) would hold; area must not be empty. */
    void scanRectangle (juce::Rectangle<float> area);

    /** As juce::EdgeTable::clipToEdgeTable with other's table. */
    void clipTo (const EdgeScan& other);

    /** As juce::EdgeTable::isEmpty: no row has a run to draw. */
    bool isEmpty() const noexcept;

    /** Calls the callback as juce::EdgeTable::iterate does on that table. */
    template <class Callback>
    void iterate (Callback& callback) const noexcept   { iterateRows (callback, bounds.getY(), bounds.getBottom()); }

    /** The calls iterate makes for the table's rows from firstRow up to (not
        including) endRow, in raster coordinates: each row's calls depend on
        that row alone, so a table can be walked in bands between other work. */
    template <class Callback>
    void iterateRows (Callback& callback, int firstRow, int endRow) const noexcept;

    juce::Rectangle<int> getBounds() const noexcept  { return bounds; }

    /** Edge points the last scan made, before equal positions were merged. */
    int pointsUsed() const noexcept  { return numPoints; }
    int pointCapacity() const noexcept { return (int) points.size(); }

private:
    static constexpr int scale = 256;

    // Row `row` as one run from x1 to x2 at level.
    void setRun (int row, int x1, int x2, int level) noexcept;

    struct Item
    {
        int x, level;
    };

    struct Point
    {
        int row, x, winding;
    };

    void addEdgePoint (int x, int row, int winding);
    void growPoints();
    void reserveRows (int height);
    void reserveItems (size_t count);
    int intersectRow (const Item* line, int count, const Item* other, int otherCount, Item* dest) const noexcept;
    void sortRow (Item* begin, int n) noexcept;
    void sanitiseLevels (bool useNonZeroWinding) noexcept;

    juce::Rectangle<int> bounds;
    std::vector<Point> points;
    int numPoints = 0;
    std::vector<int> rowStart;   // row r's items are items[rowStart[r] .. rowStart[r] + rowCount[r])
    std::vector<int> rowCount;
    std::vector<Item> items;
    std::vector<Item> merging;
    std::vector<float> flatteningStack;
};

template <class Callback>
void EdgeScan::iterateRows (Callback& callback, int firstRow, int endRow) const noexcept
{
    const auto end = std::min (endRow, bounds.getBottom()) - bounds.getY();

    for (int y = std::max (firstRow - bounds.getY(), 0); y < end; ++y)
    {
        const auto* line = items.data() + rowStart[(size_t) y];
        int count = rowCount[(size_t) y];

        if (--count > 0)
        {
            int x = line->x;
            int levelAccumulator = 0;

            callback.setEdgeTableYPos (bounds.getY() + y);

            while (--count >= 0)
            {
                const int level = line->level;
                ++line;
                const int endX = line->x;
                const int endOfRun = endX / scale;

                if (endOfRun == x / scale)
                {
                    // A segment within one pixel waits for the next.
                    levelAccumulator += (endX - x) * level;
                }
                else
                {
                    // The run's first pixel with what has waited, then its whole pixels.
                    levelAccumulator += (0x100 - (x & 0xff)) * level;
                    levelAccumulator /= scale;
                    x /= scale;

                    if (levelAccumulator > 0)
                    {
                        if (levelAccumulator >= 255)
                            callback.handleEdgeTablePixelFull (x);
                        else
                            callback.handleEdgeTablePixel (x, levelAccumulator);
                    }

                    if (level > 0)
                    {
                        const int numPix = endOfRun - ++x;

                        if (numPix > 0)
                            callback.handleEdgeTableLine (x, numPix, level);
                    }

                    levelAccumulator = (endX & 0xff) * level;
                }

                x = endX;
            }

            levelAccumulator /= scale;

            if (levelAccumulator > 0)
            {
                x /= scale;

                if (levelAccumulator >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, levelAccumulator);
            }
        }
    }
}

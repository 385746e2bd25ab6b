#pragma once

// Filling a path with a solid colour into a rectangle of a software ARGB
// image, with exactly the bytes juce::Graphics::fillPath leaves there when its
// clip is that rectangle (or a clip that is fully open across it).
//
// JUCE builds an edge table of the whole path for this: a list of edge points
// per row, which it grows and sorts as points arrive. For a stroke of a few
// hundred noisy segments that list runs to thousands of points per row and
// the table is reallocated and copied again and again. Here the points inside
// the rectangle are summed per pixel as they arrive, and those outside it per
// row without being placed one by one; only a pixel whose coverage depends on
// the order of its points has them gathered and sorted. Every buffer is
// allocated once, when the filler is made.
//
// A stroke of straight lines goes the same way without its outline being
// built as a Path: the outline's lines go straight into the sums.
//
// The arithmetic copied from JUCE 7.0.5 lives in PathFill.cpp and
// EdgeTableLine.h and is listed there; tests/PathFillTest.cpp compares it with
// JUCE's own EdgeTable, stroked paths and solid-colour filler, and fails if a
// JUCE update changes them.

#include "EdgeTableLine.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace pathfill
{

/** How JUCE's edge-table walk hands one pixel to its filler: as a single
    pixel with its mean coverage, or as part of a run at the run's level. A
    level of 0 draws nothing. */
struct Coverage
{
    std::uint8_t level = 0;
    bool run = false;

    bool operator== (const Coverage&) const = default;
};

class Filler
{
public:
    /** Room for clips of up to that many pixels across and down, and for the
        points of that many lines inside them before the second pass has to
        walk the lines again. */
    Filler (int largestClipWidth, int largestClipHeight, int pointsKept = 1 << 17);

    /** Works out the coverage of the path's interior, seen through transform,
        on every pixel of clip, as JUCE does for an edge table with the bounds
        tableBounds that is then clipped to clip. tableBounds is the bounds of
        the clip region JUCE fills through (the Graphics context's clip
        bounds); clip must lie inside it and be no larger than the filler was
        made for. */
    void cover (const juce::Path& path, const juce::AffineTransform& transform,
                juce::Rectangle<int> tableBounds, juce::Rectangle<int> clip);

    /** The coverage of the last cover() at a pixel of its clip, in image coordinates. */
    Coverage coverageAt (int x, int y) const noexcept;

    /** Blends colour into the image through the last cover(), as JUCE's
        solid-colour filler does. */
    void fill (const juce::Image::BitmapData& image, juce::PixelARGB colour) const noexcept;

    /** Graphics::strokePath (path, type) through a context whose transform is
        transform and whose clip is as described for cover(). */
    void stroke (const juce::Image::BitmapData& image, const juce::Path& path, const juce::PathStrokeType& type,
                 const juce::AffineTransform& transform, juce::Rectangle<int> tableBounds,
                 juce::Rectangle<int> clip, juce::PixelARGB colour);

private:
    // What the points in a pixel add up to, in two 64-bit sums so that a point
    // is two additions: the points counted and the sizes of their windings;
    // their windings, and each winding times its position across the pixel
    // (0..255). Each part fits in 32 bits, as the rows' windings do.
    struct Cell
    {
        std::int64_t counted;   // points * 2^32 + sizes
        std::int64_t moment;    // windings * 2^32 + windings times positions

        static constexpr std::int64_t one = std::int64_t { 1 } << 32;

        int count() const noexcept      { return (int) (counted >> 32); }
        int magnitude() const noexcept  { return (int) (std::uint32_t) counted; }
        int weighted() const noexcept   { return (int) (std::uint32_t) moment; }
        int sum() const noexcept        { return (int) ((moment - weighted()) >> 32); }

        void add (int position, int winding, int size) noexcept
        {
            counted += one + size;
            moment += winding * one + winding * position;
        }
    };

    struct Point            // a point inside the clip, kept for the second pass
    {
        std::int32_t cell;
        std::int16_t position;
        std::int16_t winding;
    };

    struct Item
    {
        int position;
        int winding;
    };

    struct RowEdge          // what a row's points left and right of the clip add up to
    {
        int leftWinding;    // of the points in the row's part-covered runs
        bool leftTouched;
        bool rightTouched;
        int fullRows[3];    // changes from this row on: the winding of whole rows left of the
                            // clip, the number of such runs, and of runs right of it
    };

    struct Line
    {
        float x1, y1, x2, y2;
    };

    struct Pending
    {
        int cell;
        int winding;        // the winding where the pixel starts
        bool lastInRow;     // the row's last point is in this pixel and its level is forced to 0
    };

    struct Geometry
    {
        int topLimit = 0, heightLimit = 0;   // the table's rows, in sub-rows
        int leftLimit = 0, rightLimit = 0;   // the table's columns, in sub-pixels
        int firstRow = 0, endRow = 0;        // the clip's rows, in rows of the table
        int left = 0, right = 0;             // the clip's columns, in sub-pixels
        int width = 0;                       // the clip's width in pixels
        bool clipAtTableEdge = false;        // a point clamped into the table may land in the clip
    };

    struct Steps;
    struct Runs;
    struct Summing;
    struct Gathering;
    struct Outline;

    template <typename Sink>
    static bool addLine (const Geometry& g, const Line& line, Sink& sink);

    // cover() in three steps: the clip set up (false when it is empty), the
    // lines added one by one, the coverage worked out.
    bool start (bool nonZeroWinding, juce::Rectangle<int> tableBounds, juce::Rectangle<int> clip);
    void add (Summing& sink, const Line& line);
    void finish();

    void resolveRows();
    void resolvePending();

    int maxWidth, maxHeight;
    std::size_t pointRoom;
    juce::Rectangle<int> area;
    Geometry geometry;
    bool nonZero = true;
    bool lanes = false;
    std::vector<Cell> cells;
    std::vector<RowEdge> rowEdges;
    std::vector<Coverage> coverage;
    std::vector<Point> points;
    std::size_t pointCount = 0;
    std::vector<Line> lines;                // the lines with points inside the clip
    std::vector<Pending> pending;
    std::vector<int> slot;                  // per cell: where its gathered items start, or -1
    std::vector<int> filled;
    std::vector<Item> items;
    std::vector<float> flatteningStack;
    std::vector<edgetable::Stroking::Section> sections;
    juce::Path stroked;
};

} // namespace pathfill

#pragma once

// JUCE INTERNALS (JUCE 7.0.5, juce_graphics/geometry):
// 1. how juce::EdgeTable's path constructor (juce_EdgeTable.cpp) sets up one
//    line of a flattened path before it steps down the line's rows;
// 2. juce::PathFlatteningIterator (juce_PathIterator.cpp), which hands that
//    constructor the path's lines: curves halved until they lie within the
//    tolerance, the halves waiting on a stack.
// EdgeScan and the path filler both walk paths this way; EdgeScanTest and
// PathFillTest hold them to JUCE's own tables, and EdgeScanTest holds the
// flattening to JUCE's iterator line for line, and fail when JUCE changes this.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace edgetable
{

/** A line's span in sub-rows (256 to a row), relative to the table's top and
    clamped into its height, where its walk starts (startY, unclamped), and the
    sign of its steps' windings. The line adds no points when y1 >= y2. */
struct LineRows
{
    int y1 = 0, y2 = 0, startY = 0, direction = -1;
};

inline LineRows lineRows (float lineY1, float lineY2, int topLimit, int heightLimit) noexcept
{
    LineRows r;
    r.y1 = juce::roundToInt (lineY1 * 256.0f);
    r.y2 = juce::roundToInt (lineY2 * 256.0f);

    if (r.y1 == r.y2)
        return r;

    r.y1 -= topLimit;
    r.y2 -= topLimit;
    r.startY = r.y1;

    if (r.y1 > r.y2)
    {
        std::swap (r.y1, r.y2);
        r.direction = 1;
    }

    if (r.y1 < 0)
        r.y1 = 0;

    if (r.y2 > heightLimit)
        r.y2 = heightLimit;

    return r;
}

/** The most sub-rows one step covers: jlimit (1, 256, 256 / (1 + (int) |dx/dy|)),
    the division looked up. */
inline int stepSizeFor (double multiplier) noexcept
{
    static const auto steps = []
    {
        std::array<std::uint16_t, 257> table {};

        for (int d = 1; d <= 256; ++d)
            table[(size_t) d] = (std::uint16_t) juce::jlimit (1, 256, 256 / d);

        return table;
    }();

    const auto d = 1 + (int) std::abs (multiplier);
    return d >= 1 && d <= 256 ? steps[(size_t) d] : juce::jlimit (1, 256, 256 / d);
}

/** (2.) juce::PathFlatteningIterator's lines, x1, y1 to x2, y2, in its order
    and with its arithmetic, but with the stack of curve pieces still to be
    flattened kept by the caller: JUCE allocates one for every iterator, and
    the card flattens dozens of paths a frame. The stack only grows (and then
    stays grown) for curves halved more deeply than its room allows. What
    JUCE's iterator adds beyond the lines (closesSubPath, subPathIndex) is
    left out. */
class Flattening
{
public:
    /** Room the stack should be made with: 16 halvings deep, more than a
        curve of the screen's size needs at the usual tolerance. */
    static constexpr std::size_t stackRoom = 128;

    Flattening (const juce::Path& path, const juce::AffineTransform& t, std::vector<float>& stackToUse,
                float tolerance = juce::Path::defaultToleranceForMeasurement) noexcept
        : source (path), transform (t), stack (stackToUse), toleranceSquared (tolerance * tolerance),
          isIdentityTransform (t.isIdentity())
    {
    }

    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool next()
    {
        x1 = x2;
        y1 = y2;

        float x3 = 0, y3 = 0, x4 = 0, y4 = 0;

        for (;;)
        {
            float type;

            if (pos == 0)
            {
                if (! source.next())
                    return false;

                using Element = juce::Path::Iterator::PathElementType;

                switch (source.elementType)
                {
                    case Element::startNewSubPath:
                    case Element::lineTo:
                        type = source.elementType == Element::lineTo ? line : move;
                        x2 = source.x1;
                        y2 = source.y1;

                        if (! isIdentityTransform)
                            transform.transformPoint (x2, y2);
                        break;

                    case Element::quadraticTo:
                        type = quad;
                        x2 = source.x1;
                        y2 = source.y1;
                        x3 = source.x2;
                        y3 = source.y2;

                        if (! isIdentityTransform)
                            transform.transformPoints (x2, y2, x3, y3);
                        break;

                    case Element::cubicTo:
                        type = cubic;
                        x2 = source.x1;
                        y2 = source.y1;
                        x3 = source.x2;
                        y3 = source.y2;
                        x4 = source.x3;
                        y4 = source.y3;

                        if (! isIdentityTransform)
                            transform.transformPoints (x2, y2, x3, y3, x4, y4);
                        break;

                    case Element::closePath:
                    default:
                        type = close;
                        break;
                }
            }
            else
            {
                // Only lines and curves wait on the stack.
                type = stack[--pos];
                x2 = stack[--pos];
                y2 = stack[--pos];

                if (type == quad)
                {
                    x3 = stack[--pos];
                    y3 = stack[--pos];
                }
                else if (type == cubic)
                {
                    x3 = stack[--pos];
                    y3 = stack[--pos];
                    x4 = stack[--pos];
                    y4 = stack[--pos];
                }
            }

            if (type == line)
                return true;

            if (type == quad)
            {
                makeRoom();

                auto m1x = (x1 + x2) * 0.5f;
                auto m1y = (y1 + y2) * 0.5f;
                auto m2x = (x2 + x3) * 0.5f;
                auto m2y = (y2 + y3) * 0.5f;
                auto m3x = (m1x + m2x) * 0.5f;
                auto m3y = (m1y + m2y) * 0.5f;

                auto errorX = m3x - x2;
                auto errorY = m3y - y2;

                auto outsideTolerance = errorX * errorX + errorY * errorY > toleranceSquared;
                auto canBeSubdivided = (m3x != m1x && m3x != m2x)
                                    || (m3y != m1y && m3y != m2y);

                if (outsideTolerance && canBeSubdivided)
                    push ({ y3, x3, m2y, m2x, quad, m3y, m3x, m1y, m1x, quad });
                else
                    push ({ y3, x3, line, m3y, m3x, line });
            }
            else if (type == cubic)
            {
                makeRoom();

                auto m1x = (x1 + x2) * 0.5f;
                auto m1y = (y1 + y2) * 0.5f;
                auto m2x = (x3 + x2) * 0.5f;
                auto m2y = (y3 + y2) * 0.5f;
                auto m3x = (x3 + x4) * 0.5f;
                auto m3y = (y3 + y4) * 0.5f;
                auto m4x = (m1x + m2x) * 0.5f;
                auto m4y = (m1y + m2y) * 0.5f;
                auto m5x = (m3x + m2x) * 0.5f;
                auto m5y = (m3y + m2y) * 0.5f;

                auto error1X = m4x - x2;
                auto error1Y = m4y - y2;
                auto error2X = m5x - x3;
                auto error2Y = m5y - y3;

                auto outsideTolerance = error1X * error1X + error1Y * error1Y > toleranceSquared
                                     || error2X * error2X + error2Y * error2Y > toleranceSquared;
                auto canBeSubdivided = (m4x != m1x && m4x != m2x)
                                    || (m4y != m1y && m4y != m2y)
                                    || (m5x != m3x && m5x != m2x)
                                    || (m5y != m3y && m5y != m2y);

                if (outsideTolerance && canBeSubdivided)
                    push ({ y4, x4, m3y, m3x, m5y, m5x, cubic,
                            (m4y + m5y) * 0.5f, (m4x + m5x) * 0.5f, m4y, m4x, m1y, m1x, cubic });
                else
                    push ({ y4, x4, line, m5y, m5x, line, m4y, m4x, line });
            }
            else if (type == close)
            {
                if (x2 != subPathCloseX || y2 != subPathCloseY)
                {
                    x1 = x2;
                    y1 = y2;
                    x2 = subPathCloseX;
                    y2 = subPathCloseY;
                    return true;
                }
            }
            else
            {
                subPathCloseX = x1 = x2;
                subPathCloseY = y1 = y2;
            }
        }
    }

private:
    // What waits on the stack is marked by these, as JUCE marks it by the path's own markers.
    static constexpr float move = 0.0f, line = 1.0f, quad = 2.0f, cubic = 3.0f, close = 4.0f;

    void makeRoom()
    {
        // A halving pushes at most 14 values.
        if (pos + 16 > stack.size()) [[unlikely]]
            stack.resize (std::max<std::size_t> (2 * stack.size(), stackRoom));
    }

    template <std::size_t n>
    void push (const float (&values)[n]) noexcept
    {
        std::copy (values, values + n, stack.data() + pos);
        pos += n;
    }

    juce::Path::Iterator source;
    const juce::AffineTransform transform;
    std::vector<float>& stack;
    std::size_t pos = 0;
    const float toleranceSquared;
    const bool isIdentityTransform;
    float subPathCloseX = 0, subPathCloseY = 0;
};

} // namespace edgetable

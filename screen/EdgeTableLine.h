#pragma once

// JUCE INTERNALS (JUCE 7.0.5, juce_graphics/geometry):
// 1. how juce::EdgeTable's path constructor (juce_EdgeTable.cpp) sets up one
//    line of a flattened path before it steps down the line's rows;
// 2. juce::PathFlatteningIterator (juce_PathIterator.cpp: next,
//    isLastInSubpath), which hands that constructor the path's lines: curves
//    halved until they lie within the tolerance, the halves waiting on a
//    stack; which line starts a sub-path and which closes one.
// 3. juce::PathStrokeType::createStrokedPath (PathStrokeHelpers::createStroke,
//    addSubPath, addEdgeAndJoint, addLineEnd and lineIntersection in
//    juce_PathStrokeType.cpp; not the arrowheads or dashes): the outline's
//    elements in the order JUCE adds them, for every joint and end style,
//    open and closed sub-paths, curves flattened as JUCE flattens them.
// EdgeScan and the path filler both walk paths this way; EdgeScanTest and
// PathFillTest hold them to JUCE's own tables, EdgeScanTest holds the
// flattening to JUCE's iterator line for line, and PathFillTest the outline to
// JUCE's stroked path element for element; they fail when JUCE changes this.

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
    stays grown) for curves halved more deeply than its room allows. The
    path's elements are read one ahead, where JUCE peeks at its raw data, to
    tell which line is the last of its sub-path or closes it. */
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
        sourceHasMore = source.next();
    }

    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    /** As JUCE's: the line's place in its sub-path (a line back to a
        sub-path's start that a close adds keeps the number of the line
        before it), and whether the line ends the sub-path at its start with
        a close next or is that close's line. */
    int subPathIndex = -1;
    bool closesSubPath = false;

    bool isLastInSubpath() const noexcept
    {
        return pos == 0 && (! sourceHasMore || source.elementType == Element::startNewSubPath);
    }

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
                if (! sourceHasMore)
                    return false;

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

                sourceHasMore = source.next();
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
            {
                ++subPathIndex;

                closesSubPath = pos == 0
                                 && sourceHasMore
                                 && source.elementType == Element::closePath
                                 && x2 == subPathCloseX
                                 && y2 == subPathCloseY;

                return true;
            }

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
                    closesSubPath = true;

                    return true;
                }
            }
            else
            {
                subPathIndex = -1;
                subPathCloseX = x1 = x2;
                subPathCloseY = y1 = y2;
            }
        }
    }

private:
    using Element = juce::Path::Iterator::PathElementType;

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

    juce::Path::Iterator source;   // one element ahead of the lines handed on
    bool sourceHasMore = false;
    const juce::AffineTransform transform;
    std::vector<float>& stack;
    std::size_t pos = 0;
    const float toleranceSquared;
    const bool isIdentityTransform;
    float subPathCloseX = 0, subPathCloseY = 0;
};

/** (3.) The outline juce::PathStrokeType::createStrokedPath (outline, source,
    transform, extraAccuracy) makes, handed to `out` as the calls JUCE makes
    on the outline (out.startNewSubPath, lineTo, cubicTo, closeSubPath), so a
    juce::Path taking them is JUCE's outline element for element. The
    sections of a sub-path wait in the caller's list and the flattening's
    curve pieces on the caller's stack (both grown once, then kept) instead
    of JUCE's own array and stack, allocated for every stroke. */
class Stroking
{
public:
    struct Section
    {
        float x1, y1, x2, y2;      // the line
        float lx1, ly1, lx2, ly2;  // its left-hand edge
        float rx1, ry1, rx2, ry2;  // its right-hand edge
    };

    /** Whether the outline is straight lines only, made from straight lines:
        an open polyline with butt ends and mitered or bevelled joints, which
        the path filler takes straight into its sums. */
    static bool isStraight (const juce::Path& source, const juce::PathStrokeType& type)
    {
        if (type.getEndStyle() != juce::PathStrokeType::butt || type.getJointStyle() == juce::PathStrokeType::curved)
            return false;

        using Element = juce::Path::Iterator::PathElementType;

        for (juce::Path::Iterator i (source); i.next();)
            if (i.elementType != Element::startNewSubPath && i.elementType != Element::lineTo)
                return false;

        return true;
    }

    /** type.createStrokedPath (dest, source, transform, extraAccuracy), with
        dest's room kept: once grown, it allocates nothing. */
    static void createStrokedPath (juce::Path& dest, const juce::Path& source, const juce::PathStrokeType& type,
                                   const juce::AffineTransform& transform, float extraAccuracy,
                                   std::vector<Section>& sections, std::vector<float>& stack)
    {
        jassert (&dest != &source);
        dest.clear();

        if (type.getStrokeThickness() <= 0)
            return;

        dest.setUsingNonZeroWinding (true);
        stroke (source, type, transform, extraAccuracy, sections, stack, dest);
    }

    /** The outline of source flattened through transform as finely as
        extraAccuracy asks, handed to out. */
    template <typename Outline>
    static void stroke (const juce::Path& source, const juce::PathStrokeType& type,
                        const juce::AffineTransform& transform, const float extraAccuracy,
                        std::vector<Section>& sections, std::vector<float>& stack, Outline& out)
    {
        jassert (extraAccuracy > 0);
        Flattening it (source, transform, stack, juce::Path::defaultToleranceForMeasurement / extraAccuracy);
        strokeLines (it, type, sections, out);
    }

    /** The same for a source and stroke isStraight() accepts, its lines read
        straight from the path: the path filler strokes hundreds of them a frame. */
    template <typename Outline>
    static void strokeStraight (const juce::Path& source, const juce::PathStrokeType& type,
                                std::vector<Section>& sections, Outline& out)
    {
        jassert (isStraight (source, type));
        StraightLines it (source);
        strokeLines (it, type, sections, out);
    }

private:
    /** The lines Flattening hands on for a path of moves and straight lines
        only (none closed), without its stack or transform. */
    class StraightLines
    {
    public:
        explicit StraightLines (const juce::Path& path) noexcept : source (path)
        {
            more = source.next();
        }

        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int subPathIndex = -1;
        static constexpr bool closesSubPath = false;

        bool isLastInSubpath() const noexcept
        {
            return ! more || source.elementType == juce::Path::Iterator::startNewSubPath;
        }

        bool next() noexcept
        {
            while (more)
            {
                const auto isLine = source.elementType == juce::Path::Iterator::lineTo;
                x1 = x2;
                y1 = y2;
                x2 = source.x1;
                y2 = source.y1;
                more = source.next();

                if (isLine)
                {
                    ++subPathIndex;
                    return true;
                }

                subPathIndex = -1;
            }

            return false;
        }

    private:
        juce::Path::Iterator source;   // one element ahead of the lines handed on
        bool more = false;
    };

    /** createStroke's walk along the flattened source: each line's edges to
        either side, a sub-path's sections outlined when it ends. */
    template <typename Lines, typename Outline>
    static void strokeLines (Lines& it, const juce::PathStrokeType& type, std::vector<Section>& subPath, Outline& out)
    {
        const auto thickness = type.getStrokeThickness();

        if (thickness <= 0)
            return;

        const auto jointStyle = type.getJointStyle();
        const auto endStyle = type.getEndStyle();
        const float maxMiterExtensionSquared = 9.0f * thickness * thickness;
        const float width = 0.5f * thickness;

        subPath.clear();
        Section l {};
        l.x1 = 0;
        l.y1 = 0;

        const float minSegmentLength = 0.0001f;

        while (it.next())
        {
            if (it.subPathIndex == 0)
            {
                if (! subPath.empty())
                {
                    addSubPath (out, subPath, false, width, maxMiterExtensionSquared, jointStyle, endStyle);
                    subPath.clear();
                }

                l.x1 = it.x1;
                l.y1 = it.y1;
            }

            l.x2 = it.x2;
            l.y2 = it.y2;

            float dx = l.x2 - l.x1;
            float dy = l.y2 - l.y1;

            auto hypotSquared = dx * dx + dy * dy;

            if (it.closesSubPath || hypotSquared > minSegmentLength || it.isLastInSubpath())
            {
                auto len = std::sqrt (hypotSquared);

                if (len == 0.0f)
                {
                    l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
                    l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
                }
                else
                {
                    auto offset = width / len;
                    dx *= offset;
                    dy *= offset;

                    l.rx2 = l.x1 - dy;
                    l.ry2 = l.y1 + dx;
                    l.lx1 = l.x1 + dy;
                    l.ly1 = l.y1 - dx;

                    l.lx2 = l.x2 + dy;
                    l.ly2 = l.y2 - dx;
                    l.rx1 = l.x2 - dy;
                    l.ry1 = l.y2 + dx;
                }

                subPath.push_back (l);

                if (it.closesSubPath)
                {
                    addSubPath (out, subPath, true, width, maxMiterExtensionSquared, jointStyle, endStyle);
                    subPath.clear();
                }
                else
                {
                    l.x1 = it.x2;
                    l.y1 = it.y2;
                }
            }
        }

        if (! subPath.empty())
            addSubPath (out, subPath, false, width, maxMiterExtensionSquared, jointStyle, endStyle);
    }

    static bool lineIntersection (const float x1, const float y1,
                                  const float x2, const float y2,
                                  const float x3, const float y3,
                                  const float x4, const float y4,
                                  float& intersectionX,
                                  float& intersectionY,
                                  float& distanceBeyondLine1EndSquared) noexcept
    {
        if (x2 != x3 || y2 != y3)
        {
            auto dx1 = x2 - x1;
            auto dy1 = y2 - y1;
            auto dx2 = x4 - x3;
            auto dy2 = y4 - y3;
            auto divisor = dx1 * dy2 - dx2 * dy1;

            if (divisor == 0.0f)
            {
                if (! ((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
                {
                    if (dy1 == 0.0f && dy2 != 0.0f)
                    {
                        auto along = (y1 - y3) / dy2;
                        intersectionX = x3 + along * dx2;
                        intersectionY = y1;

                        distanceBeyondLine1EndSquared = intersectionX - x2;
                        distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                        if ((x2 > x1) == (intersectionX < x2))
                            distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                        return along >= 0 && along <= 1.0f;
                    }

                    if (dy2 == 0.0f && dy1 != 0.0f)
                    {
                        auto along = (y3 - y1) / dy1;
                        intersectionX = x1 + along * dx1;
                        intersectionY = y3;

                        distanceBeyondLine1EndSquared = (along - 1.0f) * dx1;
                        distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                        if (along < 1.0f)
                            distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                        return along >= 0 && along <= 1.0f;
                    }

                    if (dx1 == 0.0f && dx2 != 0.0f)
                    {
                        auto along = (x1 - x3) / dx2;
                        intersectionX = x1;
                        intersectionY = y3 + along * dy2;

                        distanceBeyondLine1EndSquared = intersectionY - y2;
                        distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;

                        if ((y2 > y1) == (intersectionY < y2))
                            distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                        return along >= 0 && along <= 1.0f;
                    }

                    if (dx2 == 0.0f && dx1 != 0.0f)
                    {
                        auto along = (x3 - x1) / dx1;
                        intersectionX = x3;
                        intersectionY = y1 + along * dy1;

                        distanceBeyondLine1EndSquared = (along - 1.0f) * dy1;
                        distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                        if (along < 1.0f)
                            distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

                        return along >= 0 && along <= 1.0f;
                    }
                }

                intersectionX = 0.5f * (x2 + x3);
                intersectionY = 0.5f * (y2 + y3);

                distanceBeyondLine1EndSquared = 0.0f;
                return false;
            }

            auto along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;

            intersectionX = x1 + along1 * dx1;
            intersectionY = y1 + along1 * dy1;

            if (along1 >= 0 && along1 <= 1.0f)
            {
                auto along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;

                if (along2 >= 0 && along2 <= 1.0f)
                {
                    distanceBeyondLine1EndSquared = 0.0f;
                    return true;
                }
            }

            distanceBeyondLine1EndSquared = along1 - 1.0f;
            distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
            distanceBeyondLine1EndSquared *= (dx1 * dx1 + dy1 * dy1);

            if (along1 < 1.0f)
                distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;

            return false;
        }

        intersectionX = x2;
        intersectionY = y2;

        distanceBeyondLine1EndSquared = 0.0f;
        return true;
    }

    template <typename Outline>
    static void addEdgeAndJoint (Outline& out,
                                 const juce::PathStrokeType::JointStyle style,
                                 const float maxMiterExtensionSquared, const float width,
                                 const float x1, const float y1,
                                 const float x2, const float y2,
                                 const float x3, const float y3,
                                 const float x4, const float y4,
                                 const float midX, const float midY)
    {
        if (style == juce::PathStrokeType::beveled
            || (x3 == x4 && y3 == y4)
            || (x1 == x2 && y1 == y2))
        {
            out.lineTo (x2, y2);
            out.lineTo (x3, y3);
        }
        else
        {
            float jx, jy, distanceBeyondLine1EndSquared;

            if (lineIntersection (x1, y1, x2, y2,
                                  x3, y3, x4, y4,
                                  jx, jy, distanceBeyondLine1EndSquared))
            {
                out.lineTo (jx, jy);
            }
            else
            {
                if (style == juce::PathStrokeType::mitered)
                {
                    if (distanceBeyondLine1EndSquared < maxMiterExtensionSquared
                        && distanceBeyondLine1EndSquared > 0.0f)
                    {
                        out.lineTo (jx, jy);
                    }
                    else
                    {
                        out.lineTo (x2, y2);
                        out.lineTo (x3, y3);
                    }
                }
                else
                {
                    // A curved joint: steps of a tenth of a radian round the
                    // line's end, from the one edge to the other.
                    float angle1 = std::atan2 (x2 - midX, y2 - midY);
                    float angle2 = std::atan2 (x3 - midX, y3 - midY);
                    const float angleIncrement = 0.1f;

                    out.lineTo (x2, y2);

                    if (std::abs (angle1 - angle2) > angleIncrement)
                    {
                        if (angle2 > angle1 + juce::MathConstants<float>::pi
                             || (angle2 < angle1 && angle2 >= angle1 - juce::MathConstants<float>::pi))
                        {
                            if (angle2 > angle1)
                                angle2 -= juce::MathConstants<float>::twoPi;

                            jassert (angle1 <= angle2 + juce::MathConstants<float>::pi);

                            angle1 -= angleIncrement;
                            while (angle1 > angle2)
                            {
                                out.lineTo (midX + width * std::sin (angle1),
                                            midY + width * std::cos (angle1));

                                angle1 -= angleIncrement;
                            }
                        }
                        else
                        {
                            if (angle1 > angle2)
                                angle1 -= juce::MathConstants<float>::twoPi;

                            jassert (angle1 >= angle2 - juce::MathConstants<float>::pi);

                            angle1 += angleIncrement;
                            while (angle1 < angle2)
                            {
                                out.lineTo (midX + width * std::sin (angle1),
                                            midY + width * std::cos (angle1));

                                angle1 += angleIncrement;
                            }
                        }
                    }

                    out.lineTo (x3, y3);
                }
            }
        }
    }

    template <typename Outline>
    static void addLineEnd (Outline& out,
                            const juce::PathStrokeType::EndCapStyle style,
                            const float x1, const float y1,
                            const float x2, const float y2,
                            const float width)
    {
        if (style == juce::PathStrokeType::butt)
        {
            out.lineTo (x2, y2);
        }
        else
        {
            float offx1, offy1, offx2, offy2;

            auto dx = x2 - x1;
            auto dy = y2 - y1;
            auto len = juce::juce_hypot (dx, dy);

            if (len == 0.0f)
            {
                offx1 = offx2 = x1;
                offy1 = offy2 = y1;
            }
            else
            {
                auto offset = width / len;
                dx *= offset;
                dy *= offset;

                offx1 = x1 + dy;
                offy1 = y1 - dx;
                offx2 = x2 + dy;
                offy2 = y2 - dx;
            }

            if (style == juce::PathStrokeType::square)
            {
                out.lineTo (offx1, offy1);
                out.lineTo (offx2, offy2);
                out.lineTo (x2, y2);
            }
            else
            {
                // Rounded: two cubics out to the middle of the end and back.
                auto midx = (offx1 + offx2) * 0.5f;
                auto midy = (offy1 + offy2) * 0.5f;

                out.cubicTo (x1 + (offx1 - x1) * 0.55f, y1 + (offy1 - y1) * 0.55f,
                             offx1 + (midx - offx1) * 0.45f, offy1 + (midy - offy1) * 0.45f,
                             midx, midy);

                out.cubicTo (midx + (offx2 - midx) * 0.55f, midy + (offy2 - midy) * 0.55f,
                             offx2 + (x2 - offx2) * 0.45f, offy2 + (y2 - offy2) * 0.45f,
                             x2, y2);
            }
        }
    }

    // Along the left-hand edges, across the end (or, closed, round the
    // joint back to the start), back along the right-hand edges.
    template <typename Outline>
    static void addSubPath (Outline& out, const std::vector<Section>& subPath,
                            const bool isClosed, const float width, const float maxMiterExtensionSquared,
                            const juce::PathStrokeType::JointStyle jointStyle,
                            const juce::PathStrokeType::EndCapStyle endStyle)
    {
        jassert (! subPath.empty());

        const auto& firstLine = subPath.front();

        auto lastX1 = firstLine.lx1;
        auto lastY1 = firstLine.ly1;
        auto lastX2 = firstLine.lx2;
        auto lastY2 = firstLine.ly2;

        if (isClosed)
        {
            out.startNewSubPath (lastX1, lastY1);
        }
        else
        {
            out.startNewSubPath (firstLine.rx2, firstLine.ry2);
            addLineEnd (out, endStyle, firstLine.rx2, firstLine.ry2, lastX1, lastY1, width);
        }

        for (std::size_t i = 1; i < subPath.size(); ++i)
        {
            const auto& l = subPath[i];

            addEdgeAndJoint (out, jointStyle,
                             maxMiterExtensionSquared, width,
                             lastX1, lastY1, lastX2, lastY2,
                             l.lx1, l.ly1, l.lx2, l.ly2,
                             l.x1, l.y1);

            lastX1 = l.lx1;
            lastY1 = l.ly1;
            lastX2 = l.lx2;
            lastY2 = l.ly2;
        }

        const auto& lastLine = subPath.back();

        if (isClosed)
        {
            const auto& l = subPath.front();

            addEdgeAndJoint (out, jointStyle,
                             maxMiterExtensionSquared, width,
                             lastX1, lastY1, lastX2, lastY2,
                             l.lx1, l.ly1, l.lx2, l.ly2,
                             l.x1, l.y1);

            out.closeSubPath();
            out.startNewSubPath (lastLine.rx1, lastLine.ry1);
        }
        else
        {
            out.lineTo (lastX2, lastY2);
            addLineEnd (out, endStyle, lastX2, lastY2, lastLine.rx1, lastLine.ry1, width);
        }

        lastX1 = lastLine.rx1;
        lastY1 = lastLine.ry1;
        lastX2 = lastLine.rx2;
        lastY2 = lastLine.ry2;

        for (auto i = (int) subPath.size() - 1; --i >= 0;)
        {
            const auto& l = subPath[(std::size_t) i];

            addEdgeAndJoint (out, jointStyle,
                             maxMiterExtensionSquared, width,
                             lastX1, lastY1, lastX2, lastY2,
                             l.rx1, l.ry1, l.rx2, l.ry2,
                             l.x2, l.y2);

            lastX1 = l.rx1;
            lastY1 = l.ry1;
            lastX2 = l.rx2;
            lastY2 = l.ry2;
        }

        if (isClosed)
        {
            addEdgeAndJoint (out, jointStyle,
                             maxMiterExtensionSquared, width,
                             lastX1, lastY1, lastX2, lastY2,
                             lastLine.rx1, lastLine.ry1, lastLine.rx2, lastLine.ry2,
                             lastLine.x2, lastLine.y2);
        }
        else
        {
            out.lineTo (lastX2, lastY2);
        }

        out.closeSubPath();
    }
};

} // namespace edgetable

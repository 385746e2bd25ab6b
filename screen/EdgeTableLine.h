#pragma once

// JUCE INTERNALS: how juce::EdgeTable's path constructor (JUCE 7.0.5,
// juce_graphics/geometry/juce_EdgeTable.cpp) sets up one line of a flattened
// path before it steps down the line's rows. EdgeScan and the path filler both
// walk lines this way; EdgeScanTest and PathFillTest hold them to JUCE's own
// tables and fail when JUCE changes this.

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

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

} // namespace edgetable

#pragma once

// Shared by the raster effects' tests and pictures: rasters whose pixels say
// where they came from and a card-like raster.

#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace rastertest
{

constexpr std::uint32_t black = 0xff000000u;

/** An opaque pixel unique to its position: red = row low byte, green = row and
    column high bits, blue = column low byte. */
inline std::uint32_t coded (int x, int y)
{
    return black | ((std::uint32_t) (y & 0xff) << 16) | ((std::uint32_t) (((y >> 8) << 4) | (x >> 8)) << 8)
         | (std::uint32_t) (x & 0xff);
}

inline void fillCoded (juce::Image& image) { screentest::fillWith (image, coded); }

/** A card-like raster: colour bars over the top two thirds, a grey ramp below. */
inline void fillCard (juce::Image& image)
{
    screentest::fillWith (image, [] (int x, int y)
    {
        if (y < 320)
        {
            const std::uint32_t bars[] = { 0xffc0c0c0, 0xffc0c000, 0xff00c0c0, 0xff00c000,
                                           0xffc000c0, 0xffc00000, 0xff0000c0, 0xff101010 };
            return bars[x / 80];
        }

        const auto v = (std::uint32_t) (x * 255 / 639);
        return black | v << 16 | v << 8 | v;
    });
}

inline int byteOf (std::uint32_t argb, int k) { return (int) ((argb >> (8 * k)) & 0xffu); }

/** True when the next values of the two generators agree (same position in the same stream). */
inline bool sameStream (juce::Random a, juce::Random b)
{
    for (int i = 0; i < 4; ++i)
        if (a.nextInt() != b.nextInt())
            return false;

    return true;
}

} // namespace rastertest

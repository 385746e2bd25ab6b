#pragma once

// Row loops of the screen's pixel arithmetic on packed ARGB pixels (one
// 32-bit value per pixel, 0xAARRGGBB, which is blue, green, red, alpha in
// memory). Each gives exactly the bytes of the per-channel rule written
// beside it; the screen's tests hold the plain per-pixel forms and compare.

#include <cstdint>

namespace pixelops
{

/** Every pixel of the row becomes value. */
void fillRow (std::uint32_t* row, int n, std::uint32_t value) noexcept;

/** out = per colour byte min (a + b, 255), alpha 255. */
void addOpaqueRow (const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int n) noexcept;

/** JUCE's blend of opaque-black-at-alpha over each pixel, as Graphics::fillAll
    with that colour does it on a software ARGB image:
    every byte c becomes (c * (256 - alpha)) >> 8, then alpha is added to the alpha byte. */
void fadeRow (std::uint32_t* row, int n, int alpha) noexcept;

/** JUCE's blend of a premultiplied source pixel over a destination pixel:
    every byte c becomes min (source + ((c * (256 - sourceAlpha)) >> 8), 255). */
inline std::uint32_t blendPixel (std::uint32_t destination, std::uint32_t source) noexcept
{
    const auto keep = 256u - (source >> 24);
    std::uint32_t result = 0;

    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto c = ((((destination >> shift) & 0xffu) * keep) >> 8) + ((source >> shift) & 0xffu);
        result |= (c < 255u ? c : 255u) << shift;
    }

    return result;
}

/** Every byte (alpha too) becomes (byte * level) >> 8, level 0..256. */
inline std::uint32_t scalePixel (std::uint32_t p, std::uint32_t level) noexcept
{
    std::uint32_t result = 0;

    for (int shift = 0; shift < 32; shift += 8)
        result |= ((((p >> shift) & 0xffu) * level) >> 8) << shift;

    return result;
}

/** JUCE's blend of one premultiplied colour over each pixel, as a software
    ARGB image's solid fills do it: every byte c becomes
    min (source + ((c * (256 - sourceAlpha)) >> 8), 255); an opaque colour replaces. */
void blendRow (std::uint32_t* row, int n, std::uint32_t premultipliedArgb) noexcept;

} // namespace pixelops

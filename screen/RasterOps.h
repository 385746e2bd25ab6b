#pragma once

// Row loops of the raster effects on packed ARGB pixels (0xAARRGGBB, blue,
// green, red, alpha in memory). Each gives exactly the bytes of the integer
// rule written beside it; the screen's tests hold the plain per-pixel forms.

#include "PixelOps.h"

#include <algorithm>
#include <cstdint>

namespace rasterops
{

/** Snow over one raster row: each blue, green and red byte c becomes
    (a * s + (256 - a) * c) >> 8, where s is the noise byte of snow pixel x / 4
    (snowRow[(x / 4) * snowPixelStride]); alpha bytes stay. a is 0..256. */
void mixSnowRow (std::uint32_t* row, const std::uint8_t* snowRow, int snowPixelStride, int n, int a) noexcept;

/** destination[x] = source[x - shift] where that lies inside the row, opaque
    black (0xff000000) for the |shift| pixels uncovered at the other end. */
void tearRow (const std::uint32_t* source, std::uint32_t* destination, int n, int shift) noexcept;

/** The ghost: for x from offset to n - 1 each blue, green and red byte c of
    row[x] becomes (c * (256 - weight) + s * weight) >> 8, with s the same byte
    of source[x - offset]; alpha bytes and the first offset pixels stay.
    weight is 0..256. */
void ghostRow (const std::uint32_t* source, std::uint32_t* row, int n, int offset, int weight) noexcept;

/** True when every pixel of the row has alpha 255. */
bool isOpaqueRow (const std::uint32_t* row, int n) noexcept;

/** Copies n pixels from source to destination (which do not overlap) and
    says, as isOpaqueRow would, whether every one of them has alpha 255. */
bool copyOpaqueRow (const std::uint32_t* source, std::uint32_t* destination, int n) noexcept;

/** JUCE's blend of each source pixel over the destination pixel (premultiplied
    source over destination, every byte saturating at 255); an opaque source
    pixel replaces. */
void blendImageRow (const std::uint32_t* source, std::uint32_t* destination, int n) noexcept;

/** A row of a picture moved right by shift pixels and drawn over opaque black
    at reduced strength, as JUCE draws an image through a translucent colour:
    the first drawn pixel's colour bytes are scaled by firstFactor / 256, the
    others by restFactor / 256 (a factor of 256 or more keeps them); every drawn
    pixel becomes opaque, and the pixels the shift uncovers are opaque black. */
void bandRow (const std::uint32_t* source, std::uint32_t* destination, int n, int shift, int firstFactor,
              int restFactor) noexcept;

/** Every byte (alpha too) becomes (level * byte) >> 8. */
void scaleRow (std::uint32_t* row, int n, int level) noexcept;

/** Two rows mixed as JUCE resamples between them: every byte becomes
    (128 + (256 - sub) * upper + sub * lower) >> 8, sub in 0..255. */
void mixRows (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t* out, int n, int sub) noexcept;

/** mixRows, then every alpha byte 255: the mixed row drawn over opaque black. */
void mixRowsOpaque (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t* out, int n, int sub) noexcept;

/** One pixel of mixRows: every byte (128 + (256 - sub) * upper + sub * lower) >> 8, sub in 0..255. */
inline std::uint32_t mixPixel (std::uint32_t upper, std::uint32_t lower, std::uint32_t sub) noexcept
{
    std::uint32_t result = 0;

    for (int shift = 0; shift < 32; shift += 8)
        result |= ((128u + (256u - sub) * ((upper >> shift) & 0xffu) + sub * ((lower >> shift) & 0xffu)) >> 8) << shift;

    return result;
}

/** One drawn pixel of bandRow: colour bytes times factor / 256 (kept at 256 and above), alpha 255. */
inline std::uint32_t scaledOpaque (std::uint32_t p, std::uint32_t factor) noexcept
{
    return 0xff000000u | pixelops::scalePixel (p, std::min (factor, 256u));
}

} // namespace rasterops

#pragma once

// The timing and strength rules of the test card's reception trouble, apart
// from the drawing, so each can be checked on its own, and the row loop that
// draws all of it but the roll in one pass.

#include <cstdint>

namespace reception
{

/** Length of the clock's periods, each with one clean window. */
constexpr double period = 9.0;

/** Seconds of fading into and out of a clean window. */
constexpr double fade = 0.35;

/** Where the clean window of one period lies: seconds from the period's start, and its length. */
struct CleanWindow
{
    double start = 0.0;
    double length = 0.0;
};

/** The clean window of period k, from a generator seeded with k * 7919 + 23:
    the same k always gives the same window. */
CleanWindow cleanWindow (int k) noexcept;

/** How far the trouble has fallen away at card time t: 0 outside the clean
    window, rising to 1 over its first 0.35 s and falling again over its last. */
double cleanness (double t) noexcept;

/** The ghost's weight out of 256 at a trouble level (0..81). */
int ghostWeight (float level) noexcept;

/** How far row y is torn sideways: the band's offset plus the wave, at card time t. */
int tearShift (int bandOffset, float level, int y, double t) noexcept;

/** A roll's length in seconds. */
constexpr double rollLength = 0.4;

/** Rows a roll with that many seconds left moves the picture down: from 288 at 0.4 s to 0. */
int rollRows (double countdown) noexcept;

/** Pixels a row passed to spoilRow must have readable on either side of it. */
constexpr int rowMargin = 24;

/** Room for the rows the trouble works through: a raster row with its margins
    and three more rows of the raster's width. */
constexpr int rasterWidth = 640;
constexpr int rowBuffersSize = (rasterWidth + 2 * rowMargin) + 3 * rasterWidth;

/** What the trouble does to one raster row, in the order it does it. */
struct RowTrouble
{
    int shift = 0;                       // tearing: the row moves right by this many pixels (left when negative), -8..8
    int ghostOffset = 18;                // the ghost: the untorn row this far to the right ...
    int ghostWeight = 0;                 // ... mixed in with this weight out of 256
    std::uint32_t veil = 0;              // a premultiplied colour blended over every pixel
    std::uint32_t bar = 0;               // another one, where the drifting bar crosses the row (0: none)
    const std::uint8_t* snow = nullptr;  // the row's noise: pixel x reads snow[(x / 4) * snowStride]
    int snowStride = 4;
    int snowAmount = 0;                  // how much of the noise replaces the colours, 0..256
    int fade = 0;                        // then opaque black at this alpha (0..255) over all of it, as pixelops::fadeRow
};

/** One row of reception trouble: out[x] becomes source[x - shift] (opaque
    black where that lies outside the row), then the ghost of source mixes in
    (tearRow and ghostRow in RasterOps.h), the veil and the bar are blended
    over it (blendPixel in PixelOps.h), the snow mixed in (mixSnowRow) and
    last the fade laid over (fadeRow).
    source must be readable for rowMargin pixels before its start and after
    its end, the 8 nearest on either side opaque black (the rest are never
    seen); source and out must not overlap. With a snowStride of 4 the noise
    is read as whole 4-byte pixels. */
void spoilRow (const std::uint32_t* source, std::uint32_t* out, int n, const RowTrouble& trouble) noexcept;

/** The same, one pixel at a time: the form the lanes are checked against. */
void spoilRowPlain (const std::uint32_t* source, std::uint32_t* out, int n, const RowTrouble& trouble) noexcept;

} // namespace reception

/*
 * Maps the output onto a barrel-curved raster, averages the raster into glow cells, box-blurs them
 * and composites raster, glow, colour stripes, shading and highlight into opaque pixels. Glow is
 * stored as glowRows rows of glowColumns cells, each holding three floats in the raster's byte
 * order: blue, green, red. downsampling, blurring and compositing each have a plain path plus SSE2
 * or AVX2 paths. The paths are picked at compile time by the macros and at run time through
 * vectorlevel, and all of them compute the same per-cell sums.
 */
#include "GlassOps.h"
#include "CompositePlan.h"
#include "Tube.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__)
 #include <immintrin.h>
 #define KOLVANTIRE_PIXEL_LANES_SSE2 1
#else
 #define KOLVANTIRE_PIXEL_LANES_SSE2 0
#endif

#if KOLVANTIRE_PIXEL_LANES_SSE2 && defined (__x86_64__) && defined (__GNUC__)
 // The AVX2 functions rely on the GCC-style target attribute, so they are built only for x86-64
 // with SSE2 present.
 #define KOLVANTIRE_GLASS_AVX2 1
#else
 #define KOLVANTIRE_GLASS_AVX2 0
#endif

namespace glass
{

namespace
{
// Indexed by output column mod 3. Each row lifts one channel to 1.04 and dims the other two to
// 0.98, in red, green, blue order as compositePixel applies them.
constexpr float stripes[3][3] = {
    { 1.04f, 0.98f, 0.98f },
    { 0.98f, 1.04f, 0.98f },
    { 0.98f, 0.98f, 1.04f },
};
} // namespace

MappedPixel mapPixel (int x, int y, int w, int h) noexcept
{
    MappedPixel result;

    const auto wf = (float) w;
    const auto hf = (float) h;
    const auto px = (float) x + 0.5f;
    const auto py = (float) y + 0.5f;

    // Outside the rounded corner of the opening the panel shows through.
    const auto dx = px < 30.0f ? 30.0f - px : (px > wf - 30.0f ? px - (wf - 30.0f) : 0.0f);
    // dx and dy measure how far the pixel centre lies inside a 30 by 26 corner box. For the
    // top-left pixel, centre 0.5: 29.5²/900 + 25.5²/676 ≈ 1.93 > 1, so it is bezel.
    const auto dy = py < 26.0f ? 26.0f - py : (py > hf - 26.0f ? py - (hf - 26.0f) : 0.0f);

    if (dx > 0.0f && dy > 0.0f && dx * dx / 900.0f + dy * dy / 676.0f > 1.0f)
    {
        result.rasterIndex = bezelPixel;
        return result;
    }

    const auto nx = px / wf * 2.0f - 1.0f;
    const auto ny = py / hf * 2.0f - 1.0f;

    // A soft reflection ellipse towards the upper left; both radii follow the width.
    const auto d = std::hypot ((px - 0.28f * wf) / (0.3f * wf), (py - 0.1f * hf) / (0.165f * wf));
    // Peaks near 22.95 at (0.28w, 0.1h) and falls to 0 wherever d reaches 1.
    result.highlight = std::max (1.0f - d, 0.0f) * 0.09f * 255.0f;

    // 1 at the centre, falling to 0.5 at a distance of 0.62w and beyond.
    const auto vignette = 1.0f - 0.5f * std::min (std::hypot (px - 0.5f * wf, py - 0.5f * hf) / (0.62f * wf), 1.0f);

    // Barrel mapping: the raster bulges towards the viewer.
    const auto u = ((ny * ny * 0.1f + 1.0f) * nx + 1.0f) * 0.5f;
    // Horizontal spread grows by up to 10% at the top and bottom, which pushes edge pixels off the
    // raster. For nx = 0.95 and ny = 1, u = (1.045 + 1) / 2 = 1.0225, which is outside the raster.
    // t is computed only when u is inside.
    const auto inU = u >= 0.0f && u < 1.0f;
    const auto t = inU ? ((nx * nx * 0.14f + 1.0f) * ny + 1.0f) * 0.5f : 0.0f;

    if (! inU || ! (t >= 0.0f && t < 1.0f))
    {
        // Off-raster glass receives vignette shading only; it has no raster index or glow cell.
        result.shading = vignette;
        return result;
    }

    const auto column = (int) (u * (float) rasterWidth);
    const auto row = (int) (t * (float) rasterHeight);
    // Odd output rows are dimmed to 0.8 as scanlines.
    const auto rowFactor = (y & 1) != 0 ? 0.8f : 1.0f;

    result.rasterIndex = row * rasterWidth + column;
    // Each glow cell covers a 4 x 4 block of raster pixels.
    result.glowCell = (row / 4) * glowColumns + column / 4;
    // 16u(1-u)t(1-t) is 1 at the raster centre and 0 at its edges. The 0.28 power flattens it, so
    // for example u = 0.1 and t = 0.5 give 0.36^0.28 ≈ 0.75.
    result.shading = std::pow (u * 16.0f * t * (1.0f - u) * (1.0f - t), 0.28f) * rowFactor * vignette;
    return result;
}

float glowLevel (bool pictureChannel, float focusAmount, int bright) noexcept
{
    if (pictureChannel)
        return 0.1f;

    // Sharper focus weakens the glow, and brightness 0..7 maps to 0.35..1.25. Focus 0 at
    // brightness 7 gives 1.25; focus 1 at brightness 0 gives 0.07.
    return (1.0f - 0.8f * focusAmount) * ((float) bright / 7.0f * 0.9f + 0.35f);
}

int fringeOffset (float focusAmount) noexcept
{
    // Red and blue are read one raster column apart only while focus is at or below half.
    return focusAmount <= 0.5f ? 1 : 0;
}

const float* stripeWeights (int x) noexcept
{
    return stripes[x % 3];
}

namespace
{
// Byte sums of 16 pixels stay below 4096: exact in int, and in float.
inline void storeCell (float* out, const int* sum) noexcept
{
    out[0] = (float) sum[0] * 0.0625f;
    out[1] = (float) sum[1] * 0.0625f;
    out[2] = (float) sum[2] * 0.0625f;
}

// Cells are 16 bytes (four pixels) wide and four rows deep. The alpha byte is skipped, and
// firstCell lets a caller start partway along a row.
void downsampleRowPlain (const std::uint8_t* rows, int lineStride, float* out, int firstCell) noexcept
{
    for (int c = firstCell; c < glowColumns; ++c)
    {
        int sum[4] {};

        for (int dy = 0; dy < 4; ++dy)
        {
            const auto* p = rows + (size_t) dy * (size_t) lineStride + (size_t) c * 16;

            for (int dx = 0; dx < 16; dx += 4)
                for (int k = 0; k < 3; ++k)
                    sum[k] += p[dx + k];
        }

        storeCell (out + c * 3, sum);
    }
}

#if KOLVANTIRE_PIXEL_LANES_SSE2
void downsampleRowSse2 (const std::uint8_t* rows, int lineStride, float* out) noexcept
{
    const auto zero = _mm_setzero_si128();

    for (int c = 0; c < glowColumns; ++c)
    {
        auto lanes = _mm_setzero_si128();

        for (int dy = 0; dy < 4; ++dy)
        {
            const auto p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows + (size_t) dy * (size_t) lineStride + (size_t) c * 16));
            // Unpacking widens the bytes to 16 bits; the low half carries pixels 0 and 1 and the
            // high half carries pixels 2 and 3. Each lane reaches at most 4 × 2 × 255 = 2040, so
            // the fold below stays within 16 bits.
            lanes = _mm_add_epi16 (lanes, _mm_add_epi16 (_mm_unpacklo_epi8 (p, zero), _mm_unpackhi_epi8 (p, zero)));
        }

        // Lanes hold blue, green, red, alpha of two pixel columns; fold them.
        lanes = _mm_add_epi16 (lanes, _mm_srli_si128 (lanes, 8));
        int sum[4];
        // The low four sums are widened to 32 bits. The fourth is alpha, which storeCell ignores.
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (sum), _mm_unpacklo_epi16 (lanes, zero));
        storeCell (out + c * 3, sum);
    }
}
#endif

#if KOLVANTIRE_GLASS_AVX2
// Two cells at a time: each 128-bit half of a register holds four pixels of one cell.
__attribute__ ((target ("avx2")))
void downsampleRowAvx2 (const std::uint8_t* rows, int lineStride, float* out) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto scale = _mm256_set1_ps (0.0625f);

    for (int c = 0; c < glowColumns; c += 2)
    {
        auto lanes = _mm256_setzero_si256();

        for (int dy = 0; dy < 4; ++dy)
        {
            const auto p = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (rows + (size_t) dy * (size_t) lineStride + (size_t) c * 16));
            // The 256-bit unpacks and byte shift act within each 128-bit half, so the two cells'
            // sums never mix.
            lanes = _mm256_add_epi16 (lanes, _mm256_add_epi16 (_mm256_unpacklo_epi8 (p, zero), _mm256_unpackhi_epi8 (p, zero)));
        }

        lanes = _mm256_add_epi16 (lanes, _mm256_srli_si256 (lanes, 8));
        const auto sums = _mm256_cvtepi32_ps (_mm256_unpacklo_epi16 (lanes, zero));
        alignas (32) float cells[8];
        _mm256_store_ps (cells, _mm256_mul_ps (sums, scale));
        // Lanes 0-2 hold cell c and lanes 4-6 hold cell c + 1; alpha lanes 3 and 7 are dropped.
        std::copy (cells, cells + 3, out + c * 3);
        std::copy (cells + 4, cells + 7, out + c * 3 + 3);
    }
}
#endif
} // namespace

void downsampleGlowRow (const std::uint8_t* rows, int lineStride, float* cells) noexcept
{
   #if KOLVANTIRE_GLASS_AVX2
    // Takes the widest path the CPU supports, falling back to the plain loop.
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return downsampleRowAvx2 (rows, lineStride, cells);
   #endif
   #if KOLVANTIRE_PIXEL_LANES_SSE2
    if (vectorlevel::atLeast (vectorlevel::Level::sse2))
        return downsampleRowSse2 (rows, lineStride, cells);
   #endif
    downsampleRowPlain (rows, lineStride, cells, 0);
}

void downsampleGlow (const std::uint8_t* raster, int lineStride, float* glow) noexcept
{
    for (int r = 0; r < glowRows; ++r)
        downsampleGlowRow (raster + (size_t) (r * 4) * (size_t) lineStride, lineStride, glow + r * glowColumns * 3);
}

namespace
{
constexpr int glowLine = glowColumns * 3;

// Along one row: per channel a running sum over five cells, edges repeated.
void horizontalRowPlain (const float* in, float* out) noexcept
{
    constexpr int last = glowColumns - 1;

    for (int k = 0; k < 3; ++k)
    {
        // The first window, cells -2..2, clamps to cell 0 three times plus cells 1 and 2. After
        // each output, cell c+3 enters and cell c-2 leaves; for c = 1 that gives 2·in0 + in1 + in2
        // + in3.
        auto sum = 3.0f * in[k] + in[3 + k] + in[6 + k];

        for (int c = 0; c < glowColumns; ++c)
        {
            out[c * 3 + k] = 0.2f * sum;
            sum += in[std::min (c + 3, last) * 3 + k];
            sum -= in[std::max (c - 2, 0) * 3 + k];
        }
    }
}

#if KOLVANTIRE_PIXEL_LANES_SSE2
// Along each row, with a row's blue, green and red in the low three lanes of a
// register and Rows rows side by side, each lane running the same sum as above.
// A row's last cell is stored lane by lane: four lanes would reach the next row.
template <std::size_t Rows>
inline void horizontalRowsSse2 (const float* in, float* out) noexcept
{
    constexpr int last = glowColumns - 1;
    const auto three = _mm_set1_ps (3.0f), fifth = _mm_set1_ps (0.2f);
    __m128 sum[Rows];

    for (std::size_t r = 0; r < Rows; ++r)
    {
        const auto* row = in + r * glowLine;
        // Each load reads four floats, so the fourth lane carries the next cell's blue and is
        // never used.
        sum[r] = _mm_add_ps (_mm_add_ps (_mm_mul_ps (three, _mm_loadu_ps (row)), _mm_loadu_ps (row + 3)), _mm_loadu_ps (row + 6));
    }

    for (int c = 0; c < glowColumns; ++c)
    {
        const auto entering = std::min (c + 3, last) * 3;
        const auto leaving = std::max (c - 2, 0) * 3;

        for (std::size_t r = 0; r < Rows; ++r)
        {
            const auto* row = in + r * glowLine;
            auto* o = out + r * glowLine + c * 3;
            const auto v = _mm_mul_ps (fifth, sum[r]);

            if (c < last)
            {
                // The fourth lane lands on the next cell's first value, which the store for c + 1
                // then overwrites. This only works because c runs upward.
                _mm_storeu_ps (o, v);
            }
            else
            {
                _mm_storel_pi (reinterpret_cast<__m64*> (o), v);
                _mm_store_ss (o + 2, _mm_movehl_ps (v, v));
            }

            sum[r] = _mm_sub_ps (_mm_add_ps (sum[r], _mm_loadu_ps (row + entering)), _mm_loadu_ps (row + leaving));
        }
    }
}

// Every row but the last, whose last cell's four lanes would reach past the halo.
void horizontalBoxSse2 (const float* in, float* out) noexcept
{
    int r = 0;

    // The `r + 4 < glowRows` bound always leaves the last row for the plain loop in blurGlow,
    // which resumes at glowRows - 1.
    for (; r + 4 < glowRows; r += 4)
        horizontalRowsSse2<4> (in + r * glowLine, out + r * glowLine);

    for (; r + 1 < glowRows; ++r)
        horizontalRowsSse2<1> (in + r * glowLine, out + r * glowLine);
}
#endif

// Down each column: every value of a row runs its own sum, side by side.
// Each value's sum is its own, so the lanes the compiler gives the loop, of
// whatever width, change nothing.
__attribute__ ((always_inline)) inline void verticalBoxSums (const float* in, float* out) noexcept
{
    constexpr int last = glowRows - 1;
    float sum[glowLine];

    // Uses the same clamped five-wide window as horizontalRowPlain, applied down each column.
    for (int v = 0; v < glowLine; ++v)
        sum[v] = 3.0f * in[v] + in[glowLine + v] + in[2 * glowLine + v];

    for (int r = 0; r < glowRows; ++r)
    {
        const auto* entering = in + std::min (r + 3, last) * glowLine;
        const auto* leaving = in + std::max (r - 2, 0) * glowLine;
        auto* o = out + r * glowLine;

        for (int v = 0; v < glowLine; ++v)
        {
            o[v] = 0.2f * sum[v];
            sum[v] += entering[v];
            sum[v] -= leaving[v];
        }
    }
}

void verticalBox (const float* in, float* out) noexcept
{
    verticalBoxSums (in, out);
}

#if KOLVANTIRE_GLASS_AVX2
// Compiled from the same body as verticalBox, but with AVX2 enabled so the compiler can use wider
// lanes.
__attribute__ ((target ("avx2"))) void verticalBoxAvx2 (const float* in, float* out) noexcept
{
    verticalBoxSums (in, out);
}
#endif
} // namespace

void blurGlow (float* glow, float* scratch) noexcept
{
    const auto lanes = vectorlevel::atLeast (vectorlevel::Level::sse2);

    // Each pass blurs horizontally from glow into scratch, then vertically back into glow. Two
    // five-wide box passes amount to a nine-wide triangular kernel on each axis.
    for (int pass = 0; pass < 2; ++pass)
    {
        int r = 0;

       #if KOLVANTIRE_PIXEL_LANES_SSE2
        if (lanes)
        {
            horizontalBoxSse2 (glow, scratch);
            r = glowRows - 1;
        }
       #else
        juce::ignoreUnused (lanes);
       #endif

        for (; r < glowRows; ++r)
            horizontalRowPlain (glow + r * glowLine, scratch + r * glowLine);

       #if KOLVANTIRE_GLASS_AVX2
        if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        {
            verticalBoxAvx2 (scratch, glow);
            continue;
        }
       #endif

        verticalBox (scratch, glow);
    }
}

namespace
{
inline std::uint32_t packOpaque (int red, int green, int blue) noexcept
{
    // Packs ARGB with alpha forced to 0xff.
    return 0xff000000u | ((std::uint32_t) red << 16) | ((std::uint32_t) green << 8) | (std::uint32_t) blue;
}

} // namespace

std::uint32_t compositePixel (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& t,
                              const CompositeSettings& settings, size_t i, int x) noexcept
{
    const auto b = settings.brightness;
    const auto level = settings.glowLevel;
    const auto f = settings.fringe;

    const auto m = t.screenMap[i];

    // Bezel pixels show the backdrop when one is given and bareBezel otherwise, always opaque.
    if (m == bezelPixel)
        return (t.backdropColours != nullptr ? t.backdropColours[i] : bareBezel) | 0xff000000u;

    const auto hl = t.highlight[i];

    if (m < 0)
    {
        // Off-raster glass is grey: its highlight scaled by its vignette shading.
        const auto q = clampToByte (hl * t.shading[i]);
        return packOpaque (q, q, q);
    }

    const auto c = m % rasterWidth;
    const auto* line = raster + (size_t) (m / rasterWidth) * (size_t) rasterStride;

    // Fringing reads red f columns to the right and blue f columns to the left, clamped to the
    // raster. With f = 1 at column 0, red comes from column 1 and blue from column 0.
    const auto rs = (float) line[std::min (c + f, rasterWidth - 1) * 4 + 2];
    const auto gs = (float) line[c * 4 + 1];
    const auto bs = (float) line[std::max (c - f, 0) * 4 + 0];

    const auto* halo = glow + t.glowCellMap[i] * 3;
    const auto s = b * t.shading[i];
    const auto* weight = stripes[x % 3];

    // Red pairs with halo[2] and blue with halo[0] to match the cells' byte order. The constant
    // offsets lift black slightly. Example: s = 1, level 0.1, red halo 100, raster 200, weight
    // 1.04 gives (10 + 200) × 1.04 + 2.5 ≈ 220.9.
    return packOpaque (clampToByte (s * (level * halo[2] + rs) * weight[0] + 2.5f + hl),
                       clampToByte (s * (level * halo[1] + gs) * weight[1] + 5.0f + hl),
                       clampToByte (s * (level * halo[0] + bs) * weight[2] + 4.5f + hl));
}

void compositeRowsScalar (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                          const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
    for (int y = 0; y < h; ++y)
    {
        auto* out = reinterpret_cast<std::uint32_t*> (output + (size_t) y * (size_t) outputStride);
        // The tables use the output width as their row stride, as buildScreenMap lays them out.
        const auto rowOffset = (size_t) y * (size_t) w;

        for (int x = 0; x < w; ++x)
            out[x] = compositePixel (raster, rasterStride, glow, tables, settings, rowOffset + (size_t) x, x);
    }
}

void compositeRows (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                    const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
    // The plan path is used only when a plan exists, matches this size and stride, and the CPU has
    // AVX2. Otherwise every pixel goes through compositePixel.
    if (tables.plan != nullptr && tables.plan->covers (w, h, rasterStride) && vectorlevel::atLeast (vectorlevel::Level::avx2))
        return tables.plan->composite (raster, glow, tables, settings, output, outputStride);

    compositeRowsScalar (raster, rasterStride, glow, tables, settings, output, outputStride, w, h);
}

} // namespace glass

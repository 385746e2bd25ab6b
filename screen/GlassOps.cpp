#include "GlassOps.h"
#include "Tube.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cmath>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <immintrin.h>
#endif

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define KOLVANTIRE_PIXEL_LANES_SSE2 1
#else
 #define KOLVANTIRE_PIXEL_LANES_SSE2 0
#endif

namespace glass
{

namespace
{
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
    result.highlight = std::max (1.0f - d, 0.0f) * 0.09f * 255.0f;

    const auto vignette = 1.0f - 0.5f * std::min (std::hypot (px - 0.5f * wf, py - 0.5f * hf) / (0.62f * wf), 1.0f);

    // Barrel mapping: the raster bulges towards the viewer.
    const auto u = ((ny * ny * 0.1f + 1.0f) * nx + 1.0f) * 0.5f;
    const auto inU = u >= 0.0f && u < 1.0f;
    const auto t = inU ? ((nx * nx * 0.14f + 1.0f) * ny + 1.0f) * 0.5f : 0.0f;

    if (! inU || ! (t >= 0.0f && t < 1.0f))
    {
        result.shading = vignette;
        return result;
    }

    const auto column = (int) (u * (float) rasterWidth);
    const auto row = (int) (t * (float) rasterHeight);
    const auto rowFactor = (y & 1) != 0 ? 0.8f : 1.0f;

    result.rasterIndex = row * rasterWidth + column;
    result.glowCell = (row / 4) * glowColumns + column / 4;
    result.shading = std::pow (u * 16.0f * t * (1.0f - u) * (1.0f - t), 0.28f) * rowFactor * vignette;
    return result;
}

float glowLevel (bool pictureChannel, float focusAmount, int bright) noexcept
{
    if (pictureChannel)
        return 0.1f;

    return (1.0f - 0.8f * focusAmount) * ((float) bright / 7.0f * 0.9f + 0.35f);
}

int fringeOffset (float focusAmount) noexcept
{
    return focusAmount <= 0.5f ? 1 : 0;
}

const float* stripeWeights (int x) noexcept
{
    return stripes[x % 3];
}

namespace
{
#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #define KOLVANTIRE_GLASS_AVX2 1
#else
 #define KOLVANTIRE_GLASS_AVX2 0
#endif
} // namespace

void downsampleGlow (const std::uint8_t* raster, int lineStride, float* glow) noexcept
{
    for (int r = 0; r < glowRows; ++r)
    {
        const auto* rows = raster + (size_t) (r * 4) * (size_t) lineStride;
        auto* out = glow + r * glowColumns * 3;

        for (int c = 0; c < glowColumns; ++c)
        {
            // Byte sums of 16 pixels stay below 4096: exact in int, and in float.
            int sum[4] {};

           #if KOLVANTIRE_PIXEL_LANES_SSE2
            if (vectorlevel::atLeast (vectorlevel::Level::sse2))
            {
                const auto zero = _mm_setzero_si128();
                auto lanes = _mm_setzero_si128();

                for (int dy = 0; dy < 4; ++dy)
                {
                    const auto p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows + (size_t) dy * (size_t) lineStride + (size_t) c * 16));
                    lanes = _mm_add_epi16 (lanes, _mm_add_epi16 (_mm_unpacklo_epi8 (p, zero), _mm_unpackhi_epi8 (p, zero)));
                }

                // Lanes hold blue, green, red, alpha of two pixel columns; fold them.
                lanes = _mm_add_epi16 (lanes, _mm_srli_si128 (lanes, 8));
                const auto wide = _mm_unpacklo_epi16 (lanes, zero);
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (sum), wide);
            }
            else
           #endif
            for (int dy = 0; dy < 4; ++dy)
            {
                const auto* p = rows + (size_t) dy * (size_t) lineStride + (size_t) c * 16;

                for (int dx = 0; dx < 16; dx += 4)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += p[dx + k];
            }

            out[c * 3 + 0] = (float) sum[0] * 0.0625f;
            out[c * 3 + 1] = (float) sum[1] * 0.0625f;
            out[c * 3 + 2] = (float) sum[2] * 0.0625f;
        }
    }
}

namespace
{
constexpr int glowLine = glowColumns * 3;

// Along each row. A running sum is a chain of dependent additions, so all 360
// sums of a column position (every row, every channel) advance together.
void horizontalBox (const float* in, float* out) noexcept
{
    constexpr int last = glowColumns - 1;
    constexpr int lanes = glowRows * 3;
    float sum[lanes];

    for (int r = 0; r < glowRows; ++r)
        for (int k = 0; k < 3; ++k)
        {
            const auto* row = in + r * glowLine;
            sum[r * 3 + k] = 3.0f * row[k] + row[3 + k] + row[6 + k];
        }

    for (int c = 0; c < glowColumns; ++c)
    {
        const auto entering = std::min (c + 3, last) * 3;
        const auto leaving = std::max (c - 2, 0) * 3;

        for (int r = 0; r < glowRows; ++r)
        {
            const auto* row = in + r * glowLine;
            auto* o = out + r * glowLine + c * 3;
            auto* s = sum + r * 3;

            for (int k = 0; k < 3; ++k)
            {
                o[k] = 0.2f * s[k];
                s[k] += row[entering + k];
                s[k] -= row[leaving + k];
            }
        }
    }
}

// Down each column: every value of a row runs its own sum, side by side.
void verticalBox (const float* in, float* out) noexcept
{
    constexpr int last = glowRows - 1;
    float sum[glowLine];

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
} // namespace

void blurGlow (float* glow, float* scratch) noexcept
{
    for (int pass = 0; pass < 2; ++pass)
    {
        horizontalBox (glow, scratch);
        verticalBox (scratch, glow);
    }
}

namespace
{
inline std::uint32_t packOpaque (int red, int green, int blue) noexcept
{
    return 0xff000000u | ((std::uint32_t) red << 16) | ((std::uint32_t) green << 8) | (std::uint32_t) blue;
}

// One output pixel, whatever it shows.
inline std::uint32_t compositePixel (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& t,
                                     float b, float level, int f, size_t i, int x) noexcept
{
    const auto m = t.screenMap[i];

    if (m == bezelPixel)
        return (t.backdropColours != nullptr ? t.backdropColours[i] : bareBezel) | 0xff000000u;

    const auto hl = t.highlight[i];

    if (m < 0)
    {
        const auto q = clampToByte (hl * t.shading[i]);
        return packOpaque (q, q, q);
    }

    const auto c = m % rasterWidth;
    const auto* line = raster + (size_t) (m / rasterWidth) * (size_t) rasterStride;

    const auto rs = (float) line[std::min (c + f, rasterWidth - 1) * 4 + 2];
    const auto gs = (float) line[c * 4 + 1];
    const auto bs = (float) line[std::max (c - f, 0) * 4 + 0];

    const auto* halo = glow + t.glowCellMap[i] * 3;
    const auto s = b * t.shading[i];
    const auto* weight = stripes[x % 3];

    return packOpaque (clampToByte (s * (level * halo[2] + rs) * weight[0] + 2.5f + hl),
                       clampToByte (s * (level * halo[1] + gs) * weight[1] + 5.0f + hl),
                       clampToByte (s * (level * halo[0] + bs) * weight[2] + 4.5f + hl));
}
} // namespace

void compositeRowsScalar (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                          const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
    for (int y = 0; y < h; ++y)
    {
        auto* out = reinterpret_cast<std::uint32_t*> (output + (size_t) y * (size_t) outputStride);
        const auto rowOffset = (size_t) y * (size_t) w;

        for (int x = 0; x < w; ++x)
            out[x] = compositePixel (raster, rasterStride, glow, tables, settings.brightness, settings.glowLevel,
                                     settings.fringe, rowOffset + (size_t) x, x);
    }
}

#if KOLVANTIRE_GLASS_AVX2
namespace
{
__attribute__ ((target ("avx2"))) inline __m256i toBytes (__m256 v) noexcept
{
    // clampToByte on eight lanes: limited to 255 first (NaN stays NaN and truncates to
    // INT_MIN), truncated, then negatives to 0.
    const auto limited = _mm256_min_ps (_mm256_set1_ps (255.0f), v);
    return _mm256_max_epi32 (_mm256_cvttps_epi32 (limited), _mm256_setzero_si256());
}

// Eight pixels of the raster at byte offsets from its start. Neighbouring
// output pixels mostly show neighbouring raster pixels, so where the eight lie
// within 32 bytes one load and a permute stand in for the gather.
__attribute__ ((target ("avx2"))) inline __m256i fetchPixels (const std::uint8_t* raster, int rasterBytes, __m256i offsets) noexcept
{
    const auto first = _mm256_cvtsi256_si32 (offsets);
    const auto apart = _mm256_sub_epi32 (offsets, _mm256_set1_epi32 (first));
    const auto outside = _mm256_or_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), apart),
                                          _mm256_cmpgt_epi32 (apart, _mm256_set1_epi32 (28)));

    if (_mm256_testz_si256 (outside, outside) && first <= rasterBytes - 32)
        return _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (raster + first)),
                                            _mm256_srli_epi32 (apart, 2));

    return _mm256_i32gather_epi32 (reinterpret_cast<const int*> (raster), offsets, 1);
}

// Lane by lane value[index], index 0..8, the ninth value given apart.
__attribute__ ((target ("avx2"))) inline __m256 pickGlow (__m256 values, __m256 ninth, __m256i index) noexcept
{
    return _mm256_blendv_ps (_mm256_permutevar8x32_ps (values, index), ninth,
                             _mm256_castsi256_ps (_mm256_cmpeq_epi32 (index, _mm256_set1_epi32 (8))));
}

// The blue, green and red halo values of eight cells, given as cell index x 3.
// Eight neighbouring pixels mostly fall in at most three neighbouring cells,
// whose nine values two loads bring.
__attribute__ ((target ("avx2"))) inline void fetchGlow (const float* glow, __m256i cell3, __m256& blue, __m256& green, __m256& red) noexcept
{
    const auto first = _mm256_cvtsi256_si32 (cell3);
    const auto apart = _mm256_sub_epi32 (cell3, _mm256_set1_epi32 (first));
    const auto near = _mm256_or_si256 (_mm256_or_si256 (_mm256_cmpeq_epi32 (apart, _mm256_setzero_si256()),
                                                        _mm256_cmpeq_epi32 (apart, _mm256_set1_epi32 (3))),
                                       _mm256_cmpeq_epi32 (apart, _mm256_set1_epi32 (6)));

    if (_mm256_movemask_ps (_mm256_castsi256_ps (near)) == 0xff && first + 9 <= glowRows * glowColumns * 3)
    {
        const auto values = _mm256_loadu_ps (glow + first);
        const auto ninth = _mm256_set1_ps (glow[first + 8]);

        blue = pickGlow (values, ninth, apart);
        green = pickGlow (values, ninth, _mm256_add_epi32 (apart, _mm256_set1_epi32 (1)));
        red = pickGlow (values, ninth, _mm256_add_epi32 (apart, _mm256_set1_epi32 (2)));
        return;
    }

    blue = _mm256_i32gather_ps (glow, cell3, 4);
    green = _mm256_i32gather_ps (glow + 1, cell3, 4);
    red = _mm256_i32gather_ps (glow + 2, cell3, 4);
}

// s * (level * halo + source) * stripe + black level + highlight, in that order.
__attribute__ ((target ("avx2"))) inline __m256i channelBytes (__m256 s, __m256 level, __m256 halo, __m256 source,
                                                               __m256 stripe, __m256 blackLevel, __m256 highlight) noexcept
{
    const auto lit = _mm256_mul_ps (_mm256_mul_ps (s, _mm256_add_ps (_mm256_mul_ps (level, halo), source)), stripe);
    return toBytes (_mm256_add_ps (_mm256_add_ps (lit, blackLevel), highlight));
}
} // namespace

__attribute__ ((target ("avx2")))
void compositeRowsAvx2 (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& t,
                        const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
    const auto b = settings.brightness;
    const auto level = settings.glowLevel;
    const auto f = settings.fringe;

    const auto bv = _mm256_set1_ps (b);
    const auto lv = _mm256_set1_ps (level);
    const auto redBase = _mm256_set1_ps (2.5f);
    const auto greenBase = _mm256_set1_ps (5.0f);
    const auto blueBase = _mm256_set1_ps (4.5f);
    const auto byteMask = _mm256_set1_epi32 (0xff);
    const auto opaque = _mm256_set1_epi32 ((int) 0xff000000u);
    const auto lastColumn = _mm256_set1_epi32 (rasterWidth - 1);
    const auto fringe = _mm256_set1_epi32 (f);
    const auto stride = _mm256_set1_epi32 (rasterStride);
    const auto rasterBytes = (rasterHeight - 1) * rasterStride + rasterWidth * 4;

    // Stripe weights of eight columns starting at a column x with x mod 3 = phase.
    __m256 weights[3][3];

    for (int phase = 0; phase < 3; ++phase)
    {
        alignas (32) float lanes[3][8];

        for (int lane = 0; lane < 8; ++lane)
            for (int k = 0; k < 3; ++k)
                lanes[k][lane] = stripes[(phase + lane) % 3][k];

        for (int k = 0; k < 3; ++k)
            weights[phase][k] = _mm256_load_ps (lanes[k]);
    }

    for (int y = 0; y < h; ++y)
    {
        auto* out = reinterpret_cast<std::uint32_t*> (output + (size_t) y * (size_t) outputStride);
        const auto rowOffset = (size_t) y * (size_t) w;
        int x = 0;

        for (; x + 8 <= w; x += 8)
        {
            const auto i = rowOffset + (size_t) x;
            const auto m = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (t.screenMap + i));

            // Bezel and glass pixels (near the edges only) go one by one.
            if (_mm256_movemask_ps (_mm256_castsi256_ps (m)) != 0)
            {
                for (int k = 0; k < 8; ++k)
                    out[x + k] = compositePixel (raster, rasterStride, glow, t, b, level, f, i + (size_t) k, x + k);

                continue;
            }

            // The raster is read through gathers, which the hardware does not
            // fetch ahead: ask for the raster line a few groups on.
            if (x + 40 <= w)
                if (const auto ahead = t.screenMap[i + 32]; ahead >= 0)
                    _mm_prefetch (reinterpret_cast<const char*> (raster + (size_t) (ahead / rasterWidth) * (size_t) rasterStride
                                                                 + (size_t) (ahead % rasterWidth) * 4), _MM_HINT_T0);

            // m / 640 as ((m >> 7) / 5), exact for every raster index.
            const auto row = _mm256_srli_epi32 (_mm256_mullo_epi32 (_mm256_srli_epi32 (m, 7), _mm256_set1_epi32 (52429)), 18);
            const auto column = _mm256_sub_epi32 (m, _mm256_mullo_epi32 (row, _mm256_set1_epi32 (rasterWidth)));
            const auto rowStart = _mm256_mullo_epi32 (row, stride);

            const auto centre = fetchPixels (raster, rasterBytes, _mm256_add_epi32 (rowStart, _mm256_slli_epi32 (column, 2)));
            auto right = centre, left = centre;

            if (f != 0)
            {
                const auto rc = _mm256_min_epi32 (_mm256_add_epi32 (column, fringe), lastColumn);
                const auto lc = _mm256_max_epi32 (_mm256_sub_epi32 (column, fringe), _mm256_setzero_si256());
                right = fetchPixels (raster, rasterBytes, _mm256_add_epi32 (rowStart, _mm256_slli_epi32 (rc, 2)));
                left = fetchPixels (raster, rasterBytes, _mm256_add_epi32 (rowStart, _mm256_slli_epi32 (lc, 2)));
            }

            const auto rs = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (right, 16), byteMask));
            const auto gs = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (centre, 8), byteMask));
            const auto bs = _mm256_cvtepi32_ps (_mm256_and_si256 (left, byteMask));

            const auto cell = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (t.glowCellMap + i));
            const auto cell3 = _mm256_add_epi32 (cell, _mm256_add_epi32 (cell, cell));
            __m256 glowB, glowG, glowR;
            fetchGlow (glow, cell3, glowB, glowG, glowR);

            const auto s = _mm256_mul_ps (bv, _mm256_loadu_ps (t.shading + i));
            const auto hl = _mm256_loadu_ps (t.highlight + i);
            const auto* weight = weights[x % 3];

            const auto red = channelBytes (s, lv, glowR, rs, weight[0], redBase, hl);
            const auto green = channelBytes (s, lv, glowG, gs, weight[1], greenBase, hl);
            const auto blue = channelBytes (s, lv, glowB, bs, weight[2], blueBase, hl);

            const auto packed = _mm256_or_si256 (_mm256_or_si256 (opaque, _mm256_slli_epi32 (red, 16)),
                                                 _mm256_or_si256 (_mm256_slli_epi32 (green, 8), blue));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), packed);
        }

        for (; x < w; ++x)
            out[x] = compositePixel (raster, rasterStride, glow, t, b, level, f, rowOffset + (size_t) x, x);
    }
}
#endif

void compositeRows (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                    const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
   #if KOLVANTIRE_GLASS_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return compositeRowsAvx2 (raster, rasterStride, glow, tables, settings, output, outputStride, w, h);
   #endif

    compositeRowsScalar (raster, rasterStride, glow, tables, settings, output, outputStride, w, h);
}

} // namespace glass

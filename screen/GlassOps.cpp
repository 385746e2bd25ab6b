#include "GlassOps.h"
#include "CompositePlan.h"
#include "Tube.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cmath>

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

} // namespace

std::uint32_t compositePixel (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& t,
                              const CompositeSettings& settings, size_t i, int x) noexcept
{
    const auto b = settings.brightness;
    const auto level = settings.glowLevel;
    const auto f = settings.fringe;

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

void compositeRowsScalar (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                          const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
    for (int y = 0; y < h; ++y)
    {
        auto* out = reinterpret_cast<std::uint32_t*> (output + (size_t) y * (size_t) outputStride);
        const auto rowOffset = (size_t) y * (size_t) w;

        for (int x = 0; x < w; ++x)
            out[x] = compositePixel (raster, rasterStride, glow, tables, settings, rowOffset + (size_t) x, x);
    }
}

void compositeRows (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                    const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
    if (tables.plan != nullptr && tables.plan->covers (w, h, rasterStride) && vectorlevel::atLeast (vectorlevel::Level::avx2))
        return tables.plan->composite (raster, glow, tables, settings, output, outputStride);

    compositeRowsScalar (raster, rasterStride, glow, tables, settings, output, outputStride, w, h);
}

} // namespace glass

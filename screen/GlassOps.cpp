#include "GlassOps.h"
#include "Tube.h"

#include <algorithm>
#include <cmath>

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
        for (int c = 0; c < glowColumns; ++c)
        {
            int sum[3] = {};

            for (int dy = 0; dy < 4; ++dy)
            {
                const auto* p = raster + (size_t) (r * 4 + dy) * (size_t) lineStride + (size_t) c * 16;

                for (int dx = 0; dx < 4; ++dx)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += p[dx * 4 + k];
            }

            for (int k = 0; k < 3; ++k)
                glow[(r * glowColumns + c) * 3 + k] = (float) sum[k] * 0.0625f;
        }
    }
}

namespace
{
// One box pass of width five along `count` values spaced `stride` apart.
void boxPass (const float* in, float* out, int count, int stride) noexcept
{
    const auto last = count - 1;
    auto sum = 3.0f * in[0] + in[stride] + in[2 * stride];

    for (int c = 0; c < count; ++c)
    {
        out[c * stride] = 0.2f * sum;
        sum += in[std::min (c + 3, last) * stride];
        sum -= in[std::max (c - 2, 0) * stride];
    }
}
} // namespace

void blurGlow (float* glow, float* scratch) noexcept
{
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int r = 0; r < glowRows; ++r)
            for (int k = 0; k < 3; ++k)
                boxPass (glow + r * glowColumns * 3 + k, scratch + r * glowColumns * 3 + k, glowColumns, 3);

        for (int c = 0; c < glowColumns; ++c)
            for (int k = 0; k < 3; ++k)
                boxPass (scratch + c * 3 + k, glow + c * 3 + k, glowRows, glowColumns * 3);
    }
}

void compositeRows (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                    const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept
{
    const auto b = settings.brightness;
    const auto level = settings.glowLevel;
    const auto f = settings.fringe;

    for (int y = 0; y < h; ++y)
    {
        auto* out = reinterpret_cast<std::uint32_t*> (output + (size_t) y * (size_t) outputStride);
        const auto rowOffset = (size_t) y * (size_t) w;

        for (int x = 0; x < w; ++x)
        {
            const auto i = rowOffset + (size_t) x;
            const auto m = tables.screenMap[i];

            if (m == bezelPixel)
            {
                out[x] = (tables.backdropColours != nullptr ? tables.backdropColours[i] : bareBezel) | 0xff000000u;
                continue;
            }

            const auto hl = tables.highlight[i];

            if (m < 0)
            {
                const auto q = (std::uint32_t) clampToByte (hl * tables.shading[i]);
                out[x] = 0xff000000u | (q << 16) | (q << 8) | q;
                continue;
            }

            const auto c = m % rasterWidth;
            const auto r = m / rasterWidth;
            const auto* line = raster + (size_t) r * (size_t) rasterStride;

            const auto rs = (float) line[std::min (c + f, rasterWidth - 1) * 4 + 2];
            const auto gs = (float) line[c * 4 + 1];
            const auto bs = (float) line[std::max (c - f, 0) * 4 + 0];

            const auto* halo = glow + tables.glowCellMap[i] * 3;
            const auto s = b * tables.shading[i];
            const auto* weight = stripes[x % 3];

            const auto red   = s * (level * halo[2] + rs) * weight[0] + 2.5f + hl;
            const auto green = s * (level * halo[1] + gs) * weight[1] + 5.0f + hl;
            const auto blue  = s * (level * halo[0] + bs) * weight[2] + 4.5f + hl;

            out[x] = 0xff000000u
                   | ((std::uint32_t) clampToByte (red) << 16)
                   | ((std::uint32_t) clampToByte (green) << 8)
                   | (std::uint32_t) clampToByte (blue);
        }
    }
}

} // namespace glass

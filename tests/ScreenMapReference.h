#pragma once

// The glass's per-output-pixel tables worked out pixel by pixel from their
// rules alone, without the tube's own code: what the tube builds must equal
// them bit for bit, and the plain compositor can be fed from them, so a wrong
// constant in the tube's map cannot hide on both sides of a comparison.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace reference
{

struct ScreenMapTables
{
    int width = 0, height = 0;
    std::vector<int> screenMap;      // raster index, -1 glass, -2 bezel
    std::vector<int> glowCellMap;
    std::vector<float> shading;
    std::vector<float> highlight;
    std::vector<std::uint32_t> backdropColours;   // empty without a backdrop of the output's size
};

/** The tables of a w x h output; every step in 32-bit floats and in the order written. */
inline ScreenMapTables screenMap (int w, int h, const juce::Image& backdrop = {})
{
    ScreenMapTables t;
    t.width = w;
    t.height = h;

    const auto count = (size_t) w * (size_t) h;
    t.screenMap.assign (count, -1);
    t.glowCellMap.assign (count, 0);
    t.shading.assign (count, 0.0f);
    t.highlight.assign (count, 0.0f);

    const auto W = (float) w;
    const auto H = (float) h;

    for (int y = 0; y < h; ++y)
    {
        const float rowFactor = y % 2 == 1 ? 0.8f : 1.0f;

        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) y * (size_t) w + (size_t) x;
            const float px = (float) x + 0.5f;
            const float py = (float) y + 0.5f;

            // Rounded corner of the opening: radii 30 across and 26 down.
            float dx = 0.0f, dy = 0.0f;

            if (px < 30.0f)           dx = 30.0f - px;
            else if (px > W - 30.0f)  dx = px - (W - 30.0f);

            if (py < 26.0f)           dy = 26.0f - py;
            else if (py > H - 26.0f)  dy = py - (H - 26.0f);

            if (dx > 0.0f && dy > 0.0f && dx * dx / 900.0f + dy * dy / 676.0f > 1.0f)
            {
                t.screenMap[i] = -2;
                continue;
            }

            const float nx = px / W * 2.0f - 1.0f;
            const float ny = py / H * 2.0f - 1.0f;

            const float d = std::hypot ((px - 0.28f * W) / (0.3f * W), (py - 0.1f * H) / (0.165f * W));
            t.highlight[i] = std::max (1.0f - d, 0.0f) * 0.09f * 255.0f;

            const float v = 1.0f - 0.5f * std::min (std::hypot (px - 0.5f * W, py - 0.5f * H) / (0.62f * W), 1.0f);

            const float u = ((ny * ny * 0.1f + 1.0f) * nx + 1.0f) * 0.5f;
            float tv = -1.0f;

            if (0.0f <= u && u < 1.0f)
                tv = ((nx * nx * 0.14f + 1.0f) * ny + 1.0f) * 0.5f;

            if (! (0.0f <= u && u < 1.0f && 0.0f <= tv && tv < 1.0f))
            {
                t.shading[i] = v;
                continue;
            }

            const int I = (int) (u * 640.0f);
            const int J = (int) (tv * 480.0f);
            t.screenMap[i] = J * 640 + I;
            t.glowCellMap[i] = (J / 4) * 160 + I / 4;
            t.shading[i] = std::pow (u * 16.0f * tv * (1.0f - u) * (1.0f - tv), 0.28f) * rowFactor * v;
        }
    }

    if (backdrop.isValid() && backdrop.getWidth() == w && backdrop.getHeight() == h)
    {
        t.backdropColours.assign (count, 0xff0a0a09u);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (const auto i = (size_t) y * (size_t) w + (size_t) x; t.screenMap[i] == -2)
                    t.backdropColours[i] = backdrop.getPixelAt (x, y).getARGB();
    }

    return t;
}

} // namespace reference

#pragma once

// The plain, per-pixel forms of the screen's pixel loops, written straight
// from their rules. The screen's own loops are fast forms of these; the tests
// compare whole images between the two, and the benchmarks time both.

#include "screen/GlassOps.h"
#include "screen/Tube.h"
#include "tests/TubeProbe.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <vector>

namespace reference
{

inline std::uint8_t* pixel (const juce::Image::BitmapData& data, int x, int y)
{
    return data.getPixelPointer (x, y);
}

/** The phosphor wash: an ordinary Graphics fill of black at that alpha. */
inline void fade (juce::Image& image, float alpha)
{
    juce::Graphics g (image);
    g.setColour (juce::Colours::black.withAlpha (std::clamp (alpha, 0.0f, 1.0f)));
    g.fillAll();
}

/** Screen = phosphor + graticule, each colour byte through clampToByte, alpha 255. */
inline void sumScreen (const juce::Image& phosphor, const juce::Image& graticule, juce::Image& screen)
{
    const juce::Image::BitmapData p (phosphor, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData g (graticule, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData s (screen, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            for (int k = 0; k < 3; ++k)
                pixel (s, x, y)[k] = (std::uint8_t) clampToByte ((float) pixel (p, x, y)[k] + (float) pixel (g, x, y)[k]);

            pixel (s, x, y)[3] = 255;
        }
    }
}

/** The halo: 4 x 4 block averages, then twice a horizontal and a vertical 5-wide box with running sums. */
inline void updateGlow (const juce::Image& screen, std::vector<float>& glow, std::vector<float>& scratch)
{
    const juce::Image::BitmapData s (screen, juce::Image::BitmapData::readOnly);

    for (int r = 0; r < 120; ++r)
    {
        for (int c = 0; c < 160; ++c)
        {
            for (int k = 0; k < 3; ++k)
            {
                int sum = 0;

                for (int y = 4 * r; y < 4 * r + 4; ++y)
                    for (int x = 4 * c; x < 4 * c + 4; ++x)
                        sum += pixel (s, x, y)[k];

                glow[(size_t) ((r * 160 + c) * 3 + k)] = (float) sum * 0.0625f;
            }
        }
    }

    auto pass = [] (const std::vector<float>& in, std::vector<float>& out, bool horizontal)
    {
        const auto lines = horizontal ? 120 : 160;
        const auto length = horizontal ? 160 : 120;
        const auto last = length - 1;

        for (int line = 0; line < lines; ++line)
        {
            for (int k = 0; k < 3; ++k)
            {
                auto at = [&] (int i)
                {
                    const auto cell = horizontal ? line * 160 + i : i * 160 + line;
                    return (size_t) (cell * 3 + k);
                };

                auto sum = 3.0f * in[at (0)] + in[at (1)] + in[at (2)];

                for (int i = 0; i < length; ++i)
                {
                    out[at (i)] = 0.2f * sum;
                    sum += in[at (std::min (i + 3, last))];
                    sum -= in[at (std::max (i - 2, 0))];
                }
            }
        }
    };

    for (int round = 0; round < 2; ++round)
    {
        pass (glow, scratch, true);
        pass (scratch, glow, false);
    }
}

/** The beam of one sweep frame, drawn with juce::Graphics column by column. */
inline void drawSweepBeam (juce::Image& phosphor, const float* left, const float* right, int start, int end,
                           int samplesPerScreen, int size, float focus,
                           const std::function<juce::Colour (int)>& columnColour)
{
    auto m = [&] (int k) { return (left[k] + right[k]) * 0.5f; };

    auto sampleAt = [&] (double x)
    {
        auto k = (int) x;
        k = x < 0.0 ? 0 : std::min (k, end - 2);
        return m (k) + (m (k + 1) - m (k)) * (float) (x - k);
    };

    const auto gain = std::pow (2.0f, (float) (size - 4) * 0.5f) * 480.0f * 0.5f;
    const auto spp = samplesPerScreen / 640.0;
    const auto haloAlpha = 0.16f - 0.12f * focus;
    const auto glowAlpha = 0.45f - 0.15f * focus;
    const auto haloSize = 5.0f - 2.4f * focus;
    const auto glowSize = 2.4f - 0.8f * focus;

    juce::Graphics g (phosphor);
    auto prev = 240.0f - sampleAt (start) * gain;

    for (int i = 0; i < 640; ++i)
    {
        float top, bottom, next;

        if (spp < 1)
        {
            top = bottom = next = 240.0f - sampleAt (start + (i + 1) * spp) * gain;
        }
        else
        {
            const auto j0 = start + (int) (i * spp);
            const auto j1 = std::min (std::max (j0 + 1, start + (int) ((i + 1) * spp)), end);
            auto hi = m (j0), lo = m (j0);

            for (int k = j0; k < j1; ++k)
            {
                hi = std::max (hi, m (k));
                lo = std::min (lo, m (k));
            }

            top = 240.0f - hi * gain;
            bottom = 240.0f - lo * gain;
            next = (top + bottom) * 0.5f;
        }

        const auto y0 = std::min (prev, top);
        const auto y1 = std::max (prev, bottom);
        const auto h = std::max (1.2f, y1 - y0);
        const auto yTop = (y0 + y1) * 0.5f - h * 0.5f;
        const auto c = columnColour (i);

        g.setColour (c.withAlpha (haloAlpha));
        g.fillRect (juce::Rectangle<float> ((float) i + 0.5f - haloSize / 2.0f, yTop - haloSize / 2.0f, haloSize, h + haloSize));
        g.setColour (c.withAlpha (glowAlpha));
        g.fillRect (juce::Rectangle<float> ((float) i + 0.5f - glowSize / 2.0f, yTop - glowSize * 0.3f, glowSize, h + glowSize * 0.6f));
        g.setColour (c.interpolatedWith (juce::Colours::white, 0.3f).withAlpha ((juce::uint8) 0xf2));
        g.fillRect (juce::Rectangle<float> ((float) i, yTop, 1.0f, h));

        prev = next;
    }
}

/** One pixel of the X-Y beam: each colour byte gains component / 255 x intensity, saturating; alpha 255. */
inline void plotAdditive (const juce::Image::BitmapData& data, int x, int y, float intensity, juce::Colour c)
{
    if (x < 0 || x >= 640 || y < 0 || y >= 480)
        return;

    auto* p = pixel (data, x, y);
    const std::uint8_t components[3] = { c.getBlue(), c.getGreen(), c.getRed() };

    for (int k = 0; k < 3; ++k)
        p[k] = (std::uint8_t) clampToByte ((float) p[k] + (float) components[k] / 255.0f * intensity);

    p[3] = 255;
}

/** The X-Y beam of one frame (without its wash): every sample step-th a point,
    the way from point to point lit in steps, every step's six pixels one by one. */
inline void drawXYBeam (juce::Image& phosphor, const float* left, const float* right, int n, int step, float gain,
                        bool lab, float focus, const std::function<juce::Colour (int)>& pointColour)
{
    const juce::Image::BitmapData data (phosphor, juce::Image::BitmapData::readWrite);
    const auto ic = 70.0f + 20.0f * focus;
    const auto in = 26.0f - 18.0f * focus;
    float previousX = 0.0f, previousY = 0.0f;

    for (int j = 0; j < n; j += step)
    {
        const auto l = left[j];
        const auto r = right[j];
        const auto x = lab ? 320.0f + gain * l : 320.0f + gain * ((r - l) * 0.7071f);
        const auto y = lab ? 240.0f - gain * r : 240.0f - gain * ((l + r) * 0.7071f);
        const auto c = pointColour (j);

        const auto dx = x - previousX;
        const auto dy = y - previousY;
        const auto dist = j == 0 ? 0.0f : std::hypot (dx, dy);
        const auto steps = std::clamp ((int) std::ceil (dist / 1.2f), 1, 24);
        const auto v = 1.0f / std::sqrt ((float) steps);

        for (int k = 1; k <= steps; ++k)
        {
            const auto px = dx * ((float) k / (float) steps) + previousX;
            const auto py = dy * ((float) k / (float) steps) + previousY;
            const auto ix = (int) std::clamp (px, -64.0f, 704.0f);
            const auto iy = (int) std::clamp (py, -64.0f, 544.0f);

            plotAdditive (data, ix, iy, v * ic, c);
            plotAdditive (data, ix + 1, iy, ic * 0.6f * v, c);
            plotAdditive (data, ix, iy + 1, ic * 0.6f * v, c);
            plotAdditive (data, ix - 1, iy, v * in, c);
            plotAdditive (data, ix, iy - 1, v * in, c);
            plotAdditive (data, ix + 1, iy + 1, v * in, c);
        }

        previousX = x;
        previousY = y;
    }
}

struct CompositeInputs
{
    const juce::Image* screen = nullptr;
    const std::vector<float>* glow = nullptr;
    const std::vector<int>* screenMap = nullptr;
    const std::vector<int>* glowCellMap = nullptr;
    const std::vector<float>* shading = nullptr;
    const std::vector<float>* highlight = nullptr;
    const std::vector<std::uint32_t>* backdropColours = nullptr;
    float brightness = 1.0f;
    float focusAmount = 0.5f;
    int bright = 4;
    bool pictureChannel = false;
};

/** The raster, the halo and the glass tables a tube composes its own output from. */
inline CompositeInputs compositeInputsOf (const TubeProbe& tube)
{
    CompositeInputs in;
    in.screen = &tube.screenImage;
    in.glow = &tube.glowBuffer;
    in.screenMap = &tube.screenMap;
    in.glowCellMap = &tube.glowCellMap;
    in.shading = &tube.glassShading;
    in.highlight = &tube.glassHighlight;
    in.backdropColours = &tube.backdropColours;
    return in;
}

/** Every output pixel from the raster, the halo and the tables, one at a time. */
inline void composite (const CompositeInputs& in, juce::Image& output)
{
    const float stripes[3][3] = { { 1.04f, 0.98f, 0.98f }, { 0.98f, 1.04f, 0.98f }, { 0.98f, 0.98f, 1.04f } };

    const auto level = in.pictureChannel ? 0.1f
                                         : (1.0f - 0.8f * in.focusAmount) * ((float) in.bright / 7.0f * 0.9f + 0.35f);
    const auto f = in.focusAmount <= 0.5f ? 1 : 0;

    const juce::Image::BitmapData s (*in.screen, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData o (output, juce::Image::BitmapData::writeOnly);
    const auto w = o.width;

    for (int y = 0; y < o.height; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) (y * w + x);
            const auto m = (*in.screenMap)[i];
            auto* out = pixel (o, x, y);
            out[3] = 255;

            if (m == -2)
            {
                const auto colour = in.backdropColours->empty() ? 0xff0a0a09u : (*in.backdropColours)[i];
                out[0] = (std::uint8_t) colour;
                out[1] = (std::uint8_t) (colour >> 8);
                out[2] = (std::uint8_t) (colour >> 16);
            }
            else if (m == -1)
            {
                const auto q = (std::uint8_t) clampToByte ((*in.highlight)[i] * (*in.shading)[i]);
                out[0] = out[1] = out[2] = q;
            }
            else
            {
                const auto c = m % 640;
                const auto r = m / 640;
                const auto rs = (float) pixel (s, std::min (c + f, 639), r)[2];
                const auto gs = (float) pixel (s, c, r)[1];
                const auto bs = (float) pixel (s, std::max (c - f, 0), r)[0];

                const auto e = (size_t) (*in.glowCellMap)[i];
                const auto sh = in.brightness * (*in.shading)[i];
                const auto h = (*in.highlight)[i];
                const auto* stripe = stripes[x % 3];
                const auto& glow = *in.glow;

                out[2] = (std::uint8_t) clampToByte (sh * (level * glow[e * 3 + 2] + rs) * stripe[0] + 2.5f + h);
                out[1] = (std::uint8_t) clampToByte (sh * (level * glow[e * 3 + 1] + gs) * stripe[1] + 5.0f + h);
                out[0] = (std::uint8_t) clampToByte (sh * (level * glow[e * 3 + 0] + bs) * stripe[2] + 4.5f + h);
            }
        }
    }
}

/** The snow's noise: the first byte of every snow pixel, row by row, from the
    top 8 bits of the next 32-bit value. */
inline void fillSnow (juce::Image& snow, juce::Random& random)
{
    const juce::Image::BitmapData n (snow, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < n.height; ++y)
        for (int x = 0; x < n.width; ++x)
            pixel (n, x, y)[0] = (std::uint8_t) ((random.nextInt() >> 24) & 0xff);
}

/** Snow over the raster: a = amount * 256 truncated and held to 0..256, and
    each colour byte c becomes (a * s + (256 - a) * c) >> 8 with s the noise of
    snow pixel (x / 4, y / 4). */
inline void mixSnow (juce::Image& screen, const juce::Image& snow, float amount)
{
    auto a = 0;

    if (amount * 256.0f >= 256.0f)
        a = 256;
    else if (amount * 256.0f > 0.0f)
        a = (int) (amount * 256.0f);

    const juce::Image::BitmapData s (screen, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData n (snow, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const int noise = pixel (n, x / 4, y / 4)[0];

            for (int k = 0; k < 3; ++k)
                pixel (s, x, y)[k] = (std::uint8_t) ((a * noise + (256 - a) * pixel (s, x, y)[k]) >> 8);
        }
    }
}

/** The frame bar roll: the raster drawn twice, rows down and rows - 480 down,
    with juce::Graphics; a black bar ending 2 rows under the seam, and a faint
    white line below it. */
inline void roll (juce::Image& screen, int rows, int band, bool edgeLine)
{
    const auto saved = screen.createCopy();
    juce::Graphics g (screen);
    g.drawImageAt (saved, 0, rows);
    g.drawImageAt (saved, 0, rows - 480);
    g.setColour (juce::Colours::black);
    g.fillRect (0, rows - band + 2, 640, band);

    if (edgeLine)
    {
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (0, rows + 2, 640, 2);
    }
}

/** The power squeeze drawn with juce::Graphics: the picture scaled about the
    centre over black, and the spot as a radial gradient squeezed into an ellipse. */
inline void powerTransition (juce::Image& screen, float hScale, float vScale, float brightness)
{
    const auto saved = screen.createCopy();
    juce::Graphics g (screen);
    g.fillAll (juce::Colours::black);
    g.drawImageTransformed (saved, juce::AffineTransform::scale (hScale, vScale, 320.0f, 240.0f));

    if (brightness > 0.0f)
    {
        const auto rx = hScale * 640.0f * 0.5f + 5.0f;
        const auto ry = vScale * 480.0f * 0.5f + 5.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colour::fromFloatRGBA (0.95f, 1.0f, 0.97f, brightness),
                                                 320.0f, 240.0f, juce::Colour (0x00ffffffu), 320.0f + rx, 240.0f, true));
        g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, 0.0f, 240.0f));
        g.fillEllipse (320.0f - rx, 240.0f - rx, 2.0f * rx, 2.0f * rx);
    }
}

/** The switch fade drawn with juce::Graphics: bands of the saved picture at
    their shifts over black, scratch lines whose translucent white then also
    dims every later band, and dark bars; draws taken as the tube takes them. */
inline void switchFade (juce::Image& screen, juce::Random& random, float amount)
{
    const auto saved = screen.createCopy();
    juce::Graphics g (screen);
    g.fillAll (juce::Colours::black);

    const auto lineAlpha = amount * 0.5f + 0.25f;
    const auto lineChance = amount * 0.35f + 0.05f;

    for (int y = 0; y < 480;)
    {
        const auto h = 6 + random.nextInt (40);
        const auto shift = (int) ((random.nextFloat() * 2.0f - 1.0f) * amount * 640.0f * 0.35f);
        g.drawImage (saved, shift, y, 640, h, 0, y, 640, h);

        if (random.nextFloat() < lineChance)
        {
            g.setColour (juce::Colours::white.withAlpha (lineAlpha));
            g.fillRect (juce::Rectangle<float> (0.0f, (float) y, 640.0f, random.nextFloat() * 2.0f + 1.0f));
        }

        y += h;
    }

    g.setColour (juce::Colours::black.withAlpha (0.6f));

    for (int i = (int) (amount * 6.0f); i > 0; --i)
    {
        const auto height = random.nextFloat() * 6.0f + 2.0f;
        const auto top = random.nextFloat() * 480.0f;
        g.fillRect (juce::Rectangle<float> (0.0f, top, 640.0f, height));
    }
}

/** Reception trouble at a known level, drawn from its rules one pixel at a
    time; the generator and the roll countdown move as the tube's do. */
inline void receptionTrouble (juce::Image& screen, juce::Image& snow, juce::Random& random, float level, double t,
                              double dt, double& rollCountdown)
{
    const auto copy = screen.createCopy();

    {
        const juce::Image::BitmapData c (copy, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData s (screen, juce::Image::BitmapData::readWrite);
        int offset = 0;

        for (int y = 0; y < 480; ++y)
        {
            if (y % 12 == 0)
                offset = (int) ((random.nextFloat() * 2.0f - 1.0f) * 4.0f * level);

            const auto shift = offset + (int) (5.0f * level * std::sin (0.045f * (float) y + 9.0f * (float) t));

            for (int x = 0; x < 640; ++x)
            {
                const auto from = x - shift;

                for (int k = 0; k < 4; ++k)
                    pixel (s, x, y)[k] = from >= 0 && from < 640 ? pixel (c, from, y)[k] : (k == 3 ? 255 : 0);
            }
        }

        const auto e = (int) (level * 0.32f * 256.0f);

        for (int y = 0; y < 480; ++y)
            for (int x = 18; x < 640; ++x)
                for (int k = 0; k < 3; ++k)
                    pixel (s, x, y)[k] = (std::uint8_t) ((pixel (s, x, y)[k] * (256 - e) + pixel (c, x - 18, y)[k] * e) >> 8);
    }

    {
        juce::Graphics g (screen);
        g.setColour (juce::Colour (0x808080u).withAlpha (level * 0.1f));
        g.fillAll();
        g.setColour (juce::Colours::black.withAlpha (level * 0.18f));
        g.fillRect (juce::Rectangle<float> (0.0f, std::fmod ((float) t * 40.0f, 560.0f) - 65.0f, 640.0f, 50.0f));
    }

    fillSnow (snow, random);
    mixSnow (screen, snow, level * 0.28f + 0.1f);

    if (level > 0.5f && rollCountdown <= 0.0 && random.nextFloat() < 0.008f)
        rollCountdown = 0.4;

    if (rollCountdown > 0.0)
    {
        rollCountdown -= dt;
        roll (screen, (int) (std::max (rollCountdown, 0.0) / 0.4 * 480.0 * 0.6), 14, true);
    }
}

} // namespace reference

#include "XYTrace.h"
#include "Tube.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define KOLVANTIRE_XY_LANES 1
#else
 #define KOLVANTIRE_XY_LANES 0
#endif

XYFrame xyFrameFor (double sampleRate, int sweepStep) noexcept
{
    const auto sr = screenSampleRate (sampleRate);
    const auto s = std::clamp (sweepStep, 0, 8);

    // Halves round away from zero, as in the time sweep.
    const auto ms = std::max (sweepScreenMs[s], 40);
    const auto exact = std::round ((double) ms / 1000.0 * sr);

    XYFrame f;
    f.samples = (int) std::clamp (exact, 64.0, (double) CaptureRing::capacity);
    f.stride = std::max (f.samples / 4000, 1);
    return f;
}

namespace xybeam
{

float signalLevel (const float* left, const float* right, int n, bool lab) noexcept
{
    float level = 0.0f;

    if (lab)
    {
        for (int i = 0; i < n; ++i)
            level = std::max (level, std::max (std::abs (left[i]), std::abs (right[i])));

        return level;
    }

    for (int i = 0; i < n; ++i)
        level = std::max (level, std::max (std::abs (right[i] - left[i]), std::abs (right[i] + left[i])));

    // Scaling the largest value gives the same float as the largest scaled value.
    return level * 0.7071f;
}

float heldPeak (float peak, float level, float dt) noexcept
{
    if (! (level > peak))
        level = std::max (level, peak * std::pow (0.5f, dt / 0.8f));

    return level;
}

float gainFor (int size, float peak) noexcept
{
    return std::pow (2.0f, (float) (size - 4) * 0.5f) * 480.0f * 0.42f / std::max (0.02f, peak);
}

juce::Point<float> pointFor (float left, float right, float gain, bool lab) noexcept
{
    if (lab)
        return { 320.0f + gain * left, 240.0f - gain * right };

    // Goniometer: side across, mid up.
    return { 320.0f + gain * ((right - left) * 0.7071f), 240.0f - gain * ((left + right) * 0.7071f) };
}

ByteAdd byteAddFor (float light) noexcept
{
    // byte + light, for a whole byte and light >= 0, is exact but for its rounding to
    // float, which can carry the sum up to the next whole number only when the
    // fraction of light lies within half a float step of 1 at the sum's size: from
    // some byte value on (the float step grows with the sum), never below it.
    ByteAdd rule;

    // Beyond these the byte is left alone or saturates whatever the carry.
    if (! (light > 0.0f))
        return rule;

    if (light >= 255.0f)
    {
        rule.whole = 255;
        return rule;
    }

    rule.whole = (int) light;

    const auto fraction = light - (float) rule.whole;   // exact

    if (! (fraction >= 0.5f))
        return rule;   // a gap of more than half a float step for every sum below 512

    // The gap to the next whole number in units of 2^-24, a whole number itself
    // since light >= 0.5 lies on that grid. The sum N - gap (N = byte + whole + 1)
    // rounds up to N when the gap is at most half a float step there, which is
    // 2^(e - 24) for the power of two 2^e at or below N - 1; that holds from
    // N - 1 >= 2^k on, k the smallest power with 2^k >= gap.
    const auto gap = (std::uint32_t) ((1.0f - fraction) * 16777216.0f);
    const auto k = (int) std::bit_width (gap - 1u);

    if (k < 9)
        rule.carryFrom = std::clamp ((1 << k) - rule.whole, 0, 255);

    return rule;
}

namespace
{
inline bool onRaster (const juce::Image::BitmapData& image, int x, int y) noexcept
{
    return x >= 0 && x < image.width && y >= 0 && y < image.height;
}

/** Adds blue, green and red light (already scaled by the intensity) to one pixel. */
inline void addLight (std::uint8_t* pixel, const float* light) noexcept
{
    for (int k = 0; k < 3; ++k)
        pixel[k] = (std::uint8_t) clampToByte ((float) pixel[k] + light[k]);

    pixel[3] = 255;
}

/** A beam position limited to 64 pixels beyond the raster, truncated toward
    zero; NaN counts as the lower limit. */
inline int beamCoordinate (float v, float lo, float hi) noexcept
{
    return (int) (v >= lo ? std::min (v, hi) : lo);
}

inline int stepsFor (float distance) noexcept
{
    const auto raw = std::ceil (distance / 1.2f);
    return raw > 24.0f ? 24 : (raw >= 1.0f ? (int) raw : 1);
}

#if KOLVANTIRE_XY_LANES
// A pixel's blue, green, red and alpha bytes, plus whole-byte light (see
// ByteAdd), through one 32-bit load and store: a step's pixels are often the
// next step's too, and same-sized accesses let the store feed the load.
inline void lightPixel (std::uint8_t* pixel, __m128i add, __m128i carryFrom) noexcept
{
    std::int32_t word;
    std::memcpy (&word, pixel, 4);
    const auto bytes = _mm_cvtsi32_si128 (word);
    const auto carry = _mm_and_si128 (_mm_cmpeq_epi8 (_mm_max_epu8 (bytes, carryFrom), bytes), _mm_set1_epi8 (1));
    word = _mm_cvtsi128_si32 (_mm_adds_epu8 (_mm_adds_epu8 (bytes, add), carry));
    std::memcpy (pixel, &word, 4);
}

// The same where no byte can carry, the usual case.
inline void lightPixel (std::uint8_t* pixel, __m128i add) noexcept
{
    std::int32_t word;
    std::memcpy (&word, pixel, 4);
    word = _mm_cvtsi128_si32 (_mm_adds_epu8 (_mm_cvtsi32_si128 (word), add));
    std::memcpy (pixel, &word, 4);
}
#endif
} // namespace

void plotAdditive (const juce::Image::BitmapData& image, int x, int y, float intensity, juce::Colour colour) noexcept
{
    if (! onRaster (image, x, y))
        return;

    const float light[3] = { (float) colour.getBlue() / 255.0f * intensity,
                             (float) colour.getGreen() / 255.0f * intensity,
                             (float) colour.getRed() / 255.0f * intensity };
    addLight (image.getPixelPointer (x, y), light);
}

Beam::Beam (const juce::Image::BitmapData& data, float focusAmount, juce::Colour colour) noexcept
    : image (data),
      // Sharp focus gives a bright centre with faint neighbours, soft focus a wider, dimmer dot.
      centre (70.0f + 20.0f * focusAmount),
      outer (26.0f - 18.0f * focusAmount)
{
    setColour (colour);
}

void Beam::setColour (juce::Colour colour) noexcept
{
    const float next[3] = { (float) colour.getBlue() / 255.0f,
                            (float) colour.getGreen() / 255.0f,
                            (float) colour.getRed() / 255.0f };

    // Neighbouring rainbow points mostly share their colour bytes, and so their spots.
    if (std::equal (next, next + 3, unit))
        return;

    std::copy (next, next + 3, unit);
    spotsReady = 0;
}

const Beam::Spot& Beam::spotFor (int steps) noexcept
{
    auto& spot = spots[steps];

    if ((spotsReady & (1u << steps)) != 0)
        return spot;

    spotsReady |= 1u << steps;

    // A longer way is lit more dimly: by one over the square root of its steps.
    const auto v = 1.0f / std::sqrt ((float) steps);
    const float intensity[3] = { v * centre, centre * 0.6f * v, v * outer };
    spot.carries = false;

    for (int i = 0; i < 3; ++i)
    {
        // The alpha byte adds 255, so a lit pixel turns opaque.
        std::uint32_t add = 0xff000000u, carryFrom = 0xff000000u;

        for (int k = 0; k < 3; ++k)
        {
            spot.light[i][k] = unit[k] * intensity[i];
            const auto rule = byteAddFor (spot.light[i][k]);
            add |= (std::uint32_t) rule.whole << (8 * k);
            carryFrom |= (std::uint32_t) rule.carryFrom << (8 * k);
            spot.carries = spot.carries || rule.carryFrom < 255;
        }

        spot.add[i] = add;
        spot.carryFrom[i] = carryFrom;
    }

    return spot;
}

void Beam::moveTo (float x, float y) noexcept
{
    const auto dx = x - previousX;
    const auto dy = y - previousY;
    const auto distance = first ? 0.0f : std::hypot (dx, dy);
    first = false;

    const auto steps = stepsFor (distance);
    const auto& spot = spotFor (steps);

    auto* const origin = image.data;
    const auto stride = (std::ptrdiff_t) image.lineStride;
    const auto right = image.width - 2;
    const auto bottom = image.height - 2;

   #if KOLVANTIRE_XY_LANES
    const auto add0 = _mm_cvtsi32_si128 ((int) spot.add[0]);
    const auto add1 = _mm_cvtsi32_si128 ((int) spot.add[1]);
    const auto add2 = _mm_cvtsi32_si128 ((int) spot.add[2]);
    const auto from0 = _mm_cvtsi32_si128 ((int) spot.carryFrom[0]);
    const auto from1 = _mm_cvtsi32_si128 ((int) spot.carryFrom[1]);
    const auto from2 = _mm_cvtsi32_si128 ((int) spot.carryFrom[2]);
   #endif

    // The steps run in order: light added to a pixel saturates and truncates, so
    // the order of additions to one pixel is part of the result. The six pixels
    // of one step are distinct.
    for (int k = 1; k <= steps; ++k)
    {
        const auto t = (float) k / (float) steps;
        const auto ix = beamCoordinate (dx * t + previousX, -64.0f, 704.0f);
        const auto iy = beamCoordinate (dy * t + previousY, -64.0f, 544.0f);

       #if KOLVANTIRE_XY_LANES
        if (ix >= 1 && ix <= right && iy >= 1 && iy <= bottom)
        {
            auto* p = origin + iy * stride + ix * 4;

            if (spot.carries)
            {
                lightPixel (p, add0, from0);
                lightPixel (p + 4, add1, from1);
                lightPixel (p + stride, add1, from1);
                lightPixel (p - 4, add2, from2);
                lightPixel (p - stride, add2, from2);
                lightPixel (p + stride + 4, add2, from2);
            }
            else
            {
                lightPixel (p, add0);
                lightPixel (p + 4, add1);
                lightPixel (p + stride, add1);
                lightPixel (p - 4, add2);
                lightPixel (p - stride, add2);
                lightPixel (p + stride + 4, add2);
            }

            continue;
        }
       #else
        juce::ignoreUnused (origin, stride, right, bottom);
       #endif

        // Near or beyond the raster's edges: pixel by pixel, each only where it lies on the raster.
        auto plot = [&] (int px, int py, const float* light)
        {
            if (onRaster (image, px, py))
                addLight (image.getPixelPointer (px, py), light);
        };

        plot (ix, iy, spot.light[0]);
        plot (ix + 1, iy, spot.light[1]);
        plot (ix, iy + 1, spot.light[1]);
        plot (ix - 1, iy, spot.light[2]);
        plot (ix, iy - 1, spot.light[2]);
        plot (ix + 1, iy + 1, spot.light[2]);
    }

    previousX = x;
    previousY = y;
}

} // namespace xybeam

void Tube::drawXYTrace (float red, float green, float blue)
{
    // The X-Y afterglow does not depend on the sweep setting.
    rollMode = false;

    const auto& raw = processor->rawValues;
    const auto frame = xyFrameFor (processor->captureRing.sampleRate.load (std::memory_order_relaxed),
                                   rawStep (raw.sweep, 0, 8));
    const auto lab = rawStep (raw.display, 0, 3) == 2;
    const auto n = frame.samples;

    fetchSamples (n);

    const auto* left = traceLeft.data();
    const auto* right = traceRight.data();

    // Hold freezes the scale along with the picture.
    if (! holdActive)
        xyPeak = xybeam::heldPeak (xyPeak, xybeam::signalLevel (left, right, n, lab), (float) dt);

    const auto gain = xybeam::gainFor (rawStep (raw.size, 0, 8), xyPeak);

    fadePhosphor (beamFadeAmount());

    const juce::Image::BitmapData phosphor (phosphorImage, juce::Image::BitmapData::readWrite);
    xybeam::Beam beam (phosphor, focusAmount, juce::Colour::fromFloatRGBA (red, green, blue, 1.0f));

    for (int j = 0; j < n; j += frame.stride)
    {
        if (channel == 5)
            beam.setColour (channelColour ((float) j / (float) n));

        const auto point = xybeam::pointFor (left[j], right[j], gain, lab);
        beam.moveTo (point.x, point.y);
    }
}

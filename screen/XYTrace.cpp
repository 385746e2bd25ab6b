#include "XYTrace.h"
#include "Tube.h"

#include <algorithm>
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

// The light of one spot: the centre dot, its right and lower neighbours (near),
// and its left, upper and lower-right neighbours (outer).
struct SpotLight
{
    float centre[3], near[3], outer[3];
};

#if KOLVANTIRE_XY_LANES
inline __m128 lanes (const float* light) noexcept
{
    // Blue, green, red; the alpha lane saturates at 255, so a lit pixel turns opaque.
    return _mm_setr_ps (light[0], light[1], light[2], 255.0f);
}

// Four 32-bit byte values plus light, each limited to 255 and truncated: the
// plain rule, since every value and light is at least 0.
inline __m128i lit (__m128i bytes, __m128 light) noexcept
{
    return _mm_cvttps_epi32 (_mm_min_ps (_mm_add_ps (_mm_cvtepi32_ps (bytes), light), _mm_set1_ps (255.0f)));
}

/** The six pixels of a spot whose whole 4 x 3 block lies on the raster: pixels
    x-1 .. x+2 of row y (x+2 is written back unchanged), x and x+1 of row y+1,
    x of row y-1. */
inline void spotInside (std::uint8_t* centrePixel, int lineStride, __m128 centre, __m128 near, __m128 outer) noexcept
{
    const auto zero = _mm_setzero_si128();

    auto* row = centrePixel - 4;
    const auto p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row));
    const auto lo = _mm_unpacklo_epi8 (p, zero);
    const auto hi = _mm_unpackhi_epi8 (p, zero);
    const auto left = lit (_mm_unpacklo_epi16 (lo, zero), outer);
    const auto middle = lit (_mm_unpackhi_epi16 (lo, zero), centre);
    const auto right = lit (_mm_unpacklo_epi16 (hi, zero), near);
    const auto beyond = _mm_unpackhi_epi16 (hi, zero);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (row),
                      _mm_packus_epi16 (_mm_packs_epi32 (left, middle), _mm_packs_epi32 (right, beyond)));

    auto* below = centrePixel + lineStride;
    const auto q = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (below)), zero);
    const auto belowPair = _mm_packs_epi32 (lit (_mm_unpacklo_epi16 (q, zero), near),
                                            lit (_mm_unpackhi_epi16 (q, zero), outer));
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (below), _mm_packus_epi16 (belowPair, zero));

    auto* above = centrePixel - lineStride;
    std::int32_t word;
    std::memcpy (&word, above, 4);
    const auto s = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (word), zero), zero);
    word = _mm_cvtsi128_si32 (_mm_packus_epi16 (_mm_packs_epi32 (lit (s, outer), zero), zero));
    std::memcpy (above, &word, 4);
}
#endif

/** The six pixels of a spot one by one, each only where it lies on the raster. */
inline void spotAnywhere (const juce::Image::BitmapData& image, int x, int y, const SpotLight& light) noexcept
{
    auto plot = [&] (int px, int py, const float* l)
    {
        if (onRaster (image, px, py))
            addLight (image.getPixelPointer (px, py), l);
    };

    plot (x, y, light.centre);
    plot (x + 1, y, light.near);
    plot (x, y + 1, light.near);
    plot (x - 1, y, light.outer);
    plot (x, y - 1, light.outer);
    plot (x + 1, y + 1, light.outer);
}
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
    unit[0] = (float) colour.getBlue() / 255.0f;
    unit[1] = (float) colour.getGreen() / 255.0f;
    unit[2] = (float) colour.getRed() / 255.0f;
}

void Beam::moveTo (float x, float y) noexcept
{
    const auto dx = x - previousX;
    const auto dy = y - previousY;
    const auto distance = first ? 0.0f : std::hypot (dx, dy);
    first = false;

    const auto steps = stepsFor (distance);
    const auto v = 1.0f / std::sqrt ((float) steps);
    const auto centreIntensity = v * centre;
    const auto nearIntensity = centre * 0.6f * v;
    const auto outerIntensity = v * outer;

    SpotLight light;

    for (int k = 0; k < 3; ++k)
    {
        light.centre[k] = unit[k] * centreIntensity;
        light.near[k] = unit[k] * nearIntensity;
        light.outer[k] = unit[k] * outerIntensity;
    }

   #if KOLVANTIRE_XY_LANES
    const auto centreLanes = lanes (light.centre);
    const auto nearLanes = lanes (light.near);
    const auto outerLanes = lanes (light.outer);
   #endif

    // The steps run in order: light added to a pixel saturates and truncates, so
    // the order of additions to one pixel is part of the result.
    for (int k = 1; k <= steps; ++k)
    {
        const auto t = (float) k / (float) steps;
        const auto ix = beamCoordinate (dx * t + previousX, -64.0f, 704.0f);
        const auto iy = beamCoordinate (dy * t + previousY, -64.0f, 544.0f);

       #if KOLVANTIRE_XY_LANES
        if (ix >= 1 && ix <= image.width - 3 && iy >= 1 && iy <= image.height - 2)
        {
            spotInside (image.getPixelPointer (ix, iy), image.lineStride, centreLanes, nearLanes, outerLanes);
            continue;
        }
       #endif

        spotAnywhere (image, ix, iy, light);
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

#pragma once

// Shared by the screen's tests and benchmarks: a processor with a tube, signal
// sources for the capture ring, and image helpers.

#include "core/KolvantireProcessor.h"
#include "screen/Tube.h"
#include "tests/TubeProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace screentest
{

inline void setRaw (KolvantireProcessor& p, const char* id, float natural)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (natural));
}

/** Writes a value straight into a raw value, bypassing the parameter's range,
    as only a broken host could. */
inline void forceRaw (std::atomic<float>* raw, float value)
{
    raw->store (value);
}

/** Pushes n frames of f (sample index) into the ring, both channels alike. */
inline void pushSignal (KolvantireProcessor& p, int n, const std::function<float (int)>& f, int offset = 0)
{
    std::vector<float> block ((size_t) n);

    for (int i = 0; i < n; ++i)
        block[(size_t) i] = f (offset + i);

    p.captureRing.pushSamples (block.data(), block.data(), n);
}

/** Pushes n frames into the ring, left and right from their own sources of f (sample index). */
inline void pushStereo (KolvantireProcessor& p, int n, const std::function<float (int)>& left,
                        const std::function<float (int)>& right, int offset = 0)
{
    std::vector<float> l ((size_t) n), r ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        l[(size_t) i] = left (offset + i);
        r[(size_t) i] = right (offset + i);
    }

    p.captureRing.pushSamples (l.data(), r.data(), n);
}

inline std::function<float (int)> sine (double hz, double sampleRate, float amplitude = 0.8f)
{
    return [=] (int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate); };
}

inline std::function<float (int)> square (double hz, double sampleRate, float amplitude = 0.6f)
{
    return [=] (int i) { return std::fmod (hz * i / sampleRate, 1.0) < 0.5 ? amplitude : -amplitude; };
}

inline std::function<float (int)> noise (float amplitude, std::int64_t seed = 1)
{
    auto random = std::make_shared<juce::Random> (seed);
    return [=] (int) { return amplitude * (random->nextFloat() * 2.0f - 1.0f); };
}

/** A processor with the power on and a tube sized like the panel's screen. */
struct ScreenRig
{
    explicit ScreenRig (bool powered = true, int width = 644, int height = 483)
        : processor (std::make_unique<KolvantireProcessor>())
    {
        setRaw (*processor, "power", powered ? 1.0f : 0.0f);
        tube = std::make_unique<Tube> (*processor);
        probe = std::make_unique<TubeProbe> (*tube);
        tube->setSize (width, height);
        probe->random.setSeed (12345);
    }

    void set (const char* id, float natural) { setRaw (*processor, id, natural); }

    std::unique_ptr<KolvantireProcessor> processor;
    std::unique_ptr<Tube> tube;
    std::unique_ptr<TubeProbe> probe;
};

/** The trace colour of channel 0..5 at a position along the trace and a screen
    time, from the channel table: five fixed colours, and the rainbow, whose
    hue turns 0.11 of the circle per second (on the time wrapped by that
    period) and spans 0.83 of it along a trace, moved 12 % towards white. */
inline juce::Colour traceColour (int channel, double time, float position)
{
    const std::uint32_t fixed[5] { 0xff40ff7a, 0xffffb00d, 0xffdbf2ff, 0xff4cc2ff, 0xffff3d38 };

    if (channel < 5)
        return juce::Colour (fixed[std::max (channel, 0)]);

    const auto t = (float) std::fmod (time, 1.0 / 0.11);
    const auto hue = std::fmod (t * 0.11f + position * 0.83f, 1.0f);
    return juce::Colour (hue, 1.0f, 1.0f, (juce::uint8) 255).interpolatedWith (juce::Colours::white, 0.12f);
}

inline std::uint32_t pixelAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const std::uint32_t*> (data.getPixelPointer (x, y));
}

inline void setPixel (juce::Image& image, int x, int y, std::uint32_t argb)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    *reinterpret_cast<std::uint32_t*> (data.getPixelPointer (x, y)) = argb;
}

/** Fills every byte of an image from a seeded source; opaque forces alpha 255. */
inline void fillRandom (juce::Image& image, std::int64_t seed, bool opaque)
{
    juce::Random random (seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < data.height; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*> (data.getLinePointer (y));

        for (int x = 0; x < data.width; ++x)
            row[x] = (std::uint32_t) random.nextInt() | (opaque ? 0xff000000u : 0u);
    }
}

inline void fillWith (juce::Image& image, const std::function<std::uint32_t (int, int)>& argb)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < data.height; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*> (data.getLinePointer (y));

        for (int x = 0; x < data.width; ++x)
            row[x] = argb (x, y);
    }
}

inline juce::Image copyOf (const juce::Image& image)
{
    return image.createCopy();
}

/** Number of pixels whose 32-bit values differ; the two images must be of one size. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = 0; y < da.height; ++y)
    {
        const auto* ra = reinterpret_cast<const std::uint32_t*> (da.getLinePointer (y));
        const auto* rb = reinterpret_cast<const std::uint32_t*> (db.getLinePointer (y));

        for (int x = 0; x < da.width; ++x)
            count += ra[x] != rb[x] ? 1 : 0;
    }

    return count;
}

/** FNV-1a over the pixel bytes of an image, row by row (the stride's padding
    left out): a short name for a whole picture, to pin one that was checked by eye. */
inline std::uint64_t imageDigest (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::uint64_t h = 0xcbf29ce484222325ull;

    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = data.getLinePointer (y);

        for (int i = 0; i < data.width * data.pixelStride; ++i)
            h = (h ^ row[i]) * 0x100000001b3ull;
    }

    return h;
}

inline juce::Image newRaster (int w = 640, int h = 480)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

/** A stand-in for the panel behind the screen: dark grey case with a lighter rim. */
inline juce::Image panelBackdrop (int w, int h)
{
    auto image = newRaster (w, h);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3e44), 0.0f, 0.0f,
                                             juce::Colour (0xff1c1e22), 0.0f, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colour (0xff8a8f96));
    g.drawRoundedRectangle (image.getBounds().toFloat().reduced (1.5f), 28.0f, 3.0f);
    return image;
}

} // namespace screentest

#include "Tube.h"
#include "PixelOps.h"

#include <algorithm>
#include <cmath>

const ChannelStyle channelStyles[6] = {
    { 0.25f, 1.0f,  0.48f, 0xff020e06 }, // "1" green
    { 1.0f,  0.69f, 0.05f, 0xff0f0800 }, // "2" amber
    { 0.86f, 0.95f, 1.0f,  0xff07090c }, // "3" white
    { 0.3f,  0.76f, 1.0f,  0xff000716 }, // "4" blue
    { 1.0f,  0.24f, 0.22f, 0xff110202 }, // "5" red
    { -1.0f, 0.0f,  0.0f,  0xff050505 }, // "6" rainbow
};

const std::int32_t sweepScreenMs[9] = { 2, 5, 10, 20, 50, 100, 200, 500, 1000 };

namespace
{
constexpr double rainbowPeriod = 1.0 / 0.11;
}

juce::Colour Tube::channelColour (float position) const
{
    const auto& style = channelStyles[std::clamp (channel, 0, 5)];

    if (style.red < 0.0f)
    {
        // The rainbow turns 0.11 of the circle per second and spans 0.83 of it
        // across one trace. It sees the screen's time wrapped by its own period,
        // in double precision: a float of days of running time keeps too few
        // bits for the hue's steps along one trace.
        const auto t = (float) std::fmod (time, rainbowPeriod);
        const auto hue = std::fmod (t * 0.11f + position * 0.83f, 1.0f);
        return juce::Colour (hue, 1.0f, 1.0f, (juce::uint8) 255).interpolatedWith (juce::Colours::white, 0.12f);
    }

    return juce::Colour::fromFloatRGBA (style.red, style.green, style.blue, 1.0f);
}

void Tube::drawGraticule()
{
    graticuleChannel = channel;

    const auto row = std::clamp (channel, 0, 5);

    // Written as juce::Image::clear and Graphics::fillRect of whole pixels
    // would write it, without a context: the tint replaces every pixel, and
    // each line blends its colour over the pixels it covers, in the order drawn.
    const juce::Image::BitmapData data (graticuleImage, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
    {
        auto* line = reinterpret_cast<std::uint32_t*> (data.getLinePointer (y));
        std::fill (line, line + data.width, channelStyles[row].tint);
    }

    // A colour is premultiplied once; a line one pixel wide takes blendRow's
    // one-pixel form without the call.
    auto fill = [&] (int x, int y, int w, int h, std::uint32_t premultiplied)
    {
        const auto area = juce::Rectangle<int> (x, y, w, h).getIntersection ({ data.width, data.height });

        for (int j = area.getY(); j < area.getBottom(); ++j)
        {
            auto* pixels = reinterpret_cast<std::uint32_t*> (data.getPixelPointer (area.getX(), j));

            if (area.getWidth() == 1)
                *pixels = pixelops::blendPixel (*pixels, premultiplied);
            else
                pixelops::blendRow (pixels, area.getWidth(), premultiplied);
        }
    };

    // The rainbow's grid is neutral: a coloured grid would fight the moving trace.
    const auto base = row == 5 ? juce::Colour (0xffd8d8d8) : channelColour (0.5f);
    const auto faint = base.withAlpha ((juce::uint8) 0x1a).getPixelARGB().getNativeARGB();
    const auto strong = base.withAlpha ((juce::uint8) 0x2e).getPixelARGB().getNativeARGB();

    for (int x = 64; x < 640; x += 64)
        fill (x, 0, 1, 480, faint);

    for (int y = 60; y < 480; y += 60)
        fill (0, y, 640, 1, faint);

    fill (0, 240, 640, 1, strong);
    fill (320, 0, 1, 480, strong);

    // Five ticks per division along the horizontal centre line.
    for (int k = 0; k <= 50; ++k)
        fill ((640 * k) / 50, 237, 1, 7, strong);
}

void Tube::sumScreen()
{
    const juce::Image::BitmapData phosphor (phosphorImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData graticule (graticuleImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::writeOnly);

    const auto width = std::min ({ phosphor.width, graticule.width, screen.width });
    const auto height = std::min ({ phosphor.height, graticule.height, screen.height });

    for (int y = 0; y < height; ++y)
        pixelops::addOpaqueRow (reinterpret_cast<const std::uint32_t*> (phosphor.getLinePointer (y)),
                                reinterpret_cast<const std::uint32_t*> (graticule.getLinePointer (y)),
                                reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y)),
                                width);
}

#include "Tube.h"
#include "GlassOps.h"
#include "PixelOps.h"

#include <algorithm>
#include <array>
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
    const auto tint = channelStyles[row].tint;

    // The rainbow's grid is neutral: a coloured grid would fight the moving trace.
    const auto base = row == 5 ? juce::Colour (0xffd8d8d8) : channelColour (0.5f);
    const auto faint = base.withAlpha ((juce::uint8) 0x1a).getPixelARGB().getNativeARGB();
    const auto strong = base.withAlpha ((juce::uint8) 0x2e).getPixelARGB().getNativeARGB();

    // The lines in the order drawn, each a premultiplied colour over whole pixels.
    struct Line
    {
        int x, y, w, h;
        std::uint32_t colour;
    };

    constexpr int lineCount = 9 + 7 + 2 + 51;
    std::array<Line, lineCount> lines;
    int count = 0;

    auto add = [&] (int x, int y, int w, int h, std::uint32_t colour) { lines[(size_t) count++] = { x, y, w, h, colour }; };

    for (int x = 64; x < 640; x += 64)
        add (x, 0, 1, 480, faint);

    for (int y = 60; y < 480; y += 60)
        add (0, y, 640, 1, faint);

    add (0, 240, 640, 1, strong);
    add (320, 0, 1, 480, strong);

    // Five ticks per division along the horizontal centre line.
    for (int k = 0; k <= 50; ++k)
        add ((640 * k) / 50, 237, 1, 7, strong);

    jassert (count == lineCount);

    const juce::Image::BitmapData data (graticuleImage, juce::Image::BitmapData::readWrite);
    const auto width = data.width, height = data.height;

    auto spanOf = [width] (const Line& line) { return std::pair { std::max (line.x, 0), std::min (line.x + line.w, width) }; };

    // Rows covered by the same lines have the same pixels, and between two of
    // the lines' top or bottom edges every row is covered by the same lines.
    std::array<int, 2 * lineCount + 2> edges;
    auto edgeCount = 0;
    edges[(size_t) edgeCount++] = 0;
    edges[(size_t) edgeCount++] = height;

    for (const auto& line : lines)
    {
        edges[(size_t) edgeCount++] = std::clamp (line.y, 0, height);
        edges[(size_t) edgeCount++] = std::clamp (line.y + line.h, 0, height);
    }

    std::sort (edges.begin(), edges.begin() + edgeCount);
    edgeCount = (int) (std::unique (edges.begin(), edges.begin() + edgeCount) - edges.begin());

    // Each row is written as juce::Image::clear and Graphics::fillRect of
    // whole pixels would write it, without a context: the tint replaces every
    // pixel, and each line that covers the row blends its colour over the
    // pixels it covers, in the order drawn. The rows of a band, and those of
    // later bands whose lines cover the same columns in the same colours, come
    // out the same, and the screen's sum reads the first of them for all: a
    // few rows that stay in the caches.
    struct Band
    {
        std::array<std::uint8_t, lineCount> lines;   // the lines covering it, in the order drawn
        int count = 0;
        int row = 0;
    };

    auto sameLines = [&] (const Band& a, const Band& b)
    {
        return a.count == b.count
            && std::equal (a.lines.begin(), a.lines.begin() + a.count, b.lines.begin(), [&] (int i, int j)
                           { return spanOf (lines[(size_t) i]) == spanOf (lines[(size_t) j]) && lines[(size_t) i].colour == lines[(size_t) j].colour; });
    };

    // A grid has a handful of different rows; past this many, rows read themselves.
    std::array<Band, 16> drawn;
    auto drawnCount = 0;

    graticuleRows.resize ((size_t) height);

    for (int e = 0; e + 1 < edgeCount; ++e)
    {
        const auto top = edges[(size_t) e], bottom = edges[(size_t) e + 1];
        Band band;
        band.count = 0;
        band.row = top;

        for (int k = 0; k < lineCount; ++k)
        {
            const auto& line = lines[(size_t) k];
            const auto [from, to] = spanOf (line);

            if (top >= line.y && top < line.y + line.h && from < to)
                band.lines[(size_t) band.count++] = (std::uint8_t) k;
        }

        const auto* same = std::find_if (drawn.begin(), drawn.begin() + drawnCount, [&] (const Band& b) { return sameLines (b, band); });
        const auto source = same != drawn.begin() + drawnCount ? same->row : top;

        if (source == top && drawnCount < (int) drawn.size())
            drawn[(size_t) drawnCount++] = band;

        for (int y = top; y < bottom; ++y)
        {
            auto* pixels = reinterpret_cast<std::uint32_t*> (data.getLinePointer (y));
            pixelops::fillRow (pixels, width, tint);

            for (int i = 0; i < band.count; ++i)
            {
                // A line one pixel wide takes blendRow's one-pixel form without the call.
                const auto& line = lines[(size_t) band.lines[(size_t) i]];
                const auto [from, to] = spanOf (line);

                if (to - from == 1)
                    pixels[from] = pixelops::blendPixel (pixels[from], line.colour);
                else
                    pixelops::blendRow (pixels + from, to - from, line.colour);
            }

            graticuleRows[(size_t) y] = source;
        }
    }
}

bool Tube::sumScreen()
{
    const juce::Image::BitmapData phosphor (phosphorImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData graticule (graticuleImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);

    const auto width = std::min ({ phosphor.width, graticule.width, screen.width });
    const auto height = std::min ({ phosphor.height, graticule.height, screen.height, (int) graticuleRows.size() });

    // Each row adds the graticule row with its pixels that was drawn first.
    auto sumRow = [&] (int y)
    {
        pixelops::addOpaqueRow (reinterpret_cast<const std::uint32_t*> (phosphor.getLinePointer (y)),
                                reinterpret_cast<const std::uint32_t*> (graticule.getLinePointer (graticuleRows[(size_t) y])),
                                reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y)),
                                width);
    };

    if (width != screen.width || height != screen.height || ! glowSized (screen))
    {
        for (int y = 0; y < height; ++y)
            sumRow (y);

        return false;
    }

    // Four rows, then their row of glow cells while the rows are in the cache.
    for (int band = 0; band < glass::glowRows; ++band)
    {
        for (int y = band * 4; y < band * 4 + 4; ++y)
            sumRow (y);

        glass::downsampleGlowRow (screen.getLinePointer (band * 4), screen.lineStride,
                                  glowBuffer.data() + (size_t) band * glass::glowColumns * 3);
    }

    return true;
}

#include "Tube.h"
#include "RasterOps.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int rasterWidth = 640;
constexpr int rasterHeight = 480;
constexpr float centreX = 320.0f;
constexpr float centreY = 240.0f;
} // namespace

void Tube::copyImagePixels (const juce::Image& source, juce::Image& destination)
{
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (destination, juce::Image::BitmapData::writeOnly);

    jassert (from.pixelFormat == juce::Image::ARGB && to.pixelFormat == juce::Image::ARGB);

    // Only the screen's own 640 x 480 images come here; anything smaller is
    // copied as far as both reach rather than read or written past its end.
    const auto rows = std::min ({ rasterHeight, from.height, to.height });
    const auto bytes = (size_t) std::min ({ rasterWidth, from.width, to.width }) * 4;

    for (int y = 0; y < rows; ++y)
        std::memmove (to.getLinePointer (y), from.getLinePointer (y), bytes);
}

void Tube::drawPowerTransition (float hScale, float vScale, float brightness)
{
    copyImagePixels (screenImage, scratchImage);

    juce::Graphics g (screenImage);
    g.fillAll (juce::Colours::black);
    g.drawImageTransformed (scratchImage, juce::AffineTransform::scale (hScale, vScale, centreX, centreY));

    if (! (brightness > 0.0f))
        return;

    // The spot: a round radial gradient squeezed into an ellipse a little
    // larger than what is left of the picture.
    const auto rx = hScale * (float) rasterWidth * 0.5f + 5.0f;
    const auto ry = vScale * (float) rasterHeight * 0.5f + 5.0f;

    g.setGradientFill (juce::ColourGradient (juce::Colour::fromFloatRGBA (0.95f, 1.0f, 0.97f, brightness),
                                             centreX, centreY,
                                             juce::Colour (0x00ffffffu), centreX + rx, centreY, true));
    g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, 0.0f, centreY));
    g.fillEllipse (centreX - rx, centreY - rx, 2.0f * rx, 2.0f * rx);
}

void Tube::applySwitchFade (float amount)
{
    // Out-of-range or NaN amounts would give unbounded shifts.
    amount = amount >= 0.0f ? std::min (amount, 1.0f) : 0.0f;

    copyImagePixels (screenImage, scratchImage);

    juce::Graphics g (screenImage);
    g.fillAll (juce::Colours::black);

    const auto lineAlpha = amount * 0.5f + 0.25f;
    const auto lineChance = amount * 0.35f + 0.05f;

    // Once a scratch line has set a translucent colour, the bands after it are
    // drawn at that opacity too: the picture darkens from there down.
    for (int y = 0; y < rasterHeight;)
    {
        const auto h = 6 + random.nextInt (40);
        const auto shift = (int) ((random.nextFloat() * 2.0f - 1.0f) * amount * (float) rasterWidth * 0.35f);

        g.drawImage (scratchImage, shift, y, rasterWidth, h, 0, y, rasterWidth, h);

        if (random.nextFloat() < lineChance)
        {
            g.setColour (juce::Colours::white.withAlpha (lineAlpha));
            g.fillRect (juce::Rectangle<float> (0.0f, (float) y, (float) rasterWidth, random.nextFloat() * 2.0f + 1.0f));
        }

        y += h;
    }

    g.setColour (juce::Colours::black.withAlpha (0.6f));

    for (int bars = (int) (amount * 6.0f); bars > 0; --bars)
    {
        const auto height = random.nextFloat() * 6.0f + 2.0f;
        const auto top = random.nextFloat() * (float) rasterHeight;
        g.fillRect (juce::Rectangle<float> (0.0f, top, (float) rasterWidth, height));
    }
}

void Tube::rollRaster (int rows, int band, bool edgeLine)
{
    copyImagePixels (screenImage, scratchImage);

    juce::Graphics g (screenImage);
    g.drawImageAt (scratchImage, 0, rows);
    g.drawImageAt (scratchImage, 0, rows - rasterHeight);

    // The frame bar ends two rows below the seam.
    g.setColour (juce::Colours::black);
    g.fillRect (0, rows - band + 2, rasterWidth, band);

    if (edgeLine)
    {
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (0, rows + 2, rasterWidth, 2);
    }
}

void Tube::drawInterferenceStreaks (juce::Graphics& g)
{
    const auto count = random.nextInt (5) + 3;

    for (int i = 0; i < count; ++i)
    {
        const auto y = random.nextFloat() * (float) rasterHeight;
        const auto thick = random.nextFloat() < 0.3f;
        const auto height = thick ? random.nextFloat() * 18.0f + 6.0f : random.nextFloat() * 3.0f + 1.0f;
        g.setColour (juce::Colours::white.withAlpha (random.nextFloat() * 0.6f + 0.35f));
        const auto width = (random.nextFloat() * 0.8f + 0.6f) * (float) rasterWidth;
        const auto x = random.nextFloat() * (float) rasterWidth * 0.4f - 128.0f;
        g.fillRect (juce::Rectangle<float> (x, y, width, height));
    }
}

void Tube::drawSnow (float amount)
{
    // The noise is made at a quarter of the resolution and enlarged by indexing.
    {
        const juce::Image::BitmapData snow (snowImage, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < snow.height; ++y)
        {
            auto* p = snow.getLinePointer (y);

            for (int x = 0; x < snow.width; ++x)
                p[x * snow.pixelStride] = (std::uint8_t) ((random.nextInt() >> 24) & 0xff);
        }
    }

    const auto scaled = amount * 256.0f;
    const auto a = scaled > 0.0f ? (scaled < 256.0f ? (int) scaled : 256) : 0;

    if (a == 0)
        return;

    const juce::Image::BitmapData snow (snowImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);
    const auto width = std::min (screen.width, snow.width * 4);
    const auto height = std::min (screen.height, snow.height * 4);

    for (int y = 0; y < height; ++y)
        rasterops::mixSnowRow (reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y)),
                               snow.getLinePointer (y / 4), snow.pixelStride, width, a);
}

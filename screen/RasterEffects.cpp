#include "Tube.h"
#include "BeamFill.h"
#include "JuceRandomSteps.h"
#include "PixelOps.h"
#include "RasterOps.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int rasterWidth = 640;
constexpr int rasterHeight = 480;
} // namespace

void Tube::copyImagePixels (const juce::Image& source, juce::Image& destination,
                            const std::array<bool, glass::rasterHeight>* onlyRows)
{
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (destination, juce::Image::BitmapData::writeOnly);

    jassert (from.pixelFormat == juce::Image::ARGB && to.pixelFormat == juce::Image::ARGB);

    // Only the screen's own 640 x 480 images come here; anything smaller is
    // copied as far as both reach rather than read or written past its end.
    const auto rows = std::min ({ rasterHeight, from.height, to.height });
    const auto bytes = (size_t) std::min ({ rasterWidth, from.width, to.width }) * 4;

    for (int y = 0; y < rows; ++y)
        if (onlyRows == nullptr || (*onlyRows)[(size_t) y])
            std::memmove (to.getLinePointer (y), from.getLinePointer (y), bytes);
}

void Tube::applySwitchFade (float amount)
{
    // Out-of-range or NaN amounts would give unbounded shifts.
    amount = amount >= 0.0f ? std::min (amount, 1.0f) : 0.0f;

    // Every row is drawn anew from the saved picture, so the picture moves to
    // the scratch image (leaving there what a copy would) instead of being copied.
    std::swap (screenImage, scratchImage);

    const auto lineColour = juce::Colours::white.withAlpha (amount * 0.5f + 0.25f);
    const auto lineChance = amount * 0.35f + 0.05f;

    const juce::Image::BitmapData copy (scratchImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);

    // The bands are drawn as JUCE draws an image at a whole-pixel offset over
    // the black-filled raster: through the current colour's alpha, which is
    // opaque until the first scratch line sets a translucent white, so the
    // picture darkens from there down. JUCE scales the first pixel of each row
    // by (alpha + 1) / 256 and the rest by level / 256, with level =
    // (255 * (alpha + 1)) >> 8, or keeps them from level 254 up.
    int opacity = 255;

    for (int y = 0; y < rasterHeight;)
    {
        const auto h = 6 + random.nextInt (40);
        const auto shift = (int) ((random.nextFloat() * 2.0f - 1.0f) * amount * (float) rasterWidth * 0.35f);

        const auto level = (255 * (opacity + 1)) >> 8;
        const auto firstFactor = opacity + 1;
        const auto restFactor = level < 0xfe ? level : 256;

        for (int row = y; row < std::min (y + h, rasterHeight); ++row)
            rasterops::bandRow (reinterpret_cast<const std::uint32_t*> (copy.getLinePointer (row)),
                                reinterpret_cast<std::uint32_t*> (screen.getLinePointer (row)),
                                rasterWidth, shift, firstFactor, restFactor);

        if (random.nextFloat() < lineChance)
        {
            opacity = lineColour.getAlpha();
            beamfill::fillRect (screen, { 0.0f, (float) y, (float) rasterWidth, random.nextFloat() * 2.0f + 1.0f },
                                lineColour.getPixelARGB());
        }

        y += h;
    }

    const auto barColour = juce::Colours::black.withAlpha (0.6f).getPixelARGB();

    for (int bars = (int) (amount * 6.0f); bars > 0; --bars)
    {
        const auto height = random.nextFloat() * 6.0f + 2.0f;
        const auto top = random.nextFloat() * (float) rasterHeight;
        beamfill::fillRect (screen, { 0.0f, top, (float) rasterWidth, height }, barColour);
    }
}

void Tube::rollRaster (int rows, int band, bool edgeLine)
{
    // The picture moves to the scratch image (leaving there what a copy would)
    // and the raster takes the scratch image's pixels; every raster row is
    // then written: with its saved row where the copies cover it, over its own
    // old row where that row is translucent, or as it was where neither copy reaches.
    std::swap (screenImage, scratchImage);

    const juce::Image::BitmapData copy (scratchImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);
    const auto seam = (juce::int64) rows;

    auto line = [&screen] (juce::int64 y) { return reinterpret_cast<std::uint32_t*> (screen.getLinePointer ((int) y)); };
    auto saved = [&copy] (juce::int64 y) { return reinterpret_cast<const std::uint32_t*> (copy.getLinePointer ((int) y)); };

    // The saved picture drawn twice, rows down and rows - 480 down: row y shows
    // saved row (y - rows) mod 480. JUCE's image draw blends each pixel over
    // what is there, which for an opaque row is a plain copy.
    for (juce::int64 y = 0; y < rasterHeight; ++y)
    {
        juce::int64 from = -1;

        if (y >= seam && y < seam + rasterHeight)
            from = y - seam;
        else if (y >= seam - rasterHeight && y < seam)
            from = y - seam + rasterHeight;

        const auto* source = from >= 0 ? saved (from) : nullptr;

        // An opaque saved row is the raster row; otherwise the copy is written over below.
        if (source != nullptr && rasterops::copyOpaqueRow (source, line (y), rasterWidth))
            continue;

        std::memcpy (line (y), saved (y), (size_t) rasterWidth * 4);

        if (source != nullptr)
            rasterops::blendImageRow (source, line (y), rasterWidth);
    }

    // The frame bar ends two rows below the seam.
    for (auto y = std::max<juce::int64> (seam - band + 2, 0); y < std::min<juce::int64> (seam + 2, rasterHeight); ++y)
        std::fill (line (y), line (y) + rasterWidth, 0xff000000u);

    if (edgeLine)
    {
        const auto white = juce::Colours::white.withAlpha (0.18f).getPixelARGB().getNativeARGB();

        for (auto y = std::max<juce::int64> (seam + 2, 0); y < std::min<juce::int64> (seam + 4, rasterHeight); ++y)
            pixelops::blendRow (line (y), rasterWidth, white);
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

void Tube::refillSnow()
{
    // The noise is made at a quarter of the resolution and enlarged by indexing.
    const juce::Image::BitmapData snow (snowImage, juce::Image::BitmapData::readWrite);

    // random.nextInt()'s draws, one a pixel, stepped here; the generator is
    // left where the calls would have left it.
    auto seed = (std::uint64_t) random.getSeed();

    for (int y = 0; y < snow.height; ++y)
    {
        auto* p = snow.getLinePointer (y);

        for (int x = 0; x < snow.width; ++x)
        {
            seed = juceRandom::step (seed);
            p[x * snow.pixelStride] = (std::uint8_t) ((juceRandom::value (seed) >> 24) & 0xff);
        }
    }

    random.setSeed ((juce::int64) seed);
}

int Tube::snowStrength (float amount) noexcept
{
    const auto scaled = amount * 256.0f;
    return scaled > 0.0f ? (scaled < 256.0f ? (int) scaled : 256) : 0;
}

void Tube::drawSnow (float amount)
{
    refillSnow();
    const auto a = snowStrength (amount);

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

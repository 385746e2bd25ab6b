#include "Tube.h"
#include "BeamFill.h"
#include "PixelOps.h"
#include "RasterOps.h"
#include "ReceptionTrouble.h"

#include <algorithm>
#include <cmath>

namespace reception
{

CleanWindow cleanWindow (int k) noexcept
{
    // A fresh generator per period: the rhythm repeats every time the card is chosen.
    juce::Random local ((juce::int64) k * 7919 + 23);
    CleanWindow w;
    w.start = 3.5 + 3.0 * local.nextDouble();
    w.length = 1.2 + 1.2 * local.nextDouble();
    return w;
}

double cleanness (double t) noexcept
{
    const auto k = (int) std::floor (t / period);
    const auto w = cleanWindow (k);
    const auto p = t - period * k - w.start;

    if (p > 0.0 && p < w.length)
        return std::min (std::min (w.length - p, p) / fade, 1.0);

    return 0.0;
}

int ghostWeight (float level) noexcept
{
    return (int) (level * 0.32f * 256.0f);
}

int tearShift (int bandOffset, float level, int y, double t) noexcept
{
    return bandOffset + (int) (5.0f * level * std::sin (0.045f * (float) y + 9.0f * (float) t));
}

int rollRows (double countdown) noexcept
{
    return (int) (std::max (countdown, 0.0) / 0.4 * 480.0 * 0.6);
}

} // namespace reception

void Tube::applyReceptionTrouble()
{
    const auto level = (float) std::clamp ((0.62 + 0.18 * random.nextDouble()) * (1.0 - reception::cleanness (pictureTime)),
                                           0.0, 1.0);

    // Through a clean window the card comes through exactly as drawn, and a running roll waits.
    if (level < 0.02f)
        return;

    spoilReception (level);
}

void Tube::spoilReception (float level)
{
    const auto t = pictureTime;

    copyImagePixels (screenImage, scratchImage);

    {
        const juce::Image::BitmapData copy (scratchImage, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);
        const auto weight = reception::ghostWeight (level);
        int offset = 0;

        for (int y = 0; y < 480; ++y)
        {
            // One sideways offset holds for a band of 12 rows; the wave runs under it.
            if (y % 12 == 0)
                offset = (int) ((random.nextFloat() * 2.0f - 1.0f) * 4.0f * level);

            const auto* source = reinterpret_cast<const std::uint32_t*> (copy.getLinePointer (y));
            auto* row = reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y));

            rasterops::tearRow (source, row, 640, reception::tearShift (offset, level, y, t));
            // The ghost comes from the picture as it was before the tearing.
            rasterops::ghostRow (source, row, 640, 18, weight);
        }
    }

    {
        const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);

        // A grey veil over everything, as a Graphics fill of the whole raster would blend it.
        const auto veil = juce::Colour (0xff808080u).withAlpha (level * 0.1f).getPixelARGB().getNativeARGB();

        for (int y = 0; y < 480; ++y)
            pixelops::blendRow (reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y)), 640, veil);

        // A dark bar drifts down, crossing the whole raster every 14 s.
        beamfill::fillRect (screen, { 0.0f, std::fmod ((float) t * 40.0f, 560.0f) - 65.0f, 640.0f, 50.0f },
                            juce::Colours::black.withAlpha (level * 0.18f).getPixelARGB());
    }

    drawSnow (level * 0.28f + 0.1f);

    if (level > 0.5f && rollCountdown <= 0.0 && random.nextFloat() < 0.008f)
        rollCountdown = 0.4;

    if (rollCountdown > 0.0)
    {
        rollCountdown -= dt;
        rollRaster (reception::rollRows (rollCountdown), 14, true);
    }
}

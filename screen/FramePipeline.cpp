#include "FramePipeline.h"
#include "GlassOps.h"
#include "PixelOps.h"
#include "Tube.h"

#include <algorithm>
#include <cmath>

PowerTransition powerTransitionFor (int direction, float d) noexcept
{
    if (direction < 0)
    {
        // Turning off: the picture first collapses to a line, then the line to a dot.
        return { d > 0.6f ? 1.0f : juce::jlimit (0.002f, 1.0f, (d - 0.25f) / 0.35f),
                 d > 0.6f ? std::max ((d - 0.6f) / 0.4f, 0.003f) : 0.003f,
                 d < 0.6f ? std::min (4.0f * d, 1.0f) : (1.0f - (d - 0.6f) / 0.4f) * 0.9f + 0.1f };
    }

    // Turning on: a bright line opens out into the picture.
    return { 1.0f, juce::jlimit (0.003f, 1.0f, (d - 0.08f) / 0.35f), std::max (1.0f - 3.0f * d, 0.0f) * 0.8f };
}

int switchRollRows (double t) noexcept
{
    return (int) (t / 0.05 * 480.0 * 0.25);
}

float switchFadeAmount (double t) noexcept
{
    const auto f = 1.0f - (float) ((t - 0.34) / 0.28);
    return f * f;
}

int longGlitchRollRows (double t) noexcept
{
    const auto u = std::min ((t - 0.62) / 0.33, 1.0);
    return (int) ((1.0 - std::pow (1.0 - u, 3.0)) * 480.0) % 480;
}

void Tube::renderFrame()
{
    if (outputImage.isNull())
        return;

    if (! powerOn)
    {
        fillPoweredOff();
        return;
    }

    const auto t = glitchTime;
    const auto switching = t > 0.0;
    const auto streaks = t > 0.05 && t < 0.34;

    if (channel != graticuleChannel)
        drawGraticule();

    // Whether the glow's cells are still those sumScreen summed: anything
    // drawn on the raster after the sum sends the glow back to the raster.
    auto glowCellsSummed = false;

    // The test card's veil as the trouble laid it (on all rows but the texts' when there are texts).
    auto veiled = Veil::none;
    const auto texts = osdShows();

    // The raster's source: snow and streaks mid-switch, the test card, or the trace.
    if (streaks)
    {
        juce::Graphics g (screenImage);
        drawSnow (1.0f);
        drawInterferenceStreaks (g);
    }
    else if (pictureChannel)
    {
        chooseCardRows (switching);
        animatePicture();

        // With no switch effect to draw on the card before its veil, the
        // trouble veils each row as it leaves it; the rows the texts go on
        // are veiled once they are on them.
        const auto veil = switching ? Veil::none : powerDirection == 0 ? Veil::rowsAndGlow : Veil::rows;
        veiled = applyReceptionTrouble (veil, texts);
        glowCellsSummed = veiled == Veil::rowsAndGlow;
    }
    else
    {
        const auto c = channelColour (0.5f);

        if (rawStep (processor->rawValues.display, 0, 2) < 1)
            drawSweepTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
        else
            drawXYTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());

        glowCellsSummed = sumScreen();
    }

    if (switching)
    {
        if (t < 0.05)
        {
            rollRaster (switchRollRows (t), 12, false);
            glowCellsSummed = false;
        }

        if (t >= 0.34 && t < 0.62)
        {
            applySwitchFade (switchFadeAmount (t));
            glowCellsSummed = false;
        }

        if (longGlitch && t >= 0.62)
            if (const auto rows = longGlitchRollRows (t); rows > 0)
            {
                rollRaster (rows, 16, true);
                glowCellsSummed = false;
            }
    }

    if (texts)
    {
        juce::Graphics g (screenImage);
        drawOsd (g);
        glowCellsSummed = false;
    }

    // The test card sits behind a veil that dims its texts as well: black at
    // alpha 0x38 over the whole raster, blended as a Graphics fill of it would be.
    if (pictureChannel && veiled == Veil::none)
        glowCellsSummed = veilPicture (powerDirection == 0);
    else if (pictureChannel && texts)
    {
        // The trouble's glow cells stand but for the texts' rows, summed again with their veil.
        veilTextRows (veiled == Veil::rowsAndGlow);
        glowCellsSummed = veiled == Veil::rowsAndGlow;
    }

    if (powerDirection != 0)
    {
        const auto p = powerTransitionFor (powerDirection, powerLevel);
        glowCellsSummed = drawPowerTransition (p.hScale, p.vScale, p.brightness);
    }

    updateGlow (glowCellsSummed);

    // The tube's flicker, drawn anew each frame, and the warm-up while turning on.
    const auto flicker = 0.97f + 0.03f * random.nextFloat();
    compositeOutput (flicker * (powerDirection > 0 ? std::min (1.3f * powerLevel, 1.0f) : 1.0f));
}

void Tube::chooseCardRows (bool switching) noexcept
{
    // A switch's roll or fade moves or mixes rows after the card is drawn; with
    // the power steady the whole raster is shown.
    cardRowsAll = true;

    if (! cardRowsOnlyShown || switching || powerDirection == 0)
        return;

    const auto p = powerTransitionFor (powerDirection, powerLevel);

    if (! markSqueezeSourceRows (p.hScale, p.vScale, cardRows.data(), (int) cardRows.size()))
        return;

    // The trouble may roll the spoilt rows down by a shift known before its
    // draws (a roll running on, or one starting now): row y then shows row
    // y - shift over itself, so that row is drawn too.
    const auto rows = (int) cardRows.size();
    const auto shift = reception::rollRows ((rollCountdown > 0.0 ? rollCountdown : reception::rollLength) - dt) % rows;
    const auto squeezed = cardRows;

    for (int y = 0; y < rows; ++y)
        if (squeezed[(size_t) y])
            cardRows[(size_t) ((y - shift + rows) % rows)] = true;

    cardRowsAll = false;
}

juce::Range<int> Tube::cardRowSpanIn (int from, int to) const noexcept
{
    from = std::max (from, 0);
    to = std::min (to, (int) cardRows.size());

    if (! cardRowsAll)
    {
        while (from < to && ! cardRows[(size_t) from])
            ++from;

        while (to > from && ! cardRows[(size_t) to - 1])
            --to;
    }

    return { from, std::max (from, to) };
}

bool Tube::veilPicture (bool sumGlowCells)
{
    const juce::Image::BitmapData raster (screenImage, juce::Image::BitmapData::readWrite);
    sumGlowCells = sumGlowCells && glowSized (raster);

    for (int y = 0; y < raster.height; ++y)
        veilRow (raster, y, sumGlowCells);

    return sumGlowCells;
}

void Tube::veilRow (const juce::Image::BitmapData& raster, int y, bool sumGlowCells) noexcept
{
    pixelops::fadeRow (reinterpret_cast<std::uint32_t*> (raster.getLinePointer (y)), raster.width, cardVeilAlpha);

    if (sumGlowCells)
        sumGlowCellsEndingAt (raster, y);
}

void Tube::sumGlowCellsEndingAt (const juce::Image::BitmapData& raster, int y) noexcept
{
    // Each four rows' glow cells while the rows are in the cache.
    if (y % 4 == 3)
        glass::downsampleGlowRow (raster.getLinePointer (y - 3), raster.lineStride,
                                  glowBuffer.data() + (size_t) (y / 4) * glass::glowColumns * 3);
}

void Tube::veilTextRows (bool sumGlowCells)
{
    const juce::Image::BitmapData raster (screenImage, juce::Image::BitmapData::readWrite);

    for (const auto rows : osdRows())
    {
        // Whole glow cells: the rows about the texts' that share their cells are veiled already.
        const auto from = std::max (rows.getStart(), 0) / 4 * 4;
        const auto to = std::min ((rows.getEnd() + 3) / 4 * 4, raster.height);

        for (int y = from; y < to; ++y)
        {
            if (rows.contains (y))
                pixelops::fadeRow (reinterpret_cast<std::uint32_t*> (raster.getLinePointer (y)), raster.width, cardVeilAlpha);

            if (sumGlowCells)
                sumGlowCellsEndingAt (raster, y);
        }
    }
}

bool Tube::glowSized (const juce::Image::BitmapData& raster) const noexcept
{
    return raster.width == glass::rasterWidth && raster.height == glass::rasterHeight && raster.pixelStride == 4
        && glowBuffer.size() >= (size_t) glass::glowColumns * glass::glowRows * 3;
}

void Tube::fillPoweredOff()
{
    if (outputImage.isNull())
        return;

    const juce::Image::BitmapData output (outputImage, juce::Image::BitmapData::writeOnly);
    const auto w = output.width;
    const auto withBackdrop = ! backdropColours.empty();

    for (int y = 0; y < output.height; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*> (output.getLinePointer (y));

        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) y * (size_t) w + (size_t) x;
            row[x] = withBackdrop && screenMap[i] == glass::bezelPixel ? (backdropColours[i] | 0xff000000u)
                                                                       : 0xff000000u;
        }
    }
}

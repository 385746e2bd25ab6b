/*
 * Builds each frame's time-sweep trace. It sizes the sample window for the sweep step, fetches
 * samples from the capture ring or the hold buffers, picks a trigger start and paints the beam
 * into the phosphor image. drawSweepTrace runs chooseSweepWindow, which fills traceLeft and
 * traceRight, and then drawSweepBeam, which reads those same buffers, so the fetch must come
 * first. The trigger looks for rising zero crossings of the summed channels. Among them it picks
 * the one whose 64-point shape is closest to the last frame's; previousShape, previousShapeValid
 * and lastSweepSamples carry that memory between frames.
 */
#include "Tube.h"
#include "BeamFill.h"
#include "PixelOps.h"

#include <algorithm>
#include <cmath>

// The negated comparison also catches NaN, so NaN, zero and negative rates all give 48000.
double screenSampleRate (double sampleRate) noexcept
{
    // Above about 1.45 MHz the slowest triggered window and its pre-roll would
    // no longer fit the trace buffers.
    if (! (sampleRate > 0.0))
        return 48000.0;

    return std::clamp (sampleRate, 8000.0, 768000.0);
}

SweepFrame sweepFrameFor (double sampleRate, int sweepStep) noexcept
{
    const auto sr = screenSampleRate (sampleRate);
    // Steps above 5 roll instead of triggering.
    const auto s = std::clamp (sweepStep, 0, 8);

    SweepFrame f;
    f.rolling = s > 5;

    // Halves round away from zero: 5 ms at 44.1 kHz is 221 samples.
    const auto exact = std::round ((double) sweepScreenMs[s] / 1000.0 * sr);
    // Clamped to 32..253952 samples; a division is a tenth of the screen.
    f.samplesPerScreen = (int) std::clamp (exact, 32.0, 253952.0);
    f.samplesPerDivision = f.samplesPerScreen / 10;

    if (f.rolling)
    {
        f.fetched = f.samplesPerScreen;
        return f;
    }

    // The pre-roll is 80 ms of samples, and the search starts 25 ms before its end. At 48 kHz,
    // preRoll = 3840 and searchStart = 3840 - 1200 = 2640.
    f.preRoll = (int) (sr * 0.08);
    f.fetched = f.samplesPerScreen + f.preRoll;
    f.searchStart = f.preRoll - (int) (sr * 0.025);
    return f;
}

void Tube::fetchSamples (int n)
{
    // In hold, the newest n samples are taken from the end of the hold buffers.
    n = std::clamp (n, 1, CaptureRing::capacity);

    if (holdActive)
    {
        std::copy (holdLeft.end() - n, holdLeft.end(), traceLeft.begin());
        std::copy (holdRight.end() - n, holdRight.end(), traceRight.begin());
    }
    else
    {
        processor->captureRing.copyLatestSamples (traceLeft.data(), traceRight.data(), n);
    }
}

float Tube::beamFadeAmount() const
{
    // A fade of 1 clears the old light fully on every frame.
    if (holdActive || rollMode)
        return 1.0f;

    // The phosphor keeps the fraction `base` of its light every 1/40 second.
    const auto b = rawStep (processor->rawValues.bright, 0, 7);
    // b in 0..7 maps base to 0.35..0.9, and the fade is 1 - base^(40 · dt). For example, b = 7
    // with dt = 1/40 s gives 1 - 0.9 = 0.1.
    const auto base = (float) b / 7.0f * 0.55f + 0.35f;
    return 1.0f - std::pow (base, (float) dt * 40.0f);
}

void Tube::collectTriggerCandidates (int from, float peak, int preRoll, int samplesPerDivision)
{
    triggerCandidates.clearQuick();

    // The signal must first fall below -4 % of the peak to arm; only then does reaching 0 count.
    // Noise around zero alone never arms it.
    const auto threshold = -(peak * 0.04f);
    const auto* left = traceLeft.data();
    const auto* right = traceRight.data();
    bool armed = false;

    // Crossings are sought up to one division past the pre-roll. Each start is one division
    // earlier, so it is at most preRoll and start + samplesPerScreen never passes fetched.
    for (int i = from; i <= preRoll + samplesPerDivision; ++i)
    {
        const auto v = right[i] + left[i];

        if (v < threshold)
        {
            armed = true;
        }
        else if (armed && v >= 0.0f)
        {
            // The window starts one division early, so the crossing sits on the first grid line.
            if (i >= from + samplesPerDivision + 1 && i - samplesPerDivision >= 1)
                triggerCandidates.add (i - samplesPerDivision);

            armed = false;
        }
    }
}

Tube::SweepWindow Tube::chooseSweepWindow()
{
    const auto frame = sweepFrameFor (processor->captureRing.sampleRate.load (std::memory_order_relaxed),
                                      rawStep (processor->rawValues.sweep, 0, 8));
    const auto n = frame.samplesPerScreen;

    rollMode = frame.rolling;

    if (frame.rolling)
    {
        fetchSamples (n);
        previousShapeValid = false;
        return { 0, n, n };
    }

    fetchSamples (frame.fetched);

    SweepWindow window { frame.preRoll, frame.fetched, n };
    const auto* left = traceLeft.data();
    const auto* right = traceRight.data();

    float peak = 0.0f;

    for (int k = frame.searchStart; k < frame.fetched; ++k)
        peak = std::max (peak, std::abs (left[k] + right[k]));

    // A silent buffer keeps the pre-roll start and leaves the shape memory untouched.
    if (! (peak > 0.0001f))
        return window;

    collectTriggerCandidates (frame.searchStart, peak, frame.preRoll, frame.samplesPerDivision);

    // With fewer than two crossings, the search widens to the whole buffer, and the peak is raised
    // over the added samples too.
    if (triggerCandidates.size() < 2)
    {
        for (int k = 0; k < frame.searchStart; ++k)
            peak = std::max (peak, std::abs (left[k] + right[k]));

        collectTriggerCandidates (0, peak, frame.preRoll, frame.samplesPerDivision);
    }

    // A change of screen length gives the 64 shape points a different time spacing, so the old
    // shape can't be compared.
    if (n != lastSweepSamples)
        previousShapeValid = false;

    auto shapeAt = [&] (int start, int j)
    {
        // 64 points spread over the window (n 4800 gives a step of 75), divided by the peak so a
        // change in loudness alone doesn't move the match.
        const auto k = start + (n * j) / 64;
        return (left[k] + right[k]) / peak;
    };

    const auto count = triggerCandidates.size();

    if (count >= 1)
    {
        if (! previousShapeValid)
        {
            // With no shape to match, the newest crossing is used.
            window.start = triggerCandidates.getUnchecked (count - 1);
        }
        else
        {
            // Among equal distances the newer candidate wins: only a strictly better one replaces it.
            auto best = 1e30f;

            // Only the newest 64 candidates are checked, newest first.
            for (int index = count - 1; index >= std::max (count - 64, 0); --index)
            {
                const auto c = triggerCandidates.getUnchecked (index);
                float distance = 0.0f;

                for (int j = 0; j < 64; ++j)
                {
                    const auto d = shapeAt (c, j) - previousShape[j];
                    distance += d * d;
                }

                if (distance < best)
                {
                    best = distance;
                    window.start = c;
                }
            }
        }
    }

    // The shape is stored even when no candidate was found, taken from the pre-roll start.
    for (int j = 0; j < 64; ++j)
        previousShape[j] = shapeAt (window.start, j);

    previousShapeValid = true;
    lastSweepSamples = n;
    return window;
}

namespace
{
// The alpha byte of the wash, as Graphics takes black at that opacity.
int washByte (float alpha) noexcept
{
    // The alpha is turned into a byte through juce::Colour, so the byte matches what Graphics
    // would use.
    return juce::Colours::black.withAlpha (std::clamp (alpha, 0.0f, 1.0f)).getAlpha();
}
} // namespace

void Tube::fadePhosphor (float alpha)
{
    const auto byte = washByte (alpha);

    const juce::Image::BitmapData data (phosphorImage, juce::Image::BitmapData::readWrite);

    // Each row is treated as 32-bit pixels and faded towards black by the byte.
    for (int y = 0; y < data.height; ++y)
        pixelops::fadeRow (reinterpret_cast<std::uint32_t*> (data.getLinePointer (y)), data.width, byte);
}

void Tube::drawSweepBeam (const SweepWindow& window, float red, float green, float blue, int washAlpha)
{
    const auto* left = traceLeft.data();
    const auto* right = traceRight.data();
    const auto start = window.start;
    const auto end = window.end;

    auto mono = [&] (int k) { return (left[k] + right[k]) * 0.5f; };

    auto sampleAt = [&] (double x)
    {
        // Linear interpolation, with the index clamped to 0..end-2 so that k + 1 stays inside the
        // window.
        const auto k = x < 0.0 ? 0 : (int) std::min (x, (double) (end - 2));
        const auto a = mono (k);
        return a + (mono (k + 1) - a) * (float) (x - k);
    };

    const auto size = rawStep (processor->rawValues.size, 0, 8);
    // Size 4 gives 240 pixels per unit, half of the 480 height, and each step scales by √2: size 0
    // gives 60 and size 8 gives 960.
    const auto gain = std::pow (2.0f, (float) (size - 4) * 0.5f) * 480.0f * 0.5f;

    // Samples per column. Below 1, each column interpolates one point at its right edge; otherwise
    // it takes the min and max over its samples.
    const auto spp = window.samplesPerScreen / 640.0;
    const auto colour = juce::Colour::fromFloatRGBA (red, green, blue, 1.0f);

    // Soft focus gives a wide, strong halo; sharp focus a narrow, faint one.
    const auto f = focusAmount;
    // Focus 0 gives a 5-pixel halo at alpha 0.16; focus 1 gives 2.6 pixels at 0.04.
    const auto haloAlpha = 0.16f - 0.12f * f;
    const auto glowAlpha = 0.45f - 0.15f * f;
    const auto haloSize = 5.0f - 2.4f * f;
    const auto glowSize = 2.4f - 0.8f * f;

    const juce::Image::BitmapData phosphor (phosphorImage, juce::Image::BitmapData::readWrite);
    const auto white = juce::Colours::white;

    // The colours of a column, premultiplied as a Graphics fill would take them.
    juce::PixelARGB colours[3];

    auto setColours = [&] (juce::Colour c)
    {
        colours[0] = c.withAlpha (haloAlpha).getPixelARGB();
        colours[1] = c.withAlpha (glowAlpha).getPixelARGB();
        colours[2] = c.interpolatedWith (white, 0.3f).withAlpha ((juce::uint8) 0xf2).getPixelARGB();
    };

    setColours (colour);

    auto prev = 240.0f - sampleAt (start) * gain;

    for (int i = 0; i < 640; ++i)
    {
        float top, bottom, next;

        if (spp < 1.0)
        {
            const auto v = sampleAt (start + (i + 1) * spp);
            top = bottom = 240.0f - v * gain;
            next = top;
        }
        else
        {
            const auto j0 = start + (int) (i * spp);
            // Each column takes at least one sample and never reads past end.
            const auto j1 = std::min (std::max (j0 + 1, start + (int) ((i + 1) * spp)), end);
            auto hi = mono (j0);
            auto lo = hi;

            for (int k = j0 + 1; k < j1; ++k)
            {
                const auto m = mono (k);
                hi = std::max (hi, m);
                lo = std::min (lo, m);
            }

            top = 240.0f - hi * gain;
            bottom = 240.0f - lo * gain;
            // The next column joins from this column's midpoint.
            next = (top + bottom) * 0.5f;
        }

        // Join the previous column's level to this column's extremes, at least 1.2 pixels tall.
        const auto y0 = std::min (prev, top);
        const auto y1 = std::max (prev, bottom);
        const auto h = std::max (1.2f, y1 - y0);
        // Keeps the centre when h is raised. For example, a flat column at y 100 gives yTop 99.4
        // and h 1.2.
        const auto yTop = (y0 + y1) * 0.5f - h * 0.5f;
        const auto x = (float) i;

        // On channel 5 the colour changes across the screen, so it is recomputed for every column.
        if (channel == 5)
            setColours (channelColour ((float) i / 640.0f));

        // Halo, glow and core.
        auto& column = sweepBeam.column (i);
        // The halo and glow are centred on the pixel's middle (x + 0.5). The halo reaches haloSize
        // / 2 above and below the core, the glow 0.3 · glowSize.
        column.areas[0] = { x + 0.5f - haloSize / 2.0f, yTop - haloSize / 2.0f, haloSize, h + haloSize };
        column.areas[1] = { x + 0.5f - glowSize / 2.0f, yTop - glowSize * 0.3f, glowSize, h + glowSize * 0.6f };
        column.areas[2] = { x, yTop, 1.0f, h };
        std::copy (std::begin (colours), std::end (colours), std::begin (column.colours));

        prev = next;
    }

    // The wash and all columns in one pass over the phosphor.
    sweepBeam.draw (phosphor, washAlpha);
}

void Tube::drawSweepTrace (float red, float green, float blue)
{
    const auto window = chooseSweepWindow();
    // The fade amount becomes the wash byte that sweepBeam.draw applies before the new columns.
    drawSweepBeam (window, red, green, blue, washByte (beamFadeAmount()));
}

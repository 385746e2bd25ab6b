#pragma once

// A whole frame drawn the way the tube's renderFrame draws it, but with every
// stage that has a plain form (ScreenReference.h) drawn through that form:
// the Graphics wash and beams, the per-pixel sum, halo and glass, the Graphics
// effects and the per-pixel snow and reception trouble, the test card's moving
// parts wholly through Graphics (CardReference.h). Stages without a plain form
// (graticule, the card's picture, streaks, texts) are the tube's own. It takes the
// same random draws in the same order, so from the same state it gives the
// same frame; the frame benchmark times the two side by side.

#include "tests/CardReference.h"
#include "tests/ScreenReference.h"
#include "tests/TubeProbe.h"
#include "screen/FramePipeline.h"
#include "screen/ReceptionTrouble.h"
#include "screen/XYTrace.h"

#include <algorithm>

namespace reference
{

inline int rawStep (const std::atomic<float>* value, int lo, int hi)
{
    const auto v = value->load();
    return ! (v > (float) lo) ? lo : v >= (float) hi ? hi : (int) v;
}

inline void sweepTrace (TubeProbe& p, const RawParameterValues& raw, double sampleRate, juce::Colour colour)
{
    const auto frame = sweepFrameFor (sampleRate, rawStep (raw.sweep, 0, 8));

    // The window as the tube chooses it (its fetch and trigger search have no plain form).
    const auto start = p.chooseSweepWindowStart();
    const auto end = frame.rolling ? frame.samplesPerScreen : frame.fetched;

    fade (p.phosphorImage, p.beamFadeAmount());
    drawSweepBeam (p.phosphorImage, p.traceLeft.data(), p.traceRight.data(), start, end, frame.samplesPerScreen,
                   rawStep (raw.size, 0, 8), p.focusAmount,
                   [&] (int i) { return p.channel == 5 ? p.channelColour ((float) i / 640.0f) : colour; });
}

inline void xyTrace (TubeProbe& p, const RawParameterValues& raw, double sampleRate, juce::Colour colour)
{
    p.rollMode = false;

    const auto frame = xyFrameFor (sampleRate, rawStep (raw.sweep, 0, 8));
    const auto lab = rawStep (raw.display, 0, 3) == 2;
    const auto n = frame.samples;

    p.fetchSamples (n);
    const auto* left = p.traceLeft.data();
    const auto* right = p.traceRight.data();

    if (! p.holdActive)
        p.xyPeak = xybeam::heldPeak (p.xyPeak, xybeam::signalLevel (left, right, n, lab), (float) p.dt);

    fade (p.phosphorImage, p.beamFadeAmount());
    drawXYBeam (p.phosphorImage, left, right, n, frame.stride, xybeam::gainFor (rawStep (raw.size, 0, 8), p.xyPeak), lab,
                p.focusAmount, [&] (int j) { return p.channel == 5 ? p.channelColour ((float) j / (float) n) : colour; });
}

inline void receptionTrouble (TubeProbe& p)
{
    const auto level = (float) std::clamp ((0.62 + 0.18 * p.random.nextDouble()) * (1.0 - reception::cleanness (p.pictureTime)),
                                           0.0, 1.0);

    if (level >= 0.02f)
        receptionTrouble (p.screenImage, p.snowImage, p.random, level, p.pictureTime, p.dt, p.rollCountdown);
}

/** One frame of the tube, as renderFrame draws it, through the plain forms. */
inline void renderFrame (TubeProbe& p, KolvantireProcessor& processor)
{
    if (p.outputImage.isNull())
        return;

    if (! p.powerOn)
    {
        p.fillPoweredOff();
        return;
    }

    const auto& raw = processor.rawValues;
    const auto sampleRate = processor.captureRing.sampleRate.load();
    const auto t = p.glitchTime;

    if (p.channel != p.graticuleChannel)
        p.drawGraticule();

    if (t > 0.05 && t < 0.34)
    {
        juce::Graphics g (p.screenImage);
        fillSnow (p.snowImage, p.random);
        mixSnow (p.screenImage, p.snowImage, 1.0f);
        p.drawInterferenceStreaks (g);
    }
    else if (p.pictureChannel)
    {
        {
            juce::Graphics g (p.screenImage);
            animatePicture (p, g);
        }

        receptionTrouble (p);
    }
    else
    {
        const auto c = p.channelColour (0.5f);

        if (rawStep (raw.display, 0, 2) < 1)
            sweepTrace (p, raw, sampleRate, c);
        else
            xyTrace (p, raw, sampleRate, c);

        sumScreen (p.phosphorImage, p.graticuleImage, p.screenImage);
    }

    if (t > 0.0)
    {
        if (t < 0.05)
            roll (p.screenImage, switchRollRows (t), 12, false);

        if (t >= 0.34 && t < 0.62)
            switchFade (p.screenImage, p.random, switchFadeAmount (t));

        if (p.longGlitch && t >= 0.62)
            if (const auto rows = longGlitchRollRows (t); rows > 0)
                roll (p.screenImage, rows, 16, true);
    }

    {
        juce::Graphics g (p.screenImage);
        p.drawOsd (g);

        if (p.pictureChannel)
        {
            g.setColour (juce::Colour (0x38000000));
            g.fillAll();
        }
    }

    if (p.powerDirection != 0)
    {
        const auto s = powerTransitionFor (p.powerDirection, p.powerLevel);
        powerTransition (p.screenImage, s.hScale, s.vScale, s.brightness);
    }

    updateGlow (p.screenImage, p.glowBuffer, p.glowScratch);

    auto in = compositeInputsOf (p);
    in.focusAmount = p.focusAmount;
    in.bright = rawStep (raw.bright, 0, 7);
    in.pictureChannel = p.pictureChannel;

    const auto flicker = 0.97f + 0.03f * p.random.nextFloat();
    in.brightness = flicker * (p.powerDirection > 0 ? std::min (1.3f * p.powerLevel, 1.0f) : 1.0f);
    composite (in, p.outputImage);
}

} // namespace reference

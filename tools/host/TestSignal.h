#pragma once

#include <cmath>

/** A played note rather than a lab tone: a 110 Hz voice with a few decaying
    harmonics and a slow vibrato, repeated every two seconds; the right channel
    carries the same voice a little later and with another harmonic balance, so
    the two channels differ as a real stereo track does. */
struct TestSignal
{
    double sampleRate = 48000.0;
    long long frame = 0;

    void next (float& left, float& right) noexcept
    {
        const auto t = (double) frame++ / sampleRate;
        left = voice (t, 0.0);
        right = voice (t - 0.0011, 0.6);
    }

    static float voice (double t, double tilt) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        const auto noteTime = std::fmod (t < 0 ? t + 2.0 : t, 2.0);
        const auto envelope = std::exp (-1.2 * noteTime) * std::min (1.0, noteTime * 200.0);
        const auto phase = twoPi * 110.0 * t + 0.15 * std::sin (twoPi * 5.0 * t);

        double s = 0.0;
        for (int h = 1; h <= 5; ++h)
            s += std::sin (phase * h) * std::pow (0.55 + 0.1 * tilt, h - 1) * (h == 2 ? 1.0 - 0.5 * tilt : 1.0);

        return (float) (0.45 * envelope * s);
    }
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace controls
{

/** A float rounded to a whole number with halves going away from zero (2.5 gives 3,
    -2.5 gives -3), then limited to lo..hi. The limit is applied before the
    conversion, so any mouse position converts safely; NaN counts as 0. */
inline int roundHalfAway (float v, int lo, int hi) noexcept
{
    if (std::isnan (v))
        return juce::jlimit (lo, hi, 0);

    return (int) std::round (juce::jlimit ((float) lo, (float) hi, v));
}

/** The controls are built from fixed parameter ids; a missing one is a fault in
    this plug-in, not something a user can cause. */
inline juce::RangedAudioParameter& requireParameter (juce::RangedAudioParameter* parameter) noexcept
{
    jassert (parameter != nullptr);
    return *parameter;
}

/** Sum of a wheel event's two axes. A NaN (never sent by a real wheel) counts as
    no movement: gathered into the wheel amount it would stop every later step. */
inline float wheelMovement (const juce::MouseWheelDetails& wheel) noexcept
{
    const auto s = wheel.deltaX + wheel.deltaY;
    return std::isnan (s) ? 0.0f : s;
}

} // namespace controls

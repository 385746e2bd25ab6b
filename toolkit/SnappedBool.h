#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace kqr
{

/** A two-state host parameter that keeps one bit rather than the host's float:
    every write snaps to off or on at 0.5, so whatever arrives, the value read
    back (and the raw value the screen sees) is exactly 0 or 1. */
class SnappedBool : public juce::RangedAudioParameter
{
public:
    SnappedBool (const juce::ParameterID& parameterID,
                 const juce::String& parameterName,
                 bool defaultState,
                 const juce::AudioParameterBoolAttributes& attributes = {});

    ~SnappedBool() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<bool> value;
    const bool defaultValue;
    const std::function<juce::String (bool, int)> stringFromBool;
    const std::function<bool (const juce::String&)> boolFromString;

    static_assert (std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnappedBool)
};

} // namespace kqr

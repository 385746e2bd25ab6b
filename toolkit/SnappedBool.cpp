/*
 * Implements a two-state host parameter that keeps one atomic bit and reports it to the host only
 * as 0.0 or 1.0. setValue snaps any float at 0.5, and the default is fixed at construction.
 * getText and getValueForText use the optional callbacks from the attributes. When those are
 * empty, they fall back to "On"/"Off" and to reading a number or a yes-word.
 */
#include "SnappedBool.h"
#include "WholeNumber.h"

namespace kqr
{

SnappedBool::SnappedBool (const juce::ParameterID& parameterID,
                          const juce::String& parameterName,
                          bool defaultState,
                          const juce::AudioParameterBoolAttributes& attributes)
    : juce::RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      value (defaultState),
      defaultValue (defaultState),
      stringFromBool (attributes.getStringFromValueFunction()),
      boolFromString (attributes.getValueFromStringFunction())
{
}

SnappedBool::~SnappedBool() = default;

float SnappedBool::getValue() const               { return value.load() ? 1.0f : 0.0f; }

// NaN compares false, so it lands on off with everything else below 0.5.
void SnappedBool::setValue (float newValue)       { value.exchange (newValue >= 0.5f); }

float SnappedBool::getDefaultValue() const        { return defaultValue ? 1.0f : 0.0f; }
int SnappedBool::getNumSteps() const              { return 2; }
bool SnappedBool::isDiscrete() const              { return true; }
bool SnappedBool::isBoolean() const               { return true; }

const juce::NormalisableRange<float>& SnappedBool::getNormalisableRange() const { return range; }

juce::String SnappedBool::getText (float normalisedValue, int maximumStringLength) const
{
    const bool on = normalisedValue >= 0.5f;

    if (stringFromBool)
        return stringFromBool (on, maximumStringLength);

    return on ? "On" : "Off";
}

float SnappedBool::getValueForText (const juce::String& text) const
{
    if (boolFromString)
        return boolFromString (text) ? 1.0f : 0.0f;

    // Any text whose leading whole number is nonzero reads as on, so "2" and " -1x" give 1.0; "0"
    // and text with no leading digits go on to the word check.
    if (readWholeNumber (text) != 0)
        return 1.0f;

    const auto word = text.trim();

    for (auto* yes : { "on", "true", "yes" })
        if (word.equalsIgnoreCase (yes))
            return 1.0f;

    return 0.0f;
}

} // namespace kqr

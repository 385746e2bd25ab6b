#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace controls
{

/** A two-position lever for an on/off parameter, up when on, with an optional
    red lamp. Each press toggles the parameter as one gesture; the lever itself
    moves only when the parameter reports the change back. */
class Lever : public juce::Component
{
public:
    Lever (juce::RangedAudioParameter* parameter, juce::String topLabel, juce::String bottomLabel, bool lamp);
    ~Lever() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    juce::String topLabel;
    juce::String bottomLabel;
    bool upIsOn = true;
    bool hasLamp = false;
    bool on = false;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lever)
};

} // namespace controls

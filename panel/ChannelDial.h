#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace controls
{

/** The endless seven-detent channel selector: "U" at the top, "1" to "6"
    clockwise. A click or an upward drag turns it one detent clockwise, from "6"
    on to "U" and on to "1"; however the channel changes, the pointer takes the
    shorter way round and keeps count of the whole turns it has made. */
class ChannelDial : public juce::Component
{
public:
    explicit ChannelDial (juce::RangedAudioParameter* parameter);
    ~ChannelDial() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    /** Asks for the channel delta detents on from the one shown; the pointer
        moves when the parameter reports the new value back. */
    void step (int delta);

    /** The detent the pointer shows (0 = "U", 1..6 = "1".."6"). */
    int getPosition() const noexcept { return position; }
    /** Whole clockwise turns made so far, negative after turning back. */
    int getTurns() const noexcept { return turns; }

private:
    void moveTo (float value);

    juce::ParameterAttachment attachment;
    int position = 1;
    int turns = 0;
    int dragSteps = 0;
    float dragStartY = 0.0f;
    float wheelAccum = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelDial)
};

} // namespace controls

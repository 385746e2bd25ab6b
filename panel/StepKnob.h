#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace controls
{

/** A rotary knob for a whole-number parameter: one tick per legal value over
    270 degrees, a dark body with a pointer and a metal cap. Drag vertically,
    turn the wheel, or double-click for the default. Only changes the knob
    makes itself are announced through onText; host changes just move it. */
class StepKnob : public juce::Component
{
public:
    StepKnob (juce::RangedAudioParameter* parameter, const juce::String& caption);
    ~StepKnob() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    /** Moves to index (0 = start of the range), clamped to the legal values; sends
        nothing when that is where the knob already is. */
    void setIndex (int index, bool completeGesture);

    /** Called with "<caption> <value text>" after each change the knob makes. */
    std::function<void (const juce::String&)> onText;

private:
    int currentIndex() const noexcept;

    juce::RangedAudioParameter* parameter;
    juce::String caption;
    juce::ParameterAttachment attachment;
    float value = 0.0f;
    float dragStartY = 0.0f;
    float wheelAccum = 0.0f;
    int minValue = 0;
    int numSteps = 2;
    int dragStartIndex = 0;

    // True between a press and its release: the host gesture the press opened.
    // Wheel steps and double-clicks that arrive meanwhile join it rather than
    // nesting a gesture of their own inside it.
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepKnob)
};

} // namespace controls

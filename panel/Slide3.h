#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace controls
{

/** A three-position slide switch for a three-way choice, labelled top to bottom.
    A click steps to the next position (wrapping to the top); a vertical drag
    picks the position nearest the mouse. Every change is a gesture of its own. */
class Slide3 : public juce::Component
{
public:
    Slide3 (juce::RangedAudioParameter* parameter, juce::StringArray labels);
    ~Slide3() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    juce::StringArray labels;
    juce::ParameterAttachment attachment;
    int position = 0;
    float dragStartY = 0.0f;
    bool dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slide3)
};

} // namespace controls

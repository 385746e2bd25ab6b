#pragma once

#include "ChannelDial.h"
#include "Lever.h"
#include "Slide3.h"
#include "StepKnob.h"
#include "screen/Tube.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KolvantireProcessor;

/** The wordmark, recoloured for the panel, drawn once into a 164 x 38 image;
    an empty image when the text is not an SVG drawing JUCE can convert. */
juce::Image renderLogo (const juce::String& svgText);

/** The front panel: the case, bezel and control strip around the screen, with
    the eight controls at fixed places. Always laid out and painted at 760 x 680;
    the editor scales it as a whole. */
class KolvantireContent : public juce::Component
{
public:
    explicit KolvantireContent (KolvantireProcessor& processor);
    ~KolvantireContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Where the screen sits, and the strip and bezel the panel paints around it. */
    static constexpr int screenBounds[4]       { 58, 50, 644, 483 };
    static constexpr int controlStripBounds[4] { 32, 598, 696, 70 };
    static constexpr int bezelBounds[4]        { 32, 24, 696, 562 };

private:
    friend struct KolvantireContentProbe;

    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    void showReadout (const juce::String& text);
    void makeLogo();
    void drawScrew (juce::Graphics& g, float x, float angle) const;
    void drawCaption (juce::Graphics& g, const juce::String& text, float cx, float cy, juce::Colour colour) const;

    Tube tube;
    KolvantireProcessor* processor;
    controls::Lever powerLever;
    controls::Slide3 displaySlide;
    controls::StepKnob sizeKnob;
    controls::StepKnob sweepKnob;
    controls::StepKnob brightKnob;
    controls::StepKnob focusKnob;
    controls::Lever holdLever;
    controls::ChannelDial channelDial;
    juce::Image logo;
    juce::Typeface::Ptr titleTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KolvantireContent)
};

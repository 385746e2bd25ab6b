#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Stands in for the front panel until it exists: a plain window of its size. */
class PlaceholderEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (760, 680); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202428)); }
};

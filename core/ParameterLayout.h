#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sweep steps 0..8: the label shown per division and its length in ms. */
extern const char* const sweepLabels[9];
extern const double sweepMsPerDiv[9];

juce::String sizeToText (int value, int maximumStringLength);
int sizeFromText (const juce::String& text);

juce::String sweepToText (int value, int maximumStringLength);
int sweepFromText (const juce::String& text);

juce::String brightToText (int value, int maximumStringLength);
int brightFromText (const juce::String& text);

juce::String focusToText (int value, int maximumStringLength);
int focusFromText (const juce::String& text);

/** The plug-in's eight host parameters, in their fixed order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

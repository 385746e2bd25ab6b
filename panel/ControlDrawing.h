#pragma once

#include <juce_graphics/juce_graphics.h>

namespace controls
{

/** The soft drop shadow under a round knob body: five translucent discs, the
    largest first, so it is darkest under the body and fades out over 3.6 units.
    The shadow sits dy below the body. Draws in the caller's transform. */
void drawKnobShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float dy);

/** A round knob body lit from the upper left (a radial gradient from light to
    dark), with a faint arc of rim light along its upper-left edge. */
void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius, float rimRadius,
                   juce::Colour light, juce::Colour dark);

/** A vertical slot with a sliding handle at position index (0 = top) of count
    positions (2 or 3), centred in bounds. Draws in the caller's transform. */
void drawSwitch (juce::Graphics& g, juce::Rectangle<float> bounds, int index, int count);

} // namespace controls

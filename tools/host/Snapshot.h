#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace snapshot
{
/** Makes X errors (a plug-in's window asking for an atom the server lacks, say)
    print a line instead of ending the process, as Xlib's default does. */
void installXErrorHandler();

/** What the X server shows inside a component's area, children's native
    windows included: a hosted editor draws into a window of its own, which a
    component snapshot cannot see. */
juce::Image captureFromScreen (juce::Component& component);

/** Presses the left button at a point of the component, drags to another and
    releases, as a user's mouse does (through the X server's test extension,
    so a plug-in's own window receives it). False if the server cannot. */
bool dragOnScreen (juce::Component& component, juce::Point<int> from, juce::Point<int> to);
} // namespace snapshot

#pragma once

#include <juce_graphics/juce_graphics.h>

/** The panel's lettering (Michroma) at the given height. The typeface is made
    once per loaded module and shared by every panel and control. */
juce::Font getPanelFont (float height);

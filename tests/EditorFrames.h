#pragma once

// The real editor's screen showing what it shows a second after opening on
// full-scale stereo noise at size 8: the signal pushed into the capture ring
// and the screen's frame loop stepped by hand (no timer needed).

#include "tests/ScreenTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorframes
{

/** The screen inside an editor: the panel is the editor's first child, the tube the panel's. */
inline Tube& screenOf (juce::Component& editor)
{
    auto* panel = editor.getChildComponent (0);
    auto* tube = panel != nullptr ? dynamic_cast<Tube*> (panel->getChildComponent (0)) : nullptr;
    jassert (tube != nullptr);
    return *tube;
}

/** Sets the controls for the noisy sweep; call before the editor opens, so the
    screen starts its power-on ramp at once. */
inline void prepareNoise (KolvantireProcessor& processor)
{
    screentest::setRaw (processor, "power", 1.0f);
    screentest::setRaw (processor, "size", 8.0f);
}

/** Plays a second of noise through the screen, a frame at a time. */
inline void playNoise (KolvantireProcessor& processor, juce::Component& editor, std::int64_t seed = 1)
{
    TubeProbe probe (screenOf (editor));
    probe.random.setSeed (seed);
    const auto left = screentest::noise (1.0f, seed);
    const auto right = screentest::noise (1.0f, seed + 1);

    for (int frame = 0; frame < 60; ++frame)
    {
        screentest::pushStereo (processor, 800, left, right, frame * 800);
        probe.advance (1.0 / 60.0);
    }
}

} // namespace editorframes

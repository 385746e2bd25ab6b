#pragma once

#include "HostChecks.h"

/** What a soak runs: the editor at a zoom, showing a display and a channel,
    while a signal plays. */
struct SoakSettings
{
    double seconds = 10.0;
    double zoom = 0.9;
    juce::String display = "wave";   // wave, xy or lab
    juce::String channel = "1";      // 1 .. 6 or U
    juce::String signal = "noise";   // silence, sine (440 Hz) or noise (full-scale stereo)
    int size = 8;                    // the Size knob's step, 0 .. 8

    /** Empty when the settings make sense, else what is wrong with them. */
    juce::String problem() const;
};

/** Opens the editor in a window, plays the signal through the instance's
    processBlock in real time, and after the picture has settled counts for
    the given time the frames the screen paints (seen from the X server), and
    the CPU time the process, its message thread and the audio thread use.
    Fails when the screen paints nothing or the audio comes out changed. */
void runSoak (Host&, const SoakSettings&);

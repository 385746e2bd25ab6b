#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The test host's view of the module: loads it the way a DAW does and keeps
    count of what failed. */
struct Host
{
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    int failures = 0;

    /** Finds the plug-in in the bundle; false (with a message) when it cannot. */
    bool load (const juce::File& bundle);

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

    /** Prints the outcome of one check and counts a failure. */
    bool expect (bool ok, const juce::String& what);
};

/** Checks through the module's VST3 interface that need no window. */
void checkParameters (Host&);
void checkTypedTexts (Host&);
void checkAudioPassesThrough (Host&);
void checkStateRoundTrip (Host&);

/** States that end in the marker of the trailer JUCE's VST3 layer appends,
    with private data that fits and that does not, and the layer's own states. */
void checkStateTrailer (Host&);

/** Opens the editor in a window while audio runs: checks its zoom (which needs
    a HOME without window settings), closes it, opens it again. With a snapshot
    file, also writes what the screen shows to it as PNG; with a pictures
    folder, the editor at zoom 0.6, 0.9 and 1.6 and after a knob turn. */
void runEditor (Host&, bool withChecks, const juce::File& snapshotFile, const juce::File& picturesFolder);

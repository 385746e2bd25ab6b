#pragma once

// What the host's checks and its soak share: the plug-in's parameters by
// name, an audio thread playing into the instance in real time, and a plain
// window holding the editor.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name);

/** Sets a parameter from the text the host would show for it; false when the
    plug-in has no such parameter. */
bool setParameterText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text);

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The host's state of a VST3 instance holding only these bytes as the
    module's own (IComponent) state, as JUCE's VST3 hosting keeps it: its
    setStateInformation hands exactly these bytes to IComponent::setState. */
juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& componentBytes);

/** The bytes of a host's state that go to IComponent::setState; empty when
    it holds none. */
juce::MemoryBlock componentBytesOf (const void* hostState, size_t size);

/** The module's own state (IComponent::getState), and restoring one through
    the host as a DAW restores a project. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance);
void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentBytes);

/** Plays a signal into an instance in real time on a thread of its own, as a
    host's audio callback would, in blocks of 480 frames at 48 kHz; checks that
    every block comes out as it went in. */
class AudioThread
{
public:
    /** Makes the next left and right sample. */
    using Source = std::function<void (float& left, float& right)>;

    AudioThread (juce::AudioPluginInstance& instance, Source source);
    ~AudioThread();

    bool passedThrough() const { return allSame.load(); }

    /** CPU time this thread has used so far, in seconds. */
    double cpuSeconds() const { return cpu.load(); }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;

private:
    void run();

    juce::AudioPluginInstance& instance;
    Source source;
    std::atomic<bool> stop { false }, allSame { true };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

/** A plain top-level window holding the plug-in's editor, as a DAW shows it. */
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editor);
    ~EditorWindow() override;

    void paint (juce::Graphics& g) override;
    void childBoundsChanged (juce::Component*) override;

    juce::AudioProcessorEditor& getEditor() { return *editor; }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Runs the message loop for a while. */
void pump (int milliseconds);

/** Resizes the editor as a DAW does when the user drags its window frame. */
void resizeThroughHost (EditorWindow& window, int width, int height);

/*
 * Helpers shared by the host's checks and soak: finding parameters by name, and wrapping or
 * unwrapping the module's component state in the XML a JUCE VST3 host keeps. They also give a
 * thread that plays audio into an instance in real time and a window that owns an editor. The
 * instance given to AudioThread must outlive it.
 */
#include "HostSupport.h"

#include <chrono>
#include <cstring>
#include <ctime>

// Returns the first parameter whose name, cut to 100 characters, matches; null when none does.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

bool setParameterText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
{
    auto* p = parameterNamed (instance, name);

    if (p == nullptr)
        return false;

    p->setValueNotifyingHost (p->getValueForText (text));
    return true;
}

// Compares raw bytes, so a NaN equals an identical NaN but -0.0 differs from 0.0. b must have at
// least a's channels and samples.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) a.getNumSamples() * sizeof (float)) != 0)
            return false;

    return true;
}

juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& componentBytes)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (componentBytes.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    return wrapped;
}

// Empty when the data is not such XML, has no IComponent child, or holds text that is not valid
// base64.
juce::MemoryBlock componentBytesOf (const void* hostState, size_t size)
{
    juce::MemoryBlock bytes;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState, (int) size))
        if (auto* component = xml->getChildByName ("IComponent"))
            if (! bytes.fromBase64Encoding (component->getAllSubText()))
                bytes.reset();

    return bytes;
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    return componentBytesOf (saved.getData(), saved.getSize());
}

void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentBytes)
{
    const auto wrapped = hostStateWithComponent (componentBytes);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

//==============================================================================
AudioThread::AudioThread (juce::AudioPluginInstance& p, Source s) : instance (p), source (std::move (s))
{
    // Prepared before the thread starts, so the first processBlock finds a prepared instance.
    instance.prepareToPlay (sampleRate, blockSize);
    thread = std::thread ([this] { run(); });
}

AudioThread::~AudioThread()
{
    stop = true;
    thread.join();
    // Released only after join, so it never overlaps a processBlock.
    instance.releaseResources();
}

void AudioThread::run()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::AudioBuffer<float> before (2, blockSize);
    juce::MidiBuffer midi;
    auto next = std::chrono::steady_clock::now();

    while (! stop)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            float l, r;
            source (l, r);
            buffer.setSample (0, i, l);
            buffer.setSample (1, i, r);
        }

        before.makeCopyOf (buffer, true);
        midi.clear();
        instance.processBlock (buffer, midi);

        if (! sameBits (buffer, before))
            allSame = false;

        timespec used {};
        // Thread CPU time, not wall time, so sleeping between blocks does not count.
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &used);
        cpu = (double) used.tv_sec + (double) used.tv_nsec * 1.0e-9;

        // 480 × 1000000 / 48000 = 10000 µs per block. Advancing a fixed deadline keeps the pace
        // from drifting, and after a late block the next ones run without sleeping until the pace
        // is caught up.
        next += std::chrono::microseconds (blockSize * 1000000 / (int) sampleRate);
        std::this_thread::sleep_until (next);
    }
}

//==============================================================================
EditorWindow::EditorWindow (juce::AudioProcessorEditor* e) : editor (e)
{
    setOpaque (true);
    addAndMakeVisible (*editor);
    setSize (editor->getWidth(), editor->getHeight());
    addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    setVisible (true);
}

EditorWindow::~EditorWindow()
{
    // Deletes the editor while the window is still whole, before the base Component destructor
    // runs.
    editor.reset();
}

void EditorWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void EditorWindow::childBoundsChanged (juce::Component*)
{
    // Keeps the window the editor's size, so resizing the editor also resizes the window.
    setSize (editor->getWidth(), editor->getHeight());
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void resizeThroughHost (EditorWindow& window, int width, int height)
{
    window.getEditor().setSize (width, height);
    // Pumps so the editor's reaction to the resize has run before the caller looks.
    pump (300);
}

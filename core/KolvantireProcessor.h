#pragma once

#include "CaptureRing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** Pointers to the parameters' current values in their natural ranges, for the
    screen to read without a lock or a listener. */
struct RawParameterValues
{
    std::atomic<float>* size = nullptr;
    std::atomic<float>* sweep = nullptr;
    std::atomic<float>* bright = nullptr;
    std::atomic<float>* hold = nullptr;
    std::atomic<float>* focus = nullptr;
    std::atomic<float>* channel = nullptr;
    std::atomic<float>* display = nullptr;
    std::atomic<float>* power = nullptr;
};

/** An analyser: the audio passes untouched, and the first two input channels
    are copied into the capture ring for the screen. */
class KolvantireProcessor : public juce::AudioProcessor
{
public:
    KolvantireProcessor();
    ~KolvantireProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameters;
    CaptureRing captureRing;
    RawParameterValues rawValues;
    std::vector<float> silence;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KolvantireProcessor)
};

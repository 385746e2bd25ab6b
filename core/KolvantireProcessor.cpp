/*
 * Host-facing audio processor that leaves the audio untouched and feeds the capture ring the
 * screen reads. The constructor builds the parameter tree from the shared layout and keeps
 * pointers to each parameter's raw value for lock-free reads. prepareToPlay stores the sample rate
 * in the ring and sizes a zero buffer to the largest expected block. processBlock then pushes the
 * first one or two input channels into the ring, or zeros when there is no input, so the ring's
 * counter advances with every non-empty block.
 */
#include "KolvantireProcessor.h"
#include "ParameterLayout.h"

#include "panel/KolvantireEditor.h"

#include <algorithm>

KolvantireProcessor::KolvantireProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("KOLVANTIRE"), createParameterLayout())
{
    // Each ID must match one in createParameterLayout, or the lookup gives null instead of a value
    // pointer; a valid pointer stays valid as long as the parameter tree does.
    rawValues.size    = parameters.getRawParameterValue ("size");
    rawValues.sweep   = parameters.getRawParameterValue ("sweep");
    rawValues.bright  = parameters.getRawParameterValue ("bright");
    rawValues.hold    = parameters.getRawParameterValue ("hold");
    rawValues.focus   = parameters.getRawParameterValue ("focus");
    rawValues.channel = parameters.getRawParameterValue ("channel");
    rawValues.display = parameters.getRawParameterValue ("display");
    rawValues.power   = parameters.getRawParameterValue ("power");
}

KolvantireProcessor::~KolvantireProcessor() = default;

const juce::String KolvantireProcessor::getName() const    { return "KOLVANTIRE"; }

void KolvantireProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    captureRing.sampleRate.store (sampleRate);
    // The buffer always has at least one slot, so a host that reports a maximum of 0 still leaves
    // it non-empty, and the silence path below uses it rather than the fallback.
    silence.assign ((size_t) std::max (maximumExpectedSamplesPerBlock, 1), 0.0f);
}

void KolvantireProcessor::releaseResources() {}

void KolvantireProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();

    // Empty blocks return before touching the ring, so the write counter does not move.
    if (n < 1)
        return;

    if (const auto inputs = getTotalNumInputChannels(); inputs >= 1)
    {
        // A mono input feeds channel 0 to both sides, so the ring always receives two channels of
        // equal length; the return skips the silence path.
        captureRing.pushSamples (buffer.getReadPointer (0), buffer.getReadPointer (inputs >= 2 ? 1 : 0), n);
        return;
    }

    // No input channel: the screen still sees time pass, as silence. Before the
    // first prepareToPlay there is no zero buffer yet, so a fixed one stands in.
    static constexpr float fallbackZeros[256] {};
    // Silence goes in as chunks no longer than the zero buffer, because pushSamples reads count
    // samples from it; e.g. a 1000-sample block before prepareToPlay goes in as 256, 256, 256 and
    // 232.
    const auto* zeros = silence.empty() ? fallbackZeros : silence.data();
    const auto chunk = silence.empty() ? (int) std::size (fallbackZeros) : (int) silence.size();

    for (int done = 0; done < n;)
    {
        const auto count = std::min (chunk, n - done);
        captureRing.pushSamples (zeros, zeros, count);
        done += count;
    }
}

double KolvantireProcessor::getTailLengthSeconds() const    { return 0.0; }
bool KolvantireProcessor::acceptsMidi() const               { return false; }
bool KolvantireProcessor::producesMidi() const              { return false; }

juce::AudioProcessorEditor* KolvantireProcessor::createEditor()   { return new KolvantireEditor (*this); }
bool KolvantireProcessor::hasEditor() const                       { return true; }

int KolvantireProcessor::getNumPrograms()                   { return 1; }
int KolvantireProcessor::getCurrentProgram()                { return 0; }
void KolvantireProcessor::setCurrentProgram (int)           {}

// The VST3 layer publishes a program list for the one program, and VST3
// validators refuse a program without a name.
const juce::String KolvantireProcessor::getProgramName (int) { return "Default"; }
void KolvantireProcessor::changeProgramName (int, const juce::String&) {}

bool KolvantireProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    // Only mono or stereo is accepted, and the main input must match the output, so a supported
    // layout gives processBlock one or two input channels.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KolvantireProcessor();
}

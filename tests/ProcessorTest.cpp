/*
 * Checks KolvantireProcessor's fixed properties, that its rawValues point at the parameter tree's
 * own atomics and how switch parameters read back, and which bus layouts it accepts. It also
 * checks that processBlock leaves audio and MIDI bit for bit as they came while feeding
 * captureRing a cleaned copy, duplicating mono, ignoring extra channels and writing zeros when
 * there is no input. The last test shows that prepareToPlay and releaseResources keep what the
 * ring holds. Small helpers build one-bus layouts, read the ring's newest samples and set
 * parameters in their natural units.
 */
#include "core/KolvantireProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// One input and one output bus, as isBusesLayoutSupported and setBusesLayout expect.
juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Copies the ring's n newest frames of both channels and returns one; index 0 is the oldest of
// them and n - 1 the newest, as the later checks rely on.
std::vector<float> newest (const KolvantireProcessor& p, int n, bool right = false)
{
    std::vector<float> l ((size_t) n), r ((size_t) n);
    p.captureRing.copyLatestSamples (l.data(), r.data(), n);
    return right ? r : l;
}

// The bus rule refuses a missing input, but the processor must still cope with
// a host that runs it without one.
struct AnyLayoutProcessor : KolvantireProcessor
{
    // Accepts every layout, including a disabled input that the processor's own rule refuses, so a
    // test can run it without inputs.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

// Takes the value in the parameter's own range and converts it to the 0 to 1 form the host side
// writes, so "channel" 6 is given as 6.
void setRaw (KolvantireProcessor& p, const char* id, float natural)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (natural));
}
} // namespace

TEST (Processor, ReportsItsFixedProperties)
{
    auto p = std::make_unique<KolvantireProcessor>();
    EXPECT_EQ (p->getName(), "KOLVANTIRE");
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default");
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    // Before any prepareToPlay the ring already reports 48000 Hz and the silence buffer is still
    // empty.
    EXPECT_EQ (p->captureRing.sampleRate.load(), 48000.0);
    EXPECT_TRUE (p->silence.empty());
}

TEST (Processor, RawValuesPointAtEachParameter)
{
    auto p = std::make_unique<KolvantireProcessor>();
    const auto& raw = p->rawValues;
    // The raw pointers must be the very atomics the tree owns, not copies, or the processor would
    // miss host changes.
    const std::pair<std::atomic<float>*, const char*> fields[] = {
        { raw.size, "size" }, { raw.sweep, "sweep" }, { raw.bright, "bright" }, { raw.hold, "hold" },
        { raw.focus, "focus" }, { raw.channel, "channel" }, { raw.display, "display" }, { raw.power, "power" },
    };

    for (const auto& [field, id] : fields)
        EXPECT_EQ (field, p->parameters.getRawParameterValue (id)) << id;

    // Defaults: size 4, sweep 3 and power on.
    EXPECT_EQ (raw.size->load(), 4.0f);
    EXPECT_EQ (raw.sweep->load(), 3.0f);
    EXPECT_EQ (raw.power->load(), 1.0f);

    // Whatever a host writes, a switch reads exactly 0 or 1 on the processor's side.
    p->parameters.getParameter ("hold")->setValueNotifyingHost (0.73f);
    EXPECT_EQ (raw.hold->load(), 1.0f);
    p->parameters.getParameter ("power")->setValueNotifyingHost (0.2f);
    EXPECT_EQ (raw.power->load(), 0.0f);
    // Even NaN reads as 0, off rather than on.
    p->parameters.getParameter ("power")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (raw.power->load(), 0.0f);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    auto p = std::make_unique<KolvantireProcessor>();
    // Only equal mono or stereo on both sides passes; a mismatch, a disabled side or any wider set
    // is refused.
    const struct { Set in, out; bool ok; } cases[] = {
        { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },   { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p->isBusesLayoutSupported (layoutOf (c.in, c.out)), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    juce::AudioProcessor::BusesLayout none;
    // A layout with no buses at all is refused as well.
    EXPECT_FALSE (p->isBusesLayoutSupported (none));
}

TEST (Processor, PassesAudioAndMidiThroughBitForBit)
{
    auto p = std::make_unique<KolvantireProcessor>();
    p->prepareToPlay (44100.0, 64);

    // NaN, infinities, out-of-range values, a denormal and negative zero; memcmp compares bits, so
    // each must come back exactly, NaN and -0.0 included.
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 9.5f, -100.0f, 1e-42f, -0.0f, 0.25f };

    // Power off, hold on and the other states must leave the audio alone alike.
    const std::pair<const char*, float> states[] = { { "power", 0 }, { "hold", 1 }, { "display", 2 }, { "channel", 6 } };

    // States are set in turn and never reset, so the last block runs with power off, hold on,
    // display 2 and channel 6 together.
    for (const auto& [id, value] : states)
    {
        setRaw (*p, id, value);

        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, i < 8 ? specials[(i + ch) % 8] : std::sin ((float) i * 0.1f + (float) ch));

        juce::AudioBuffer<float> before (buffer);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        const juce::MidiBuffer midiBefore (midi);

        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), before.getReadPointer (ch), 64 * sizeof (float)), 0) << id;

        EXPECT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ (std::memcmp (midi.data.begin(), midiBefore.data.begin(), (size_t) midi.data.size()), 0);
    }

    // The ring got the cleaned copy of the last block.
    const auto l = newest (*p, 64);
    // The ring holds the last block's left channel cleaned: NaN reads 0, 9.5 reads 8 and -100
    // reads -8.
    EXPECT_EQ (l[0], 0.0f);
    EXPECT_EQ (l[3], 8.0f);
    EXPECT_EQ (l[4], -8.0f);
}

TEST (Processor, MonoInputFillsBothChannelsAndExtraChannelsAreIgnored)
{
    auto p = std::make_unique<KolvantireProcessor>();
    ASSERT_TRUE (p->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    p->prepareToPlay (48000.0, 16);

    juce::AudioBuffer<float> mono (1, 16);
    for (int i = 0; i < 16; ++i)
        mono.setSample (0, i, (float) i / 16.0f);

    juce::MidiBuffer midi;
    p->processBlock (mono, midi);
    // A mono input is copied to both ring channels.
    EXPECT_EQ (newest (*p, 16), newest (*p, 16, true));
    EXPECT_EQ (newest (*p, 16)[15], 15.0f / 16.0f);

    // A wider buffer than the buses (as some hosts hand over) still takes only the first two.
    auto s = std::make_unique<KolvantireProcessor>();
    // The unprepared default stereo processor gets four channels holding 1 to 4; only channel 0's
    // ones and channel 1's twos reach the ring.
    juce::AudioBuffer<float> wide (4, 8);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 8; ++i)
            wide.setSample (ch, i, (float) (ch + 1));

    s->processBlock (wide, midi);
    EXPECT_EQ (newest (*s, 8), std::vector<float> (8, 1.0f));
    EXPECT_EQ (newest (*s, 8, true), std::vector<float> (8, 2.0f));
}

TEST (Processor, WithoutInputsEveryBlockAdvancesTheRingWithSilence)
{
    for (const bool prepared : { false, true })
    {
        auto p = std::make_unique<AnyLayoutProcessor>();
        ASSERT_TRUE (p->setBusesLayout (layoutOf (Set::disabled(), Set::stereo())));
        // With no input channels processBlock has no samples to read, yet must still advance the
        // ring.
        ASSERT_EQ (p->getTotalNumInputChannels(), 0);

        if (prepared)
            p->prepareToPlay (48000.0, 64);

        // Leave a mark to see the zeros overwrite it.
        const float one = 1.0f;
        // One marked frame, so the counter starts at 1 and the mark sits just before the zeros.
        p->captureRing.pushSamples (&one, &one, 1);

        juce::MidiBuffer midi;
        std::uint32_t expected = 1;

        // Sizes around and beyond the prepared 64, plus an empty block: 1 + 1 + 63 + 64 + 65 +
        // 1000 + 0 = 1194 frames, so the 1193 newest are zeros and the 1194th is the mark.
        for (const int n : { 1, 63, 64, 65, 1000, 0 })
        {
            juce::AudioBuffer<float> out (2, n);
            out.clear();
            p->processBlock (out, midi);
            expected += (std::uint32_t) n;
            EXPECT_EQ (p->captureRing.writeCounter.load(), expected) << "block of " << n;
        }

        const auto l = newest (*p, 1193);
        EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float v) { return v == 0.0f; }));
        EXPECT_EQ (newest (*p, 1194)[0], 1.0f);
    }
}

TEST (Processor, PrepareToPlayKeepsTheRing)
{
    auto p = std::make_unique<KolvantireProcessor>();
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    buffer.setSample (0, 31, 0.5f);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    // Each case gives rate, largest block and the expected silence size: 512 for 96000 Hz at 512,
    // one sample for a zero, negative or NaN request.
    for (const auto& [rate, block, zeros] : { std::tuple { 96000.0, 512, 512 }, { 0.0, 0, 1 }, { -5.0, -7, 1 },
                                              { std::numeric_limits<double>::quiet_NaN(), 1, 1 } })
    {
        p->prepareToPlay (rate, block);
        const auto stored = p->captureRing.sampleRate.load();
        // The rate is stored exactly as given; NaN needs isnan because it never equals itself.
        EXPECT_TRUE (stored == rate || (std::isnan (rate) && std::isnan (stored)));
        EXPECT_EQ ((int) p->silence.size(), zeros);
        // The 32 frames written before stay counted and the last one still reads 0.5, so preparing
        // never clears the ring.
        EXPECT_EQ (p->captureRing.writeCounter.load(), 32u);
        EXPECT_EQ (newest (*p, 1)[0], 0.5f);
    }

    p->releaseResources();
    // Releasing resources keeps the ring's contents too.
    EXPECT_EQ (newest (*p, 1)[0], 0.5f);
}

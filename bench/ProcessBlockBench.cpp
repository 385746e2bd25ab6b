// processBlock against the copy limit: the ring write of one block next to a
// plain memcpy of the same stereo frames.

#include "core/KolvantireProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// Two channels of n frames: a sine stepping 0.05 rad per frame at amplitude 0.8, with channel 1
// offset by 1 rad in phase.
juce::AudioBuffer<float> testBlock (int n)
{
    juce::AudioBuffer<float> buffer (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, std::sin ((float) i * 0.05f + (float) ch) * 0.8f);
    return buffer;
}

void processBlock (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    auto processor = std::make_unique<KolvantireProcessor>();
    // Prepared at 48 kHz with n as the block size, so each timed call of processBlock gets exactly
    // the size it was prepared for.
    processor->prepareToPlay (48000.0, n);
    auto buffer = testBlock (n);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        // Reading the ring's write counter keeps the block processing from being optimised away.
        benchmark::DoNotOptimize (processor->captureRing.writeCounter.load (std::memory_order_relaxed));
    }

    state.SetItemsProcessed (state.iterations() * n);
    // kIsRate divides the frame count by elapsed time, and kInvert turns that into time per frame.
    state.counters["ns/frame"] = benchmark::Counter ((double) state.iterations() * n,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void memcpyOfTheSameFrames (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    auto buffer = testBlock (n);

    // Copies into a ring-sized destination at a moving offset, as the ring write does.
    std::vector<float> left ((size_t) CaptureRing::capacity), right ((size_t) CaptureRing::capacity);
    size_t at = 0;

    for (auto _ : state)
    {
        std::memcpy (left.data() + at, buffer.getReadPointer (0), (size_t) n * sizeof (float));
        std::memcpy (right.data() + at, buffer.getReadPointer (1), (size_t) n * sizeof (float));
        benchmark::ClobberMemory();
        // Wrapping modulo capacity − n keeps at below capacity − n, so both copies of n floats end
        // inside the vectors; this needs capacity larger than n.
        at = (at + (size_t) n) % (size_t) (CaptureRing::capacity - n);
    }

    state.SetItemsProcessed (state.iterations() * n);
    state.counters["ns/frame"] = benchmark::Counter ((double) state.iterations() * n,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (processBlock)->Arg (32)->Arg (512)->Arg (4096);
BENCHMARK (memcpyOfTheSameFrames)->Arg (32)->Arg (512)->Arg (4096);

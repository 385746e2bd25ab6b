// The screen's frame and each of its stages, for a 440 Hz sine and for
// full-scale noise at size 8; the pixel loops next to their plain per-pixel
// forms, so the ratio holds on a noisy machine. Run on one core, e.g.
//   taskset -c 2 build/bench/screenbench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"
#include "screen/XYTrace.h"

#include "screen/TestCard.h"

#include <benchmark/benchmark.h>

// Every allocation of this program is counted, so a frame can show that it makes none.
#include "bench/AllocationCount.h"

namespace
{
enum Signal { sineSignal = 0, noiseSignal = 1 };

// A powered screen in steady operation, with a second of the signal in the ring.
struct BenchRig : screentest::ScreenRig
{
    explicit BenchRig (int signal, int width = 644, int height = 483)
        : screentest::ScreenRig (true, width, height)
    {
        if (signal == noiseSignal)
        {
            set ("size", 8.0f);
            screentest::pushSignal (*processor, 48000, screentest::noise (1.0f));
        }
        else
        {
            screentest::pushSignal (*processor, 48000, screentest::sine (440.0, 48000.0));
        }

        probe->powerDirection = 0;
        probe->powerLevel = 1.0f;

        // One frame first: graticule drawn, phosphor and halo filled.
        probe->renderFrame();
    }

    reference::CompositeInputs compositeInputs() const
    {
        auto in = reference::compositeInputsOf (*probe);
        in.focusAmount = probe->focusAmount;
        in.bright = 4;
        return in;
    }
};

const char* signalName (int signal) { return signal == noiseSignal ? "noise" : "sine"; }

void frame (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    const auto before = allocations.load();

    for (auto _ : state)
        rig.probe->renderFrame();

    state.counters["allocs/frame"] = (double) (allocations.load() - before) / (double) state.iterations();
}

// The same frame through the plain forms: the Graphics wash and beam, and the
// per-pixel sum, halo and glass.
void framePlain (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    auto& p = *rig.probe;
    auto in = rig.compositeInputs();
    const auto colour = p.channelColour (0.5f);
    const auto size = (int) rig.processor->rawValues.size->load();

    for (auto _ : state)
    {
        reference::fade (p.phosphorImage, p.beamFadeAmount());

        // The window as the frame chooses it, then the beam drawn with Graphics.
        const auto start = p.chooseSweepWindowStart();
        const auto frameShape = sweepFrameFor (48000.0, (int) rig.processor->rawValues.sweep->load());
        reference::drawSweepBeam (p.phosphorImage, p.traceLeft.data(), p.traceRight.data(), start, frameShape.fetched,
                                  frameShape.samplesPerScreen, size, p.focusAmount, [&] (int) { return colour; });

        reference::sumScreen (p.phosphorImage, p.graticuleImage, p.screenImage);
        reference::updateGlow (p.screenImage, p.glowBuffer, p.glowScratch);
        reference::composite (in, p.outputImage);
    }
}

void beamPlain (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    auto& p = *rig.probe;
    const auto colour = p.channelColour (0.5f);
    const auto size = (int) rig.processor->rawValues.size->load();
    const auto start = p.chooseSweepWindowStart();
    const auto frameShape = sweepFrameFor (48000.0, (int) rig.processor->rawValues.sweep->load());

    for (auto _ : state)
        reference::drawSweepBeam (p.phosphorImage, p.traceLeft.data(), p.traceRight.data(), start, frameShape.fetched,
                                  frameShape.samplesPerScreen, size, p.focusAmount, [&] (int) { return colour; });
}

// The frame's stages one by one, in the frame's order.
void fadeFast (benchmark::State& state)
{
    BenchRig rig (sineSignal);
    for (auto _ : state)
        rig.probe->fadePhosphor (0.239f);
}

void fadePlain (benchmark::State& state)
{
    BenchRig rig (sineSignal);
    for (auto _ : state)
        reference::fade (rig.probe->phosphorImage, 0.239f);
}

void window (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));

    for (auto _ : state)
        benchmark::DoNotOptimize (rig.probe->chooseSweepWindowStart());
}

// The beam alone, window chosen anew each time as in a frame.
void beam (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    const auto c = rig.probe->channelColour (0.5f);

    for (auto _ : state)
        rig.probe->sweepBeamOnly (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
}

void sumFast (benchmark::State& state)
{
    BenchRig rig (sineSignal);
    for (auto _ : state)
        rig.probe->sumScreen();
}

void sumPlain (benchmark::State& state)
{
    BenchRig rig (sineSignal);
    auto& p = *rig.probe;
    for (auto _ : state)
        reference::sumScreen (p.phosphorImage, p.graticuleImage, p.screenImage);
}

void glowFast (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    for (auto _ : state)
        rig.probe->updateGlow();
}

void glowPlain (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    auto& p = *rig.probe;
    for (auto _ : state)
        reference::updateGlow (p.screenImage, p.glowBuffer, p.glowScratch);
}

void compositeFast (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    for (auto _ : state)
        rig.probe->compositeOutput (0.985f);
}

void compositePlain (benchmark::State& state)
{
    BenchRig rig ((int) state.range (0));
    state.SetLabel (signalName ((int) state.range (0)));
    auto in = rig.compositeInputs();
    in.brightness = 0.985f;
    for (auto _ : state)
        reference::composite (in, rig.probe->outputImage);
}

// At the sizes the panel's screen would have at zoom 0.9, 1.0 and 1.6 in device pixels.
void screenMap (benchmark::State& state)
{
    const auto zoom = (double) state.range (0) / 100.0;
    BenchRig rig (sineSignal, juce::roundToInt (644 * zoom), juce::roundToInt (483 * zoom));
    state.SetLabel ("zoom " + std::to_string (zoom).substr (0, 3));

    for (auto _ : state)
        rig.probe->buildScreenMap();
}
// The test card: its picture is built once when channel "U" is first shown.
void testCardBuild (benchmark::State& state)
{
    BenchRig rig (sineSignal);

    for (auto _ : state)
        rig.probe->buildPicture();
}

void testCardGrade (benchmark::State& state)
{
    BenchRig rig (sineSignal);
    rig.probe->buildPicture();
    const auto before = allocations.load();

    for (auto _ : state)
        rig.probe->gradePictureDisc (320.0f, 232.0f, 208.0f, 74.0f, 388.0f);

    state.counters["allocs/call"] = (double) (allocations.load() - before) / (double) state.iterations();
}

// The grade's pixel loop alone over one disc's worth of pixels (117,000), fast and plain.
void testCardGradePixels (benchmark::State& state)
{
    std::vector<juce::uint8> pixels (4 * 117000, 0x80);
    std::vector<std::int8_t> grain (117000, 3);
    const auto plain = state.range (0) != 0;
    state.SetLabel (plain ? "plain" : "fast");

    for (auto _ : state)
    {
        if (plain)
            gradePixelsPlain (pixels.data(), grain.data(), 117000);
        else
            gradePixels (pixels.data(), grain.data(), 117000);

        benchmark::DoNotOptimize (pixels.data());
    }
}

// One test-card frame as the pipeline draws it: a context on the raster, the
// picture copied in, the moving parts, inset, bars, grade and caption. The
// picture itself is built before the timing starts.
void testCardFrame (benchmark::State& state)
{
    BenchRig rig (sineSignal);
    rig.set ("display", (float) state.range (0));
    state.SetLabel (state.range (0) == 0 ? "time" : state.range (0) == 1 ? "mid-side" : "left-right");
    auto& p = *rig.probe;
    p.pictureChannel = true;
    p.buildPicture();
    const auto before = allocations.load();

    for (auto _ : state)
    {
        p.pictureTime += 1.0 / 60.0;
        p.animatePicture();
    }

    state.counters["allocs/frame"] = (double) (allocations.load() - before) / (double) state.iterations();
}

// The robot's chest trace for the time display and the two X-Y displays.
void testCardInset (benchmark::State& state)
{
    BenchRig rig (sineSignal);
    rig.set ("display", (float) state.range (0));
    state.SetLabel (state.range (0) == 0 ? "time" : state.range (0) == 1 ? "mid-side" : "left-right");
    juce::Graphics g (rig.probe->screenImage);
    g.addTransform (juce::AffineTransform (2.0f, 0.0f, -274.0f, 0.0f, 2.0f, -213.0f));
    const auto before = allocations.load();

    for (auto _ : state)
        rig.probe->drawInsetWaveform (g, { 202.0f, 236.0f, 36.0f, 26.0f }, 0.8f);

    state.counters["allocs/call"] = (double) (allocations.load() - before) / (double) state.iterations();
}

// X-Y frames: a 440 / 660 Hz pair and full-scale stereo noise at sweep 3
// (1920 points), noise at sweep 8 (4000 points, every twelfth sample) and the
// pair on the rainbow channel (a colour per point).
enum XYSignal { xyPair = 0, xyNoise = 1, xyNoiseSlow = 2, xyPairRainbow = 3 };

const char* xyName (int signal)
{
    const char* names[] = { "440/660", "noise", "noise sweep 8", "440/660 rainbow" };
    return names[signal];
}

struct XYBenchRig : BenchRig
{
    explicit XYBenchRig (int signal) : BenchRig (sineSignal)
    {
        set ("display", 1.0f);

        if (signal == xyNoiseSlow)
            set ("sweep", 8.0f);

        if (signal == xyPairRainbow)
            probe->channel = 5;

        const auto noisy = signal == xyNoise || signal == xyNoiseSlow;
        screentest::pushStereo (*processor, 48000,
                                noisy ? screentest::noise (1.0f, 1) : screentest::sine (440.0, 48000.0),
                                noisy ? screentest::noise (1.0f, 2) : screentest::sine (660.0, 48000.0));

        // A few frames first: peak held, phosphor and halo filled.
        for (int i = 0; i < 4; ++i)
            xyFrame();
    }

    void xyTrace()
    {
        const auto c = probe->channelColour (0.5f);
        probe->drawXYTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
    }

    void xyFrame()
    {
        xyTrace();
        probe->sumScreen();
        probe->updateGlow();
        probe->compositeOutput (0.985f);
    }

    // The trace through the plain forms: Graphics wash, the level, the beam pixel by pixel.
    void xyTracePlain()
    {
        auto& p = *probe;
        const auto frame = xyFrameFor (48000.0, (int) processor->rawValues.sweep->load());
        const auto n = frame.samples;
        const auto* l = p.traceLeft.data();
        const auto* r = p.traceRight.data();
        float level = 0.0f;

        for (int i = 0; i < n; ++i)
            level = std::max (level, std::max (std::abs (r[i] - l[i]), std::abs (r[i] + l[i])) * 0.7071f);

        benchmark::DoNotOptimize (level);
        const auto gain = 201.6f / std::max (0.02f, p.xyPeak);
        const auto trace = p.channelColour (0.5f);

        reference::fade (p.phosphorImage, p.beamFadeAmount());
        reference::drawXYBeam (p.phosphorImage, l, r, n, frame.stride, gain, false, p.focusAmount, [&] (int j)
        {
            return p.channel == 5 ? p.channelColour ((float) j / (float) n) : trace;
        });
    }
};

void xyFrame (benchmark::State& state)
{
    XYBenchRig rig ((int) state.range (0));
    state.SetLabel (xyName ((int) state.range (0)));
    const auto before = allocations.load();

    for (auto _ : state)
        rig.xyFrame();

    state.counters["allocs/frame"] = (double) (allocations.load() - before) / (double) state.iterations();
}

void xyFramePlain (benchmark::State& state)
{
    XYBenchRig rig ((int) state.range (0));
    state.SetLabel (xyName ((int) state.range (0)));
    auto& p = *rig.probe;
    auto in = rig.compositeInputs();
    in.brightness = 0.985f;

    for (auto _ : state)
    {
        rig.xyTracePlain();
        reference::sumScreen (p.phosphorImage, p.graticuleImage, p.screenImage);
        reference::updateGlow (p.screenImage, p.glowBuffer, p.glowScratch);
        reference::composite (in, p.outputImage);
    }
}

// The trace stage alone: fetch, level, peak, wash and beam.
void xyTrace (benchmark::State& state)
{
    XYBenchRig rig ((int) state.range (0));
    state.SetLabel (xyName ((int) state.range (0)));

    for (auto _ : state)
        rig.xyTrace();
}

void xyTracePlain (benchmark::State& state)
{
    XYBenchRig rig ((int) state.range (0));
    state.SetLabel (xyName ((int) state.range (0)));

    for (auto _ : state)
        rig.xyTracePlain();
}
} // namespace

BENCHMARK (frame)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (framePlain)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (fadeFast)->Unit (benchmark::kMicrosecond);
BENCHMARK (fadePlain)->Unit (benchmark::kMicrosecond);
BENCHMARK (window)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (beam)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (beamPlain)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (sumFast)->Unit (benchmark::kMicrosecond);
BENCHMARK (sumPlain)->Unit (benchmark::kMicrosecond);
BENCHMARK (glowFast)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (glowPlain)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (compositeFast)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (compositePlain)->Arg (sineSignal)->Arg (noiseSignal)->Unit (benchmark::kMicrosecond);
BENCHMARK (screenMap)->Arg (90)->Arg (100)->Arg (160)->Unit (benchmark::kMillisecond);
BENCHMARK (testCardBuild)->Unit (benchmark::kMillisecond);
BENCHMARK (testCardFrame)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (testCardGrade)->Unit (benchmark::kMicrosecond);
BENCHMARK (testCardGradePixels)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (testCardInset)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (xyFrame)->DenseRange (xyPair, xyPairRainbow)->Unit (benchmark::kMicrosecond);
BENCHMARK (xyFramePlain)->DenseRange (xyPair, xyPairRainbow)->Unit (benchmark::kMicrosecond);
BENCHMARK (xyTrace)->DenseRange (xyPair, xyPairRainbow)->Unit (benchmark::kMicrosecond);
BENCHMARK (xyTracePlain)->DenseRange (xyPair, xyPairRainbow)->Unit (benchmark::kMicrosecond);

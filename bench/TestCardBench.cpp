// The test card's own stages, each in the state a frame leaves it, beside
// their Graphics or plain forms: the animation (picture copy, moving parts,
// inset, bars, grade, caption), the robot's chest inset alone, and the
// reception trouble. Every inset (time, mid-side, left-right) fed silence, a
// 440 Hz tone or full-scale stereo noise at size 8. Whole frames, warm and in
// a fresh process, are framebench's (its /card/ cases).
//   taskset -c 2 build/bench/testcardbench

#include "screen/CardCanvas.h"
#include "tests/CardReference.h"
#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"

#include <benchmark/benchmark.h>

#include "bench/AllocationCount.h"

namespace
{
enum Signal { silence = 0, tone = 1, noise = 2 };

const char* const displayNames[] { "time", "mid-side", "left-right" };
const char* const signalNames[] { "silence", "440 Hz", "noise" };
const char* const formNames[] { "fast", "Graphics" };

constexpr int samplesPerFrame = 800; // 1/60 s at 48 kHz

/** A powered tube on the test card with a live signal in its ring, one frame drawn. */
struct CardRig : screentest::ScreenRig
{
    CardRig (int display, int signal) : kind (signal)
    {
        set ("display", (float) display);
        set ("size", 8.0f);
        probe->powerDirection = 0;
        probe->powerLevel = 1.0f;
        probe->pictureChannel = true;
        probe->pictureTime = 1.0;
        probe->dt = 1.0 / 60.0;

        for (int i = 0; i < 60; ++i)
            feed();

        probe->renderFrame();
    }

    /** The next 1/60 s of the signal into the ring. */
    void feed()
    {
        float left[samplesPerFrame], right[samplesPerFrame];

        for (int i = 0; i < samplesPerFrame; ++i, ++sample)
        {
            if (kind == tone)
                left[i] = right[i] = 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) sample / 48000.0);
            else if (kind == noise)
                left[i] = noiseSource.nextFloat() * 2.0f - 1.0f, right[i] = noiseSource.nextFloat() * 2.0f - 1.0f;
            else
                left[i] = right[i] = 0.0f;
        }

        processor->captureRing.pushSamples (left, right, samplesPerFrame);
    }

    int kind;
    long sample = 0;
    juce::Random noiseSource { 99 };
};

std::string caseLabel (const benchmark::State& state)
{
    return std::string (displayNames[state.range (0)]) + ", " + signalNames[state.range (1)] + ", "
         + formNames[state.range (2)];
}

void cases (benchmark::internal::Benchmark* b)
{
    for (int graphics = 0; graphics < 2; ++graphics)
        for (int display = 0; display < 3; ++display)
            for (int signal = 0; signal < 3; ++signal)
                b->Args ({ display, signal, graphics });
}

// The animation as the frame draws it, or wholly with Graphics.
void animate (benchmark::State& state)
{
    CardRig rig ((int) state.range (0), (int) state.range (1));
    state.SetLabel (caseLabel (state));
    auto& p = *rig.probe;
    const auto graphics = state.range (2) != 0;
    const auto before = allocations.load();

    for (auto _ : state)
    {
        p.pictureTime += 1.0 / 60.0;

        if (graphics)
        {
            juce::Graphics g (p.screenImage);
            reference::animatePicture (p, g);
        }
        else
        {
            p.animatePicture();
        }
    }

    state.counters["allocs/frame"] = (double) (allocations.load() - before) / (double) state.iterations();
}

// The robot's chest inset with its trace stroked into the raster, or with Graphics.
void inset (benchmark::State& state)
{
    CardRig rig ((int) state.range (0), (int) state.range (1));
    state.SetLabel (caseLabel (state));
    auto& p = *rig.probe;
    const juce::AffineTransform toRaster (2.0f, 0.0f, -240.0f, 0.0f, 2.0f, -213.0f);
    const juce::Rectangle<float> area (202.0f, 236.0f, 36.0f, 26.0f);

    juce::Graphics g (p.screenImage);
    juce::Path circle;
    circle.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);
    g.reduceClipRegion (circle);
    g.addTransform (toRaster);

    const juce::Image::BitmapData raster (p.screenImage, juce::Image::BitmapData::readWrite);
    CardCanvas canvas (raster, p.cardClip);
    canvas.addTransform (toRaster);

    for (auto _ : state)
    {
        if (state.range (2) != 0)
            p.drawInsetWaveform (g, area, 0.8f);
        else
            p.drawInsetWaveformOnRaster (canvas, area, 0.8f, toRaster);
    }
}

// The trouble at a fixed level over the card, without a roll, and its plain form.
void trouble (benchmark::State& state)
{
    CardRig rig (0, tone);
    auto& p = *rig.probe;
    const auto plain = state.range (0) != 0;
    state.SetLabel (plain ? "plain" : "fast");

    for (auto _ : state)
    {
        p.rollCountdown = -1.0;

        if (plain)
        {
            auto countdown = -1.0;
            reference::receptionTrouble (p.screenImage, p.snowImage, p.random, 0.7f, 1.0, p.dt, countdown);
        }
        else
        {
            p.spoilReception (0.7f);
        }
    }
}
} // namespace

BENCHMARK (animate)->Apply (cases)->Unit (benchmark::kMicrosecond);
BENCHMARK (inset)->Apply (cases)->Unit (benchmark::kMicrosecond);
BENCHMARK (trouble)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

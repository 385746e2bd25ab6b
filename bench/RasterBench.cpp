// The raster effects, each on a screen showing a 440 Hz sine; snow next to its
// plain per-pixel form. Each effect starts from the same picture: the raster is
// put back between calls with the clock paused. Run on one core, e.g.
//   taskset -c 2 build/bench/rasterbench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"

#include <benchmark/benchmark.h>

#include "bench/AllocationCount.h"

namespace
{
// A powered screen in steady operation: one frame of the sine drawn and its picture kept.
struct EffectRig : screentest::ScreenRig
{
    EffectRig()
    {
        screentest::pushSignal (*processor, 48000, screentest::sine (440.0, 48000.0));
        probe->powerDirection = 0;
        probe->powerLevel = 1.0f;
        probe->renderFrame();
        picture = probe->screenImage.createCopy();
    }

    /** Times effect on a fresh copy of the picture each round, counting its allocations. */
    template <typename Effect>
    void run (benchmark::State& state, Effect&& effect)
    {
        long made = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            probe->copyImagePixels (picture, probe->screenImage);
            const auto before = allocations.load();
            state.ResumeTiming();

            effect (*probe);

            state.PauseTiming();
            made += allocations.load() - before;
            state.ResumeTiming();
        }

        state.counters["allocs/call"] = (double) made / (double) state.iterations();
    }

    juce::Image picture;
};

void copy (benchmark::State& state)
{
    EffectRig rig;
    auto& p = *rig.probe;

    for (auto _ : state)
        p.copyImagePixels (p.screenImage, p.scratchImage);
}

// Along the ramps, with the frame pipeline's scales: power-off at levels
// 0.97 .. 0.1 (argument 97 .. 10) and power-on (argument -5 .. -60 for levels 0.05 .. 0.6).
void powerTransition (benchmark::State& state)
{
    EffectRig rig;
    const auto on = state.range (0) < 0;
    const auto d = (float) std::abs (state.range (0)) / 100.0f;
    float h = 1.0f, v, b;

    if (on)
    {
        v = juce::jlimit (0.003f, 1.0f, (d - 0.08f) / 0.35f);
        b = std::max (1.0f - 3.0f * d, 0.0f) * 0.8f;
    }
    else
    {
        h = d > 0.6f ? 1.0f : juce::jlimit (0.002f, 1.0f, (d - 0.25f) / 0.35f);
        v = d > 0.6f ? std::max ((d - 0.6f) / 0.4f, 0.003f) : 0.003f;
        b = d < 0.6f ? std::min (4.0f * d, 1.0f) : (1.0f - (d - 0.6f) / 0.4f) * 0.9f + 0.1f;
    }

    state.SetLabel ((on ? "on " : "off ") + std::to_string (d).substr (0, 4));
    rig.run (state, [h, v, b] (TubeProbe& p) { p.drawPowerTransition (h, v, b); });
}

void switchFade (benchmark::State& state)
{
    EffectRig rig;
    const auto amount = (float) state.range (0) / 100.0f;
    rig.run (state, [amount] (TubeProbe& p) { p.applySwitchFade (amount); });
}

void roll (benchmark::State& state)
{
    EffectRig rig;
    rig.run (state, [] (TubeProbe& p) { p.rollRaster (240, 16, true); });
}

// The streak phase as the frame draws it: snow at full strength and the streaks on one context.
void streakPhase (benchmark::State& state)
{
    EffectRig rig;
    rig.run (state, [] (TubeProbe& p)
    {
        juce::Graphics g (p.screenImage);
        p.drawSnow (1.0f);
        p.drawInterferenceStreaks (g);
    });
}

void snowFast (benchmark::State& state)
{
    EffectRig rig;
    const auto amount = (float) state.range (0) / 100.0f;
    rig.run (state, [amount] (TubeProbe& p) { p.drawSnow (amount); });
}

void snowPlain (benchmark::State& state)
{
    EffectRig rig;
    const auto amount = (float) state.range (0) / 100.0f;
    rig.run (state, [amount] (TubeProbe& p)
    {
        reference::fillSnow (p.snowImage, p.random);
        reference::mixSnow (p.screenImage, p.snowImage, amount);
    });
}
// One test-card frame's trouble: argument 0 troubled, 1 troubled and rolling, 2 inside a clean window.
void receptionTrouble (benchmark::State& state)
{
    EffectRig rig;
    const auto kind = (int) state.range (0);
    state.SetLabel (kind == 0 ? "troubled" : kind == 1 ? "rolling" : "clean");
    rig.probe->pictureTime = kind == 2 ? 4.6 : 1.0;

    rig.run (state, [kind] (TubeProbe& p)
    {
        p.rollCountdown = kind == 1 ? 0.3 : -1.0;
        p.applyReceptionTrouble();
    });
}

// The Graphics forms of the effects written straight into the raster:
// 0 power-off at 0.9, 1 power-on at 0.38, 2 switch fade 1.0, 3 roll.
void graphicsForm (benchmark::State& state)
{
    EffectRig rig;
    const auto which = (int) state.range (0);
    const char* names[] = { "power off 0.90", "power on 0.38", "switch fade 1.0", "roll" };
    state.SetLabel (names[which]);

    rig.run (state, [which] (TubeProbe& p)
    {
        switch (which)
        {
            case 0:  reference::powerTransition (p.screenImage, 1.0f, 0.75f, 0.325f); break;
            case 1:  reference::powerTransition (p.screenImage, 1.0f, (0.38f - 0.08f) / 0.35f, 0.0f); break;
            case 2:  reference::switchFade (p.screenImage, p.random, 1.0f); break;
            default: reference::roll (p.screenImage, 240, 16, true); break;
        }
    });
}

void receptionTroublePlain (benchmark::State& state)
{
    EffectRig rig;
    rig.run (state, [] (TubeProbe& p)
    {
        double countdown = -1.0;
        reference::receptionTrouble (p.screenImage, p.snowImage, p.random, 0.7f, 1.0, 1.0 / 60.0, countdown);
    });
}
} // namespace

BENCHMARK (copy)->Unit (benchmark::kMicrosecond);
BENCHMARK (powerTransition)->Arg (97)->Arg (90)->Arg (70)->Arg (62)->Arg (41)->Arg (40)->Arg (10)->Arg (-5)->Arg (-20)->Arg (-33)->Arg (-38)->Arg (-60)->Unit (benchmark::kMicrosecond);
BENCHMARK (switchFade)->Arg (100)->Arg (25)->Unit (benchmark::kMicrosecond);
BENCHMARK (roll)->Unit (benchmark::kMicrosecond);
BENCHMARK (streakPhase)->Unit (benchmark::kMicrosecond);
BENCHMARK (snowFast)->Arg (38)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (snowPlain)->Arg (38)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (receptionTrouble)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (receptionTroublePlain)->Unit (benchmark::kMicrosecond);
BENCHMARK (graphicsForm)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

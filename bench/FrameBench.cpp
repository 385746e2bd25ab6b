// Whole frames through the tube's renderFrame at size 8 (the Size knob's top
// step, 4x), over display x channel x power phase x signal, timed frame by
// frame: the median and the worst frame, and per frame the heap allocations
// (every malloc, JUCE's own included; "new" counts those through operator new,
// all that AllocationCount.h sees), the bytes asked for and the page faults.
// A "plain/" case draws the same frames through the plain forms of the stages
// (tests/PlainFrame.h), so the ratio shows in the same run.
//
// Warm, every case (or a few, by regular expression), pinned to one core:
//   taskset -c 2 build/bench/framebench --benchmark_counters_tabular=true
//   taskset -c 2 build/bench/framebench --benchmark_filter='/card/'
// The worst power levels are found by scanning both ramps (whole frames, level
// by level) before the first case that needs them, or given:
//   build/bench/framebench --scan
//   build/bench/framebench --off-level 0.41 --on-level 0.38
// The first frames of a fresh process, one case:
//   build/bench/framebench --fresh frame/lab/card/trouble/noise --frames 10 --off-level 0.41 --on-level 0.38
// and every case that way, tabulated: bench/fresh-frames.sh
// The first frame finds the tube's images and tables out of the caches; to see
// that cost frame after frame in one process, --cold MB writes a buffer of that
// many MiB before each timed frame (64 is well past the last-level cache):
//   build/bench/framebench --fresh frame/sweep/ch1/steady/noise --frames 10 --cold 64 --off-level 0.41 --on-level 0.38
//
// Cases are display/channel/phase/signal. The test card's inset follows the
// display, so card x display gives the three insets. Snow and streaks replace
// the picture whatever the display, channel colour and signal, so they run once
// on a colour channel and once on the card (whose veil covers them): "any".
// Plain cases run with noise only.

#include "tests/PlainFrame.h"
#include "tests/ScreenTestSupport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/HeapCount.h"

namespace
{
enum class Display { sweep, xy, lab };
enum class Channel { colour, rainbow, card };
enum class Phase { steady, offWorst, onWorst, offRamp, onRamp, switchRoll, streaks, switchFade, longGlitch, trouble };
enum class Signal { silence, sine, noise };

const char* const displayNames[] = { "sweep", "xy", "lab" };
const char* const channelNames[] = { "ch1", "rainbow", "card" };
const char* const phaseNames[] = { "steady", "off-worst", "on-worst", "off-ramp", "on-ramp",
                                   "switch-roll", "streaks", "switch-fade", "long-glitch", "trouble" };
const char* const signalNames[] = { "silence", "sine", "noise" };

constexpr double frameStep = 1.0 / 60.0;
constexpr double sampleRate = 48000.0;
constexpr int samplesPerFrame = 800;
constexpr int warmUpFrames = 12;
constexpr int steadyLeadIn = 30;
constexpr int framesPerBatch = 10;

struct Case
{
    Display display = Display::sweep;
    Channel channel = Channel::colour;
    Phase phase = Phase::steady;
    Signal signal = Signal::silence;
    bool plain = false;

    bool anySource() const { return phase == Phase::streaks; }

    std::string name() const
    {
        return std::string (plain ? "plain/" : "frame/") + (anySource() ? "any" : displayNames[(int) display]) + "/"
             + channelNames[(int) channel] + "/" + phaseNames[(int) phase] + "/"
             + (anySource() ? "any" : signalNames[(int) signal]);
    }
};

/** Every case, each plain one right after its fast one. */
std::vector<Case> allCases()
{
    std::vector<Case> cases;

    for (int d = 0; d < 3; ++d)
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 10; ++p)
                for (int s = 0; s < 3; ++s)
                {
                    Case k { (Display) d, (Channel) c, (Phase) p, (Signal) s };

                    if (k.phase == Phase::trouble && k.channel != Channel::card)
                        continue;

                    if (k.phase == Phase::streaks
                        && (k.display != Display::sweep || k.signal != Signal::silence || k.channel == Channel::rainbow))
                        continue;

                    cases.push_back (k);

                    if (k.signal == Signal::noise || k.anySource())
                    {
                        k.plain = true;
                        cases.push_back (k);
                    }
                }

    return cases;
}

std::optional<Case> caseNamed (const std::string& name)
{
    for (const auto& c : allCases())
        if (c.name() == name)
            return c;

    return std::nullopt;
}

//==============================================================================
/** The power levels at which a frame costs the most, off and on ramp. */
struct Levels
{
    float off = -1.0f;
    float on = -1.0f;

    bool known() const { return off >= 0.0f && on >= 0.0f; }
};

Levels levels;

/** The signal played into the capture ring, a frame's worth before each frame. */
struct Feeder
{
    explicit Feeder (Signal s) : signal (s) {}

    void push (KolvantireProcessor& processor, int n)
    {
        left.resize ((size_t) n);
        right.resize ((size_t) n);

        for (int i = 0; i < n; ++i, ++sample)
        {
            if (signal == Signal::sine)
            {
                left[(size_t) i] = right[(size_t) i]
                    = 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) sample / sampleRate);
            }
            else if (signal == Signal::noise)
            {
                // Full-scale stereo noise: the two channels independent.
                left[(size_t) i] = leftNoise.nextFloat() * 2.0f - 1.0f;
                right[(size_t) i] = rightNoise.nextFloat() * 2.0f - 1.0f;
            }
            else
            {
                left[(size_t) i] = right[(size_t) i] = 0.0f;
            }
        }

        processor.captureRing.pushSamples (left.data(), right.data(), n);
    }

    Signal signal;
    long long sample = 0;
    juce::Random leftNoise { 1 }, rightNoise { 2 };
    std::vector<float> left, right;
};

/** What one frame cost. */
struct FrameCost
{
    double ms = 0.0;
    double cpuMs = 0.0;   // the thread's own CPU time: what other processes on the core do not add
    long allocations = 0;       // every malloc, calloc, realloc and aligned allocation
    long news = 0;              // of those, the ones through operator new
    long long bytes = 0;
    long long largest = 0;
    long faults = 0;
};

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

long pageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** A tube on a powered processor, held in one phase of one case: before each
    frame the state is set as the frame loop would have it in that phase, a
    frame's worth of signal is played, and then only the frame is timed. */
struct FrameRig
{
    explicit FrameRig (const Case& c)
        : which (c), rig (true, 644, 483), probe (*rig.probe), feeder (c.signal)
    {
        const auto card = c.channel == Channel::card;
        const auto dial = card ? 6 : c.channel == Channel::rainbow ? 5 : 0;

        rig.set ("size", 8.0f);
        rig.set ("display", (float) c.display);
        rig.set ("channel", (float) dial);
        rig.tube->setBackdrop (screentest::panelBackdrop (644, 483));

        probe.channel = card ? 0 : dial;
        probe.pictureChannel = card;
        probe.pendingChannel = probe.channel;
        probe.pendingPicture = card;

        feeder.push (*rig.processor, (int) sampleRate);
    }

    /** Sets the tube's state for frame number `frame` of the phase. */
    void pose()
    {
        auto& p = probe;
        const auto k = frame;
        const auto seconds = (double) k * frameStep;
        auto spread = [k] (double from, double to, int steps) { return from + (to - from) * ((double) (k % steps) + 0.5) / steps; };

        p.time += frameStep;
        p.dt = frameStep;
        p.powerOn = true;
        p.powerDirection = 0;
        p.powerLevel = 1.0f;
        p.glitchTime = 0.0;
        p.longGlitch = false;
        p.osdCountdown = 0.0;
        p.messageCountdown = 0.0;

        // The card runs in its reception trouble except in its steady phase,
        // which is held inside the first clean window (trouble level 0).
        if (p.pictureChannel)
            p.pictureTime = which.phase == Phase::steady ? 3.9 + std::fmod (seconds, 1.4) : 0.5 + std::fmod (seconds, 2.9);

        switch (which.phase)
        {
            case Phase::steady:
                break;

            case Phase::offWorst:
                p.powerDirection = -1;
                p.powerLevel = level;
                break;

            case Phase::onWorst:
                p.powerDirection = 1;
                p.powerLevel = level;
                p.osdCountdown = 1.5;
                break;

            case Phase::offRamp:
                // From level 1 down by a frame's step of the 0.55 s ramp; the
                // last frame of each ramp is the powered-off one.
                if (rampLevel <= 0.0f)
                    rampLevel = 1.0f;

                rampLevel = (float) (rampLevel - frameStep / 0.55);
                p.powerOn = rampLevel > 0.0f;
                p.powerDirection = p.powerOn ? -1 : 0;
                p.powerLevel = std::max (rampLevel, 0.0f);
                break;

            case Phase::onRamp:
                // From level 0 up over 0.9 s, as power-on starts it: a cleared
                // phosphor, the channel text and the card's clock from 0.
                if (rampLevel >= 1.0f || rampLevel <= 0.0f)
                {
                    rampLevel = 0.0f;
                    rampStart = k;
                    p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::black);
                }

                rampLevel = (float) (rampLevel + frameStep / 0.9);
                p.powerDirection = rampLevel < 1.0f ? 1 : 0;
                p.powerLevel = std::min (rampLevel, 1.0f);
                p.osdCountdown = std::max (2.2 - (double) (k - rampStart + 1) * frameStep, 0.0);

                if (p.pictureChannel)
                    p.pictureTime = (double) (k - rampStart + 1) * frameStep;
                break;

            case Phase::switchRoll:
                p.glitchTime = spread (0.0, 0.05, 8);
                p.osdCountdown = 2.2;
                break;

            case Phase::streaks:
                p.glitchTime = spread (0.05, 0.34, 16);
                p.osdCountdown = 2.0;
                break;

            case Phase::switchFade:
                p.glitchTime = spread (0.34, 0.62, 16);
                p.osdCountdown = 1.8;
                break;

            case Phase::longGlitch:
                p.longGlitch = true;
                p.glitchTime = spread (0.62, 0.95, 16);
                p.osdCountdown = 1.5;
                break;

            case Phase::trouble:
                // A roll every two seconds or so, as often as the trouble's own
                // chance starts one; rolls it starts itself run too.
                if (k % 120 == 0)
                    p.rollCountdown = 0.4;
                break;
        }
    }

    FrameCost next()
    {
        feeder.push (*rig.processor, samplesPerFrame);
        pose();

        FrameCost cost;
        const auto faults = pageFaults();
        const auto allocations = heapcount::allocations.load();
        const auto news = ::allocations.load();
        const auto bytes = heapcount::bytes.load();
        heapcount::largest.store (0);
        const auto cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();

        if (which.plain)
            reference::renderFrame (probe, *rig.processor);
        else
            probe.renderFrame();

        const auto end = std::chrono::steady_clock::now();
        cost.cpuMs = threadCpuMs() - cpuStart;
        cost.ms = std::chrono::duration<double, std::milli> (end - start).count();
        cost.allocations = heapcount::allocations.load() - allocations;
        cost.news = ::allocations.load() - news;
        cost.bytes = heapcount::bytes.load() - bytes;
        cost.largest = heapcount::largest.load();
        cost.faults = pageFaults() - faults;
        ++frame;
        return cost;
    }

    /** Frames before the timed ones: at a fixed power level, first the ramp's
        own frames up to it, so the heap has seen what a ramp makes it see. */
    void warmUp()
    {
        if (which.phase == Phase::offWorst || which.phase == Phase::onWorst)
        {
            const auto off = which.phase == Phase::offWorst;
            const auto target = level;

            for (auto l = off ? 1.0f : 0.0f; off ? l > target : l < target;
                 l = (float) (l + (off ? -frameStep / 0.55 : frameStep / 0.9)))
            {
                level = l;
                next();
            }

            level = target;
        }

        for (int i = 0; i < warmUpFrames; ++i)
            next();
    }

    std::string label() const
    {
        if (which.phase == Phase::offWorst || which.phase == Phase::onWorst)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "level %.3f", (double) level);
            return text;
        }

        if (which.channel == Channel::card && which.phase == Phase::steady)
            return "clean window";

        return {};
    }

    Case which;
    screentest::ScreenRig rig;
    TubeProbe& probe;
    Feeder feeder;
    long frame = 0;
    float level = 1.0f;
    float rampLevel = 0.0f;
    long rampStart = 0;
};

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;

    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

//==============================================================================
/** Scans both ramps with whole frames (the sweep on channel 1, a 440 Hz tone),
    in the ramp's own direction: every 0.02 of level, then every 0.002 around
    the dearest of those. A level is ranked by the least thread CPU time of
    seven frames: the work its frame does, which neither other processes on
    the core nor the allocator's page faults (they come and go with the heap's
    history: the ramps and the fresh processes show them) make look dearer. */
Levels scanLevels (bool print)
{
    Levels found;

    for (const auto phase : { Phase::offWorst, Phase::onWorst })
    {
        FrameRig rig (Case { Display::sweep, Channel::colour, phase, Signal::sine });

        for (int i = 0; i < warmUpFrames; ++i)
            rig.next();

        const auto off = phase == Phase::offWorst;

        // The off ramp ends before level 0 and the on ramp before level 1.
        auto onRamp = [off] (float level) { return off ? level > 0.0f && level <= 1.0f : level >= 0.0f && level < 1.0f; };

        auto dearest = [&] (float from, float step, int count)
        {
            auto best = from;
            auto bestCost = -1.0;

            for (int i = 0; i < count; ++i)
            {
                const auto level = from + (float) i * step;

                if (! onRamp (level))
                    continue;

                rig.level = level;
                std::vector<double> cpu, wall;
                long faults = 0, allocations = 0;
                long long largest = 0;

                for (int r = 0; r < 7; ++r)
                {
                    const auto cost = rig.next();
                    cpu.push_back (cost.cpuMs);
                    wall.push_back (cost.ms);
                    faults += cost.faults;
                    allocations += cost.allocations;
                    largest = std::max (largest, cost.largest);
                }

                const auto ms = *std::min_element (cpu.begin(), cpu.end());

                if (print)
                    std::printf ("power %-3s level %.3f  least cpu %7.3f ms  median cpu %7.3f ms  median wall %7.3f ms  "
                                 "allocs %5.1f  max_KiB %7.1f  faults %7.1f\n",
                                 off ? "off" : "on", (double) level, ms, median (cpu), median (wall), (double) allocations / 7.0,
                                 (double) largest / 1024.0, (double) faults / 7.0);

                if (ms > bestCost)
                {
                    bestCost = ms;
                    best = level;
                }
            }

            return std::pair { best, bestCost };
        };

        // Down from 1 when turning off, up from 0 when turning on.
        const auto coarse = off ? dearest (1.0f, -0.02f, 51).first : dearest (0.0f, 0.02f, 51).first;
        const auto [best, cost] = off ? dearest (coarse + 0.02f, -0.002f, 21) : dearest (coarse - 0.02f, 0.002f, 21);

        std::printf ("worst power-%s level %.3f: %.3f ms (least thread CPU time of 7 frames)\n", off ? "off" : "on",
                     (double) best, cost);
        (off ? found.off : found.on) = best;
    }

    std::fflush (stdout);
    return found;
}

const Levels& worstLevels()
{
    if (! levels.known())
    {
        const auto scanned = scanLevels (false);

        if (levels.off < 0.0f)
            levels.off = scanned.off;

        if (levels.on < 0.0f)
            levels.on = scanned.on;
    }

    return levels;
}

std::unique_ptr<FrameRig> makeRig (const Case& c)
{
    auto rig = std::make_unique<FrameRig> (c);

    if (c.phase == Phase::offWorst)
        rig->level = worstLevels().off;
    else if (c.phase == Phase::onWorst)
        rig->level = worstLevels().on;

    return rig;
}

//==============================================================================
// Warm: one rig per case, kept across the library's runs of the case.
std::unique_ptr<FrameRig> warmRig;

void runCase (benchmark::State& state, const Case& c)
{
    if (warmRig == nullptr || warmRig->which.name() != c.name())
    {
        warmRig.reset();
        warmRig = makeRig (c);
        warmRig->warmUp();
    }

    std::vector<double> ms, cpu;
    ms.reserve (4096);
    cpu.reserve (4096);
    FrameCost total;

    // In batches, so even the dearest case's median and worst come from ten frames or more.
    while (state.KeepRunningBatch (framesPerBatch))
    {
        double batchMs = 0.0;

        for (int i = 0; i < framesPerBatch; ++i)
        {
            const auto cost = warmRig->next();
            batchMs += cost.ms;
            ms.push_back (cost.ms);
            cpu.push_back (cost.cpuMs);
            total.allocations += cost.allocations;
            total.news += cost.news;
            total.bytes += cost.bytes;
            total.faults += cost.faults;
            total.largest = std::max (total.largest, cost.largest);
        }

        state.SetIterationTime (batchMs / 1000.0);
    }

    const auto frames = (double) std::max<size_t> (ms.size(), 1);
    state.counters["median_ms"] = median (ms);
    state.counters["worst_ms"] = ms.empty() ? 0.0 : *std::max_element (ms.begin(), ms.end());
    state.counters["cpu_median"] = median (cpu);
    state.counters["cpu_worst"] = cpu.empty() ? 0.0 : *std::max_element (cpu.begin(), cpu.end());
    state.counters["allocs"] = (double) total.allocations / frames;
    state.counters["new"] = (double) total.news / frames;
    state.counters["KiB"] = (double) total.bytes / 1024.0 / frames;
    state.counters["faults"] = (double) total.faults / frames;
    state.counters["max_KiB"] = (double) total.largest / 1024.0;
    state.SetLabel (warmRig->label());
}

//==============================================================================
/** Writes every byte of a buffer, so the caches hold it and not what the
    frames left there. */
struct CacheFlush
{
    explicit CacheFlush (int megabytes) : bytes ((size_t) std::max (megabytes, 0) << 20) {}

    void operator()()
    {
        if (bytes.empty())
            return;

        std::fill (bytes.begin(), bytes.end(), ++pass);
        benchmark::DoNotOptimize (bytes.data());
        benchmark::ClobberMemory();
    }

    std::vector<unsigned char> bytes;
    unsigned char pass = 0;
};

/** One case in this fresh process: its first frames, one line each; with
    coldMegabytes > 0, each after writing a buffer that large. */
int runFresh (const std::string& name, int frames, int coldMegabytes)
{
    const auto c = caseNamed (name);

    if (! c)
    {
        std::fprintf (stderr, "no case %s (see --list)\n", name.c_str());
        return 2;
    }

    if ((c->phase == Phase::offWorst || c->phase == Phase::onWorst) && ! levels.known())
    {
        // A scan here would warm the very heap whose first frames are wanted.
        std::fprintf (stderr, "%s needs --off-level and --on-level (from --levels)\n", name.c_str());
        return 2;
    }

    auto rig = makeRig (*c);

    // The editor opens into a steady picture or the power-on ramp; every other
    // phase follows a running picture, whose own first frames are not its cost.
    const auto leadIn = c->phase == Phase::steady || c->phase == Phase::onRamp ? 0 : steadyLeadIn;

    if (leadIn > 0)
    {
        const auto phase = rig->which.phase;
        rig->which.phase = Phase::steady;

        for (int i = 0; i < leadIn; ++i)
            rig->next();

        rig->which.phase = phase;
        rig->frame = 0;
    }

    CacheFlush flush (coldMegabytes);
    std::vector<FrameCost> costs;

    for (int i = 0; i < frames; ++i)
    {
        flush();
        costs.push_back (rig->next());
    }

    std::printf ("%s%s%s, first %d frames of a fresh process after %d steady ones", name.c_str(),
                 rig->label().empty() ? "" : ", ", rig->label().c_str(), frames, leadIn);

    if (coldMegabytes > 0)
        std::printf (", each after writing %d MiB", coldMegabytes);

    std::printf ("\n");
    std::printf ("%6s %10s %10s %8s %10s %10s %8s\n", "frame", "ms", "cpu_ms", "allocs", "KiB", "max_KiB", "faults");

    std::vector<double> ms, cpu;

    for (size_t i = 0; i < costs.size(); ++i)
    {
        const auto& f = costs[i];
        std::printf ("%6zu %10.3f %10.3f %8ld %10.1f %10.1f %8ld\n", i + 1, f.ms, f.cpuMs, f.allocations, (double) f.bytes / 1024.0,
                     (double) f.largest / 1024.0, f.faults);
        ms.push_back (f.ms);
        cpu.push_back (f.cpuMs);
    }

    const auto worst = std::max_element (ms.begin(), ms.end());
    std::printf ("summary %s first %.3f worst %.3f at %d median %.3f cpu-first %.3f cpu-worst %.3f "
                 "allocs-first %ld KiB-first %.1f faults-first %ld\n",
                 name.c_str(), ms.front(), *worst, (int) (worst - ms.begin()) + 1, median (ms), cpu.front(),
                 *std::max_element (cpu.begin(), cpu.end()), costs.front().allocations, (double) costs.front().bytes / 1024.0,
                 costs.front().faults);
    return 0;
}

/** Draws the first frames of every plain case and of its fast twin from the
    same state and counts the output pixels in which they differ. */
int checkPlain (int frames)
{
    int failures = 0;

    for (const auto& c : allCases())
    {
        if (! c.plain)
            continue;

        auto fast = c;
        fast.plain = false;
        auto a = makeRig (fast);
        auto b = makeRig (c);
        int differing = 0;

        for (int i = 0; i < frames; ++i)
        {
            a->next();
            b->next();
            differing = std::max (differing, screentest::differingPixels (a->probe.outputImage, b->probe.outputImage));
        }

        std::printf ("%-45s %s (%d pixels differ at most)\n", c.name().c_str(), differing == 0 ? "same" : "DIFFERENT", differing);
        std::fflush (stdout);
        failures += differing != 0 ? 1 : 0;
    }

    return failures == 0 ? 0 : 1;
}

/** Takes "--option value" out of the arguments; the library sees the rest. */
std::optional<std::string> takeOption (int& argc, char** argv, const char* option, bool hasValue = true)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) != option)
            continue;

        const auto width = hasValue ? 2 : 1;

        if (i + width > argc)
            return std::nullopt;

        std::string value = hasValue ? argv[i + 1] : "";

        for (int j = i; j + width < argc; ++j)
            argv[j] = argv[j + width];

        argc -= width;
        return value;
    }

    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    // Parameters, components and images expect JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    if (const auto v = takeOption (argc, argv, "--off-level"))
        levels.off = std::stof (*v);

    if (const auto v = takeOption (argc, argv, "--on-level"))
        levels.on = std::stof (*v);

    const auto fresh = takeOption (argc, argv, "--fresh");
    const auto frames = takeOption (argc, argv, "--frames");
    const auto cold = takeOption (argc, argv, "--cold");
    const auto list = takeOption (argc, argv, "--list", false);
    const auto listAll = takeOption (argc, argv, "--list-all", false);
    const auto scan = takeOption (argc, argv, "--scan", false);
    const auto levelsOnly = takeOption (argc, argv, "--levels", false);
    const auto check = takeOption (argc, argv, "--check-plain", false);

    if (list || listAll)
    {
        for (const auto& c : allCases())
            if (listAll || ! c.plain)
                std::printf ("%s\n", c.name().c_str());

        return 0;
    }

    if (scan || levelsOnly)
    {
        const auto found = scanLevels (scan.has_value());

        if (levelsOnly)
            std::printf ("--off-level %.3f --on-level %.3f\n", (double) found.off, (double) found.on);

        return 0;
    }

    if (check)
        return checkPlain (frames ? std::max (1, std::stoi (*frames)) : 4);

    if (cold && ! fresh)
    {
        std::fprintf (stderr, "--cold goes with --fresh\n");
        return 2;
    }

    if (fresh)
        return runFresh (*fresh, frames ? std::max (1, std::stoi (*frames)) : 10, cold ? std::stoi (*cold) : 0);

    if (KOLVANTIRE_HEAP_COUNTED == 0)
        std::fprintf (stderr, "heap allocations are not counted in this build\n");

    for (const auto& c : allCases())
        benchmark::RegisterBenchmark (c.name().c_str(), [c] (benchmark::State& state) { runCase (state, c); })
            ->UseManualTime()
            ->MinTime (0.3)
            ->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    warmRig.reset();
    return 0;
}

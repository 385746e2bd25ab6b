/*
 * Runs a timed load test of the plug-in editor. It sets the plug-in's parameters, plays a
 * generated signal through an audio thread and opens the editor at a zoom. After a settling pause
 * it watches the editor's X window for paints and samples CPU time for the process, the calling
 * thread and the audio thread. It then prints the frame rate, interval percentiles, an inferred
 * timer period and CPU shares, and fails if nothing painted or the audio changed.
 */
#include "Soak.h"
#include "HostSupport.h"
#include "PaintWatch.h"
#include "Snapshot.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
// Each row pairs a command-line option with the Display parameter's text.
const char* const displays[][2] = { { "wave", "Wave" }, { "xy", "X-Y" }, { "lab", "Lab" } };

// Empty for an unknown option, which is how problem() rejects it.
juce::String displayText (const juce::String& option)
{
    for (const auto& d : displays)
        if (option == d[0])
            return d[1];

    return {};
}

/** CPU seconds (user and system) of the process or of the calling thread. */
struct CpuTime
{
    double user = 0.0, system = 0.0;

    // who is RUSAGE_SELF for the whole process or RUSAGE_THREAD for the calling thread;
    // microseconds are folded into seconds.
    static CpuTime of (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        return { (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6,
                 (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6 };
    }

    CpuTime operator- (const CpuTime& o) const { return { user - o.user, system - o.system }; }
    double total() const { return user + system; }
};

AudioThread::Source sourceFor (const juce::String& signal)
{
    if (signal == "sine")
    {
        // The phase advances 2π·440/sampleRate per sample and wraps at one turn, so it never grows
        // large enough to lose precision.
        return [phase = 0.0] (float& l, float& r) mutable
        {
            l = r = 0.8f * (float) std::sin (phase);
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 440.0 / AudioThread::sampleRate,
                               juce::MathConstants<double>::twoPi);
        };
    }

    if (signal == "noise")
    {
        // Full scale, the two channels independent.
        return [random = juce::Random (1)] (float& l, float& r) mutable
        {
            // Seeded with 1, so every run plays the same noise.
            l = random.nextFloat() * 2.0f - 1.0f;
            r = random.nextFloat() * 2.0f - 1.0f;
        };
    }

    // Silence for any other name, which problem() limits to silence.
    return [] (float& l, float& r) { l = r = 0.0f; };
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;

    std::sort (v.begin(), v.end());
    // Nearest rank on a sorted copy: for 9 values, p = 0.25 picks index lround(2.0) = 2, and p = 1
    // picks the largest.
    return v[(size_t) std::lround (p * (double) (v.size() - 1))];
}

/** The timer period the screen must be running at to paint at these
    intervals, told by the shorter ones (the quarter of intervals under this
    one): a frame the message thread is late for stretches an interval, but
    none comes sooner than the timer allows. Frames wait for the display's next
    refresh (60 Hz under Xvfb), so a 16 ms timer shows as about 16.7 ms and a
    33 ms one as about 33. */
juce::String inferredPeriod (double shortIntervalMs)
{
    // Zero comes from percentile of no intervals, that is, fewer than two frames.
    if (shortIntervalMs <= 0.0)
        return "unknown (too few frames)";

    if (shortIntervalMs < 24.0)
        return "16 ms";

    if (shortIntervalMs < 40.0)
        return "33 ms";

    // Frames this far apart cost far more than 5 ms, which the frame loop answers with 33 ms.
    return "33 ms, by the frame loop's rule; the frames take longer than the period";
}

juce::String percent (double part, double whole)
{
    // Share of one core: 0.45 CPU seconds over 10 s gives "4.5 %"; a zero span gives 0.
    return juce::String (whole > 0.0 ? 100.0 * part / whole : 0.0, 1) + " %";
}
} // namespace

juce::String SoakSettings::problem() const
{
    // Written negated so that a NaN, which fails every comparison, is rejected too.
    if (! (seconds > 0.0 && seconds <= 3600.0))
        return "--soak takes seconds, more than 0";

    if (! (zoom >= 0.1 && zoom <= 4.0))
        return "--zoom takes a factor like 0.9";

    if (displayText (display).isEmpty())
        return "--display takes wave, xy or lab";

    if (! juce::StringArray { "1", "2", "3", "4", "5", "6", "U" }.contains (channel))
        return "--channel takes 1 to 6 or U";

    if (! juce::StringArray { "silence", "sine", "noise" }.contains (signal))
        return "--signal takes silence, sine or noise";

    if (size < 0 || size > 8)
        return "--size takes a step from 0 to 8";

    return {};
}

void runSoak (Host& host, const SoakSettings& s)
{
    std::cout << "soak\n";
    snapshot::installXErrorHandler();

    auto instance = host.createInstance (AudioThread::sampleRate, AudioThread::blockSize);

    if (instance == nullptr)
        return;

    // Set before the editor opens, so the screen starts on them without a channel switch.
    host.expect (setParameterText (*instance, "Power", "On"), "power on");
    host.expect (setParameterText (*instance, "Display", displayText (s.display)), "display " + displayText (s.display));
    host.expect (setParameterText (*instance, "Channel", s.channel), "channel " + s.channel);

    if (auto* size = parameterNamed (*instance, "Size"))
        size->setValueNotifyingHost ((float) s.size / 8.0f);

    AudioThread audio (*instance, sourceFor (s.signal));
    EditorWindow window (instance->createEditorIfNeeded());
    // The base size scaled by the zoom: 0.9 gives 684 x 612.
    resizeThroughHost (window, juce::roundToInt (760.0 * s.zoom), juce::roundToInt (680.0 * s.zoom));

    // The power-on ramp (0.9 s) and the first sweeps, then the counting.
    pump (2500);

    // Made only now that the editor's windows exist, since the watch walks the window tree once.
    PaintWatch watch (window);

    if (! host.expect (watch.problem().isEmpty(), "screen paints counted through the X server" + (watch.problem().isEmpty() ? juce::String() : ": " + watch.problem())))
        return;

    // Drops the settling time's paints, so counting starts together with the CPU baselines.
    watch.restart();
    const auto process0 = CpuTime::of (RUSAGE_SELF);
    // Measured on the calling thread, the one that runs the pump loop below.
    const auto message0 = CpuTime::of (RUSAGE_THREAD);
    const auto audio0 = audio.cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = 0.0;

    while (elapsed < s.seconds)
    {
        // Slices of at most 100 ms, the last cut to what remains plus 1 ms (50 ms left pumps 51);
        // polling after each slice keeps events from piling up.
        pump (juce::jmin (100, juce::roundToInt ((s.seconds - elapsed) * 1000.0) + 1));
        watch.poll();
        // Wall-clock time, so the rates below use the true span even when a slice runs over.
        elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    const auto process = CpuTime::of (RUSAGE_SELF) - process0;
    const auto message = CpuTime::of (RUSAGE_THREAD) - message0;
    const auto audioCpu = audio.cpuSeconds() - audio0;

    // The window with the most paints is taken as the editor's; the gaps between its paint starts
    // are the frame intervals.
    const auto* plugin = watch.busiest();
    const auto frames = plugin != nullptr ? (int) plugin->paintMs.size() : 0;
    std::vector<double> intervals;

    for (int i = 1; i < frames; ++i)
        intervals.push_back (plugin->paintMs[(size_t) i] - plugin->paintMs[(size_t) (i - 1)]);

    const auto median = percentile (intervals, 0.5);
    char line[256];

    // The zoom printed is read back from the window's actual width over the 760 base, not taken
    // from the setting.
    std::cout << "  " << s.seconds << " s at zoom " << juce::String ((double) window.getWidth() / 760.0, 2) << " ("
              << window.getWidth() << " x " << window.getHeight() << "), display " << displayText (s.display)
              << ", channel " << s.channel << ", signal " << s.signal << ", size step " << s.size << "\n";

    if (plugin != nullptr)
        std::cout << "  the editor's window 0x" << juce::String::toHexString ((juce::int64) plugin->id) << ", " << plugin->width
                  << " x " << plugin->height << "; its paints covered " << plugin->damaged.toString() << "\n";

    std::snprintf (line, sizeof (line), "  frames per second %.1f (%d frames in %.2f s)\n", (double) frames / elapsed, frames,
                   elapsed);
    std::cout << line;
    std::snprintf (line, sizeof (line), "  frame interval median %.1f ms, 10th to 90th percentile %.1f to %.1f ms, longest %.1f ms\n",
                   median, percentile (intervals, 0.1), percentile (intervals, 0.9), percentile (intervals, 1.0));
    std::cout << line;
    // The lower quarter feeds inferredPeriod, because late frames only ever lengthen intervals.
    const auto shortIntervals = percentile (intervals, 0.25);
    std::snprintf (line, sizeof (line), "  the screen's timer period: %s (a quarter of the intervals are %.1f ms or less)\n",
                   inferredPeriod (shortIntervals).toRawUTF8(), shortIntervals);
    std::cout << line;
    std::cout << "  CPU, of one core: process " << percent (process.total(), elapsed) << " (user "
              << percent (process.user, elapsed) << ", system " << percent (process.system, elapsed) << "), message thread "
              << percent (message.total(), elapsed) << ", audio thread " << percent (audioCpu, elapsed) << "\n";

    host.expect (frames > 0, "the screen painted frames during the soak");
    host.expect (audio.passedThrough(), "audio passed through untouched during the soak");
}

// What one repaint of the whole editor costs on the message thread: the panel's
// artwork, the eight controls and the screen's picture, all through the zoom's
// scaling transform (the screen's blit is paid on every frame). Painted into a
// software image of the window's size, the screen showing a frame of noise.
//
// The "sse2" forms hold the screen's pixel loops to SSE2, as on a machine
// without AVX2.
//
// Each paint is timed on its own (the thread's CPU time): median_ms and
// worst_ms are per paint, first_ms is the first paint of a freshly opened
// editor (its screen's tables made, nothing in the caches yet). The "juce" forms paint the same editor through a
// context that only forwards to the software renderer, so the screen's picture
// is resampled by JUCE's drawImageAt: the ratio shows in one run.

#include "EditorBenchSupport.h"
#include "screen/VectorLevel.h"
#include "tests/EditorFrames.h"
#include "tests/JuceDrawnContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
double threadMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** Paints the open editor over and over, each paint cut to the area. */
void paintRepeatedly (benchmark::State& state, bool juceDrawn, bool screenOnly,
                      vectorlevel::Level level = vectorlevel::Level::avx2)
{
    const vectorlevel::ScopedLimit limit (level);
    editorbench::OpenEditor open (editorframes::prepareNoise);
    const auto zoom = (double) state.range (0) / 100.0;
    open.editor->setSize (juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));
    editorframes::playNoise (*open.processor, *open.editor);

    // Written once before timing: a window's image stays mapped between its paints.
    juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), false, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::black);

    // A frame: only the screen's own area of the window is painted again (the
    // screen is opaque, so the panel behind it is not).
    const auto area = screenOnly ? (juce::Rectangle<double> (58, 50, 644, 483) * zoom).getSmallestIntegerContainer()
                                 : image.getBounds();
    std::vector<double> costs;

    for (auto _ : state)
    {
        const auto start = threadMs();
        juce::LowLevelGraphicsSoftwareRenderer software (image);
        JuceDrawnContext forwarded (software);
        juce::Graphics g (juceDrawn ? static_cast<juce::LowLevelGraphicsContext&> (forwarded) : software);
        g.reduceClipRegion (area);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (area.getCentreX(), area.getCentreY()));
        costs.push_back (threadMs() - start);
    }

    state.counters["first_ms"] = costs.front();
    std::sort (costs.begin(), costs.end());
    state.counters["median_ms"] = costs[costs.size() / 2];
    state.counters["worst_ms"] = costs.back();
    state.SetLabel ("zoom " + juce::String (zoom).toStdString() + ", " + std::to_string (image.getWidth()) + " x "
                    + std::to_string (image.getHeight()));
}

void paintWholeEditor (benchmark::State& state)         { paintRepeatedly (state, false, false); }
void paintWholeEditorJuce (benchmark::State& state)     { paintRepeatedly (state, true, false); }
void paintOneScreenFrame (benchmark::State& state)      { paintRepeatedly (state, false, true); }
void paintOneScreenFrameJuce (benchmark::State& state)  { paintRepeatedly (state, true, true); }
void paintOneScreenFrameSse2 (benchmark::State& state)  { paintRepeatedly (state, false, true, vectorlevel::Level::sse2); }

void zooms (benchmark::internal::Benchmark* b)
{
    for (const auto percent : { 60, 90, 100, 133, 160 })
        b->Arg (percent);

    b->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (paintWholeEditor)->Apply (zooms);
BENCHMARK (paintWholeEditorJuce)->Apply (zooms);
BENCHMARK (paintOneScreenFrame)->Apply (zooms);
BENCHMARK (paintOneScreenFrameSse2)->Apply (zooms);
BENCHMARK (paintOneScreenFrameJuce)->Apply (zooms);

// What one step of dragging the editor's resize corner costs on the message
// thread: rescaling the panel, and rewriting the window settings file whenever
// the two-decimal zoom changes.

#include "EditorBenchSupport.h"
#include "toolkit/WindowSettings.h"

#include <benchmark/benchmark.h>

namespace
{
using editorbench::OpenEditor;

// Widths 760 and 768 are zooms 1.00 and 1.01: every step writes the file.
void resizeStepThatStoresAZoom (benchmark::State& state)
{
    OpenEditor open;
    bool wide = false;

    for (auto _ : state)
    {
        wide = ! wide;
        open.editor->setSize (wide ? 768 : 760, wide ? 687 : 680);
    }

    benchmark::DoNotOptimize (kqr::loadZoom ("Kolvantire", 0.0));
}

// Widths 760 and 761 both round to zoom 1.00: only the rescale, no write.
void resizeStepWithinOneZoom (benchmark::State& state)
{
    OpenEditor open;
    bool wide = false;

    for (auto _ : state)
    {
        wide = ! wide;
        open.editor->setSize (wide ? 761 : 760, 680);
    }
}
} // namespace

BENCHMARK (resizeStepThatStoresAZoom)->Unit (benchmark::kMicrosecond);
BENCHMARK (resizeStepWithinOneZoom)->Unit (benchmark::kMicrosecond);

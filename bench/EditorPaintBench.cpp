// What one repaint of the whole editor costs on the message thread: the panel's
// artwork, the eight controls and the screen's picture, all through the zoom's
// scaling transform (the screen's blit is paid on every frame). Painted into a
// software image of the window's size.

#include "EditorBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
void paintWholeEditor (benchmark::State& state)
{
    editorbench::OpenEditor open;
    const auto zoom = (double) state.range (0) / 100.0;
    open.editor->setSize (juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));

    juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    state.SetLabel ("zoom " + juce::String (zoom).toStdString() + ", " + std::to_string (image.getWidth()) + " x "
                    + std::to_string (image.getHeight()));
}

// A frame: the screen repaints itself 30 to 60 times a second, and only its own
// area of the window is painted again (the screen is opaque, so the panel
// behind it is not).
void paintOneScreenFrame (benchmark::State& state)
{
    editorbench::OpenEditor open;
    const auto zoom = (double) state.range (0) / 100.0;
    open.editor->setSize (juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));

    juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true, juce::SoftwareImageType());
    const auto screenArea = (juce::Rectangle<double> (58, 50, 644, 483) * zoom).getSmallestIntegerContainer();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (screenArea);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (screenArea.getCentreX(), screenArea.getCentreY()));
    }

    state.SetLabel ("zoom " + juce::String (zoom).toStdString());
}
} // namespace

BENCHMARK (paintWholeEditor)->Arg (90)->Arg (100)->Arg (160)->Unit (benchmark::kMillisecond);
BENCHMARK (paintOneScreenFrame)->Arg (90)->Arg (100)->Arg (160)->Unit (benchmark::kMillisecond);

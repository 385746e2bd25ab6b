// What one repaint of a panel control costs on the message thread: a knob turned
// by a drag or by automation repaints itself, and the whole strip repaints on
// every change of zoom. Painted into software images at 1x and 2x.

#include "core/KolvantireProcessor.h"
#include "panel/ChannelDial.h"
#include "panel/Lever.h"
#include "panel/Slide3.h"
#include "panel/StepKnob.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
template <typename Make>
void paintControl (benchmark::State& state, int width, int height, Make&& make)
{
    auto processor = std::make_unique<KolvantireProcessor>();
    auto control = make (*processor);
    control->setBounds (0, 0, width, height);

    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, (int) ((float) width * scale), (int) ((float) height * scale), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        control->paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

juce::RangedAudioParameter* parameter (KolvantireProcessor& p, const char* id)
{
    return p.parameters.getParameter (id);
}

void StepKnobPaint (benchmark::State& state)
{
    paintControl (state, 53, 53, [] (auto& p) { return std::make_unique<controls::StepKnob> (parameter (p, "size"), "Size"); });
}

void Slide3Paint (benchmark::State& state)
{
    paintControl (state, 72, 70, [] (auto& p)
                  { return std::make_unique<controls::Slide3> (parameter (p, "display"), juce::StringArray { "WAVE", "X-Y", "LAB" }); });
}

void LeverPaint (benchmark::State& state)
{
    paintControl (state, 86, 70, [] (auto& p) { return std::make_unique<controls::Lever> (parameter (p, "power"), "ON", "OFF", true); });
}

void ChannelDialPaint (benchmark::State& state)
{
    paintControl (state, 65, 65, [] (auto& p) { return std::make_unique<controls::ChannelDial> (parameter (p, "channel")); });
}
} // namespace

BENCHMARK (StepKnobPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (Slide3Paint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (LeverPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (ChannelDialPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

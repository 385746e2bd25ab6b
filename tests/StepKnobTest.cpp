#include "panel/StepKnob.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace controltest;

namespace
{
struct KnobRig
{
    explicit KnobRig (const char* id, const char* caption, juce::RangedAudioParameter* p = nullptr)
        : parameter (p != nullptr ? *p : fixture.param (id)),
          knob (&parameter, caption),
          recorder (parameter),
          mouse (knob)
    {
        knob.setBounds (0, 0, 53, 53);
        knob.onText = [this] (const juce::String& text) { readouts.add (text); };
    }

    ProcessorFixture fixture;
    juce::RangedAudioParameter& parameter;
    controls::StepKnob knob;
    ParameterRecorder recorder;
    SyntheticMouse mouse;
    juce::StringArray readouts;
};

struct DragCase
{
    const char* id;
    float startValue;
    float pixelsUp;
    const char* expected;
};
} // namespace

TEST (StepKnob, OneDragSendsTheRoundedStepInsideOneGesture)
{
    // "size" and "sweep" are 0..8 (140 px for 8 steps, 17.5 px a step); "bright" and
    // "focus" are 0..7 (also 140 px, 20 px a step). Exact halves go away from zero.
    const DragCase cases[] = {
        { "size", 4, 9.0f, "begin 5 end" },
        { "size", 4, 8.0f, "begin end" },
        { "size", 4, -9.0f, "begin 3 end" },
        { "size", 4, -8.0f, "begin end" },
        { "size", 4, 8.75f, "begin 5 end" },     // +0.5 step
        { "size", 4, -8.75f, "begin 3 end" },    // -0.5 step
        { "size", 4, 43.75f, "begin 7 end" },    // +2.5 steps: 3, not the even 2
        { "size", 4, -43.75f, "begin 1 end" },   // -2.5 steps: -3
        { "size", 0, 140.0f, "begin 8 end" },    // one travel spans the range
        { "size", 4, 500.0f, "begin 8 end" },
        { "size", 4, -500.0f, "begin 0 end" },
        { "size", 8, 30.0f, "begin end" },       // already at the top
        { "sweep", 3, 18.0f, "begin 4 end" },
        { "bright", 4, 11.0f, "begin 5 end" },
        { "bright", 4, 9.0f, "begin end" },
        { "bright", 4, -20.0f, "begin 3 end" },
        { "focus", 0, 140.0f, "begin 7 end" },
        { "focus", 4, 1.0e30f, "begin 7 end" },
    };

    for (const auto& c : cases)
    {
        KnobRig rig (c.id, "K");
        ProcessorFixture::hostSets (rig.parameter, c.startValue);
        rig.recorder.clear();

        rig.mouse.down (200.0f);
        rig.mouse.drag (200.0f - c.pixelsUp);
        rig.mouse.up (200.0f - c.pixelsUp);

        EXPECT_EQ (rig.recorder.text(), c.expected) << c.id << " from " << c.startValue << ", " << c.pixelsUp << " px up";
        EXPECT_EQ (rig.readouts.size(), rig.recorder.events.size() - 2);
    }
}

TEST (StepKnob, TravelGrowsWithTheNumberOfValues)
{
    // Twelve values: 168 px for 11 steps, so 8 px is past half a step and 7 px is not
    // (with 140 px, 7 px would already be over half a step).
    RangeHost host (juce::NormalisableRange<float> (0.0f, 11.0f, 1.0f), 0.0f);

    for (const auto& [pixels, expected] : { std::pair { 8.0f, "begin 1 end" }, std::pair { 7.0f, "begin end" } })
    {
        KnobRig rig (nullptr, "Twelve", host.parameter);
        ProcessorFixture::hostSets (rig.parameter, 0.0f);
        rig.recorder.clear();

        rig.mouse.down (100.0f);
        rig.mouse.drag (100.0f - pixels);
        rig.mouse.up (100.0f - pixels);

        EXPECT_EQ (rig.recorder.text(), expected) << pixels;
    }
}

TEST (StepKnob, DragPastEitherEndHoldsTheEndWithoutResending)
{
    KnobRig rig ("size", "Size");

    rig.mouse.down (100.0f);
    rig.mouse.drag (-100.0f);   // far past the top
    rig.mouse.drag (-150.0f);
    rig.mouse.drag (-400.0f);
    rig.mouse.drag (91.0f);     // back to one step above the press
    rig.mouse.drag (600.0f);    // far past the bottom
    rig.mouse.drag (700.0f);
    rig.mouse.up (700.0f);

    EXPECT_EQ (rig.recorder.text(), "begin 8 5 0 end");
    EXPECT_EQ (rig.readouts.size(), 3);
}

TEST (StepKnob, ReadoutIsCaptionBlankAndValueText)
{
    KnobRig size ("size", "Size");
    size.mouse.down (100.0f);
    size.mouse.drag (91.0f);
    size.mouse.up (91.0f);

    KnobRig sweep ("sweep", "Sweep");
    sweep.mouse.wheel (0.0f, 1.0f, false);
    sweep.mouse.wheel (0.0f, 1.0f, false);
    sweep.mouse.wheel (0.0f, 1.0f, false);

    KnobRig focus ("focus", "Focus");
    focus.mouse.down (100.0f);
    focus.mouse.drag (300.0f);
    focus.mouse.up (300.0f);

    EXPECT_EQ (joined (size.readouts), joined ({ "Size 1.4x, top -3 dB" }));
    EXPECT_EQ (joined (sweep.readouts), joined ({ "Sweep 5 ms/div", "Sweep 10 ms/div", "Sweep 20 ms/div, roll" }));
    EXPECT_EQ (joined (focus.readouts), joined ({ "Focus Soft" }));
}

TEST (StepKnob, ClickWithoutMovementOpensAndClosesAGestureOnly)
{
    KnobRig rig ("size", "Size");

    rig.mouse.click (30.0f);
    rig.mouse.down (30.0f, 20.0f, juce::ModifierKeys::rightButtonModifier);
    rig.mouse.drag (30.5f);
    rig.mouse.up (30.5f);

    EXPECT_EQ (rig.recorder.text(), "begin end begin end");
    EXPECT_TRUE (rig.readouts.isEmpty());
}

TEST (StepKnob, NotchedWheelStepsOncePerEventWhateverItsSize)
{
    KnobRig rig ("size", "Size");

    rig.mouse.wheel (0.0f, 0.05f, false);
    rig.mouse.wheel (0.0f, 100.0f, false);
    rig.mouse.wheel (0.0f, -3.0f, false);
    rig.mouse.wheel (0.2f, 0.0f, false);       // horizontal counts too
    rig.mouse.wheel (0.3f, -0.3f, false);      // the axes cancel: nothing
    rig.mouse.wheel (0.0f, 0.00005f, false);   // below the threshold: nothing

    EXPECT_EQ (rig.recorder.text(), "begin 5 end begin 6 end begin 5 end begin 6 end");
    EXPECT_EQ (rig.readouts.size(), 4);
}

TEST (StepKnob, SmoothWheelGathersToATwelfthThenStartsAgain)
{
    KnobRig rig ("size", "Size");

    rig.mouse.wheel (0.0f, 0.06f, true);
    EXPECT_EQ (rig.recorder.text(), "");
    rig.mouse.wheel (0.0f, 0.06f, true);        // 0.12 gathered: one step
    EXPECT_EQ (rig.recorder.text(), "begin 5 end");

    rig.mouse.wheel (0.0f, 0.1f, true);         // gathering starts again from 0
    rig.mouse.wheel (0.0f, -0.1f, true);
    rig.mouse.wheel (0.0f, -0.06f, true);
    EXPECT_EQ (rig.recorder.text(), "begin 5 end");
    rig.mouse.wheel (-0.06f, 0.0f, true);       // -0.12 gathered
    EXPECT_EQ (rig.recorder.text(), "begin 5 end begin 4 end");

    // A big smooth movement is still one step per event.
    rig.mouse.wheel (0.0f, 5.0f, true);
    EXPECT_EQ (rig.recorder.text(), "begin 5 end begin 4 end begin 5 end");
}

TEST (StepKnob, WheelAtTheEndSendsNothingAndStartsGatheringAgain)
{
    KnobRig rig ("size", "Size");
    ProcessorFixture::hostSets (rig.parameter, 8.0f);
    rig.recorder.clear();

    rig.mouse.wheel (0.0f, 1.0f, false);
    rig.mouse.wheel (0.0f, 0.12f, true);
    EXPECT_EQ (rig.recorder.text(), "");
    EXPECT_TRUE (rig.readouts.isEmpty());

    // The step at the end used up what had gathered: 0.06 more does not step.
    rig.mouse.wheel (0.0f, -0.06f, true);
    EXPECT_EQ (rig.recorder.text(), "");
}

TEST (StepKnob, DoubleClickReturnsToTheDefaultAsOneGesture)
{
    {
        KnobRig rig ("size", "Size");
        ProcessorFixture::hostSets (rig.parameter, 7.0f);
        rig.recorder.clear();

        rig.mouse.doubleClickEvent();

        EXPECT_EQ (rig.recorder.text(), "begin 4 end");
        EXPECT_EQ (joined (rig.readouts), joined ({ "Size 1.0x, top 0 dB" }));
    }
    {
        // The whole double-click as JUCE delivers it: two plain clicks, then the
        // double-click after the second release.
        KnobRig rig ("focus", "Focus");
        ProcessorFixture::hostSets (rig.parameter, 0.0f);
        rig.recorder.clear();

        rig.mouse.doubleClick();

        EXPECT_EQ (rig.recorder.text(), "begin end begin end begin 4 end");
        EXPECT_EQ (joined (rig.readouts), joined ({ "Focus 5 / 8" }));
    }
    {
        KnobRig rig ("size", "Size");   // already at its default
        rig.mouse.doubleClickEvent();

        EXPECT_EQ (rig.recorder.text(), "");
        EXPECT_TRUE (rig.readouts.isEmpty());
    }
}

TEST (StepKnob, WheelAndDoubleClickDuringADragJoinItsGesture)
{
    KnobRig rig ("size", "Size");

    rig.mouse.down (100.0f);
    rig.mouse.wheel (0.0f, 1.0f, false);
    rig.mouse.drag (65.0f);               // two steps above the press
    rig.mouse.doubleClickEvent();
    rig.mouse.wheel (0.0f, -1.0f, false);
    rig.mouse.up (65.0f);

    EXPECT_EQ (rig.recorder.text(), "begin 5 6 4 3 end");
    EXPECT_EQ (rig.recorder.deepestNesting, 1);
    EXPECT_EQ (rig.readouts.size(), 4);

    // Once released, the wheel is a gesture of its own again.
    rig.mouse.wheel (0.0f, 1.0f, false);
    EXPECT_EQ (rig.recorder.text(), "begin 5 6 4 3 end begin 4 end");
}

TEST (StepKnob, HostChangesMoveTheKnobWithoutAReadout)
{
    KnobRig rig ("size", "Size");

    ProcessorFixture::hostSets (rig.parameter, 7.0f);
    EXPECT_TRUE (rig.readouts.isEmpty());

    // The knob now stands at 7: one wheel step up gives 8.
    rig.mouse.wheel (0.0f, 1.0f, false);
    EXPECT_EQ (ProcessorFixture::natural (rig.parameter), 8.0f);

    // Automation from another thread arrives asynchronously on the message thread.
    std::thread automation ([&] { ProcessorFixture::hostSets (rig.parameter, 2.0f); });
    automation.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    rig.mouse.wheel (0.0f, -1.0f, false);
    EXPECT_EQ (ProcessorFixture::natural (rig.parameter), 1.0f);
    EXPECT_EQ (joined (rig.readouts), joined ({ "Size 4.0x, top -12 dB", "Size 0.35x, top +9 dB" }));
}

TEST (StepKnob, CurrentStepRoundsTheValueHalfAwayFromZero)
{
    // A continuous -5..5 parameter at exactly 2.5 or -2.5: the knob stands at 3 or
    // -3, so one wheel step gives 4 or -4 (rounding halves to even would give 3, -3).
    RangeHost host (juce::NormalisableRange<float> (-5.0f, 5.0f), 0.0f);

    for (const auto& [normalised, wheel, expected] : { std::tuple { 0.75f, 1.0f, 4.0f }, std::tuple { 0.25f, -1.0f, -4.0f } })
    {
        KnobRig rig (nullptr, "Test", host.parameter);
        host.parameter->setValueNotifyingHost (normalised);
        ASSERT_EQ (ProcessorFixture::natural (rig.parameter), normalised == 0.75f ? 2.5f : -2.5f);

        rig.mouse.wheel (0.0f, wheel, false);
        EXPECT_EQ (ProcessorFixture::natural (rig.parameter), expected);
    }
}

TEST (StepKnob, OneValueRangeNeverChanges)
{
    RangeHost host (singleValueRange (5.0f), 5.0f);
    KnobRig rig (nullptr, "One", host.parameter);

    rig.mouse.down (100.0f);
    rig.mouse.drag (-1000.0f);
    rig.mouse.drag (1000.0f);
    rig.mouse.up (1000.0f);
    rig.mouse.wheel (0.0f, 1.0f, false);
    rig.mouse.doubleClickEvent();

    EXPECT_EQ (rig.recorder.text(), "begin end");
    EXPECT_TRUE (rig.readouts.isEmpty());
}

TEST (StepKnob, ClosingDuringADragEndsTheGesture)
{
    ProcessorFixture fixture;
    auto& size = fixture.param ("size");
    ParameterRecorder recorder (size);

    {
        controls::StepKnob knob (&size, "Size");
        knob.setBounds (0, 0, 53, 53);
        SyntheticMouse mouse (knob);
        mouse.down (100.0f);
        mouse.drag (90.0f);
    }

    EXPECT_EQ (recorder.text(), "begin 5 end");
}

namespace
{
// Drawing units: the knob paints at 1.2 times, so a 53-pixel knob is 44.17 units.
constexpr float knobSize = 53.0f;
constexpr float centre = knobSize / 1.2f / 2.0f;
constexpr float tickRadius = knobSize / 2.4f - 1.5f;

juce::Point<float> along (float degrees, float radius)
{
    const auto a = degrees * 0.0174532924f;
    return { centre + std::sin (a) * radius, centre - std::cos (a) * radius };
}
} // namespace

TEST (StepKnob, PicturesOfEveryKindOfState)
{
    struct State
    {
        const char* id;
        float value;
    };

    const State states[] = { { "size", 0 }, { "size", 4 }, { "size", 8 }, { "sweep", 3 }, { "bright", 7 }, { "focus", 0 }, { "focus", 5 } };

    std::vector<juce::Image> sheet1, sheet2;

    for (const auto& s : states)
    {
        KnobRig rig (s.id, "K");
        ProcessorFixture::hostSets (rig.parameter, s.value);

        const auto numSteps = (int) rig.parameter.getNormalisableRange().end + 1;
        const auto stepDegrees = 270.0f / (float) (numSteps - 1);
        const auto pointerDegrees = s.value * stepDegrees - 135.0f;

        const auto image1 = render (rig.knob, 1.0f);
        const auto image2 = render (rig.knob, 2.0f);
        sheet1.push_back (image1);
        sheet2.push_back (image2);

        // The pointer's light line at its angle, and not a quarter turn away.
        EXPECT_LE (colourDistance (probe (image2, 2.0f, along (pointerDegrees, 12.3f)), juce::Colour (0xfff3ecdc)), 6)
            << s.id << " " << s.value;
        EXPECT_GT (probe (image1, 1.0f, along (pointerDegrees, 12.3f)).getBrightness(), 0.6f) << s.id << " " << s.value;
        EXPECT_LT (probe (image2, 2.0f, along (pointerDegrees + 90.0f, 12.3f)).getBrightness(), 0.35f) << s.id << " " << s.value;

        // End ticks are amber, the others grey (probed at the outer end, clear of the shadow).
        const auto firstTick = probe (image2, 2.0f, along (-135.0f, tickRadius + 1.3f));
        EXPECT_LE (colourDistance (firstTick, background.overlaidWith (juce::Colour (0xe6e9822a))), 10);
        const auto secondTick = probe (image2, 2.0f, along (stepDegrees - 135.0f, tickRadius - 0.3f));
        EXPECT_LT (std::abs (secondTick.getRed() - secondTick.getBlue()), 0x30);
        EXPECT_GT (secondTick.getRed(), 0x50);

        // The cap is bright above, has its dark band through the middle and lightens again
        // below; the shadow darkens the panel below the body.
        EXPECT_LE (colourDistance (probe (image2, 2.0f, { centre + 3.0f, centre - 5.0f }), juce::Colour (0xffe3e3e2)), 10);
        EXPECT_LT (probe (image2, 2.0f, { centre, centre }).getRed(), 0x90);
        EXPECT_GT (probe (image2, 2.0f, { centre, centre + 7.0f }).getRed(), 0xa0);
        EXPECT_LT (probe (image2, 2.0f, { centre, centre + 19.0f }).getRed(), background.getRed());
    }

    {
        // A range from -3 to 3: the tick of 0, straight up, is major too.
        RangeHost host (juce::NormalisableRange<float> (-3.0f, 3.0f, 1.0f), 0.0f);
        KnobRig rig (nullptr, "Signed", host.parameter);
        ProcessorFixture::hostSets (rig.parameter, 2.0f);
        const auto image2 = render (rig.knob, 2.0f);
        sheet1.push_back (render (rig.knob, 1.0f));
        sheet2.push_back (image2);

        const auto zeroTick = probe (image2, 2.0f, along (0.0f, tickRadius - 0.3f));
        EXPECT_GT (zeroTick.getRed() - zeroTick.getBlue(), 0x60);
        EXPECT_LE (colourDistance (probe (image2, 2.0f, along (90.0f, 12.3f)), juce::Colour (0xfff3ecdc)), 6);
    }
    {
        // The plug-in's 0..8 knobs have no major middle tick.
        KnobRig rig ("size", "Size");
        const auto middleTick = probe (render (rig.knob, 2.0f), 2.0f, along (0.0f, tickRadius - 0.3f));
        EXPECT_LT (std::abs (middleTick.getRed() - middleTick.getBlue()), 0x30);
    }
    {
        // A single value: one tick and the pointer, both to the lower left.
        RangeHost host (singleValueRange (5.0f), 5.0f);
        KnobRig rig (nullptr, "One", host.parameter);
        const auto image2 = render (rig.knob, 2.0f);
        sheet1.push_back (render (rig.knob, 1.0f));
        sheet2.push_back (image2);

        EXPECT_LE (colourDistance (probe (image2, 2.0f, along (-135.0f, 12.3f)), juce::Colour (0xfff3ecdc)), 6);
        EXPECT_LE (colourDistance (probe (image2, 2.0f, along (-135.0f, tickRadius + 1.3f)),
                                   background.overlaidWith (juce::Colour (0xe6e9822a))), 10);
        EXPECT_EQ (probe (image2, 2.0f, along (135.0f, tickRadius + 1.3f)), background);
    }

    {
        // A close look at one knob.
        KnobRig rig ("bright", "Bright");
        EXPECT_TRUE (writeSheet ("stepknob_closeup_6x", { render (rig.knob, 6.0f) }));
    }

    EXPECT_TRUE (writeSheet ("stepknob_1x", sheet1));
    EXPECT_TRUE (writeSheet ("stepknob_2x", sheet2));
}

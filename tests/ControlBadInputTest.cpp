/*
 * Drives every panel control with long random runs of presses, drags, releases, double clicks,
 * wheel turns and host writes, and adds infinite and NaN coordinates and deltas. After each event
 * it checks that the bound parameter stays finite and inside its range, and that gestures never
 * nest or stay open outside a knob's press. Each kind is rebuilt four times at random sizes and
 * may be destroyed in the middle of a press. The second test sends NaN to a step knob and to the
 * channel dial, and the recorded steps show that NaN neither moves a control nor jams it.
 */
#include "panel/ChannelDial.h"
#include "panel/Lever.h"
#include "panel/Slide3.h"
#include "panel/StepKnob.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace controltest;

namespace
{
// Pairs a parameter id with a factory, so that one loop can build each kind of control against its
// own parameter.
struct ControlKind
{
    const char* id;
    std::function<std::unique_ptr<juce::Component> (juce::RangedAudioParameter*)> make;
};

std::vector<ControlKind> everyControl()
{
    // The four knob ids share this factory, and it gives each knob an empty onText handler.
    auto knob = [] (juce::RangedAudioParameter* p)
    {
        auto k = std::make_unique<controls::StepKnob> (p, "K");
        k->onText = [] (const juce::String&) {};
        return std::unique_ptr<juce::Component> (std::move (k));
    };

    return {
        { "size", knob },
        { "sweep", knob },
        { "bright", knob },
        { "focus", knob },
        { "display", [] (auto* p) { return std::unique_ptr<juce::Component> (new controls::Slide3 (p, { "WAVE", "X-Y", "LAB" })); } },
        { "power", [] (auto* p) { return std::unique_ptr<juce::Component> (new controls::Lever (p, "ON", "OFF", true)); } },
        { "hold", [] (auto* p) { return std::unique_ptr<juce::Component> (new controls::Lever (p, "ON", "OFF", false)); } },
        { "channel", [] (auto* p) { return std::unique_ptr<juce::Component> (new controls::ChannelDial (p)); } },
    };
}

// About one call in eight returns one of the odd values. The rest are uniform in [-200, 300), so
// presses land both inside and outside controls of up to 400 pixels.
float anyCoordinate (juce::Random& r)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float odd[] = { 0.0f, -0.0f, 1.0e30f, -1.0e30f, 1.0e9f, -1.0e9f, inf, -inf, std::numeric_limits<float>::quiet_NaN() };

    if (r.nextInt (8) == 0)
        return odd[r.nextInt ((int) std::size (odd))];

    return r.nextFloat() * 500.0f - 200.0f;   // mostly around the control, often outside it
}

// About one delta in five is odd. The rest lie in [-0.3, 0.3), with either sign.
float anyWheelDelta (juce::Random& r)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float odd[] = { 0.0f, 0.00001f, -0.00001f, 1.0e30f, -1.0e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN() };

    if (r.nextInt (5) == 0)
        return odd[r.nextInt ((int) std::size (odd))];

    return (r.nextFloat() - 0.5f) * 0.6f;
}
} // namespace

TEST (Controls, AnyEventSequenceKeepsTheParameterInRangeAndGesturesClosed)
{
    // A fixed seed makes every sequence, and any failure in it, repeat exactly.
    juce::Random random (20240611);

    for (const auto& kind : everyControl())
    {
        ProcessorFixture fixture;
        auto& parameter = fixture.param (kind.id);
        const auto& range = parameter.getNormalisableRange();
        ParameterRecorder recorder (parameter);
        // Only these four kinds may keep a gesture open while pressed. The levers, the slide and
        // the dial must close each gesture inside the event that opened it.
        const bool isKnob = juce::String (kind.id) == "size" || juce::String (kind.id) == "sweep"
                         || juce::String (kind.id) == "bright" || juce::String (kind.id) == "focus";

        for (int round = 0; round < 4; ++round)
        {
            auto control = kind.make (&parameter);
            const int sizes[] = { 0, 1, 53, 70, 400 };
            // Width and height are picked on their own, so a control can get zero or one pixel on
            // either axis.
            control->setBounds (0, 0, sizes[random.nextInt (5)], sizes[random.nextInt (5)]);
            SyntheticMouse mouse (*control);
            bool pressed = false;

            for (int i = 0; i < 3000; ++i)
            {
                switch (random.nextInt (7))
                {
                    case 0: mouse.down (anyCoordinate (random), anyCoordinate (random),
                                        random.nextBool() ? juce::ModifierKeys::leftButtonModifier
                                                          : juce::ModifierKeys::rightButtonModifier);
                            pressed = true; break;
                    case 1: mouse.drag (anyCoordinate (random), anyCoordinate (random)); break;
                    case 2: mouse.up (anyCoordinate (random), anyCoordinate (random)); pressed = false; break;
                    case 3: mouse.doubleClickEvent(); break;
                    case 4: mouse.wheel (anyWheelDelta (random), anyWheelDelta (random), random.nextBool()); break;
                    // Normalised values from -0.2 to 1.2 go past both ends, so the parameter must
                    // clamp what the host writes.
                    case 5: parameter.setValueNotifyingHost (random.nextFloat() * 1.4f - 0.2f); break;
                    default: mouse.drag (random.nextFloat() * 80.0f, 20.0f); break;
                }

                // The range is checked after every event, so a failure points at the event that
                // broke it.
                const auto natural = ProcessorFixture::natural (parameter);
                ASSERT_TRUE (std::isfinite (natural)) << kind.id;
                ASSERT_GE (natural, range.start) << kind.id;
                ASSERT_LE (natural, range.end) << kind.id;

                // Only a knob holds a gesture open, and only while pressed; none nests.
                ASSERT_GE (recorder.openGestures, 0) << kind.id;
                ASSERT_LE (recorder.openGestures, isKnob && pressed ? 1 : 0) << kind.id << " event " << i;

                // Painting now and then checks that drawing copes with whatever state the sequence
                // has left.
                if (i % 500 == 0)
                    render (*control, 1.0f);
            }

            // A control destroyed in the middle of a press leaves no gesture open.
            if (random.nextBool())
                mouse.down (10.0f);

            control.reset();
            EXPECT_EQ (recorder.openGestures, 0) << kind.id;
        }

        // Over all rounds the deepest nesting is exactly 1: gestures did open, but none ever
        // overlapped another.
        EXPECT_EQ (recorder.deepestNesting, 1) << kind.id;
        EXPECT_EQ (recorder.begins, recorder.ends) << kind.id;
        EXPECT_GT (recorder.begins, 100) << kind.id;   // the sequences really did change things
    }
}

TEST (Controls, NotANumberFromTheMouseChangesNothingAndBreaksNothing)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    ProcessorFixture fixture;

    {
        auto& size = fixture.param ("size");
        ParameterRecorder recorder (size);
        controls::StepKnob knob (&size, "Size");
        knob.setBounds (0, 0, 53, 53);
        SyntheticMouse mouse (knob);

        mouse.down (100.0f);
        mouse.drag (nan);                  // no step, not a jump to either end
        mouse.up (nan);
        mouse.wheel (nan, 0.0f, true);     // gathers nothing...
        mouse.wheel (0.0f, 0.06f, true);
        mouse.wheel (0.0f, 0.06f, true);   // ...so the smooth wheel still steps

        // The press, the NaN drag and the release give an empty gesture. The NaN wheel gathers
        // nothing, and 0.06 + 0.06 = 0.12 then steps the knob once.
        EXPECT_EQ (recorder.text(), "begin end begin 5 end");
    }
    {
        auto& channel = fixture.param ("channel");
        ParameterRecorder recorder (channel);
        controls::ChannelDial dial (&channel);
        dial.setBounds (0, 0, 65, 65);
        SyntheticMouse mouse (dial);

        mouse.wheel (0.0f, nan, true);
        mouse.wheel (0.0f, 0.06f, true);
        mouse.wheel (0.0f, 0.06f, true);
        mouse.down (100.0f);
        mouse.drag (nan);
        mouse.up (nan);                    // no line crossed: a click

        // The two wheels gather 0.12, more than a twelfth (about 0.083), so the dial steps to 1.
        // The NaN drag crosses no line, so the release counts as a click and steps to 2.
        EXPECT_EQ (recorder.text(), "begin 1 end begin 2 end");
    }
}

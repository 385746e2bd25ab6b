#include "panel/ChannelDial.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace controltest;

namespace
{
// Channel values: 0..5 are "1".."6", 6 is "U". Detents: 0 is "U" at the top,
// 1..6 are "1".."6" clockwise.
struct DialRig
{
    explicit DialRig (float startValue = 0.0f)
        : parameter (fixture.param ("channel")),
          dial ((ProcessorFixture::hostSets (parameter, startValue), &parameter)),
          recorder (parameter),
          mouse (dial)
    {
        dial.setBounds (0, 0, 65, 65);
    }

    std::pair<int, int> pointer() const { return { dial.getTurns(), dial.getPosition() }; }

    ProcessorFixture fixture;
    juce::RangedAudioParameter& parameter;
    controls::ChannelDial dial;
    ParameterRecorder recorder;
    SyntheticMouse mouse;
};

using Pointer = std::pair<int, int>;   // turns, detent
} // namespace

TEST (ChannelDial, ANewDialTurnsTheShortWayFromDetentOne)
{
    const std::tuple<float, Pointer> cases[] = {
        { 0.0f, { 0, 1 } },    // "1": already there
        { 3.0f, { 0, 4 } },    // "4": three detents clockwise
        { 4.0f, { -1, 5 } },   // "5": three detents back, through "U"
        { 5.0f, { -1, 6 } },   // "6": two back
        { 6.0f, { 0, 0 } },    // "U": one back
    };

    for (const auto& [value, expected] : cases)
    {
        DialRig rig (value);
        EXPECT_EQ (rig.pointer(), expected) << value;
    }
}

TEST (ChannelDial, ClicksTurnClockwiseFromSixOnToUAndOne)
{
    DialRig rig;

    for (int i = 0; i < 5; ++i)
        rig.mouse.click();

    EXPECT_EQ (rig.pointer(), Pointer (0, 6));
    EXPECT_EQ (rig.recorder.text(), "begin 1 end begin 2 end begin 3 end begin 4 end begin 5 end");
    rig.recorder.clear();

    rig.mouse.click();
    EXPECT_EQ (rig.recorder.text(), "begin 6 end");   // "U"
    EXPECT_EQ (rig.pointer(), Pointer (1, 0));

    rig.mouse.click();
    EXPECT_EQ (rig.recorder.text(), "begin 6 end begin 0 end");
    EXPECT_EQ (rig.pointer(), Pointer (1, 1));

    for (int i = 0; i < 14; ++i)
        rig.mouse.click();

    EXPECT_EQ (rig.pointer(), Pointer (3, 1));
    EXPECT_EQ (rig.recorder.deepestNesting, 1);
}

TEST (ChannelDial, DraggingDownFromUGoesBackToSix)
{
    DialRig rig (6.0f);
    ASSERT_EQ (rig.pointer(), Pointer (0, 0));

    rig.mouse.down (100.0f);
    rig.mouse.drag (118.0f);
    rig.mouse.up (118.0f);

    EXPECT_EQ (rig.recorder.text(), "begin 5 end");
    EXPECT_EQ (rig.pointer(), Pointer (-1, 6));
}

TEST (ChannelDial, HostChangesTakeTheShorterWay)
{
    // From a pointer at some place, the host selects a channel.
    const std::tuple<float, float, Pointer> cases[] = {
        { 0.0f, 4.0f, { -1, 5 } },   // "1" to "5": 3 back through "U" and "6", not 4 on
        { 0.0f, 3.0f, { 0, 4 } },    // "1" to "4": 3 on
        { 3.0f, 0.0f, { 0, 1 } },    // "4" to "1": 3 back
        { 4.0f, 0.0f, { 0, 1 } },    // "5" to "1": 3 on, through "6" and "U"
        { 5.0f, 6.0f, { 0, 0 } },    // "6" to "U": 1 on
        { 6.0f, 5.0f, { -1, 6 } },   // "U" to "6": 1 back
    };

    for (const auto& [from, to, expected] : cases)
    {
        DialRig rig (from);
        ProcessorFixture::hostSets (rig.parameter, to);
        EXPECT_EQ (rig.pointer(), expected) << from << " to " << to;
    }

    // Automation from another thread arrives on the message thread.
    DialRig rig;
    std::thread automation ([&] { ProcessorFixture::hostSets (rig.parameter, 2.0f); });
    automation.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.pointer(), Pointer (0, 3));
}

TEST (ChannelDial, DragStepsOneDetentPerEighteenPixels)
{
    struct Case
    {
        std::vector<float> pixelsUp;   // successive drag positions, relative to the press
        const char* expected;
    };

    const Case cases[] = {
        { { 17.0f }, "begin 1 end" },                      // no line crossed: the release clicks
        { { 17.9f, -17.9f }, "begin 1 end" },              // truncated towards zero
        { { 18.0f }, "begin 1 end" },                      // +1 on the drag, nothing on release
        { { 18.0f, 36.0f }, "begin 1 end begin 2 end" },
        { { 36.0f }, "begin 1 end" },                      // a jump moves one detent only
        { { 36.0f, 18.0f }, "begin 1 end begin 0 end" },   // ...and coming back from it steps back
        { { 20.0f, 10.0f }, "begin 1 end begin 0 end begin 1 end" },   // back to 0: the release clicks again
        { { -18.0f }, "begin 6 end" },                     // down from "1" to "U"
        { { -18.0f, -36.0f }, "begin 6 end begin 5 end" },
        { { 1.0e30f, -1.0e30f }, "begin 1 end begin 0 end" },
    };

    for (const auto& c : cases)
    {
        DialRig rig;
        rig.mouse.down (500.0f);

        for (auto up : c.pixelsUp)
            rig.mouse.drag (500.0f - up);

        rig.mouse.up (500.0f - c.pixelsUp.back());
        EXPECT_EQ (rig.recorder.text(), c.expected) << c.pixelsUp.front() << " ...";
    }
}

TEST (ChannelDial, NotchedWheelMovesOneDetentPerEvent)
{
    DialRig rig;

    rig.mouse.wheel (0.0f, 0.2f, false);     // on
    rig.mouse.wheel (0.0f, 50.0f, false);    // on, once
    rig.mouse.wheel (0.0f, -0.2f, false);    // back
    rig.mouse.wheel (0.3f, -0.1f, false);    // the axes add up: on
    rig.mouse.wheel (0.0f, 0.0f, false);     // nothing above 0 counts as back

    EXPECT_EQ (rig.recorder.text(), "begin 1 end begin 2 end begin 1 end begin 2 end begin 1 end");
}

TEST (ChannelDial, SmoothWheelMovesOnceATwelfthHasGathered)
{
    DialRig rig;

    rig.mouse.wheel (0.0f, 0.05f, true);
    rig.mouse.wheel (0.0f, 0.05f, true);
    EXPECT_EQ (rig.recorder.text(), "");
    rig.mouse.wheel (0.0f, 0.05f, true);
    EXPECT_EQ (rig.recorder.text(), "begin 1 end");

    rig.mouse.wheel (0.0f, -0.06f, true);
    rig.mouse.wheel (-0.06f, 0.0f, true);
    EXPECT_EQ (rig.recorder.text(), "begin 1 end begin 0 end");

    // No movement is too small to count.
    rig.recorder.clear();
    rig.mouse.wheel (0.0f, 0.1f, true);

    for (int i = 0; i < 600; ++i)
        rig.mouse.wheel (0.0f, 0.00005f, true);

    EXPECT_EQ (rig.recorder.text(), "begin 1 end");
}

namespace
{
constexpr float dialUnits = 65.0f / 1.2f;
constexpr float dialCentre = dialUnits / 2.0f;

// A point in the knob's own coordinates (origin at the centre, -y towards the
// tip) turned to the detent, in the dial's drawing units.
juce::Point<float> onPointer (int detent, juce::Point<float> knobPoint)
{
    const auto theta = (float) detent * 6.2831855f / 7.0f;
    return knobPoint.transformedBy (juce::AffineTransform::rotation (theta).translated (dialCentre, dialCentre));
}

// The brightest pixel of a label's box, where its lettering is solid.
juce::Colour brightestIn (const juce::Image& image, float scale, int detent)
{
    const auto a = (float) detent * 6.2831855f / 7.0f;
    const auto box = (juce::Rectangle<float> (dialCentre + std::sin (a) * 21.0f - 5.0f,
                                              dialCentre - std::cos (a) * 21.0f - 5.0f, 10.0f, 10.0f) * (1.2f * scale))
                         .getSmallestIntegerContainer();
    juce::Colour best;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > best.getBrightness())
                best = image.getPixelAt (x, y);

    return best;
}
} // namespace

TEST (ChannelDial, PicturesOfEachDetent)
{
    std::vector<juce::Image> sheet1, sheet2;
    const juce::Colour tip (0xffe9822a);

    for (int detent = 0; detent < 7; ++detent)
    {
        DialRig rig (detent == 0 ? 6.0f : (float) (detent - 1));
        const auto image1 = render (rig.dial, 1.0f);
        const auto image2 = render (rig.dial, 2.0f);
        sheet1.push_back (image1);
        sheet2.push_back (image2);

        // The amber tip at the pointer's end, the light bar face at its other end,
        // and no tip one detent on.
        EXPECT_LE (colourDistance (probe (image2, 2.0f, onPointer (detent, { 0.0f, -11.5f })), tip), 2) << detent;
        EXPECT_LE (colourDistance (probe (image1, 1.0f, onPointer (detent, { 0.0f, -11.5f })), tip), 2) << detent;
        EXPECT_LE (colourDistance (probe (image2, 2.0f, onPointer (detent, { 0.0f, 12.0f })), juce::Colour (0xffd1d0cc)), 16) << detent;
        EXPECT_GT (colourDistance (probe (image2, 2.0f, onPointer (detent + 1, { 0.0f, -11.5f })), tip), 0x40) << detent;

        // "U" in yellow, the numbers in a warm white.
        // (Thin strokes never reach full cover, so the hue is what is checked.)
        const auto u = brightestIn (image2, 2.0f, 0);
        EXPECT_LE (colourDistance (u, juce::Colour (0xfff2c341)), 24) << detent;

        for (int label = 1; label < 7; ++label)
        {
            const auto number = brightestIn (image2, 2.0f, label);
            EXPECT_GE (number.getRed(), 0xb0) << label;
            EXPECT_GE (number.getBlue(), number.getRed() - 0x30) << label;
            EXPECT_LT (u.getBlue(), u.getRed() - 0x60);
        }

        // The plate's rounded corners leave the panel showing.
        EXPECT_EQ (image2.getPixelAt (0, 0), background);
        EXPECT_EQ (image2.getPixelAt (image2.getWidth() - 1, image2.getHeight() - 1), background);
    }

    {
        // Whole turns later the pointer stands where it did.
        DialRig rig;

        for (int i = 0; i < 14; ++i)
            rig.mouse.click();

        ASSERT_EQ (rig.pointer(), Pointer (2, 1));
        EXPECT_LE (colourDistance (probe (render (rig.dial, 2.0f), 2.0f, onPointer (1, { 0.0f, -11.5f })), tip), 2);
    }

    {
        DialRig rig (2.0f);
        EXPECT_TRUE (writeSheet ("channeldial_closeup_6x", { render (rig.dial, 6.0f) }));
    }

    EXPECT_TRUE (writeSheet ("channeldial_1x", sheet1));
    EXPECT_TRUE (writeSheet ("channeldial_2x", sheet2));
}

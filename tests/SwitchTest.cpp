#include "panel/Lever.h"
#include "panel/Slide3.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace controltest;

namespace
{
// The display slide's place on the panel is 72 x 70 pixels. In drawing units
// (pixels / 1.2) its middle is at cy = 29.17 and the handle centres lie at
// cy - 14.5, cy and cy + 14.5, that is at pixels 17.6, 35 and 52.4.
struct SlideRig
{
    explicit SlideRig (juce::StringArray labels = { "WAVE", "X-Y", "LAB" })
        : parameter (fixture.param ("display")),
          slide (&parameter, std::move (labels)),
          recorder (parameter),
          mouse (slide)
    {
        slide.setBounds (0, 0, 72, 70);
    }

    ProcessorFixture fixture;
    juce::RangedAudioParameter& parameter;
    controls::Slide3 slide;
    ParameterRecorder recorder;
    SyntheticMouse mouse;
};

struct LeverRig
{
    LeverRig (const char* id, bool lamp, int width)
        : parameter (fixture.param (id)),
          lever (&parameter, "ON", "OFF", lamp),
          recorder (parameter),
          mouse (lever)
    {
        lever.setBounds (0, 0, width, 70);
    }

    ProcessorFixture fixture;
    juce::RangedAudioParameter& parameter;
    controls::Lever lever;
    ParameterRecorder recorder;
    SyntheticMouse mouse;
};

constexpr float slideCy = 70.0f / 1.2f / 2.0f;
} // namespace

TEST (Slide3, ClickStepsToTheNextPositionAndWrapsToTheTop)
{
    SlideRig rig;

    rig.mouse.click (35.0f);
    rig.mouse.click (5.0f);     // where the click lands plays no part
    rig.mouse.click (60.0f);

    EXPECT_EQ (rig.recorder.text(), "begin 1 end begin 2 end begin 0 end");
}

TEST (Slide3, ThreePixelsIsStillAClickFourPixelsIsADrag)
{
    {
        // Three pixels towards the middle handle: nothing on the drag, a click on release.
        SlideRig rig;
        rig.mouse.down (35.0f);
        rig.mouse.drag (38.0f);
        EXPECT_EQ (rig.recorder.text(), "");
        rig.mouse.up (38.0f);
        EXPECT_EQ (rig.recorder.text(), "begin 1 end");
    }
    {
        SlideRig rig;
        rig.mouse.down (20.0f);
        rig.mouse.drag (17.0f);
        rig.mouse.up (17.0f);
        EXPECT_EQ (rig.recorder.text(), "begin 1 end");
    }
    {
        // Four pixels that stay nearest the current position: nothing at all.
        SlideRig rig;
        rig.mouse.down (17.0f);
        rig.mouse.drag (21.0f);
        rig.mouse.up (21.0f);
        EXPECT_EQ (rig.recorder.text(), "");
    }
    {
        // Once past three pixels the press stays a drag, even back at its start.
        SlideRig rig;
        rig.mouse.down (17.0f);
        rig.mouse.drag (24.0f);
        rig.mouse.drag (17.0f);
        rig.mouse.up (17.0f);
        EXPECT_EQ (rig.recorder.text(), "");
    }
}

TEST (Slide3, DragPicksTheNearestPositionEachAsItsOwnGesture)
{
    SlideRig rig;

    rig.mouse.down (17.6f);

    for (float y = 18.0f; y <= 60.0f; y += 1.0f)
        rig.mouse.drag (y);

    EXPECT_EQ (rig.recorder.text(), "begin 1 end begin 2 end");

    // Far below holds the bottom; far above holds the top; a jump goes straight there.
    rig.mouse.drag (5000.0f);
    rig.mouse.drag (-5000.0f);
    rig.mouse.drag (-1.0e30f);
    rig.mouse.drag (1.0e30f);
    rig.mouse.up (1.0e30f);

    EXPECT_EQ (rig.recorder.text(), "begin 1 end begin 2 end begin 0 end begin 2 end");
}

TEST (Slide3, TheMiddleBetweenTwoHandlesSwitchesAtTheHalfway)
{
    // Handle centres 14.5 units apart: 7 units below the top one is still the top,
    // 7.5 below is the middle.
    for (const auto& [unitsBelowTop, expected] : { std::pair { 7.0f, "" }, std::pair { 7.5f, "begin 1 end" } })
    {
        SlideRig rig;
        rig.mouse.down (0.0f);
        rig.mouse.drag ((slideCy - 14.5f + unitsBelowTop) * 1.2f);
        rig.mouse.up (0.0f);
        EXPECT_EQ (rig.recorder.text(), expected) << unitsBelowTop;
    }
}

TEST (Slide3, FollowsTheHost)
{
    SlideRig rig;

    ProcessorFixture::hostSets (rig.parameter, 2.0f);
    rig.recorder.clear();

    // At "LAB" a click selects "WAVE".
    rig.mouse.click();
    EXPECT_EQ (rig.recorder.text(), "begin 0 end");
}

TEST (Lever, EveryPressTogglesOnce)
{
    LeverRig power ("power", true, 86);    // on by default

    power.mouse.down (10.0f);
    power.mouse.drag (60.0f);              // no drag behaviour
    power.mouse.up (60.0f);                // nor release behaviour
    EXPECT_EQ (power.recorder.text(), "begin 0 end");

    power.mouse.down (40.0f, 20.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (power.recorder.text(), "begin 0 end begin 1 end");

    // A double-click is two presses: two toggles.
    LeverRig hold ("hold", false, 66);      // off by default
    hold.mouse.doubleClick();
    EXPECT_EQ (hold.recorder.text(), "begin 1 end begin 0 end");
}

TEST (Lever, HostSwitchingMovesIt)
{
    LeverRig power ("power", true, 86);

    ProcessorFixture::hostSets (power.parameter, 0.0f);
    power.recorder.clear();

    // The lever now stands at off, so a press switches on.
    power.mouse.down (10.0f);
    EXPECT_EQ (power.recorder.text(), "begin 1 end");
}

namespace
{
// Top of a switch handle (a little below its upper edge), in drawing units.
juce::Point<float> handleTop (float cy, int count, int index)
{
    const auto length = count > 2 ? 46.0f : 40.0f;
    const auto sy = cy - length / 2.0f;
    const auto hy = sy + 0.5f + (float) index * (length - 17.0f) / (float) (count - 1);
    return { 32.5f + 8.5f, hy + 2.5f };
}

// The handle's gradient, 2.5 units below its top.
const juce::Colour handleColour = juce::Colour (0xff3a3835).interpolatedWith (juce::Colour (0xff171615), 2.5f / 16.0f);
} // namespace

TEST (Slide3, PicturesOfEachPosition)
{
    std::vector<juce::Image> sheet1, sheet2;

    for (int position = 0; position < 3; ++position)
    {
        SlideRig rig;
        ProcessorFixture::hostSets (rig.parameter, (float) position);

        const auto image2 = render (rig.slide, 2.0f);
        sheet1.push_back (render (rig.slide, 1.0f));
        sheet2.push_back (image2);

        for (int i = 0; i < 3; ++i)
        {
            const auto handle = probe (image2, 2.0f, handleTop (slideCy, 3, i));
            const auto label = maxRedIn (image2, 2.0f, { 0.0f, slideCy - 5.5f + (float) (i - 1) * 14.5f, 26.0f, 10.0f });

            if (i == position)
            {
                EXPECT_LE (colourDistance (handle, handleColour), 6) << position;
                EXPECT_GE (label, 0xd0) << position;   // lit: 0xffe9822a
            }
            else
            {
                EXPECT_LT (handle.getRed(), 0x20) << position << " " << i;
                EXPECT_GE (label, 0x50) << position << " " << i;
                EXPECT_LE (label, 0x7d) << position << " " << i;   // unlit: 0xff7d5b36
            }
        }
    }

    // Labels past the third are never drawn; a missing one is an empty text.
    {
        SlideRig three, five ({ "WAVE", "X-Y", "LAB", "MORE", "EXTRA" }), two ({ "WAVE", "X-Y" });
        const auto image3 = render (three.slide, 2.0f);
        EXPECT_TRUE (samePixels (image3, render (five.slide, 2.0f)));

        const auto image2 = render (two.slide, 2.0f);
        sheet1.push_back (render (two.slide, 1.0f));
        sheet2.push_back (image2);
        EXPECT_EQ (maxRedIn (image2, 2.0f, { 0.0f, slideCy + 9.0f, 26.0f, 10.0f }), background.getRed());
        EXPECT_GT (maxRedIn (image3, 2.0f, { 0.0f, slideCy + 9.0f, 26.0f, 10.0f }), 0x50);
    }

    EXPECT_TRUE (writeSheet ("slide3_1x", sheet1));
    EXPECT_TRUE (writeSheet ("slide3_2x", sheet2));
}

TEST (Lever, PicturesWithAndWithoutLamp)
{
    std::vector<juce::Image> sheet1, sheet2;
    const auto cy = 70.0f / 1.2f / 2.0f;

    for (const auto* id : { "power", "hold" })
    {
        for (const bool on : { true, false })
        {
            const bool lamp = juce::String (id) == "power";
            LeverRig rig (id, lamp, lamp ? 86 : 66);
            ProcessorFixture::hostSets (rig.parameter, on ? 1.0f : 0.0f);

            const auto image1 = render (rig.lever, 1.0f);
            const auto image2 = render (rig.lever, 2.0f);
            sheet1.push_back (image1);
            sheet2.push_back (image2);

            // Up and "ON" lit when on; down and "OFF" lit when off.
            EXPECT_LE (colourDistance (probe (image2, 2.0f, handleTop (cy, 2, on ? 0 : 1)), handleColour), 6) << id << on;
            EXPECT_LT (probe (image2, 2.0f, handleTop (cy, 2, on ? 1 : 0)).getRed(), 0x20) << id << on;
            EXPECT_GE (maxRedIn (image2, 2.0f, { 0.0f, cy - 21.0f, 26.0f, 10.0f }), on ? 0xd0 : 0x50) << id << on;
            EXPECT_LE (maxRedIn (image2, 2.0f, { 0.0f, cy - 21.0f, 26.0f, 10.0f }), on ? 0xe9 : 0x7d) << id << on;
            EXPECT_GE (maxRedIn (image2, 2.0f, { 0.0f, cy + 11.0f, 26.0f, 10.0f }), on ? 0x50 : 0xd0) << id << on;
            EXPECT_LE (maxRedIn (image2, 2.0f, { 0.0f, cy + 11.0f, 26.0f, 10.0f }), on ? 0x7d : 0xe9) << id << on;

            const auto lampCentre = probe (image2, 2.0f, { 64.5f, cy });
            const auto glow = probe (image2, 2.0f, { 64.5f, cy - 5.5f });

            if (lamp)
            {
                EXPECT_EQ (lampCentre, juce::Colour (on ? 0xffff3a2a : 0xff3a120e)) << on;
                EXPECT_EQ (probe (image1, 1.0f, { 64.5f, cy }), juce::Colour (on ? 0xffff3a2a : 0xff3a120e)) << on;
                EXPECT_LE (colourDistance (glow, on ? background.overlaidWith (juce::Colour (0x66ff3a2a)) : background), 3) << on;
            }
            else
            {
                // Nothing at all right of the switch and its shadow.
                EXPECT_TRUE (allPixelsAre (image1, { 63, 0, 10, 70 }, background)) << on;
                EXPECT_TRUE (allPixelsAre (image2, { 126, 0, 20, 140 }, background)) << on;
            }
        }
    }

    EXPECT_TRUE (writeSheet ("lever_1x", sheet1));
    EXPECT_TRUE (writeSheet ("lever_2x", sheet2));
}

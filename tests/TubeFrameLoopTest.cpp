/*
 * Tests the tube component's frame loop through a TubeProbe on a ScreenRig. It covers construction
 * state, the clamped clock step, the power ramps, channel switches and their glitch, hold
 * snapshots, the readout countdowns, the adaptive timer period and painting. Most tests move a
 * control with rig.set and then call advance, which steps the loop by a given number of seconds
 * and, as these tests show, picks up the changed controls. tick and timerCallback drive the same
 * loop from a millisecond clock. syncControls applies control changes without stepping time.
 */
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
// Reads each pixel as one 32-bit word, so opaque black is 0xff000000. Any other value, including
// transparent black, fails.
bool isOpaqueBlack (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (*reinterpret_cast<const std::uint32_t*> (data.getPixelPointer (x, y)) != 0xff000000u)
                return false;

    return true;
}

// Brings a powered rig through its power-on ramp to steady operation.
void settle (ScreenRig& rig)
{
    // At most 60 steps of 0.02 s, that is 1.2 s, which covers the 0.9 s on ramp. It stops as soon
    // as powerDirection returns to 0.
    for (int i = 0; i < 60 && rig.probe->powerDirection != 0; ++i)
        rig.probe->advance (0.02);
}
} // namespace

// 322 and 241 used in later tests are the centre of this 644 by 483 output image.
TEST (TubeFrameLoop, ConstructionWithPowerOnStartsTheOnRamp)
{
    ScreenRig rig (true);
    auto& p = *rig.probe;

    EXPECT_TRUE (p.powerOn);
    EXPECT_EQ (p.powerDirection, 1);
    EXPECT_EQ (p.powerLevel, 0.0f);
    EXPECT_DOUBLE_EQ (p.osdCountdown, 2.2);
    EXPECT_EQ (rig.tube->getTimerInterval(), 16);
    EXPECT_TRUE (rig.tube->isOpaque());
    EXPECT_EQ (p.graticuleChannel, -1);
    EXPECT_DOUBLE_EQ (p.dt, 1.0 / 60.0);
    EXPECT_EQ (p.focusAmount, 0.5f);
    EXPECT_FALSE (p.holdActive);
    EXPECT_TRUE (isOpaqueBlack (p.phosphorImage));
    EXPECT_EQ (p.glowBuffer.size(), 57600u);
    EXPECT_EQ (p.traceLeft.size(), 262144u);
    EXPECT_EQ (p.holdRight.size(), 262144u);

    for (auto* image : { &p.screenImage, &p.graticuleImage, &p.scratchImage })
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));

    EXPECT_EQ (p.snowImage.getBounds(), juce::Rectangle<int> (0, 0, 160, 120));
    EXPECT_EQ (p.outputImage.getBounds(), juce::Rectangle<int> (0, 0, 644, 483));
}

TEST (TubeFrameLoop, ConstructionWithPowerOffStartsOff)
{
    ScreenRig rig (false);
    EXPECT_FALSE (rig.probe->powerOn);
    EXPECT_EQ (rig.probe->powerDirection, 0);
    EXPECT_EQ (rig.probe->powerLevel, 0.0f);
    EXPECT_EQ (rig.probe->osdCountdown, 0.0);
}

TEST (TubeFrameLoop, ChannelAtConstruction)
{
    struct Case { float raw; int channel; bool picture; };

    for (const auto c : { Case { 0, 0, false }, Case { 3, 3, false }, Case { 5, 5, false }, Case { 6, 0, true } })
    {
        auto processor = std::make_unique<KolvantireProcessor>();
        setRaw (*processor, "channel", c.raw);
        Tube tube (*processor);
        TubeProbe p (tube);
        EXPECT_EQ (p.channel, c.channel) << c.raw;
        EXPECT_EQ (p.pictureChannel, c.picture) << c.raw;
    }
}

// 1016 - 1000 ms gives a 0.016 s step. A 1000 ms stall is capped at 0.05 s. A clock that goes
// backwards gives 0 but still moves lastTickMs, so the next step is measured from 2000.
TEST (TubeFrameLoop, TickStepIsClampedForStallsAndBackwardClocks)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    p.lastTickMs = 1000.0;
    EXPECT_NEAR (p.beginTick (1016.0), 0.016, 1e-12);
    EXPECT_EQ (p.lastTickMs, 1016.0);
    EXPECT_EQ (p.beginTick (2016.0), 0.05);     // a one-second stall
    EXPECT_EQ (p.beginTick (2000.0), 0.0);      // the counter went backwards
    EXPECT_EQ (p.lastTickMs, 2000.0);
}

// The 1000 ms gap is capped to 0.05 s. Every clock advances by that much: the on ramp by 0.05 /
// 0.9, the power-on readout from 2.2 to 2.15, and the message from 1.8 to 1.75.
TEST (TubeFrameLoop, AStallAdvancesClocksByFiftyMillisecondsOnly)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    rig.tube->showMessage ("Size 1x");

    p.lastTickMs = 5000.0;
    const auto time = p.time;
    const auto level = p.powerLevel;
    p.tick (6000.0, 1.0);

    EXPECT_NEAR (p.time - time, 0.05, 1e-12);
    EXPECT_NEAR (p.powerLevel - level, 0.05 / 0.9, 1e-6);
    EXPECT_NEAR (p.osdCountdown, 2.2 - 0.05, 1e-12);
    EXPECT_NEAR (p.messageCountdown, 1.8 - 0.05, 1e-12);
    EXPECT_DOUBLE_EQ (p.dt, 0.05);
}

// A zero step leaves every clock alone, yet dt reads 0.001 and a frame is still drawn. The opaque
// centre pixel proves the transparent fill was overwritten.
TEST (TubeFrameLoop, ABackwardClockAdvancesNothingButStillRenders)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    p.advance (0.02);

    p.lastTickMs = 5000.0;
    const auto time = p.time;
    const auto level = p.powerLevel;
    const auto osd = p.osdCountdown;

    // Something the frame must overwrite.
    p.outputImage.clear (p.outputImage.getBounds(), juce::Colours::transparentBlack);
    p.tick (4990.0, 1.0);

    EXPECT_EQ (p.time, time);
    EXPECT_EQ (p.powerLevel, level);
    EXPECT_EQ (p.osdCountdown, osd);
    EXPECT_EQ (p.dt, 0.001);
    EXPECT_EQ (pixelAt (p.outputImage, 322, 241) >> 24, 0xffu);
}

// While the component is not showing, timerCallback only records the time. Hold, power and channel
// changes wait, the cost average and period stay, and the transparent output is untouched.
TEST (TubeFrameLoop, AHiddenTickOnlyReadsTheClock)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    ASSERT_FALSE (rig.tube->isShowing());

    rig.set ("hold", 1.0f);
    rig.set ("power", 0.0f);
    rig.set ("channel", 3.0f);
    p.lastTickMs = 0.0;
    p.frameCostMs = 7.0;
    const auto time = p.time;

    p.outputImage.clear (p.outputImage.getBounds(), juce::Colours::transparentBlack);
    p.timerCallback();

    EXPECT_GT (p.lastTickMs, 0.0);
    EXPECT_EQ (p.time, time);
    EXPECT_FALSE (p.holdActive);
    EXPECT_EQ (p.powerDirection, 1);
    EXPECT_EQ (p.glitchTime, 0.0);
    EXPECT_EQ (p.channel, 0);
    EXPECT_EQ (p.frameCostMs, 7.0);
    EXPECT_EQ (rig.tube->getTimerInterval(), 16);
    EXPECT_EQ (pixelAt (p.outputImage, 322, 241), 0u);

    // The first visible tick then takes every switch position at once.
    p.tick (p.lastTickMs + 16.0, 1.0);
    EXPECT_TRUE (p.holdActive);
    EXPECT_EQ (p.powerDirection, -1);
}

// The on ramp rises 1 per 0.9 s, so 0.045 s gives 0.05. Turning off mid-ramp jumps the level to 1
// and runs the off ramp while powerOn stays true.
TEST (TubeFrameLoop, PowerRampStateMachine)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    // Turning on: 1 per 0.9 s.
    p.advance (0.045);
    EXPECT_NEAR (p.powerLevel, 0.05f, 1e-6f);
    EXPECT_EQ (p.powerDirection, 1);

    // Off during the on ramp starts the off ramp at level 1.
    rig.set ("power", 0.0f);
    p.syncControls();
    EXPECT_EQ (p.powerDirection, -1);
    EXPECT_EQ (p.powerLevel, 1.0f);
    EXPECT_TRUE (p.powerOn);

    struct Resume { float offLevel; float resumesAt; };

    // Turning back on during the off ramp resumes at 0.3 from level 0.8 but at 0.2 from 0.2. It
    // also blacks the phosphor, cancels any glitch and restarts the 2.2 s readout.
    for (const auto r : { Resume { 0.8f, 0.3f }, Resume { 0.2f, 0.2f } })
    {
        rig.set ("power", 0.0f);
        p.advance (0.01);
        ASSERT_EQ (p.powerDirection, -1);
        p.powerLevel = r.offLevel;
        p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::white);
        p.glitchTime = 0.3;
        p.osdCountdown = 0.0;

        rig.set ("power", 1.0f);
        p.syncControls();
        EXPECT_EQ (p.powerDirection, 1);
        EXPECT_EQ (p.powerLevel, r.resumesAt);
        EXPECT_EQ (p.glitchTime, 0.0);
        EXPECT_DOUBLE_EQ (p.osdCountdown, 2.2);
        EXPECT_TRUE (isOpaqueBlack (p.phosphorImage));
    }

    // The on ramp ends at level 1.
    for (int i = 0; i < 100 && p.powerDirection != 0; ++i)
        p.advance (0.02);

    EXPECT_EQ (p.powerLevel, 1.0f);
    EXPECT_EQ (p.powerDirection, 0);

    // The off ramp takes 0.55 s and ends powered off.
    rig.set ("power", 0.0f);
    // The off ramp falls 1 per 0.55 s, so 0.011 s drops the level by 0.02.
    p.advance (0.011);
    EXPECT_NEAR (p.powerLevel, 1.0f - 0.02f, 1e-6f);

    for (int i = 0; i < 100 && p.powerOn; ++i)
        p.advance (0.02);

    EXPECT_FALSE (p.powerOn);
    EXPECT_EQ (p.powerLevel, 0.0f);
    EXPECT_EQ (p.powerDirection, 0);
}

// For both glitch kinds the channel changes at the switch point, 0.12 s into the glitch. At that
// point the phosphor is cleared; before it, the old light only fades. The glitch ends after 0.75 s
// (short) or 0.95 s (long). longGlitch is forced after the switch has started so both ends are
// tested.
TEST (TubeFrameLoop, ChannelSwitchPointAndEnd)
{
    for (const auto longKind : { false, true })
    {
        ScreenRig rig;
        auto& p = *rig.probe;
        settle (rig);
        p.osdCountdown = 0.0;

        rig.set ("channel", 1.0f);
        p.advance (0.01);
        ASSERT_GT (p.glitchTime, 0.0);
        // One 0.01 s step after the dial moves, glitchTime reads 0.0101. pendingChannel holds the
        // target while channel keeps the old value.
        EXPECT_NEAR (p.glitchTime, 0.0101, 1e-12);
        EXPECT_EQ (p.pendingChannel, 1);
        EXPECT_EQ (p.channel, 0);
        EXPECT_NEAR (p.osdCountdown, 2.2 - 0.01, 1e-12);

        p.longGlitch = longKind;
        const auto end = longKind ? 0.95 : 0.75;
        auto t = p.glitchTime;

        p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::white);
        bool cleared = false;

        // t mirrors glitchTime in 0.01 s steps. The check on it below stops the loop if the glitch
        // never ends.
        while (p.glitchTime > 0.0)
        {
            p.advance (0.01);
            t += 0.01;

            EXPECT_EQ (p.channel, t <= 0.12 ? 0 : 1) << t;

            // The switch point clears the phosphor; until then the old light only fades.
            if (t <= 0.12)
            {
                EXPECT_NE (pixelAt (p.phosphorImage, 5, 5), 0xff000000u) << t;
            }
            else if (! cleared)
            {
                EXPECT_EQ (pixelAt (p.phosphorImage, 5, 5), 0xff000000u) << t;
            }

            cleared = cleared || t > 0.12;

            EXPECT_EQ (p.glitchTime > 0.0, t <= end) << t;

            ASSERT_LT (t, 2.0);
        }

        // The glitch ends on the first step past its end, so t overshoots by less than one step.
        EXPECT_GT (t, end);
        EXPECT_LT (t, end + 0.0100001);
    }
}

// Dial position 6 shows the picture channel. The colour channel stays 2, so dialling 2 again
// returns to it.
TEST (TubeFrameLoop, DialToTheTestCardAndBackKeepsTheColourChannel)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    rig.set ("channel", 2.0f);

    // A switch may start during the power-on ramp.
    for (int i = 0; i < 100 && (p.channel != 2 || p.glitchTime > 0.0); ++i)
        p.advance (0.02);

    EXPECT_EQ (p.channel, 2);
    rig.set ("channel", 6.0f);

    for (int i = 0; i < 100 && ! p.pictureChannel; ++i)
        p.advance (0.02);

    EXPECT_TRUE (p.pictureChannel);
    EXPECT_EQ (p.channel, 2);
    EXPECT_EQ (p.pendingChannel, 2);
    // pictureTime restarts at the switch point and then gains one 0.02 s tick.
    EXPECT_NEAR (p.pictureTime, 0.02, 1e-9);   // restarted at the switch point, then advanced by the tick

    for (int i = 0; i < 100 && p.glitchTime > 0.0; ++i)
        p.advance (0.02);

    rig.set ("channel", 2.0f);

    for (int i = 0; i < 100 && p.pictureChannel; ++i)
        p.advance (0.02);

    EXPECT_FALSE (p.pictureChannel);
    EXPECT_EQ (p.channel, 2);
}

// While the power is off, or while the off ramp runs, a dial change starts no glitch and the
// channel stays.
TEST (TubeFrameLoop, NoSwitchWhileOffOrTurningOff)
{
    ScreenRig rig (false);
    auto& p = *rig.probe;

    rig.set ("channel", 4.0f);
    p.advance (0.02);
    EXPECT_EQ (p.glitchTime, 0.0);
    EXPECT_EQ (p.channel, 0);

    // At power-on the dial's channel is taken directly, without a switch.
    rig.set ("power", 1.0f);
    p.advance (0.02);
    EXPECT_EQ (p.channel, 4);
    EXPECT_EQ (p.glitchTime, 0.0);

    settle (rig);
    rig.set ("power", 0.0f);
    p.advance (0.02);
    ASSERT_EQ (p.powerDirection, -1);
    rig.set ("channel", 1.0f);
    p.advance (0.02);
    EXPECT_EQ (p.glitchTime, 0.0);
    EXPECT_EQ (p.channel, 4);
}

// A dial change during a glitch never diverts it: the first switch still lands on 1. The next tick
// starts a new switch towards 3.
TEST (TubeFrameLoop, TheDialDuringASwitchWaitsForItsEnd)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    settle (rig);

    rig.set ("channel", 1.0f);
    p.advance (0.02);
    p.longGlitch = false;
    rig.set ("channel", 3.0f);

    while (p.glitchTime > 0.0)
    {
        p.advance (0.02);
        EXPECT_NE (p.channel, 3);
    }

    EXPECT_EQ (p.channel, 1);

    // The next tick starts a new switch towards the dial's position.
    p.advance (0.02);
    EXPECT_GT (p.glitchTime, 0.0);
    EXPECT_EQ (p.pendingChannel, 3);
}

// The rising edge of hold copies the whole ring, capacity samples per side, into holdLeft and
// holdRight, even with the power off. Both edges drop the stabiliser reference.
TEST (TubeFrameLoop, HoldSnapshotsTheWholeRingOnItsRisingEdge)
{
    ScreenRig rig (false);
    auto& p = *rig.probe;
    pushSignal (*rig.processor, CaptureRing::capacity, [] (int i) { return (float) (i % 1000) / 1000.0f; });

    p.previousShapeValid = true;
    rig.set ("hold", 1.0f);
    p.advance (0.02);
    EXPECT_TRUE (p.holdActive);
    EXPECT_FALSE (p.previousShapeValid);

    std::vector<float> l ((size_t) CaptureRing::capacity), r ((size_t) CaptureRing::capacity);
    rig.processor->captureRing.copyLatestSamples (l.data(), r.data(), CaptureRing::capacity);
    EXPECT_EQ (p.holdLeft, l);
    EXPECT_EQ (p.holdRight, r);

    // Held: new samples do not reach the snapshot.
    pushSignal (*rig.processor, 100, [] (int) { return 0.5f; });
    p.advance (0.02);
    EXPECT_EQ (p.holdLeft, l);

    p.previousShapeValid = true;
    rig.set ("hold", 0.0f);
    p.advance (0.02);
    EXPECT_FALSE (p.holdActive);
    EXPECT_FALSE (p.previousShapeValid);
}

// The message countdown runs with the power off too. A new message restarts it at 1.8 s. 40 steps
// of 0.05 s is 2 s, more than the 1.75 s left, and the countdown stops at 0, not below.
TEST (TubeFrameLoop, ReadoutCountsDownInEveryPowerState)
{
    ScreenRig rig (false);
    auto& p = *rig.probe;

    rig.tube->showMessage ("Sweep  2 ms/div");
    EXPECT_EQ (p.message, "Sweep  2 ms/div");
    EXPECT_DOUBLE_EQ (p.messageCountdown, 1.8);

    p.advance (0.05);
    EXPECT_NEAR (p.messageCountdown, 1.75, 1e-12);

    rig.tube->showMessage ("Size 2x");
    EXPECT_EQ (p.message, "Size 2x");
    EXPECT_DOUBLE_EQ (p.messageCountdown, 1.8);

    for (int i = 0; i < 40; ++i)
        p.advance (0.05);

    EXPECT_EQ (p.messageCountdown, 0.0);
}

TEST (TubeFrameLoop, PeriodDecisionHasHysteresis)
{
    struct Case { int current; double cost; int next; };

    // From 16 ms the period moves to 33 only above 5.0 ms of cost. From 33 it returns to 16 only
    // below 2.5 ms. Costs in between keep the current period; intervals 25 and 24 go to 16 and 33
    // in the cases shown.
    for (const auto c : { Case { 16, 5.0, 16 }, Case { 16, 5.0001, 33 }, Case { 16, 2.0, 16 },
                          Case { 33, 2.5, 33 }, Case { 33, 2.4999, 16 }, Case { 33, 9.0, 33 },
                          Case { 25, 1.0, 16 }, Case { 24, 6.0, 33 } })
        EXPECT_EQ (nextTimerInterval (c.current, c.cost), c.next) << c.current << " " << c.cost;
}

TEST (TubeFrameLoop, TickCostAverageMovesThePeriod)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    // An average of 5.0 with a new 5.0 stays 5.0, which does not exceed 5.0, so the period stays
    // 16.
    p.frameCostMs = 5.0;
    p.endTick (5.0);
    EXPECT_EQ (p.frameCostMs, 5.0);
    EXPECT_EQ (rig.tube->getTimerInterval(), 16);

    // A new cost of 7 moves the average from 5.0 to 5.1, above 5.0, so the period becomes 33.
    p.endTick (7.0);
    EXPECT_NEAR (p.frameCostMs, 5.1, 1e-12);
    EXPECT_EQ (rig.tube->getTimerInterval(), 33);

    p.frameCostMs = 2.5;
    // An average of exactly 2.5 is not below 2.5, so the period stays 33. A new cost of 0 then
    // pulls the average under 2.5, and the period returns to 16.
    p.endTick (2.5);
    EXPECT_EQ (rig.tube->getTimerInterval(), 33);

    p.endTick (0.0);
    EXPECT_EQ (rig.tube->getTimerInterval(), 16);
}

TEST (TubeFrameLoop, PaintBlitsTheOutputOrBlack)
{
    auto processor = std::make_unique<KolvantireProcessor>();
    Tube tube (*processor);
    auto target = newRaster (40, 30);

    {
        juce::Graphics g (target);
        // Before setSize, paint has no output image and fills black.
        tube.paint (g);   // no size yet, so no output image
    }

    EXPECT_EQ (pixelAt (target, 20, 15), 0xff000000u);

    tube.setSize (40, 30);
    TubeProbe p (tube);
    p.outputImage.clear (p.outputImage.getBounds(), juce::Colour (0xff123456));

    {
        juce::Graphics g (target);
        tube.paint (g);
    }

    EXPECT_EQ (pixelAt (target, 20, 15), 0xff123456u);
}

TEST (TubeFrameLoop, WildRawValuesAndSizesNeverBreakAFrame)
{
    ScreenRig rig;
    auto& raw = rig.processor->rawValues;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    pushSignal (*rig.processor, 50000, noise (8.0f));

    for (const auto v : { nan, inf, -inf, -3.0f, 1e30f, 7.9f, 2.5f })
    {
        // forceRaw writes values a parameter would never hold, including NaN and infinities. After
        // each frame the channel must still lie within 0 to 5.
        for (auto* r : { raw.size, raw.sweep, raw.bright, raw.hold, raw.focus, raw.channel, raw.display, raw.power })
            forceRaw (r, v);

        rig.probe->advance (0.02);
        EXPECT_GE (rig.probe->channel, 0);
        EXPECT_LE (rig.probe->channel, 5);
    }

    // The sizes include empty, tiny and oversized components. The last size is 644 by 483, which
    // the width check expects.
    for (const auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 2, 3 }, { 61, 53 }, { 4000, 4000 }, { 644, 483 } })
    {
        rig.tube->setSize (size.x, size.y);
        rig.probe->advance (0.02);
    }

    EXPECT_EQ (rig.probe->outputImage.getWidth(), 644);
}

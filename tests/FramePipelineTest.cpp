// The frame pipeline: which stages a frame runs, with which values, and what
// the whole screen looks like through a power-on, a channel switch, the test
// card and the X-Y displays.

#include "tests/PictureOutput.h"
#include "tests/ScreenTestSupport.h"

#include "screen/FramePipeline.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
/** A rig whose tube is powered and settled, with a stereo signal in the ring. */
struct SettledRig : ScreenRig
{
    SettledRig()
    {
        auto& p = *probe;
        pushStereo (48000);

        // Let the power-on ramp and its channel text run out, in the longest
        // steps the frame loop takes.
        for (int f = 0; f < 50; ++f)
            p.advance (0.05);

        p.random.setSeed (777);
    }

    void pushStereo (int n)
    {
        std::vector<float> l ((size_t) n), r ((size_t) n);

        for (int i = 0; i < n; ++i, ++written)
        {
            l[(size_t) i] = 0.6f * (float) std::sin (written * 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0);
            r[(size_t) i] = 0.6f * (float) std::cos (written * 2.0 * juce::MathConstants<double>::pi * 660.0 / 48000.0);
        }

        processor->captureRing.pushSamples (l.data(), r.data(), n);
    }

    void frame()
    {
        pushStereo (800);
        probe->advance (1.0 / 60.0);
    }

    int written = 0;
};
} // namespace

TEST (FramePipeline, PowerTransitionValues)
{
    const struct { int direction; float d; float h, v, b; } cases[] = {
        { -1, 0.7f, 1.0f, 0.25f, 0.775f },
        { -1, 0.4f, 0.15f / 0.35f, 0.003f, 1.0f },
        { -1, 0.1f, 0.002f, 0.003f, 0.4f },
        { -1, 1.0f, 1.0f, 1.0f, 0.1f },
        { -1, 0.6f, 1.0f, 0.003f, 1.0f },
        { 1, 0.2f, 1.0f, 0.12f / 0.35f, 0.32f },
        { 1, 0.0f, 1.0f, 0.003f, 0.8f },
        { 1, 1.0f, 1.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto p = powerTransitionFor (c.direction, c.d);
        EXPECT_NEAR (p.hScale, c.h, 1.0e-5f) << c.direction << " at " << c.d;
        EXPECT_NEAR (p.vScale, c.v, 1.0e-5f) << c.direction << " at " << c.d;
        EXPECT_NEAR (p.brightness, c.b, 1.0e-5f) << c.direction << " at " << c.d;
    }
}

TEST (FramePipeline, SwitchEffectAmounts)
{
    EXPECT_EQ (switchRollRows (0.0001), 0);
    EXPECT_EQ (switchRollRows (0.025), 60);
    EXPECT_EQ (switchRollRows (0.0499), 119);

    EXPECT_FLOAT_EQ (switchFadeAmount (0.34), 1.0f);
    EXPECT_NEAR (switchFadeAmount (0.48), 0.25f, 1.0e-6f);
    EXPECT_NEAR (switchFadeAmount (0.6199), 0.0f, 1.0e-6f);

    EXPECT_EQ (longGlitchRollRows (0.62), 0);
    EXPECT_EQ (longGlitchRollRows (0.785), 420);
    EXPECT_EQ (longGlitchRollRows (0.95), 0);    // a whole turn of 480 rows
    EXPECT_EQ (longGlitchRollRows (2.0), 0);
}

namespace
{
/** One frame as the pipeline's order of stages lays it out, called stage by
    stage on the tube: the source, the switch effects, the texts and the
    test card's veil, the power squeeze, the glow and the glass. The amounts
    are worked out here from the switch clock and the power level. */
void plainFrame (TubeProbe& p, int display)
{
    if (p.outputImage.isNull())
        return;

    if (! p.powerOn)
    {
        p.fillPoweredOff();
        return;
    }

    const double t = p.glitchTime;

    if (p.channel != p.graticuleChannel)
        p.drawGraticule();

    if (t > 0.05 && t < 0.34)
    {
        juce::Graphics g (p.screenImage);
        p.drawSnow (1.0f);
        p.drawInterferenceStreaks (g);
    }
    else if (p.pictureChannel)
    {
        p.animatePicture();

        p.applyReceptionTrouble();
    }
    else
    {
        const auto c = p.channelColour (0.5f);

        if (display < 1)
            p.drawSweepTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
        else
            p.drawXYTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());

        p.sumScreen();
    }

    if (t > 0.0 && t < 0.05)
        p.rollRaster ((int) (t / 0.05 * 480.0 * 0.25), 12, false);

    if (t >= 0.34 && t < 0.62)
    {
        const auto f = 1.0f - (float) ((t - 0.34) / 0.28);
        p.applySwitchFade (f * f);
    }

    if (p.longGlitch && t >= 0.62)
    {
        const auto u = std::min ((t - 0.62) / 0.33, 1.0);
        const auto rows = (int) ((1.0 - (1.0 - u) * (1.0 - u) * (1.0 - u)) * 480.0) % 480;

        if (rows > 0)
            p.rollRaster (rows, 16, true);
    }

    {
        juce::Graphics g (p.screenImage);
        p.drawOsd (g);

        if (p.pictureChannel)
        {
            g.setColour (juce::Colour (0x38000000));
            g.fillAll();
        }
    }

    const float d = p.powerLevel;

    if (p.powerDirection < 0)
    {
        const auto h = d > 0.6f ? 1.0f : juce::jlimit (0.002f, 1.0f, (d - 0.25f) / 0.35f);
        const auto v = d > 0.6f ? std::max ((d - 0.6f) / 0.4f, 0.003f) : 0.003f;
        const auto b = d < 0.6f ? std::min (4.0f * d, 1.0f) : (1.0f - (d - 0.6f) / 0.4f) * 0.9f + 0.1f;
        p.drawPowerTransition (h, v, b);
    }
    else if (p.powerDirection > 0)
    {
        p.drawPowerTransition (1.0f, juce::jlimit (0.003f, 1.0f, (d - 0.08f) / 0.35f), std::max (1.0f - 3.0f * d, 0.0f) * 0.8f);
    }

    p.updateGlow();

    const auto r = p.random.nextFloat();
    p.compositeOutput ((0.97f + 0.03f * r) * (p.powerDirection > 0 ? std::min (1.3f * d, 1.0f) : 1.0f));
}

/** The state of one frame, set alike on two tubes. */
struct Phase
{
    const char* what;
    double glitchTime = 0.0;
    bool longGlitch = false;
    bool picture = false;
    double pictureTime = 2.0;   // reception trouble strong; 4.6 lies in its first clean window
    int powerDirection = 0;
    float powerLevel = 1.0f;
    int display = 0;
    int channel = 1;
    bool redrawGraticule = false;
    bool hold = false;
    bool powered = true;
    bool texts = true;   // the channel's number and a control's readout showing
    double time = 0.3;   // HOLD blinks off from 0.7 of each second
    double rollCountdown = 0.0;   // the reception trouble's roll
};

/** Sets the phase on a tube; whatever else earlier frames left behind is set back. */
void setUp (ScreenRig& rig, const Phase& phase)
{
    auto& p = *rig.probe;
    rig.set ("display", (float) phase.display);
    rig.set ("sweep", 2.0f);
    p.previousShapeValid = false;
    p.lastSweepSamples = 0;
    p.sweepPeak = 0.25f;
    p.xyPeak = 0.25f;
    p.rollCountdown = phase.rollCountdown;

    // A busy old picture, so that every roll, bar, band and squeeze shows.
    fillRandom (p.phosphorImage, 7, true);

    p.powerOn = phase.powered;
    p.powerDirection = phase.powerDirection;
    p.powerLevel = phase.powerLevel;
    p.channel = phase.channel;
    p.drawGraticule();
    p.graticuleChannel = phase.redrawGraticule ? -1 : phase.channel;
    p.pictureChannel = phase.picture;
    p.pictureTime = phase.pictureTime;
    p.glitchTime = phase.glitchTime;
    p.longGlitch = phase.longGlitch;
    p.time = phase.time;
    p.holdActive = phase.hold;
    p.osdCountdown = phase.texts ? 1.0 : 0.0;
    p.message = "Sweep 5 ms/div";
    p.messageCountdown = phase.texts ? 1.0 : 0.0;
    p.random.setSeed (99);
}
} // namespace

TEST (FramePipeline, EachPhaseRunsItsStagesInOrderWithTheirAmounts)
{
    const Phase phases[] {
        { .what = "steady time sweep, hold on", .hold = true },
        { .what = "steady X-Y, graticule redrawn", .display = 1, .channel = 3, .redrawGraticule = true },
        { .what = "steady lab display, rainbow", .display = 2, .channel = 5 },
        { .what = "switch starts: roll of 0 rows", .glitchTime = 0.0001 },
        { .what = "switch roll", .glitchTime = 0.03 },
        { .what = "switch roll, last rows", .glitchTime = 0.0499 },
        { .what = "neither roll nor streaks at 0.05", .glitchTime = 0.05 },
        { .what = "snow and streaks", .glitchTime = 0.06 },
        { .what = "snow and streaks over the test card's veil", .glitchTime = 0.2, .picture = true },
        { .what = "streaks still at 0.33", .glitchTime = 0.33 },
        { .what = "fade at full amount", .glitchTime = 0.34 },
        { .what = "fade halfway: amount a quarter", .glitchTime = 0.48 },
        { .what = "fade on the test card", .glitchTime = 0.41, .picture = true },
        { .what = "fade nearly gone", .glitchTime = 0.6199 },
        { .what = "short switch after the fade: nothing", .glitchTime = 0.7 },
        { .what = "long glitch at 0.62: no rows yet", .glitchTime = 0.62, .longGlitch = true },
        { .what = "long glitch rolling in", .glitchTime = 0.7, .longGlitch = true },
        { .what = "long glitch, 420 rows", .glitchTime = 0.785, .longGlitch = true },
        { .what = "long glitch on the test card", .glitchTime = 0.9, .longGlitch = true, .picture = true },
        { .what = "long glitch at its end: a whole turn", .glitchTime = 0.95, .longGlitch = true },
        { .what = "test card with reception trouble", .picture = true },
        { .what = "test card in its clean window", .picture = true, .pictureTime = 4.6 },
        { .what = "power off at 0.8", .powerDirection = -1, .powerLevel = 0.8f },
        { .what = "power off at 0.4", .powerDirection = -1, .powerLevel = 0.4f },
        { .what = "power off at 0.1, the last dot", .powerDirection = -1, .powerLevel = 0.1f },
        { .what = "power on at 0.2", .powerDirection = 1, .powerLevel = 0.2f },
        { .what = "power on at 0.6, on the test card", .picture = true, .powerDirection = 1, .powerLevel = 0.6f },
        { .what = "power off during a switch roll", .glitchTime = 0.03, .powerDirection = -1, .powerLevel = 0.7f },
        { .what = "powered off", .powered = false },
        // Without texts the glow takes the cells summed with the raster, unless
        // something else is drawn on it after the sum.
        { .what = "steady time sweep, no texts", .texts = false },
        { .what = "steady X-Y, no texts", .display = 1, .channel = 4, .texts = false },
        { .what = "HOLD alone", .hold = true, .texts = false },
        { .what = "HOLD blinking off, no texts", .hold = true, .texts = false, .time = 0.8 },
        { .what = "switch roll, no texts", .glitchTime = 0.03, .texts = false },
        { .what = "fade, no texts", .glitchTime = 0.48, .texts = false },
        { .what = "long glitch, no texts", .glitchTime = 0.785, .longGlitch = true, .texts = false },
        { .what = "short switch after the fade, no texts", .glitchTime = 0.7, .texts = false },
        { .what = "power on at 0.2, no texts", .powerDirection = 1, .powerLevel = 0.2f, .texts = false },
        { .what = "power off at 0.8, no texts", .powerDirection = -1, .powerLevel = 0.8f, .texts = false },
        { .what = "test card, no texts", .picture = true, .texts = false },
        // While the power ramps, the card is drawn only on the rows the squeeze reads.
        { .what = "power on at 0.02 on the test card: a line", .picture = true, .powerDirection = 1, .powerLevel = 0.02f },
        { .what = "power on at 0.1 on the test card", .picture = true, .powerDirection = 1, .powerLevel = 0.1f },
        { .what = "power on at 0.02 on the test card, rolling", .picture = true, .powerDirection = 1, .powerLevel = 0.02f,
          .rollCountdown = 0.25 },
        { .what = "power off at 0.5 on the test card: a strip", .picture = true, .powerDirection = -1, .powerLevel = 0.5f },
        { .what = "power off at 0.62 on the test card, rolling, no texts", .picture = true, .powerDirection = -1,
          .powerLevel = 0.62f, .texts = false, .rollCountdown = 0.05 },
        { .what = "power on at 0.02 on the test card in its clean window", .picture = true, .pictureTime = 4.6,
          .powerDirection = 1, .powerLevel = 0.02f },
    };

    ScreenRig pipeline, plain;

    for (auto* rig : { &pipeline, &plain })
        pushStereo (*rig->processor, 16384, sine (440.0, 48000.0, 0.6f), sine (660.0, 48000.0, 0.5f));

    for (const auto& phase : phases)
    {
        setUp (pipeline, phase);
        setUp (plain, phase);

        pipeline.probe->renderFrame();
        plainFrame (*plain.probe, phase.display);

        EXPECT_EQ (differingPixels (pipeline.probe->screenImage, plain.probe->screenImage), 0) << "raster: " << phase.what;
        EXPECT_EQ (differingPixels (pipeline.probe->outputImage, plain.probe->outputImage), 0) << "glass: " << phase.what;
        EXPECT_EQ (differingPixels (pipeline.probe->phosphorImage, plain.probe->phosphorImage), 0) << "phosphor: " << phase.what;
        EXPECT_EQ (pipeline.probe->random.nextInt(), plain.probe->random.nextInt()) << "random draws: " << phase.what;
    }
}

TEST (FramePipeline, PowerRampsOnTheTestCardDrawOnlyTheRowsTheSqueezeShows)
{
    // Two tubes through a power cycle on the card, reception trouble and its
    // rolls included: one drawing every row of the card, one only the rows
    // the squeeze reads. What they show, and what they carry to the next
    // frame, must not differ.
    SettledRig shown, whole;
    whole.probe->cardRowsOnlyShown = false;

    int framesWithFewRows = 0;

    auto frames = [&] (int n, double step)
    {
        for (int f = 0; f < n; ++f)
        {
            // A roll now and then, as the trouble's draws would start one.
            if (f % 9 == 4)
                for (auto* rig : { &shown, &whole })
                    rig->probe->rollCountdown = 0.4;

            for (auto* rig : { &shown, &whole })
            {
                rig->pushStereo (800);
                rig->probe->advance (step);
            }

            if (! shown.probe->cardRowsAll && std::count (shown.probe->cardRows.begin(), shown.probe->cardRows.end(), true) < 100)
                ++framesWithFewRows;

            ASSERT_EQ (differingPixels (shown.probe->outputImage, whole.probe->outputImage), 0) << "frame " << f;
            ASSERT_EQ (differingPixels (shown.probe->screenImage, whole.probe->screenImage), 0) << "frame " << f;
            ASSERT_EQ (shown.probe->random.nextInt(), whole.probe->random.nextInt()) << "frame " << f;
            ASSERT_EQ (shown.probe->sweepPeak, whole.probe->sweepPeak) << "frame " << f;
        }
    };

    for (auto* rig : { &shown, &whole })
    {
        rig->set ("channel", 6.0f);
        rig->set ("display", 2.0f);
    }

    frames (40, 1.0 / 30.0);   // the switch to the card runs out

    for (auto* rig : { &shown, &whole })
        rig->set ("power", 0.0f);

    frames (30, 1.0 / 50.0);

    for (auto* rig : { &shown, &whole })
        rig->set ("power", 1.0f);

    frames (30, 1.0 / 60.0);

    // The first frames of each ramp show a line or a strip of the card.
    EXPECT_GE (framesWithFewRows, 10);
}

TEST (FramePipeline, NothingIsDrawnWithoutAnOutputImage)
{
    for (const bool powered : { true, false })
    {
        ScreenRig rig (powered, 0, 0);
        auto& p = *rig.probe;
        const auto before = copyOf (p.screenImage);

        for (int f = 0; f < 10; ++f)
            p.advance (1.0 / 60.0);

        EXPECT_TRUE (p.outputImage.isNull());
        EXPECT_EQ (differingPixels (before, p.screenImage), 0);
    }
}

TEST (FramePipeline, ASwitchAtExactlyFiftyMillisecondsShowsTheChannelItself)
{
    SettledRig still, switching;

    // The same frame twice: once steady, once at t = 0.05 of a switch.
    for (auto* rig : { &still, &switching })
    {
        rig->probe->random.setSeed (5);
        rig->pushStereo (800);
    }

    switching.probe->glitchTime = 0.05;
    still.probe->renderFrame();
    switching.probe->renderFrame();

    EXPECT_EQ (differingPixels (still.probe->screenImage, switching.probe->screenImage), 0);
}

TEST (FramePipeline, DisplayValueChoosesTheRenderer)
{
    // The time sweep draws across the whole width; a 440 / 660 Hz Lissajous
    // figure at 0.6 stays away from the screen's left edge.
    auto litAtLeftEdge = [] (int display)
    {
        SettledRig rig;
        rig.set ("display", (float) display);

        for (int f = 0; f < 10; ++f)
            rig.frame();

        int lit = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 40; ++x)
                lit += juce::Colour (pixelAt (rig.probe->phosphorImage, x, y)).getBrightness() > 0.3f ? 1 : 0;
        return lit;
    };

    EXPECT_GT (litAtLeftEdge (0), 20);
    EXPECT_EQ (litAtLeftEdge (1), 0);
    EXPECT_EQ (litAtLeftEdge (2), 0);
}

TEST (FramePipeline, TheTestCardsVeilDimsItsTextsToo)
{
    SettledRig rig;
    auto& p = *rig.probe;
    rig.set ("channel", 6.0f);

    for (int f = 0; f < 80; ++f)
        rig.frame();

    ASSERT_TRUE (p.pictureChannel);
    p.osdCountdown = 1.0;
    p.renderFrame();

    // "CH U" in pale 0xffdbf2ff at full strength, under black at alpha 0x38.
    const auto pixel = juce::Colour (pixelAt (p.screenImage, 531, 34));
    EXPECT_NEAR (pixel.getRed(), 0xdb * (255 - 0x38) / 255, 2);
    EXPECT_NEAR (pixel.getBlue(), 0xff * (255 - 0x38) / 255, 2);
}

/** Pixels of an output frame brighter than a threshold. */
int litPixels (const juce::Image& image, float brightness = 0.25f)
{
    int lit = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            lit += juce::Colour (pixelAt (image, x, y)).getBrightness() > brightness ? 1 : 0;
    return lit;
}

TEST (FramePipeline, PicturesOfPowerOnSwitchTestCardAndXY)
{
    SettledRig rig;
    auto& p = *rig.probe;
    rig.set ("sweep", 2.0f);

    auto save = [&p] (const juce::String& name) { EXPECT_TRUE (writePng (p.outputImage, name)) << name; };

    rig.frame();
    const auto settled = p.outputImage.createCopy();
    const auto settledLight = litPixels (settled);
    ASSERT_GT (settledLight, 100);

    // Power off: the picture collapses and fades to black.
    rig.set ("power", 0.0f);
    for (int f = 0; f < 12; ++f)
    {
        rig.frame();
        if (f == 3 || f == 6)
            save ("pipeline_power_off_" + juce::String (f));
    }

    for (int f = 0; f < 60; ++f)
        rig.frame();

    EXPECT_EQ (litPixels (p.outputImage, 0.02f), 0) << "light left on a powered-off screen";

    // Power on: a line opens out into the trace again.
    rig.set ("power", 1.0f);
    for (int f = 0; f < 40; ++f)
    {
        rig.frame();
        if (f == 4 || f == 10 || f == 39)
            save ("pipeline_power_on_" + juce::String (f));
    }

    EXPECT_GT (litPixels (p.outputImage), settledLight / 2);

    // To the test card: the old picture rolls, snow replaces it, the card fades in.
    rig.set ("channel", 6.0f);
    for (int f = 0; f < 70; ++f)
    {
        rig.frame();
        if (f == 2 || f == 10 || f == 25 || f == 69)
            save ("pipeline_switch_to_U_" + juce::String (f));
        if (f == 10)
        {
            EXPECT_GT (differingPixels (p.outputImage, settled), 644 * 483 / 2) << "snow should cover the screen";
        }
    }

    EXPECT_TRUE (p.pictureChannel);

    // Back to channel 2 and the two X-Y displays.
    rig.set ("channel", 1.0f);
    for (const int display : { 1, 2 })
    {
        rig.set ("display", (float) display);
        for (int f = 0; f < 90; ++f)
            rig.frame();
        save (display == 1 ? "pipeline_xy" : "pipeline_lab");
        EXPECT_GT (litPixels (p.outputImage), 100);
    }
}

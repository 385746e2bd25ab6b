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

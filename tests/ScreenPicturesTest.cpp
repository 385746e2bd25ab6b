// Renders whole frames of typical signals into PNG files next to the test
// program (folder "pictures"), for a person to look at.

#include "tests/PictureOutput.h"
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
// One picture's signal and knob positions, all applied through rig.set; the signal gives the
// sample at each running index.
struct Scene
{
    const char* name;
    std::function<float (int)> signal;
    int sweep, channel, size, focus, bright;
};

// Runs the full frame loop. One second of signal goes in first. Then each frame takes 800 samples,
// a 60th of a second at 48 kHz, and one advance of 1/60 s, so audio and frames keep pace.
juce::Image renderScene (const Scene& scene, int frames)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    rig.tube->setBackdrop (panelBackdrop (644, 483));

    rig.set ("sweep", (float) scene.sweep);
    rig.set ("channel", (float) scene.channel);
    rig.set ("size", (float) scene.size);
    rig.set ("focus", (float) scene.focus);
    rig.set ("bright", (float) scene.bright);

    // The power-on ramp takes the dial directly.
    int written = 0;
    // written carries the sample index across pushes, so the signal continues without a jump
    // between blocks.
    pushSignal (*rig.processor, 48000, scene.signal, written);
    written += 48000;

    for (int f = 0; f < frames; ++f)
    {
        pushSignal (*rig.processor, 800, scene.signal, written);
        written += 800;
        p.advance (1.0 / 60.0);
    }

    // createCopy gives pixels of their own, independent of the rig that goes out of scope on
    // return.
    return p.outputImage.createCopy();
}
} // namespace

TEST (ScreenPictures, TypicalSignals)
{
    constexpr double sr = 48000.0;

    // 0.0576 radians per sample at 48 kHz is about 440 Hz (0.0576 x 48000 / 2 pi), under a faster
    // partial near 3056 Hz; slow is a 2.5 Hz sine.
    auto mix = [] (int i) { return 0.5f * std::sin ((float) i * 0.0576f) + 0.2f * std::sin ((float) i * 0.4f); };
    auto slow = [] (int i) { return 0.6f * std::sin (2.0f * juce::MathConstants<float>::pi * 2.5f * (float) i / 48000.0f); };

    // After the name and signal come sweep, channel, size, focus and bright, in the order of
    // Scene's fields.
    const Scene scenes[] = {
        { "sine440_sweep3_green", sine (440.0, sr), 3, 0, 4, 4, 4 },
        { "square200_sweep4_amber_soft_bright", square (200.0, sr), 4, 1, 4, 0, 7 },
        { "noise_sweep2_white", noise (0.5f), 2, 2, 4, 4, 4 },
        { "sine1k_sweep0_blue", sine (1000.0, sr), 0, 3, 4, 4, 4 },
        { "slow_sweep7_roll_red", slow, 7, 4, 4, 4, 4 },
        { "mix_sweep3_rainbow_sharp", mix, 3, 5, 4, 7, 3 },
        { "noise_fullscale_size8_sweep5", noise (1.0f), 5, 0, 8, 4, 4 },
        { "sine440_sweep5_dim_size2", sine (440.0, sr), 5, 0, 2, 5, 0 },
    };

    for (const auto& scene : scenes)
    {
        const auto image = renderScene (scene, 70);
        EXPECT_TRUE (writePng (image, scene.name)) << scene.name;

        // The trace lights the middle of the screen in every scene.
        int lit = 0;

        // Column 322 is the middle of the 644-wide output; rows 40..439 keep clear of the rounded
        // corners.
        for (int y = 40; y < 440; ++y)
            lit += juce::Colour (pixelAt (image, 322, y)).getBrightness() > 0.5f ? 1 : 0;

        EXPECT_GT (lit, 0) << scene.name;
    }

    // Powered off: black glass in the panel's frame.
    ScreenRig off (false);
    off.tube->setBackdrop (panelBackdrop (644, 483));
    off.probe->advance (1.0 / 60.0);
    EXPECT_TRUE (writePng (off.probe->outputImage, "powered_off"));
    // With power off, the centre pixel must be opaque black.
    EXPECT_EQ (pixelAt (off.probe->outputImage, 322, 241), 0xff000000u);
}

namespace
{
// Like Scene, but with separate left and right signals and a display mode in place of sweep.
struct XYScene
{
    const char* name;
    std::function<float (int)> left, right;
    int display, channel, size, focus, bright;
};

// The X-Y stages by hand, one frame per 800 new samples: trace, graticule sum, glow and glass.
juce::Image renderXYScene (const XYScene& scene, int frames)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    rig.tube->setBackdrop (panelBackdrop (644, 483));

    // Only display, size and bright go through rig.set. Channel and focus are set on the probe,
    // with focus mapped from 0..7 to 0..1, and the power is forced fully on so no ramp runs.
    rig.set ("display", (float) scene.display);
    rig.set ("size", (float) scene.size);
    rig.set ("bright", (float) scene.bright);
    p.channel = scene.channel;
    p.focusAmount = (float) scene.focus / 7.0f;
    p.powerDirection = 0;
    p.powerLevel = 1.0f;
    p.dt = 1.0 / 60.0;

    int written = 0;

    auto push = [&] (int n)
    {
        pushStereo (*rig.processor, n, scene.left, scene.right, written);
        written += n;
    };

    push (48000);

    for (int f = 0; f < frames; ++f)
    {
        push (800);
        p.time += p.dt;

        // The graticule is redrawn only when the channel differs from the one it was last drawn
        // for.
        if (p.channel != p.graticuleChannel)
            p.drawGraticule();

        // Every point of a frame gets the one colour channelColour gives for 0.5.
        const auto c = p.channelColour (0.5f);
        p.drawXYTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
        p.sumScreen();
        p.updateGlow();
        p.compositeOutput (1.0f);
    }

    return p.outputImage.createCopy();
}
} // namespace

TEST (ScreenPictures, XYAndLabTraces)
{
    // A sine at hz, shifted by degrees converted to radians: 45 degrees adds pi / 4 to the angle.
    auto tone = [] (double hz, float amplitude, double degrees = 0.0) -> std::function<float (int)>
    {
        return [=] (int i)
        {
            return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 48000.0
                                                 + degrees / 180.0 * juce::MathConstants<double>::pi);
        };
    };

    // Pairs that share signals differ only in display, 1 for the xy names and 2 for the lab names;
    // the last four numbers are size, focus and bright after channel.
    const XYScene scenes[] = {
        { "xy_1to1_phase45_green",   tone (440.0, 0.7f), tone (440.0, 0.7f, 45.0), 1, 0, 4, 4, 4 },
        { "lab_1to1_phase45_green",  tone (440.0, 0.7f), tone (440.0, 0.7f, 45.0), 2, 0, 4, 4, 4 },
        { "xy_1to2_amber",           tone (220.0, 0.6f), tone (440.0, 0.6f), 1, 1, 4, 4, 4 },
        { "lab_1to2_amber",          tone (220.0, 0.6f), tone (440.0, 0.6f), 2, 1, 4, 4, 4 },
        { "xy_2to3_440_660_white",   tone (440.0, 0.7f), tone (660.0, 0.7f), 1, 2, 4, 4, 4 },
        { "lab_2to3_440_660_white",  tone (440.0, 0.7f), tone (660.0, 0.7f), 2, 2, 4, 4, 4 },
        { "xy_stereo_noise_blue",    noise (0.5f, 31), noise (0.5f, 32), 1, 3, 4, 4, 4 },
        { "lab_stereo_noise_blue",   noise (0.5f, 31), noise (0.5f, 32), 2, 3, 4, 4, 4 },
        { "xy_mono_sine_red",        tone (330.0, 0.5f), tone (330.0, 0.5f), 1, 4, 4, 4, 4 },
        { "lab_mono_sine_red",       tone (330.0, 0.5f), tone (330.0, 0.5f), 2, 4, 4, 4, 4 },
        { "lab_2to3_slow_rainbow_soft_bright7", tone (50.0, 0.7f), tone (75.0, 0.7f, 30.0), 2, 5, 4, 0, 7 },
        { "lab_stereo_noise_rainbow_bright2", noise (0.5f, 33), noise (0.5f, 34), 2, 5, 4, 4, 2 },
        { "xy_1to1_phase45_sharp_size6", tone (440.0, 0.7f), tone (440.0, 0.7f, 45.0), 1, 0, 6, 7, 2 },
    };

    for (const auto& scene : scenes)
    {
        const auto image = renderXYScene (scene, 40);
        EXPECT_TRUE (writePng (image, scene.name)) << scene.name;

        // Every scene lights something within 100 pixels of the centre row.
        int lit = 0;

        // Columns 122..521 in steps of 3 cover 200 pixels either side of the centre column 322.
        for (int y = 141; y < 341; ++y)
            for (int x = 122; x < 522; x += 3)
                lit += juce::Colour (pixelAt (image, x, y)).getBrightness() > 0.5f ? 1 : 0;

        EXPECT_GT (lit, 0) << scene.name;
    }
}

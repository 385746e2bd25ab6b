// Renders whole frames of typical signals into PNG files next to the test
// program (folder "pictures"), for a person to look at.

#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
struct Scene
{
    const char* name;
    std::function<float (int)> signal;
    int sweep, channel, size, focus, bright;
};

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
    pushSignal (*rig.processor, 48000, scene.signal, written);
    written += 48000;

    for (int f = 0; f < frames; ++f)
    {
        pushSignal (*rig.processor, 800, scene.signal, written);
        written += 800;
        p.advance (1.0 / 60.0);
    }

    return p.outputImage.createCopy();
}
} // namespace

TEST (ScreenPictures, TypicalSignals)
{
    constexpr double sr = 48000.0;

    auto mix = [] (int i) { return 0.5f * std::sin ((float) i * 0.0576f) + 0.2f * std::sin ((float) i * 0.4f); };
    auto slow = [] (int i) { return 0.6f * std::sin (2.0f * juce::MathConstants<float>::pi * 2.5f * (float) i / 48000.0f); };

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
        EXPECT_TRUE (savePng (image, scene.name)) << scene.name;

        // The trace lights the middle of the screen in every scene.
        int lit = 0;

        for (int y = 40; y < 440; ++y)
            lit += juce::Colour (pixelAt (image, 322, y)).getBrightness() > 0.5f ? 1 : 0;

        EXPECT_GT (lit, 0) << scene.name;
    }

    // Powered off: black glass in the panel's frame.
    ScreenRig off (false);
    off.tube->setBackdrop (panelBackdrop (644, 483));
    off.probe->advance (1.0 / 60.0);
    EXPECT_TRUE (savePng (off.probe->outputImage, "powered_off"));
    EXPECT_EQ (pixelAt (off.probe->outputImage, 322, 241), 0xff000000u);
}

#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"
#include "tests/VectorLevels.h"

#include <gtest/gtest.h>

// The halo and composite of real frames against the plain per-pixel forms: the rasters
// and halos that the time sweep and the X-Y traces make of noise, a tone and
// silence, on the panel's screen and at the sizes other zooms give it (widths
// that no lane count divides), with the fringe on and off.

using namespace screentest;

TEST (GlassCompositor, FramesGlowAndComposeToThePlainFormsBytes)
{
    struct Signal { const char* name; std::function<float (int)> left, right; int size; };

    const Signal signals[] = {
        { "noise", noise (1.0f, 1), noise (1.0f, 2), 8 },
        { "tone", sine (440.0, 48000.0), sine (660.0, 48000.0), 4 },
        { "silence", [] (int) { return 0.0f; }, [] (int) { return 0.0f; }, 4 },
    };

    const juce::Point<int> sizes[] = { { 644, 483 }, { 580, 435 }, { 1030, 773 }, { 643, 17 } };

    for (const auto size : sizes)
    {
        ScreenRig rig (true, size.x, size.y);
        auto& p = *rig.probe;
        rig.tube->setBackdrop (panelBackdrop (size.x, size.y));
        p.powerDirection = 0;
        p.powerLevel = 1.0f;

        for (const auto& signal : signals)
        {
            for (const auto display : { 0.0f, 1.0f })
            {
                rig.set ("size", (float) signal.size);
                rig.set ("display", display);
                pushStereo (*rig.processor, 48000, signal.left, signal.right);

                for (int frame = 0; frame < 3; ++frame)
                    p.renderFrame();

                // The halo of the frame's raster.
                std::vector<float> glow (57600), scratch (57600);
                reference::updateGlow (p.screenImage, glow, scratch);

                forEachVectorLevel ([&] (vectorlevel::Level)
                {
                    std::fill (p.glowBuffer.begin(), p.glowBuffer.end(), -1.0f);
                    p.updateGlow();
                    EXPECT_EQ (p.glowBuffer, glow) << signal.name << " display " << display;
                });

                for (const auto focus : { 0.0f, 4.0f / 7.0f })
                {
                    p.focusAmount = focus;

                    auto in = reference::compositeInputsOf (p);
                    in.brightness = 0.985f;
                    in.focusAmount = focus;
                    in.bright = (int) rig.processor->rawValues.bright->load();

                    auto expected = newRaster (size.x, size.y);
                    reference::composite (in, expected);

                    forEachVectorLevel ([&] (vectorlevel::Level)
                    {
                        p.outputImage.clear (p.outputImage.getBounds());
                        p.compositeOutput (0.985f);
                        EXPECT_EQ (differingPixels (p.outputImage, expected), 0)
                            << signal.name << " display " << display << " " << size.x << " x " << size.y << " focus " << focus;
                    });
                }
            }
        }
    }
}

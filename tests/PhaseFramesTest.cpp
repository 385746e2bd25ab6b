// Whole frames through both power ramps, a long channel switch and the test
// card's rolling trouble, drawn by the tube and by the plain forms of its
// stages (the Graphics squeeze, spot, fade and roll, the per-pixel snow): the
// same output bytes, frame by frame, at every level of the ramps.

#include "tests/PlainFrame.h"
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace screentest;

namespace
{
constexpr double frameStep = 1.0 / 60.0;

/** Two tubes with the same signal and the same random stream; one draws its
    frames itself, the other through the plain forms. */
struct TwinRigs
{
    TwinRigs()
    {
        for (auto* rig : { &fast, &plain })
        {
            rig->set ("size", 8.0f);
            rig->tube->setBackdrop (panelBackdrop (644, 483));
            rig->probe->powerDirection = 0;
            rig->probe->powerLevel = 1.0f;
            rig->probe->random.setSeed (2718);
        }

        feed (48000);
    }

    void feed (int n)
    {
        for (auto* rig : { &fast, &plain })
            pushStereo (*rig->processor, n, sine (440.0, 48000.0, 0.7f), noise (0.6f, written + 1), written);

        written += n;
    }

    /** Poses both tubes alike, draws a frame in each and counts the output pixels that differ. */
    int frame (const std::function<void (TubeProbe&)>& pose)
    {
        feed (800);

        for (auto* rig : { &fast, &plain })
        {
            auto& p = *rig->probe;
            p.time += frameStep;
            p.dt = frameStep;
            pose (p);
        }

        fast.probe->renderFrame();
        reference::renderFrame (*plain.probe, *plain.processor);
        return differingPixels (fast.probe->outputImage, plain.probe->outputImage);
    }

    ScreenRig fast, plain;
    int written = 0;
};
} // namespace

TEST (PhaseFrames, PowerRampsSwitchAndRollingTroubleGiveThePlainFramesBytes)
{
    TwinRigs twins;

    for (int f = 0; f < 6; ++f)
        ASSERT_EQ (twins.frame ([] (TubeProbe&) {}), 0) << "steady frame " << f;

    // Power off, level 1 down to 0 in the frame loop's steps, then finer steps
    // through the stretch where the picture is a line and the spot flattest.
    auto ramp = [&twins] (int direction, float from, float to, float step, const char* what)
    {
        for (auto level = from; direction < 0 ? level > to : level < to; level += (float) direction * step)
        {
            const auto differing = twins.frame ([direction, level] (TubeProbe& p)
            {
                p.powerDirection = direction;
                p.powerLevel = level;
            });

            ASSERT_EQ (differing, 0) << what << " at level " << level;
        }
    };

    ramp (-1, 1.0f, 0.0f, (float) (frameStep / 0.55), "power off");
    ramp (-1, 0.62f, 0.2f, 0.007f, "power off, fine");

    // Power on from a cleared phosphor, then finer through the spot's last third.
    for (auto* rig : { &twins.fast, &twins.plain })
        rig->probe->phosphorImage.clear (rig->probe->phosphorImage.getBounds(), juce::Colours::black);

    ramp (1, 0.0f, 1.0f, (float) (frameStep / 0.9), "power on");
    ramp (1, 0.0f, 0.36f, 0.006f, "power on, fine");

    // A long switch from channel 1 to 2: roll, snow and streaks, fade, roll-in.
    for (int k = 1; k <= 58; ++k)
    {
        const auto t = 0.0001 + k * frameStep;
        const auto differing = twins.frame ([t] (TubeProbe& p)
        {
            p.powerDirection = 0;
            p.powerLevel = 1.0f;
            p.longGlitch = true;
            p.glitchTime = t > 0.95 ? 0.0 : t;
            p.osdCountdown = 2.2 - t;

            if (t > 0.12 && p.channel != 1)
            {
                p.channel = 1;
                p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::black);
            }
        });

        ASSERT_EQ (differing, 0) << "switch at t = " << t;
    }

    // The test card in its trouble, a roll running through it.
    for (int f = 0; f < 30; ++f)
    {
        const auto differing = twins.frame ([f] (TubeProbe& p)
        {
            p.glitchTime = 0.0;
            p.pictureChannel = true;
            p.pictureTime = 0.6 + f * frameStep;

            if (f % 10 == 0)
                p.rollCountdown = 0.4;
        });

        ASSERT_EQ (differing, 0) << "card frame " << f;
    }

    // The card in its trouble with no texts between the trouble and the veil,
    // rolling and not: steady, then turned off, the squeeze drawing the veiled card.
    for (int f = 0; f < 12; ++f)
    {
        const auto differing = twins.frame ([f] (TubeProbe& p)
        {
            p.pictureTime = 1.0 + f * frameStep;
            p.rollCountdown = f % 6 < 3 ? 0.0 : 0.3;
            p.osdCountdown = 0.0;
            p.powerDirection = f < 6 ? 0 : -1;
            p.powerLevel = f < 6 ? 1.0f : 1.0f - 0.12f * (float) (f - 6);
        });

        ASSERT_EQ (differing, 0) << "card frame without texts " << f;
    }
}

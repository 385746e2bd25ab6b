// Whole test-card frames through the pipeline: the raster a frame leaves is
// the one the card's stages give when drawn one by one with the Graphics forms.

#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
/** A powered tube on the test card with a stereo tone in its ring. */
struct CardFrameRig : ScreenRig
{
    CardFrameRig()
    {
        auto& p = *probe;
        p.powerDirection = 0;
        p.powerLevel = 1.0f;
        p.pictureChannel = true;
        pushStereo (*processor, 48000, sine (440.0, 48000.0), sine (660.0, 48000.0, 0.5f));
    }

    /** The state a frame reads and moves, so a second drawing can start where the first did. */
    struct Saved
    {
        juce::Random random;
        float sweepPeak;
        double rollCountdown;
    };

    Saved save() const { return { probe->random, probe->sweepPeak, probe->rollCountdown }; }

    void restore (const Saved& s)
    {
        probe->random = s.random;
        probe->sweepPeak = s.sweepPeak;
        probe->rollCountdown = s.rollCountdown;
    }
};
} // namespace

TEST (TestCardFrame, TheVeilOverCardAndTextsIsAGraphicsFill)
{
    CardFrameRig rig;
    auto& p = *rig.probe;

    // Troubled (1.0 s) and clean (4.6 s), with the channel text showing.
    for (const auto t : { 1.0, 4.6 })
    {
        p.pictureTime = t;
        p.osdCountdown = 1.0;
        const auto before = rig.save();
        p.renderFrame();
        const auto frame = p.screenImage.createCopy();

        rig.restore (before);
        {
            juce::Graphics g (p.screenImage);
            p.animatePicture (g);
        }

        p.applyReceptionTrouble();

        {
            juce::Graphics g (p.screenImage);
            p.drawOsd (g);
            g.setColour (juce::Colour (0x38000000));
            g.fillAll();
        }

        EXPECT_EQ (differingPixels (frame, p.screenImage), 0) << t;
    }
}

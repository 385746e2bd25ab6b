// Whole test-card frames through the pipeline: the raster a frame leaves is
// the one the card's stages give when drawn one by one with the Graphics forms.

#include "tests/CardReference.h"
#include "tests/PlainFrame.h"
#include "tests/ScreenTestSupport.h"

#include "screen/TestCard.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <utility>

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

    // Troubled (1.0 s) and clean (4.6 s), with the channel text showing and without.
    for (const auto& [t, osd] : { std::pair (1.0, 1.0), std::pair (4.6, 1.0), std::pair (1.0, 0.0), std::pair (4.6, 0.0) })
    {
        p.pictureTime = t;
        p.osdCountdown = osd;
        const auto before = rig.save();
        p.renderFrame();
        const auto frame = p.screenImage.createCopy();

        rig.restore (before);
        p.animatePicture();

        p.applyReceptionTrouble();

        {
            juce::Graphics g (p.screenImage);
            p.drawOsd (g);
            g.setColour (juce::Colour (0x38000000));
            g.fillAll();
        }

        EXPECT_EQ (differingPixels (frame, p.screenImage), 0) << t << ", text " << osd;
    }
}

TEST (TestCardFrame, WhatIsDrawnAfterTheTroubleGoesUnderTheVeil)
{
    // The veil can go on with the trouble only when nothing comes between
    // them: frames of a channel switch's effects over the card (the roll
    // down, the fading bands, the long glitch's roll) and of texts on it,
    // with and without the trouble, against the plain forms' frames.
    struct Case
    {
        const char* what;
        double glitchTime;
        bool longGlitch;
        double osdCountdown;
        double pictureTime;
    };

    const Case cases[] = {
        { "switch roll", 0.02, false, 0.0, 1.0 },
        { "switch bands", 0.45, false, 0.0, 1.0 },
        { "long glitch roll", 0.75, true, 0.0, 1.0 },
        { "switch bands, texts", 0.45, false, 1.0, 1.0 },
        { "texts", 0.0, false, 1.0, 1.0 },
        { "texts, clean window", 0.0, false, 1.0, 4.6 },
        { "texts, a message too", 0.0, false, 1.0, 2.0 },
        { "switch roll, clean window", 0.02, false, 0.0, 4.6 },
        { "nothing between", 0.0, false, 0.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        CardFrameRig rig;
        auto& p = *rig.probe;
        p.glitchTime = c.glitchTime;
        p.longGlitch = c.longGlitch;
        p.osdCountdown = c.osdCountdown;
        p.pictureTime = c.pictureTime;

        if (juce::String (c.what).contains ("message"))
        {
            p.message = "WXYZ 0123 -+/:!?";
            p.messageCountdown = 1.0;
        }

        const auto before = rig.save();

        p.renderFrame();
        const auto raster = p.screenImage.createCopy();
        const auto output = p.outputImage.createCopy();

        rig.restore (before);
        reference::renderFrame (p, *rig.processor);

        EXPECT_EQ (differingPixels (raster, p.screenImage), 0) << c.what;
        EXPECT_EQ (differingPixels (output, p.outputImage), 0) << c.what;
    }
}

TEST (TestCardFrame, TheTextsStayWithinTheirRows)
{
    // The card's veil goes over the texts' rows apart from the others: every
    // text, on the card and on a channel, with its glow, draws within them.
    CardFrameRig rig;
    auto& p = *rig.probe;
    const auto rows = TubeProbe::osdRows();

    for (const auto picture : { true, false })
    {
        p.pictureChannel = picture;
        p.channel = 2;
        p.osdCountdown = 1.0;
        p.holdActive = ! picture;
        p.time = 0.2;
        p.message = "WXYZ 0123 -+/:!? LONGER THAN THE SCREEN IS WIDE";
        p.messageCountdown = 1.0;
        ASSERT_TRUE (p.osdShows());

        auto raster = juce::Image (juce::Image::ARGB, 640, 480, true);

        {
            juce::Graphics g (raster);
            p.drawOsd (g);
        }

        int inkedRows = 0;

        for (int y = 0; y < 480; ++y)
        {
            bool inked = false;

            for (int x = 0; x < 640 && ! inked; ++x)
                inked = raster.getPixelAt (x, y).getARGB() != 0;

            inkedRows += inked ? 1 : 0;

            if (inked)
            {
                EXPECT_TRUE (rows[0].contains (y) || rows[1].contains (y)) << "row " << y << (picture ? " on the card" : "");
            }
        }

        EXPECT_GT (inkedRows, 30);
    }
}

TEST (TestCardFrame, EveryPoseOfTheRobotHasTheGraphicsFormsBytes)
{
    // Every combination the clock gives of the head's bob, the arm, the lamp
    // and the eyes (all 40 come within three minutes), at its earliest frame,
    // plus moments that move the steam between them; each inset with its tone.
    std::map<std::tuple<int, bool, bool, bool>, double> poses;

    for (int frame = 0; frame < 300 * 60; ++frame)
    {
        const auto t = frame / 60.0;
        const auto c = testCardClockAt ((float) t);
        poses.emplace (std::make_tuple (c.bob, c.armUp, c.lampOn, c.eyesClosed), t);
    }

    ASSERT_EQ (poses.size(), 40u);
    std::vector<double> moments;

    for (const auto& pose : poses)
        moments.push_back (pose.second);

    for (const auto t : { 0.01, 0.21, 0.43, 1.07, 2.9, 7.77, 10.6, 13.2 })
        moments.push_back (t);

    CardFrameRig rig;
    auto& p = *rig.probe;
    int n = 0;

    for (const auto t : moments)
    {
        rig.set ("display", (float) (n++ % 3));
        p.pictureTime = t;
        const auto before = rig.save();

        p.animatePicture();

        const auto frame = p.screenImage.createCopy();
        rig.restore (before);

        {
            juce::Graphics g (p.screenImage);
            reference::animatePicture (p, g);
        }

        ASSERT_EQ (differingPixels (frame, p.screenImage), 0) << "t " << t;
    }
}

TEST (TestCardFrame, WholeFramesHaveThePlainFormsBytes)
{
    // Frames of the card through renderFrame, against the same frames drawn
    // with the plain and Graphics forms of every stage: each inset with
    // full-scale stereo noise at size 8, in the trouble and in a clean window,
    // with a roll running through some of them.
    for (const auto display : { 0, 1, 2 })
    {
        CardFrameRig rig;
        auto& p = *rig.probe;
        rig.set ("display", (float) display);
        rig.set ("size", 8.0f);
        rig.tube->setBackdrop (panelBackdrop (644, 483));
        juce::Random noise (display);

        for (int frame = 0; frame < 12; ++frame)
        {
            pushStereo (*rig.processor, 800, [&] (int) { return noise.nextFloat() * 2.0f - 1.0f; },
                        [&] (int) { return noise.nextFloat() * 2.0f - 1.0f; });
            p.pictureTime = frame < 6 ? 1.0 + frame / 60.0 : 4.2 + frame / 60.0;
            p.rollCountdown = frame == 2 ? 0.3 : p.rollCountdown;
            const auto before = rig.save();

            p.renderFrame();
            const auto raster = p.screenImage.createCopy();
            const auto output = p.outputImage.createCopy();
            const auto after = rig.save();

            rig.restore (before);
            reference::renderFrame (p, *rig.processor);

            const auto what = "display " + juce::String (display) + ", frame " + juce::String (frame);
            ASSERT_EQ (differingPixels (raster, p.screenImage), 0) << what;
            ASSERT_EQ (differingPixels (output, p.outputImage), 0) << what;
            ASSERT_EQ (p.sweepPeak, after.sweepPeak) << what;
            ASSERT_EQ (p.rollCountdown, after.rollCountdown) << what;
        }
    }
}

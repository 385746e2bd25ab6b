#include "screen/BeamFill.h"
#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"
#include "tests/SweepWindowReference.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
juce::Rectangle<float> randomArea (juce::Random& r)
{
    // Mostly small and near the image, some far outside, some on whole pixels.
    auto coordinate = [&] (float lo, float hi)
    {
        const auto v = lo + r.nextFloat() * (hi - lo);
        return r.nextInt (5) == 0 ? std::round (v) : v;
    };

    const auto x = coordinate (-12.0f, 652.0f);
    const auto y = r.nextInt (10) == 0 ? coordinate (-9000.0f, 9000.0f) : coordinate (-12.0f, 492.0f);
    const auto w = r.nextInt (8) == 0 ? coordinate (0.01f, 40.0f) : coordinate (0.01f, 6.0f);
    const auto h = r.nextInt (4) == 0 ? coordinate (0.01f, 900.0f) : coordinate (0.01f, 12.0f);
    return { x, y, w, h };
}

juce::Colour randomColour (juce::Random& r)
{
    const juce::uint8 alphas[] = { 0, 1, 20, 41, 128, 135, 242, 254, 255 };
    return juce::Colour ((juce::uint32) r.nextInt()).withAlpha (r.nextBool() ? alphas[r.nextInt (9)]
                                                                            : (juce::uint8) r.nextInt (256));
}
} // namespace

TEST (BeamFill, RectanglesMatchGraphicsFills)
{
    juce::Random r (4711);

    for (const auto opaque : { true, false })
    {
        auto mine = newRaster();
        fillRandom (mine, opaque ? 1 : 2, opaque);
        auto theirs = mine.createCopy();

        {
            juce::Graphics g (theirs);
            const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);

            for (int i = 0; i < 3000; ++i)
            {
                const auto area = randomArea (r);
                const auto colour = randomColour (r);
                g.setColour (colour);
                g.fillRect (area);
                beamfill::fillRect (data, area, colour.getPixelARGB());
            }
        }

        EXPECT_EQ (differingPixels (mine, theirs), 0) << opaque;
    }
}

TEST (BeamFill, ColumnsMatchGraphicsFills)
{
    juce::Random r (815);
    auto mine = newRaster();
    fillRandom (mine, 3, true);
    auto theirs = mine.createCopy();

    {
        juce::Graphics g (theirs);
        const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);

        for (int n = 0; n < 4000; ++n)
        {
            // Every column, edge columns included; now and then a rectangle too wide for the lanes.
            const auto x = n < 640 ? n : r.nextInt (640);
            beamfill::Column column;

            for (int k = 0; k < 3; ++k)
            {
                const auto width = r.nextInt (30) == 0 ? 9.0f : 0.5f + r.nextFloat() * 4.6f;
                const auto left = (float) x + 0.5f - width / 2.0f;
                const auto top = r.nextInt (6) == 0 ? -50.0f + r.nextFloat() * 600.0f : 200.0f + r.nextFloat() * 80.0f;
                const auto height = r.nextInt (5) == 0 ? r.nextFloat() * 700.0f : 0.2f + r.nextFloat() * 6.0f;
                const auto area = juce::Rectangle<float> (k == 2 ? (float) x : left, top, k == 2 ? 1.0f : width, height);
                const auto colour = randomColour (r);

                column.areas[k] = area;
                column.colours[k] = colour.getPixelARGB();
                g.setColour (colour);
                g.fillRect (area);
            }

            beamfill::fillColumn (data, x, column);
        }
    }

    EXPECT_EQ (differingPixels (mine, theirs), 0);
}

TEST (BeamFill, SweepBeamMatchesTheGraphicsForm)
{
    struct Case { const char* name; std::function<float (int)> signal; int size; int sweep; int channel; float focus; };

    const Case cases[] = {
        { "sine", sine (440.0, 48000.0), 4, 3, 0, 4.0f / 7.0f },
        { "noise at size 8", noise (1.0f), 8, 3, 1, 0.0f },
        { "square, fast sweep", square (1000.0, 48000.0), 4, 0, 2, 1.0f },
        { "rainbow noise", noise (0.4f), 5, 5, 5, 3.0f / 7.0f },
        { "rolling", sine (3.0, 48000.0), 3, 8, 3, 2.0f / 7.0f },
        { "silence", [] (int) { return 0.0f; }, 4, 2, 4, 5.0f / 7.0f },
        { "wild", noise (8.0f), 8, 1, 0, 6.0f / 7.0f },
    };

    for (const auto& c : cases)
    {
        ScreenRig rig;
        auto& p = *rig.probe;
        rig.set ("size", (float) c.size);
        rig.set ("sweep", (float) c.sweep);

        // The plain side takes its samples from what was pushed and its window from the rules.
        std::vector<float> samples (60000);

        for (int i = 0; i < 60000; ++i)
            samples[(size_t) i] = c.signal (i);

        reference::RingRecord record;
        record.push (rig.processor->captureRing, samples, samples);
        const auto plain = reference::SweepWindowChooser().next (record, 48000.0, c.sweep);
        p.channel = c.channel;
        p.time = 2.3;
        p.focusAmount = c.focus;
        fillRandom (p.phosphorImage, 5, true);

        auto expected = p.phosphorImage.createCopy();
        const auto colour = p.channelColour (0.5f);
        p.sweepBeamOnly (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue());

        const auto base = juce::Colour::fromFloatRGBA (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), 1.0f);
        reference::drawSweepBeam (expected, record.newestLeft (plain.end), record.newestRight (plain.end), plain.start,
                                  plain.end, plain.samplesPerScreen, c.size, c.focus,
                                  [&] (int i) { return c.channel == 5 ? p.channelColour ((float) i / 640.0f) : base; });

        EXPECT_EQ (differingPixels (p.phosphorImage, expected), 0) << c.name;
    }
}

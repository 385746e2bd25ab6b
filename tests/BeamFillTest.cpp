/*
 * Checks that beamfill's rectangle, column and sweep fills write exactly the bytes that
 * juce::Graphics fills (or a reference built from already-checked fills) write. Each test starts
 * two images from the same random picture, draws the same seeded random shapes on both, one
 * through Graphics and one through the code under test, then requires zero differing pixels. The
 * sweep tests also check which form Sweep::draw reports, and run once per vector level. Fixed
 * seeds make every run draw the same shapes.
 */
#include "screen/BeamFill.h"
#include "screen/PixelOps.h"
#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"
#include "tests/SweepWindowReference.h"
#include "tests/VectorLevels.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
// x spans the 640-pixel-wide raster plus 12 pixels either side; one y in ten lands up to 9000
// pixels away, and one width in eight and one height in four are long, so clipping is exercised as
// well as small fills.
juce::Rectangle<float> randomArea (juce::Random& r)
{
    // Mostly small and near the image, some far outside, some on whole pixels.
    auto coordinate = [&] (float lo, float hi)
    {
        const auto v = lo + r.nextFloat() * (hi - lo);
        // One coordinate in five is rounded so edges fall exactly on pixel boundaries; rounding a
        // width or height drawn from 0.01 to 0.49 gives 0, so empty rectangles come up too.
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
    // Half the colours take an alpha from this list, which holds the extremes 0 and 255 and their
    // neighbours; the other half take any alpha from 0 to 255.
    const juce::uint8 alphas[] = { 0, 1, 20, 41, 128, 135, 242, 254, 255 };
    return juce::Colour ((juce::uint32) r.nextInt()).withAlpha (r.nextBool() ? alphas[r.nextInt (9)]
                                                                            : (juce::uint8) r.nextInt (256));
}
} // namespace

// Runs once over an opaque picture and once over a translucent one. Both images receive the same
// 3000 rectangles in the same order, so each rectangle blends over the same pixels on both sides.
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
            // The braces end the Graphics context and the BitmapData before the comparison, so
            // both images are finished when they are read.
            const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);

            for (int i = 0; i < 3000; ++i)
            {
                const auto area = randomArea (r);
                const auto colour = randomColour (r);
                g.setColour (colour);
                g.fillRect (area);
                // getPixelARGB gives the premultiplied pixel, the form that beamfill takes its
                // colours in.
                beamfill::fillRect (data, area, colour.getPixelARGB());
            }
        }

        // Streaming the flag names the failing pass.
        EXPECT_EQ (differingPixels (mine, theirs), 0) << opaque;
    }
}

// The first 640 rounds visit each column once; the other 3360 pick columns at random. Graphics
// fills each rectangle as it is made, while fillColumn takes all three at once, in the same order
// k = 0, 1, 2.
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
                // Widths run from 0.5 to 5.1 pixels; one in thirty is 9 pixels.
                const auto width = r.nextInt (30) == 0 ? 9.0f : 0.5f + r.nextFloat() * 4.6f;
                // Centres the rectangle on the pixel column's centre: x = 10 and width 3 give left
                // 9.0, covering pixels 9 to 11.
                const auto left = (float) x + 0.5f - width / 2.0f;
                // Most tops fall between 200 and 280; one in six lands anywhere from -50 to 550,
                // past the raster's top and bottom.
                const auto top = r.nextInt (6) == 0 ? -50.0f + r.nextFloat() * 600.0f : 200.0f + r.nextFloat() * 80.0f;
                const auto height = r.nextInt (5) == 0 ? r.nextFloat() * 700.0f : 0.2f + r.nextFloat() * 6.0f;
                // The third rectangle is exactly the one pixel column x wide, so it has no partly
                // covered edge columns.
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

TEST (BeamFill, SweepGivesTheBytesOfAWashAndColumnFills)
{
    // Whole frames of columns, each column's three rectangles around it, over
    // a random picture: tall ones that the strips draw, short ones drawn column
    // by column, and ones reaching too far for the strips. Widths that no lane
    // count divides make the strips' last pixels go one at a time.
    enum Kind { tall, thin, tooWide };
    using Form = beamfill::Sweep::Form;

    // wash is the alpha of the black fill over the whole picture that comes before the columns;
    // form is what Sweep::draw must report.
    struct Case { const char* name; int width, height; Kind kind; int wash; Form form; };

    const Case cases[] = {
        { "tall 640 x 480", 640, 480, tall, 61, Form::strips },
        { "tall, no wash", 640, 480, tall, 0, Form::strips },
        { "tall, opaque wash", 640, 480, tall, 255, Form::strips },
        { "tall 637 x 61", 637, 61, tall, 17, Form::strips },
        { "tall 13 x 9", 13, 9, tall, 128, Form::strips },
        { "tall 5 x 7", 5, 7, tall, 1, Form::strips },
        { "thin 640 x 480", 640, 480, thin, 61, Form::columns },
        { "thin 637 x 61", 637, 61, thin, 254, Form::columns },
        { "too wide", 203, 41, tooWide, 61, Form::columns },
        // The strips keep their runs' and events' indices, rows and columns in
        // 16 bits: the widest and tallest images that fit, and the first that don't.
        { "tall, widest the strips index", 1820, 6, tall, 61, Form::strips },
        { "tall, too wide to index", 1821, 6, tall, 61, Form::columns },
        { "tall, tallest the strips index", 3, 32766, tall, 61, Form::strips },
        { "tall, too tall to index", 3, 32767, tall, 61, Form::columns },
    };

    // The generator is seeded inside the lambda, so every vector level draws the same pictures and
    // rectangles.
    forEachVectorLevel ([&] (vectorlevel::Level)
    {
        juce::Random r (97);

        for (const auto& c : cases)
        {
            auto mine = newRaster (c.width, c.height);
            // The picture is opaque or translucent at random.
            fillRandom (mine, 11, r.nextBool());
            auto theirs = mine.createCopy();
            beamfill::Sweep sweep (c.width, c.height);

            {
                juce::Graphics g (theirs);
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) c.wash));
                // The Graphics side washes first and then fills the columns left to right;
                // sweep.draw gets the same wash alpha and must give the same bytes in one call.
                g.fillAll();

                for (int x = 0; x < c.width; ++x)
                {
                    auto& column = sweep.column (x);
                    const auto h = (float) c.height;
                    // Tall columns centre between 30% and 70% of the height and run 50% to 130% of
                    // it, so some reach past the image. Thin ones sit anywhere and are 0.2 to 3.2
                    // pixels long.
                    const auto centre = c.kind == tall ? h * (0.3f + 0.4f * r.nextFloat()) : h * r.nextFloat();
                    const auto length = c.kind == tall ? h * (0.5f + 0.8f * r.nextFloat()) : 0.2f + 3.0f * r.nextFloat();

                    for (int k = 0; k < 3; ++k)
                    {
                        // Up to three pixels either side of the column: the widest halo the sweep makes and a bit more.
                        const auto width = c.kind == tooWide && x == c.width / 2 && k == 0 ? 9.0f
                                         : r.nextInt (8) == 0 ? 1.0f : 0.3f + (k == 2 ? 3.6f : 5.2f) * r.nextFloat();
                        const auto left = k == 2 ? (float) x : (float) x + 0.5f - width / 2.0f;
                        // Rectangle k reaches k pixels further above and below: centre 100 and
                        // length 20 give top 90 and height 20 for k = 0, and top 88 and height 24
                        // for k = 2.
                        const auto area = juce::Rectangle<float> (left, centre - length / 2.0f - (float) k, width, length + 2.0f * (float) k);
                        const auto colour = randomColour (r);

                        column.areas[k] = area;
                        column.colours[k] = colour.getPixelARGB();
                        g.setColour (colour);
                        g.fillRect (area);
                    }
                }
            }

            const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);
            // The form must match the case as well as the pixels, so a case that should fall back
            // to columns fails if the strips draw it.
            EXPECT_EQ (sweep.draw (data, c.wash), c.form) << c.name;
            EXPECT_EQ (differingPixels (mine, theirs), 0) << c.name;
        }
    });
}

TEST (BeamFill, SweepFramesMatchTheGraphicsForm)
{
    // The frame's sweep as drawn, wash and beam, against a Graphics wash and the
    // beam drawn with Graphics in the window that the rules choose, over
    // frames in a row: noise that the strips draw, tones drawn column by column.
    struct Case { const char* name; std::function<float (int)> signal; int size; int sweep; int channel; float focus; };

    const Case cases[] = {
        { "sine", sine (440.0, 48000.0), 4, 3, 0, 4.0f / 7.0f },
        { "noise at size 8", noise (1.0f), 8, 3, 1, 0.0f },
        { "noise at size 8, sharp", noise (1.0f), 8, 3, 0, 1.0f },
        { "square, fast sweep", square (1000.0, 48000.0), 4, 0, 2, 1.0f },
        { "rainbow noise", noise (0.4f), 5, 5, 5, 3.0f / 7.0f },
        { "rolling", sine (3.0, 48000.0), 3, 8, 3, 2.0f / 7.0f },
        { "rolling noise", noise (1.0f), 8, 7, 3, 2.0f / 7.0f },
        { "silence", [] (int) { return 0.0f; }, 4, 2, 4, 5.0f / 7.0f },
        { "wild", noise (8.0f), 8, 1, 0, 6.0f / 7.0f },
    };

    forEachVectorLevel ([&] (vectorlevel::Level)
    {
        for (const auto& c : cases)
        {
            // The rig's probe draws into its phosphorImage; the expected image starts as a copy of
            // it and is built in step with it, frame by frame.
            ScreenRig rig;
            auto& p = *rig.probe;
            rig.set ("size", (float) c.size);
            rig.set ("sweep", (float) c.sweep);
            p.channel = c.channel;
            p.time = 2.3;
            p.focusAmount = c.focus;
            fillRandom (p.phosphorImage, 5, true);

            auto expected = p.phosphorImage.createCopy();
            // One record and one chooser serve all three frames, so the reference sees the same
            // pushed history that the probe's ring holds.
            reference::RingRecord record;
            reference::SweepWindowChooser chooser;
            const auto colour = p.channelColour (0.5f);
            // base is the channel colour at full alpha; channel 5 ("rainbow noise") instead takes
            // a colour per column from its position, i / 640.
            const auto base = juce::Colour::fromFloatRGBA (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), 1.0f);

            for (int frame = 0; frame < 3; ++frame)
            {
                // Each frame continues the signal where the last one stopped (frame 1 starts at
                // sample 20000), with the same samples on left and right.
                std::vector<float> samples (20000);

                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = c.signal ((int) i + frame * 20000);

                record.push (rig.processor->captureRing, samples, samples);
                p.drawSweepTrace (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue());

                // The wash as the frame takes it: rolling frames wash to black.
                const auto plain = chooser.next (record, 48000.0, c.sweep);
                // The reference fades by the probe's own fade amount and then draws the beam over
                // the window the chooser picked for this frame.
                reference::fade (expected, p.beamFadeAmount());
                reference::drawSweepBeam (expected, record.newestLeft (plain.end), record.newestRight (plain.end), plain.start,
                                          plain.end, plain.samplesPerScreen, c.size, c.focus,
                                          [&] (int i) { return c.channel == 5 ? p.channelColour ((float) i / 640.0f) : base; });

                EXPECT_EQ (differingPixels (p.phosphorImage, expected), 0) << c.name << " frame " << frame;
            }
        }
    });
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
        // The probe's channel, time and focus are set after the push; the chooser has already
        // taken its window from the record alone.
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

TEST (BeamFill, SweepTakesAColourWithoutAlphaAsColumnFillsDo)
{
    // A premultiplied colour never has colour bytes above its alpha, but a
    // column may be handed one of alpha 0 that still adds colour: it blends
    // with the factor 256 that the strips' shorter blend cannot hold. Tall
    // columns over a random picture, against the wash and fillColumn column
    // by column, with such colours nowhere, in one column or in every one.
    struct Case { const char* name; int every; int wash; };

    const Case cases[] = {
        { "none", 0, 61 },
        { "one column", 640, 61 },
        { "every column", 1, 0 },
        { "every third, opaque wash", 3, 255 },
    };

    forEachVectorLevel ([&] (vectorlevel::Level)
    {
        juce::Random r (2024);

        for (const auto& c : cases)
        {
            auto mine = newRaster();
            fillRandom (mine, 7, true);
            auto theirs = mine.createCopy();
            beamfill::Sweep sweep (640, 480);

            for (int x = 0; x < 640; ++x)
            {
                auto& column = sweep.column (x);
                const auto centre = 480.0f * (0.3f + 0.4f * r.nextFloat());
                const auto length = 480.0f * (0.5f + 0.8f * r.nextFloat());

                for (int k = 0; k < 3; ++k)
                {
                    const auto width = k == 2 ? 1.0f : 0.6f + 4.4f * r.nextFloat();
                    const auto left = k == 2 ? (float) x : (float) x + 0.5f - width / 2.0f;
                    column.areas[k] = { left, centre - length / 2.0f - (float) k, width, length + 2.0f * (float) k };
                    column.colours[k] = randomColour (r).getPixelARGB();
                }

                // Picks the columns given an alpha-0 colour: every = 640 gives only x = 320, every
                // = 1 gives every column, and every = 3 gives columns with x % 3 == 2, matching
                // 320 % 3. The colour has alpha 0 and red from 1 to 255.
                if (c.every > 0 && x % c.every == 320 % c.every)
                    column.colours[r.nextInt (3)] = juce::PixelARGB (0, (juce::uint8) (1 + r.nextInt (255)),
                                                                     (juce::uint8) r.nextInt (256), (juce::uint8) r.nextInt (256));
            }

            {
                // The reference here is a per-row fadeRow wash followed by fillColumn column by
                // column; fillColumn is checked against Graphics in ColumnsMatchGraphicsFills.
                const juce::Image::BitmapData data (theirs, juce::Image::BitmapData::readWrite);

                for (int y = 0; y < 480; ++y)
                    pixelops::fadeRow (reinterpret_cast<std::uint32_t*> (data.getLinePointer (y)), 640, c.wash);

                for (int x = 0; x < 640; ++x)
                    beamfill::fillColumn (data, x, sweep.column (x));
            }

            const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);
            // Every case must still go through the strips.
            EXPECT_EQ (sweep.draw (data, c.wash), beamfill::Sweep::Form::strips) << c.name;
            EXPECT_EQ (differingPixels (mine, theirs), 0) << c.name;
        }
    });
}

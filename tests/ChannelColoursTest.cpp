#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"
#include "tests/VectorLevels.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace screentest;

namespace
{
// One ordinary alpha blend of an opaque colour at `alpha` over a pixel, byte by
// byte: the colour premultiplied with rounding, the pixel scaled by 256 - alpha.
std::uint32_t blendOnce (std::uint32_t dest, std::uint32_t colour, int alpha)
{
    std::uint32_t out = 0;

    for (int shift = 0; shift < 24; shift += 8)
    {
        const auto c = (colour >> shift) & 0xffu;
        const auto d = (dest >> shift) & 0xffu;
        const auto v = ((c * (std::uint32_t) alpha + 0x7f) >> 8) + ((d * (256u - (std::uint32_t) alpha)) >> 8);
        out |= std::min (v, 255u) << shift;
    }

    const auto a = (std::uint32_t) alpha + (((dest >> 24) * (256u - (std::uint32_t) alpha)) >> 8);
    return out | (std::min (a, 255u) << 24);
}

// The grid worked out pixel by pixel: every rectangle that covers a pixel blends once, in drawing order.
std::uint32_t expectedGraticulePixel (int x, int y, std::uint32_t tint, std::uint32_t base)
{
    auto p = tint;

    if (x % 64 == 0 && x > 0)
        p = blendOnce (p, base, 26);

    if (y % 60 == 0 && y > 0)
        p = blendOnce (p, base, 26);

    if (y == 240)
        p = blendOnce (p, base, 46);

    if (x == 320)
        p = blendOnce (p, base, 46);

    if (y >= 237 && y < 244)
        for (int k = 0; k <= 50; ++k)
            if ((640 * k) / 50 == x)
                p = blendOnce (p, base, 46);

    return p;
}
} // namespace

TEST (ChannelColours, ClampToByte)
{
    struct Case { float value; int byte; };

    for (const auto c : { Case { -1.0f, 0 }, Case { -0.0f, 0 }, Case { 0.99f, 0 }, Case { 2.5f, 2 }, Case { 254.99f, 254 },
                          Case { 255.0f, 255 }, Case { 1e9f, 255 }, Case { std::numeric_limits<float>::infinity(), 255 },
                          Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
        EXPECT_EQ (clampToByte (c.value), c.byte) << c.value;
}

TEST (ChannelColours, TablesAndTraceColours)
{
    const std::int32_t ms[] = { 2, 5, 10, 20, 50, 100, 200, 500, 1000 };

    for (int s = 0; s < 9; ++s)
        EXPECT_EQ (sweepScreenMs[s], ms[s]);

    const std::uint32_t tints[] = { 0xff020e06, 0xff0f0800, 0xff07090c, 0xff000716, 0xff110202, 0xff050505 };
    const std::uint32_t traces[] = { 0xff40ff7a, 0xffffb00d, 0xffdbf2ff, 0xff4cc2ff, 0xffff3d38 };

    ScreenRig rig;
    auto& p = *rig.probe;

    for (int c = 0; c < 6; ++c)
        EXPECT_EQ (channelStyles[c].tint, tints[c]);

    for (int c = 0; c < 5; ++c)
    {
        p.channel = c;

        for (const auto position : { 0.0f, 0.37f, 1.0f })
            EXPECT_EQ (p.channelColour (position).getARGB(), traces[c]) << c;
    }

    // Out-of-range channels use the first or last row.
    p.channel = -3;
    EXPECT_EQ (p.channelColour (0.5f).getARGB(), traces[0]);
    p.channel = 9;
    p.time = 0.0;
    EXPECT_EQ (p.channelColour (0.0f).getARGB(), 0xffff1e1eu);
}

TEST (ChannelColours, RainbowTurnsWithPositionAndTime)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    p.channel = 5;
    p.time = 0.0;

    EXPECT_EQ (p.channelColour (0.0f).getARGB(), 0xffff1e1eu);   // red moved 12 % towards white

    // Hue 0.415 at the middle of the trace: green leads.
    const auto middle = p.channelColour (0.5f);
    EXPECT_GT (middle.getGreen(), middle.getRed());
    EXPECT_GT (middle.getGreen(), middle.getBlue());

    // 0.11 of the circle per second: after 1/0.11 s the colour is back where it began.
    p.time = 1.0 / 0.11;
    const auto back = p.channelColour (0.0f);
    EXPECT_NEAR (back.getRed(), 255, 1);
    EXPECT_NEAR (back.getGreen(), 30, 2);

    p.time = 3.0;
    EXPECT_EQ (p.channelColour (0.2f).getARGB(),
               juce::Colour (std::fmod (3.0f * 0.11f + 0.2f * 0.83f, 1.0f), 1.0f, 1.0f, (juce::uint8) 255)
                   .interpolatedWith (juce::Colours::white, 0.12f).getARGB());
}

TEST (ChannelColours, RainbowKeepsItsStepsAfterDaysOfScreenTime)
{
    // One trace across the screen, a column per position, as the time sweep
    // colours it: after days of running the hue must still step along it as
    // finely as at the start, and the colour must not jump where the
    // rainbow's own clock wraps.
    ScreenRig rig;
    auto& p = *rig.probe;
    p.channel = 5;

    auto coloursAlongATrace = [&p] (double time)
    {
        p.time = time;
        std::set<std::uint32_t> colours;

        for (int x = 0; x < 640; ++x)
            colours.insert (p.channelColour ((float) x / 640.0f).getARGB());

        return (int) colours.size();
    };

    // And one point of the trace over a second of frames: its colour moves on every frame.
    auto coloursOverASecond = [&p] (double from)
    {
        std::set<std::uint32_t> colours;

        for (int frame = 0; frame < 60; ++frame)
        {
            p.time = from + frame / 60.0;
            colours.insert (p.channelColour (0.3f).getARGB());
        }

        return (int) colours.size();
    };

    const auto atStart = coloursAlongATrace (0.5);
    const auto framesAtStart = coloursOverASecond (0.5);
    EXPECT_GT (atStart, 600);
    EXPECT_GT (framesAtStart, 50);

    for (const auto days : { 10.0, 60.0 })
    {
        for (const auto extra : { 0.5, 3.3 })
        {
            EXPECT_NEAR (coloursAlongATrace (days * 86400.0 + extra), atStart, 3) << days << " days";
            EXPECT_NEAR (coloursOverASecond (days * 86400.0 + extra), framesAtStart, 3) << days << " days";
        }
    }

    constexpr double period = 1.0 / 0.11;

    for (const auto turns : { 1.0, 95040.0, 570240.0 })   // the first turn, about 10 and 60 days
    {
        int largestStep = 0;

        for (int x = 0; x < 640; ++x)
        {
            const auto position = (float) x / 640.0f;
            p.time = turns * period - 1.0e-4;
            const auto before = p.channelColour (position);
            p.time = turns * period + 1.0e-4;
            const auto after = p.channelColour (position);

            largestStep = std::max ({ largestStep, std::abs ((int) before.getRed() - (int) after.getRed()),
                                      std::abs ((int) before.getGreen() - (int) after.getGreen()),
                                      std::abs ((int) before.getBlue() - (int) after.getBlue()) });
        }

        EXPECT_LE (largestStep, 1) << "at the wrap after " << turns << " turns";
    }
}

TEST (ChannelColours, GraticulePixelsForEveryChannel)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    for (int c = 0; c < 6; ++c)
    {
        p.channel = c;
        p.time = 1.7;   // the rainbow's grid must not follow the moving colour
        p.drawGraticule();
        EXPECT_EQ (p.graticuleChannel, c);

        const auto tint = channelStyles[c].tint;
        const auto base = c == 5 ? 0xffd8d8d8u : p.channelColour (0.5f).getARGB();
        int wrong = 0;

        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                wrong += pixelAt (p.graticuleImage, x, y) != expectedGraticulePixel (x, y, tint, base) ? 1 : 0;

        EXPECT_EQ (wrong, 0) << "channel " << c;

        // The cases named for the grid, as plain bytes.
        EXPECT_EQ (pixelAt (p.graticuleImage, 0, 0), tint);
        EXPECT_EQ (pixelAt (p.graticuleImage, 64, 100), blendOnce (tint, base, 26));
        EXPECT_EQ (pixelAt (p.graticuleImage, 320, 100), blendOnce (blendOnce (tint, base, 26), base, 46));
        EXPECT_EQ (pixelAt (p.graticuleImage, 12, 238), blendOnce (tint, base, 46));
        EXPECT_EQ (pixelAt (p.graticuleImage, 639, 479), tint);
    }

    // A few literal bytes of the green grid.
    p.channel = 0;
    p.drawGraticule();
    EXPECT_EQ (pixelAt (p.graticuleImage, 64, 100), 0xff072611u);
}

TEST (ChannelColours, GraticuleGivesTheBytesOfItsGraphicsForm)
{
    // The grid as JUCE draws it: the image cleared to the tint, then the lines
    // filled with Graphics, over a picture that the clear must replace.
    ScreenRig rig;
    auto& p = *rig.probe;

    forEachVectorLevel ([&] (vectorlevel::Level)
    {
        for (int c = 0; c < 6; ++c)
        {
            p.channel = c;
            p.time = 0.4 + c;
            fillRandom (p.graticuleImage, c + 7, c % 2 == 0);
            p.drawGraticule();

            auto expected = newRaster();
            fillRandom (expected, c + 8, false);
            expected.clear (expected.getBounds(), juce::Colour (channelStyles[c].tint));

            {
                juce::Graphics g (expected);
                const auto base = c == 5 ? juce::Colour (0xffd8d8d8) : p.channelColour (0.5f);
                g.setColour (base.withAlpha ((juce::uint8) 0x1a));

                for (int x = 64; x < 640; x += 64)
                    g.fillRect (x, 0, 1, 480);

                for (int y = 60; y < 480; y += 60)
                    g.fillRect (0, y, 640, 1);

                g.setColour (base.withAlpha ((juce::uint8) 0x2e));
                g.fillRect (0, 240, 640, 1);
                g.fillRect (320, 0, 1, 480);

                for (int k = 0; k <= 50; ++k)
                    g.fillRect ((640 * k) / 50, 237, 1, 7);
            }

            EXPECT_EQ (differingPixels (p.graticuleImage, expected), 0) << "channel " << c;
        }
    });
}

TEST (ChannelColours, SumScreenReadsForEachRowARowWithItsPixelsAndSumsTheGlow)
{
    // The sum reads for each row the first graticule row drawn with the same
    // pixels: every grid's sum as the whole image's, over a phosphor whose
    // bytes saturate, and the rows it reads the same as the rows they stand for.
    // It sums the glow's cells too, as the halo would from the finished raster.
    ScreenRig rig;
    auto& p = *rig.probe;
    auto expected = newRaster();
    std::vector<float> glow (57600), scratch (57600);

    for (int c = 0; c < 6; ++c)
    {
        p.channel = c;
        p.time = 2.3 + c;
        fillRandom (p.graticuleImage, c + 30, false);
        p.drawGraticule();
        ASSERT_EQ (p.graticuleRows.size(), 480u);

        int wrongRows = 0;

        for (int y = 0; y < 480; ++y)
        {
            const auto source = p.graticuleRows[(size_t) y];
            ASSERT_TRUE (source >= 0 && source <= y) << "row " << y << " reads row " << source;

            for (int x = 0; x < 640; ++x)
                if (pixelAt (p.graticuleImage, x, source) != pixelAt (p.graticuleImage, x, y))
                {
                    ++wrongRows;
                    break;
                }
        }

        EXPECT_EQ (wrongRows, 0) << "channel " << c;

        // Rows between the lines all read one row; a line's row reads its own.
        EXPECT_EQ (p.graticuleRows[100], p.graticuleRows[1]);
        EXPECT_EQ (p.graticuleRows[479], p.graticuleRows[1]);
        EXPECT_EQ (p.graticuleRows[240], 240);
        EXPECT_EQ (p.graticuleRows[420], p.graticuleRows[60]);

        fillRandom (p.phosphorImage, c + 40, c % 2 == 0);
        fillRandom (p.screenImage, c + 50, false);
        std::fill (p.glowBuffer.begin(), p.glowBuffer.end(), -1.0f);
        EXPECT_TRUE (p.sumScreen());
        reference::sumScreen (p.phosphorImage, p.graticuleImage, expected);
        EXPECT_EQ (differingPixels (p.screenImage, expected), 0) << "channel " << c;

        // The glow's cells, summed with the rows, as the halo sums them from the raster.
        p.updateGlow (true);
        reference::updateGlow (expected, glow, scratch);
        EXPECT_EQ (p.glowBuffer, glow) << "channel " << c;
    }
}

TEST (ChannelColours, SumScreenSaturatesEachColourByte)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    setPixel (p.phosphorImage, 5, 5, 0x10fa0a00);
    setPixel (p.graticuleImage, 5, 5, 0x00140a01);
    p.indexGraticule();
    p.sumScreen();
    EXPECT_EQ (pixelAt (p.screenImage, 5, 5), 0xffff1401u);   // 250 + 20 gives 255

    for (const auto seed : { 1, 2, 3 })
    {
        fillRandom (p.phosphorImage, seed, seed == 1);
        fillRandom (p.graticuleImage, seed + 100, false);
        p.indexGraticule();
        p.sumScreen();

        // The plain form: each colour byte clampToByte (phosphor + graticule), alpha 255.
        int wrong = 0;

        for (int y = 0; y < 480; ++y)
        {
            for (int x = 0; x < 640; ++x)
            {
                const auto a = pixelAt (p.phosphorImage, x, y);
                const auto b = pixelAt (p.graticuleImage, x, y);
                std::uint32_t expected = 0xff000000u;

                for (int shift = 0; shift < 24; shift += 8)
                    expected |= (std::uint32_t) clampToByte ((float) ((a >> shift) & 0xff) + (float) ((b >> shift) & 0xff)) << shift;

                wrong += pixelAt (p.screenImage, x, y) != expected ? 1 : 0;
            }
        }

        EXPECT_EQ (wrong, 0) << seed;
    }
}

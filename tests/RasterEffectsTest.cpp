// The raster effects: copy, power squeeze with its spot, switch fade, roll,
// interference streaks and snow, on rasters whose pixels say where they came from.

#include "screen/FramePipeline.h"
#include "screen/PixelOps.h"
#include "screen/RasterOps.h"
#include "tests/RasterTestSupport.h"
#include "tests/ScreenReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace screentest;
using namespace rastertest;

namespace
{
/** What a juce::Graphics fill of one colour over a single pixel gives. */
std::uint32_t filledOver (std::uint32_t pixel, juce::Colour colour)
{
    auto one = newRaster (1, 1);
    setPixel (one, 0, 0, pixel);
    juce::Graphics g (one);
    g.setColour (colour);
    g.fillRect (0, 0, 1, 1);
    return pixelAt (one, 0, 0);
}

struct RasterFixture : ::testing::Test
{
    ScreenRig rig;
    TubeProbe& p = *rig.probe;
};
} // namespace

//==============================================================================
TEST_F (RasterFixture, CopyTakesAlphaAndStaysInsideTheRaster)
{
    auto source = newRaster();
    fillRandom (source, 7, false);

    // A wider, taller destination has another line stride; only its 640 x 480 corner changes.
    auto destination = newRaster (700, 500);
    fillRandom (destination, 8, false);
    const auto before = copyOf (destination);

    p.copyImagePixels (source, destination);

    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x)
            ASSERT_EQ (pixelAt (destination, x, y), x < 640 && y < 480 ? pixelAt (source, x, y) : pixelAt (before, x, y))
                << x << "," << y;
}

//==============================================================================
TEST_F (RasterFixture, PowerTransitionAtFullSizeWithoutSpotChangesNothing)
{
    fillRandom (p.screenImage, 11, true);
    const auto before = copyOf (p.screenImage);

    p.drawPowerTransition (1.0f, 1.0f, 0.0f);
    EXPECT_EQ (differingPixels (p.screenImage, before), 0);

    // A negative brightness draws no spot either.
    p.drawPowerTransition (1.0f, 1.0f, -0.5f);
    EXPECT_EQ (differingPixels (p.screenImage, before), 0);

    // The saved copy is the picture as it was.
    EXPECT_EQ (differingPixels (p.scratchImage, before), 0);
}

TEST_F (RasterFixture, PowerTransitionMatchesItsGraphicsForm)
{
    // Along both ramps and past their ends: whole-width pictures of every
    // height, narrowing strips, the last dot, collapsed and near-unscaled ones.
    const float hScales[] = { 1.0f, 0.999f, 0.9995f, 0.99999f, 1.001f, 0.75f, 0.43f, 0.1f, 0.002f, 0.0f };
    const float vScales[] = { 1.0f, 0.9995f, 0.99999f, 1.0015f, 0.99f, 0.9f, 0.75f, 0.618f, 0.5f, 0.342857f, 0.25f, 0.1f, 0.0333f,
                              0.01f, 0.003f, 0.0f };
    const float brightnesses[] = { 0.0f, 0.1f, 0.32f, 0.775f, 1.0f };
    juce::Random choose (515);
    int cases = 0;

    for (const auto opaque : { true, false })
    {
        for (const auto h : hScales)
        {
            for (const auto v : vScales)
            {
                const auto b = brightnesses[choose.nextInt (5)];
                fillRandom (p.screenImage, cases, opaque);
                auto expected = copyOf (p.screenImage);

                p.drawPowerTransition (h, v, b);
                reference::powerTransition (expected, h, v, b);

                ASSERT_EQ (differingPixels (p.screenImage, expected), 0)
                    << h << " x " << v << ", brightness " << b << (opaque ? "" : ", translucent");
                ++cases;
            }
        }
    }

    // Scales anywhere, a little beyond the ramps' range too.
    for (int round = 0; round < 40; ++round)
    {
        const auto h = round % 3 == 0 ? 1.0f : choose.nextFloat() * 1.2f;
        const auto v = choose.nextFloat() * 1.2f;
        const auto b = choose.nextFloat();
        fillRandom (p.screenImage, 1000 + round, round % 2 == 0);
        auto expected = copyOf (p.screenImage);

        p.drawPowerTransition (h, v, b);
        reference::powerTransition (expected, h, v, b);
        ASSERT_EQ (differingPixels (p.screenImage, expected), 0) << h << " x " << v << ", brightness " << b;
    }

    // The spot alone at every brightness over a smooth picture.
    for (const auto b : { 0.05f, 0.4f, 0.8f, 1.0f, 1.5f })
    {
        fillCoded (p.screenImage);
        auto expected = copyOf (p.screenImage);
        p.drawPowerTransition (1.0f, 0.6f, b);
        reference::powerTransition (expected, 1.0f, 0.6f, b);
        ASSERT_EQ (differingPixels (p.screenImage, expected), 0) << b;
    }
}

namespace
{
struct Squeeze
{
    const char* what;
    float hScale, vScale, brightness;
};

// Where the picture lands: x' = h x + (1 - h) 320, y' = v y + (1 - v) 240.
juce::Rectangle<float> squeezedPicture (const Squeeze& s)
{
    return { 320.0f - 320.0f * s.hScale, 240.0f - 240.0f * s.vScale, 640.0f * s.hScale, 480.0f * s.vScale };
}

// The spot's radii.
juce::Point<float> spotRadii (const Squeeze& s)
{
    return { s.hScale * 320.0f + 5.0f, s.vScale * 240.0f + 5.0f };
}

bool insideEllipse (float x, float y, juce::Point<float> radii, float grow)
{
    const auto dx = (x - 320.0f) / (radii.x + grow);
    const auto dy = (y - 240.0f) / (radii.y + grow);
    return dx * dx + dy * dy <= 1.0f;
}
} // namespace

TEST_F (RasterFixture, PowerSqueezeReadsNoRowItDoesNotMark)
{
    // The ramps' own scales (a line opening out, a strip narrowing to the
    // last dot) and others: each squeeze over a picture and over the same
    // picture with every unmarked row swapped for other noise must agree.
    struct Squeeze { float h, v; int mostRows; };
    const Squeeze squeezes[] = {
        { 1.0f, 0.003f, 12 }, { 1.0f, 0.0031f, 12 }, { 1.0f, 0.004f, 16 }, { 1.0f, 0.01f, 32 }, { 1.0f, 0.0571f, 480 },
        { 1.0f, 0.3f, 480 }, { 1.0f, 0.9f, 480 }, { 0.71f, 0.003f, 12 }, { 0.2f, 0.003f, 12 }, { 0.002f, 0.003f, 12 },
        { 1.0f, 0.75f, 480 }, { 0.5f, 0.5f, 480 }, { 1.0f, 1.2f, 480 }, { 0.9f, 0.0f, 480 },
    };

    std::array<bool, 480> rows {};
    int marked = 0;

    for (const auto& s : squeezes)
    {
        rows.fill (false);

        if (! markSqueezeSourceRows (s.h, s.v, rows.data(), (int) rows.size()))
            continue;

        ++marked;
        const auto count = (int) std::count (rows.begin(), rows.end(), true);
        EXPECT_LE (count, s.mostRows) << s.h << " x " << s.v;

        fillRandom (p.screenImage, 77, true);
        auto garbled = copyOf (p.screenImage);
        auto other = newRaster();
        fillRandom (other, 78, true);

        for (int y = 0; y < 480; ++y)
            if (! rows[(size_t) y])
                for (int x = 0; x < 640; ++x)
                    setPixel (garbled, x, y, pixelAt (other, x, y));

        p.drawPowerTransition (s.h, s.v, 0.5f);
        const auto fromWhole = copyOf (p.screenImage);
        p.screenImage = garbled;
        p.drawPowerTransition (s.h, s.v, 0.5f);

        ASSERT_EQ (differingPixels (p.screenImage, fromWhole), 0) << s.h << " x " << s.v << ", " << count << " rows marked";
    }

    // Near-unscaled squeezes are blits, and a collapsed one reads nothing: those say "any row".
    EXPECT_EQ (marked, 13);
    EXPECT_FALSE (markSqueezeSourceRows (1.0f, 1.0f, rows.data(), (int) rows.size()));
    EXPECT_FALSE (markSqueezeSourceRows (1.0f, 0.0f, rows.data(), (int) rows.size()));
}

TEST_F (RasterFixture, PowerTransitionSqueezesAboutTheCentreUnderTheSpot)
{
    // The ramps' own values: power-off at levels 0.7, 0.4, 0.1 and its last
    // stage, and power-on at level 0.2.
    const Squeeze cases[] = {
        { "off 0.7", 1.0f, 0.25f, 0.775f },
        { "off 0.4", (0.4f - 0.25f) / 0.35f, 0.003f, 1.0f },
        { "off 0.1", 0.002f, 0.003f, 0.4f },
        { "off last", 0.002f, 0.003f, 0.8f },
        { "on 0.2", 1.0f, (0.2f - 0.08f) / 0.35f, 0.32f },
        { "strip", 1.0f, 0.003f, 0.0f },
        { "narrow", 0.43f, 0.5f, 0.0f },
    };

    constexpr std::uint32_t colour = 0xff3060c0u;

    for (const auto& s : cases)
    {
        SCOPED_TRACE (s.what);
        p.screenImage.clear (p.screenImage.getBounds(), juce::Colour (colour));
        p.drawPowerTransition (s.hScale, s.vScale, s.brightness);

        const auto picture = squeezedPicture (s);
        const auto radii = spotRadii (s);
        const auto spot = s.brightness > 0.0f;
        int lit = 0;

        for (int y = 0; y < 480; ++y)
        {
            for (int x = 0; x < 640; ++x)
            {
                const auto px = (float) x + 0.5f;
                const auto py = (float) y + 0.5f;
                const auto v = pixelAt (p.screenImage, x, y);
                ASSERT_EQ (v >> 24, 0xffu);

                const auto nearPicture = picture.expanded (1.0f).contains (px, py);
                const auto nearSpot = spot && insideEllipse (px, py, radii, 1.0f);

                if (! nearPicture && ! nearSpot)
                    ASSERT_EQ (v, black) << x << "," << y;
                else
                    lit += v != black ? 1 : 0;

                // Whole pixels of the picture away from the spot keep their colour.
                if (! spot && picture.reduced (1.0f).contains (px, py))
                {
                    ASSERT_EQ (v, colour) << x << "," << y;
                }
            }
        }

        EXPECT_GT (lit, 0);

        if (spot)
        {
            // The spot is brightest at the centre, the colour of a warm white
            // at the brightness's alpha, and fades towards its rim.
            const auto centre = pixelAt (p.screenImage, 320, 240);
            const auto rim = pixelAt (p.screenImage, 320 + (int) (radii.x * 0.8f), 240);
            EXPECT_GT (byteOf (centre, 1), byteOf (rim, 1));
        }
    }
}

TEST_F (RasterFixture, PowerOffLeavesAStripThenADotUnderASmallSpot)
{
    constexpr std::uint32_t colour = 0xff3060c0u;

    // hScale 1, vScale 0.003: a strip 1.44 rows high over rows 239.28 .. 240.72.
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colour (colour));
    p.drawPowerTransition (1.0f, 0.003f, 0.0f);

    for (int y = 0; y < 480; ++y)
    {
        const auto v = pixelAt (p.screenImage, 100, y);

        if (y == 239 || y == 240)
            EXPECT_NEAR (byteOf (v, 1), 0.72 * 0x60, 4.0) << y;
        else
            EXPECT_EQ (v, black) << y;
    }

    // (0.002, 0.003, 0.8) on a dark picture: the spot has radii 5.64 by 5.72
    // and alpha 204 at its centre, in the colour (242, 255, 247).
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::black);
    p.drawPowerTransition (0.002f, 0.003f, 0.8f);

    int maxGreen = 0;

    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const auto v = pixelAt (p.screenImage, x, y);
            maxGreen = std::max (maxGreen, byteOf (v, 1));

            if (! insideEllipse ((float) x + 0.5f, (float) y + 0.5f, { 5.64f, 5.72f }, 0.75f))
            {
                ASSERT_EQ (v, black) << x << "," << y;
            }
        }
    }

    EXPECT_LE (maxGreen, 204);
    // The pixel at the centre lies about 0.7 of a pixel from the spot's middle.
    EXPECT_GE (maxGreen, (int) (204.0f * (1.0f - 1.0f / 5.64f)));

    const auto centre = pixelAt (p.screenImage, 320, 240);
    EXPECT_NEAR (byteOf (centre, 2), byteOf (centre, 1) * 242.0 / 255.0, 2.0);
    EXPECT_NEAR (byteOf (centre, 0), byteOf (centre, 1) * 247.0 / 255.0, 2.0);

    // Both radii reach about 5.7 pixels.
    EXPECT_NE (pixelAt (p.screenImage, 324, 240), black);
    EXPECT_NE (pixelAt (p.screenImage, 320, 244), black);
    EXPECT_NE (pixelAt (p.screenImage, 315, 240), black);
    EXPECT_NE (pixelAt (p.screenImage, 320, 235), black);
}

//==============================================================================
namespace
{
struct Band
{
    int y, h, shift;
    bool line;
    float lineHeight;
};

struct Bar
{
    float top, height;
};

/** The draws of one switch fade, in their order, from a copy of the tube's generator. */
struct FadePlan
{
    FadePlan (juce::Random r, float amount)
    {
        for (int y = 0; y < 480;)
        {
            Band b { y, 6 + r.nextInt (40), 0, false, 0.0f };
            b.shift = (int) ((r.nextFloat() * 2.0f - 1.0f) * amount * 640.0f * 0.35f);
            b.line = r.nextFloat() < amount * 0.35f + 0.05f;

            if (b.line)
                b.lineHeight = r.nextFloat() * 2.0f + 1.0f;

            bands.push_back (b);
            y += b.h;
        }

        for (int i = (int) (amount * 6.0f); i > 0; --i)
        {
            Bar bar {};
            bar.height = r.nextFloat() * 6.0f + 2.0f;
            bar.top = r.nextFloat() * 480.0f;
            bars.push_back (bar);
        }

        after = r;
    }

    int firstLine() const
    {
        for (size_t i = 0; i < bands.size(); ++i)
            if (bands[i].line)
                return (int) i;

        return (int) bands.size();
    }

    bool touchedByBar (int row) const
    {
        for (const auto& b : bars)
            if ((float) row + 1.0f > b.top && (float) row < b.top + b.height)
                return true;

        return false;
    }

    std::vector<Band> bands;
    std::vector<Bar> bars;
    juce::Random after;
};

/** A seed whose fade at this amount draws its first line at band 2 or later and has a line after that. */
std::int64_t seedWithLateLine (float amount)
{
    juce::Random seeds (77);

    for (;;)
    {
        const auto seed = seeds.nextInt64();
        const FadePlan plan (juce::Random (seed), amount);
        const auto first = plan.firstLine();

        if (first >= 2 && first + 2 < (int) plan.bands.size())
            return seed;
    }
}
} // namespace

TEST_F (RasterFixture, SwitchFadeBreaksThePictureIntoBandsAsDrawn)
{
    for (const auto amount : { 0.0f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (amount);
        fillCoded (p.screenImage);
        const auto original = copyOf (p.screenImage);

        const auto seed = seedWithLateLine (amount);
        p.random.setSeed (seed);
        const FadePlan plan (juce::Random (seed), amount);

        p.applySwitchFade (amount);

        // Exactly the planned draws were taken, so later effects continue the same stream.
        EXPECT_TRUE (sameStream (p.random, plan.after));
        EXPECT_EQ ((int) plan.bars.size(), (int) (amount * 6.0f));

        const auto lineAlpha = amount * 0.5f + 0.25f;
        const auto first = plan.firstLine();
        int maxShift = 0;

        for (size_t i = 0; i < plan.bands.size(); ++i)
        {
            const auto& b = plan.bands[i];
            maxShift = std::max (maxShift, std::abs (b.shift));

            for (int y = b.y; y < std::min (b.y + b.h, 480); ++y)
            {
                // Scratch lines (up to 3 rows) and dark bars are checked apart.
                if (plan.touchedByBar (y) || (b.line && y < b.y + 3))
                    continue;

                for (int x = 0; x < 640; x += 7)
                {
                    const auto from = x - b.shift;
                    const auto expected = from >= 0 && from < 640 ? pixelAt (original, from, y) : black;
                    const auto v = pixelAt (p.screenImage, x, y);

                    // The band that draws the first line is itself drawn before it, at full strength.
                    if ((int) i <= first)
                    {
                        ASSERT_EQ (v, expected) << x << "," << y;
                    }
                    else
                    {
                        // Drawn at the scratch line's opacity over black.
                        for (int k = 0; k < 3; ++k)
                            ASSERT_NEAR (byteOf (v, k), byteOf (expected, k) * lineAlpha, 2.0) << x << "," << y;
                    }
                }
            }
        }

        // Shifts stay under 0.35 of the width at the full amount.
        EXPECT_LE (maxShift, (int) (amount * 224.0f));
        if (amount == 0.0f)
        {
            EXPECT_EQ (maxShift, 0);
        }

        // The first scratch line lies along the top of its band: white at the line's alpha over the band.
        const auto& lined = plan.bands[(size_t) first];

        if (! plan.touchedByBar (lined.y))
        {
            const auto from = 320 - lined.shift;
            const auto under = pixelAt (original, from, lined.y);
            EXPECT_EQ (pixelAt (p.screenImage, 320, lined.y), filledOver (under, juce::Colours::white.withAlpha (lineAlpha)));
        }
    }
}

TEST_F (RasterFixture, SwitchFadeAtFullAmountDrawsSixDarkBars)
{
    // A flat grey picture, so a bar shows as 40 % of its neighbourhood.
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colour (0xffc8c8c8u));
    p.random.setSeed (0x5eed99);
    const FadePlan plan (juce::Random (0x5eed99), 1.0f);
    ASSERT_EQ (plan.bars.size(), 6u);

    p.applySwitchFade (1.0f);

    int checked = 0;

    for (const auto& bar : plan.bars)
    {
        // A row wholly inside this bar and no other.
        const auto row = (int) std::ceil (bar.top);
        int bars = 0;

        for (const auto& other : plan.bars)
            bars += (float) row + 1.0f > other.top && (float) row < other.top + other.height ? 1 : 0;

        if (row + 1 > (int) (bar.top + bar.height) || row >= 480 || bars != 1)
            continue;

        // Columns 224..415 are never uncovered by a band's shift. Beneath the
        // bar lies the grey at 75 % or more (a scratch line lightens it);
        // the bar keeps 40 % of that.
        for (int x = 230; x < 410; x += 30)
        {
            const auto v = pixelAt (p.screenImage, x, row);
            EXPECT_GE (byteOf (v, 1), (int) (0.4f * 0.75f * 200.0f) - 2) << x << "," << row;
            EXPECT_LE (byteOf (v, 1), (int) (0.41f * 255.0f)) << x << "," << row;
        }

        ++checked;
    }

    EXPECT_GT (checked, 0);
}

TEST_F (RasterFixture, SwitchFadeAmountsOutsideTheRangeActAsItsEnds)
{
    for (const auto& [given, acts] : { std::pair { 4.0f, 1.0f }, { -2.0f, 0.0f },
                                      { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
    {
        fillCoded (p.screenImage);
        p.random.setSeed (5);
        p.applySwitchFade (acts);
        const auto expected = copyOf (p.screenImage);

        fillCoded (p.screenImage);
        p.random.setSeed (5);
        p.applySwitchFade (given);
        EXPECT_EQ (differingPixels (p.screenImage, expected), 0) << given;
    }
}

TEST_F (RasterFixture, SwitchFadeMatchesItsGraphicsForm)
{
    juce::Random seeds (606);

    for (const auto opaque : { true, false })
    {
        for (const auto amount : { 0.0f, 0.05f, 0.2f, 0.33f, 0.5f, 0.77f, 0.9f, 1.0f })
        {
            for (int round = 0; round < 4; ++round)
            {
                const auto seed = seeds.nextInt64();
                fillRandom (p.screenImage, seed, opaque);
                auto expected = copyOf (p.screenImage);

                p.random.setSeed (seed);
                p.applySwitchFade (amount);

                juce::Random replay (seed);
                reference::switchFade (expected, replay, amount);

                ASSERT_EQ (differingPixels (p.screenImage, expected), 0) << amount << (opaque ? " opaque" : " translucent");
                ASSERT_TRUE (sameStream (p.random, replay));
            }
        }
    }
}

//==============================================================================
TEST_F (RasterFixture, RollMatchesItsGraphicsForm)
{
    // Translucent pixels blend over what was there; rows outside 0..479 leave some rows alone.
    for (const auto opaque : { true, false })
    {
        for (const auto rows : { 0, 1, 2, 119, 240, 276, 478, 479, -1, -300, 480, 700, 1000 })
        {
            for (const auto band : { 12, 14, 16, 0, -3, 600 })
            {
                for (const auto edgeLine : { false, true })
                {
                    fillRandom (p.screenImage, rows * 31 + band, opaque);
                    auto expected = copyOf (p.screenImage);

                    p.rollRaster (rows, band, edgeLine);
                    reference::roll (expected, rows, band, edgeLine);

                    ASSERT_EQ (differingPixels (p.screenImage, expected), 0)
                        << rows << " rows, band " << band << (edgeLine ? ", line" : "") << (opaque ? "" : ", translucent");
                }
            }
        }
    }
}

TEST_F (RasterFixture, RollWrapsRowsUnderAFrameBar)
{
    struct Roll { int rows, band; bool edgeLine; };
    const Roll rolls[] = { { 0, 12, false }, { 0, 14, true }, { 1, 12, false }, { 60, 12, false }, { 119, 12, false },
                           { 240, 12, false }, { 240, 12, true }, { 276, 14, true }, { 240, 16, true },
                           { 466, 16, true }, { 479, 12, true } };

    const auto line = juce::Colours::white.withAlpha (0.18f);
    ASSERT_EQ (line.getAlpha(), 0x2e);

    for (const auto& r : rolls)
    {
        SCOPED_TRACE (juce::String (r.rows) + " rows, band " + juce::String (r.band) + (r.edgeLine ? ", line" : ""));
        fillCoded (p.screenImage);
        p.rollRaster (r.rows, r.band, r.edgeLine);

        for (int y = 0; y < 480; ++y)
        {
            const auto fromRow = ((y - r.rows) % 480 + 480) % 480;
            const auto inBar = y >= r.rows - r.band + 2 && y < r.rows + 2;
            const auto onLine = r.edgeLine && y >= r.rows + 2 && y < r.rows + 4;

            for (int x = 0; x < 640; x += 13)
            {
                const auto expected = inBar ? black : onLine ? filledOver (coded (x, fromRow), line) : coded (x, fromRow);
                ASSERT_EQ (pixelAt (p.screenImage, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F (RasterFixture, RollBlackensTheRowsThePartNames)
{
    fillCoded (p.screenImage);
    p.rollRaster (0, 12, false);

    // In place, with rows 0 and 1 dark.
    for (int y = 0; y < 480; ++y)
        EXPECT_EQ (pixelAt (p.screenImage, 5, y), y < 2 ? black : coded (5, y)) << y;

    // Half way: the halves swap and rows 230..241 are dark; the line lightens 242 and 243.
    fillCoded (p.screenImage);
    p.rollRaster (240, 12, true);

    for (int y = 225; y < 250; ++y)
    {
        const auto v = pixelAt (p.screenImage, 5, y);
        const auto saved = coded (5, (y + 240) % 480);

        if (y >= 230 && y <= 241)
            EXPECT_EQ (v, black) << y;
        else if (y == 242 || y == 243)
            EXPECT_GT (byteOf (v, 1), byteOf (saved, 1)) << y;
        else
            EXPECT_EQ (v, saved) << y;
    }
}

//==============================================================================
namespace
{
struct Streak
{
    float y, height, alpha, width, x;
    bool thick;
};

std::vector<Streak> planStreaks (juce::Random& r)
{
    std::vector<Streak> streaks ((size_t) (r.nextInt (5) + 3));

    for (auto& s : streaks)
    {
        s.y = r.nextFloat() * 480.0f;
        s.thick = r.nextFloat() < 0.3f;
        s.height = s.thick ? r.nextFloat() * 18.0f + 6.0f : r.nextFloat() * 3.0f + 1.0f;
        s.alpha = r.nextFloat() * 0.6f + 0.35f;
        s.width = (r.nextFloat() * 0.8f + 0.6f) * 640.0f;
        s.x = r.nextFloat() * 640.0f * 0.4f - 128.0f;
    }

    return streaks;
}
} // namespace

TEST_F (RasterFixture, StreaksAreTranslucentWhiteBarsFromTheLeft)
{
    int counts[8] = {};
    juce::Random seeds (2024);

    // Seeds spread over the whole range: JUCE's generator gives small first values for small seeds.
    for (int round = 0; round < 60; ++round)
    {
        const auto seed = seeds.nextInt64();
        p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::black);
        p.random.setSeed (seed);
        juce::Random replay (seed);
        const auto streaks = planStreaks (replay);
        ++counts[streaks.size()];

        {
            juce::Graphics g (p.screenImage);
            p.drawInterferenceStreaks (g);
        }

        ASSERT_TRUE (sameStream (p.random, replay)) << seed;

        for (int y = 0; y < 480; ++y)
        {
            bool touched = false;

            for (const auto& s : streaks)
                touched = touched || ((float) y + 1.0f > s.y && (float) y < s.y + s.height);

            for (int x = 0; x < 640; x += 5)
            {
                const auto v = pixelAt (p.screenImage, x, y);
                ASSERT_TRUE (byteOf (v, 0) == byteOf (v, 1) && byteOf (v, 1) == byteOf (v, 2)) << "grey";

                if (! touched)
                {
                    ASSERT_EQ (v, black) << seed << ": " << x << "," << y;
                }
            }
        }

        for (const auto& s : streaks)
        {
            EXPECT_GE (s.x, -128.0f);
            EXPECT_LT (s.x, 128.0f);
            EXPECT_GE (s.width, 384.0f);
            EXPECT_LT (s.width, 896.0f);

            // A whole pixel of the streak is at least as light as its own white.
            const auto row = (int) std::ceil (s.y);
            const auto column = std::max (0, (int) std::ceil (s.x));

            if ((float) row + 1.0f <= s.y + s.height && row < 480)
            {
                EXPECT_GE (byteOf (pixelAt (p.screenImage, column, row), 1), (int) (s.alpha * 255.0f) - 2) << seed;
            }
        }
    }

    // Three to seven streaks, each count seen.
    for (int n = 3; n <= 7; ++n)
        EXPECT_GT (counts[n], 0) << n;
}

//==============================================================================
TEST_F (RasterFixture, SnowMatchesThePlainFormAndItsNoise)
{
    const float amounts[] = { 0.0f, 0.1f, 0.5f, 0.38f, 0.999f, 1.0f, 1.7f, -0.3f,
                              std::numeric_limits<float>::quiet_NaN() };

    for (const auto amount : amounts)
    {
        SCOPED_TRACE (amount);
        fillRandom (p.screenImage, 21, false);
        auto expected = copyOf (p.screenImage);

        p.random.setSeed (1234);
        juce::Random replay (1234);
        p.drawSnow (amount);

        auto noise = newRaster (160, 120);
        reference::fillSnow (noise, replay);
        EXPECT_EQ (differingPixels (p.snowImage, noise), 0) << "noise bytes, the rest 0";
        EXPECT_TRUE (sameStream (p.random, replay)) << "19200 draws";

        reference::mixSnow (expected, noise, amount);
        EXPECT_EQ (differingPixels (p.screenImage, expected), 0);
    }
}

TEST_F (RasterFixture, SnowMixesHalfAndHalfAndIsGrey)
{
    fillRandom (p.screenImage, 3, false);
    const auto before = copyOf (p.screenImage);
    p.drawSnow (0.5f);

    for (const auto& [x, y] : { std::pair { 0, 0 }, { 13, 7 }, { 639, 479 }, { 320, 240 } })
    {
        const int s = pixelAt (p.snowImage, x / 4, y / 4) & 0xff;
        const auto v = pixelAt (p.screenImage, x, y);
        const auto c = pixelAt (before, x, y);

        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (byteOf (v, k), (128 * s + 128 * byteOf (c, k)) >> 8);

        EXPECT_EQ (v >> 24, c >> 24) << "alpha stays";
    }

    // At full strength every pixel is the grey of its 4 x 4 block, whatever was there.
    p.drawSnow (1.0f);

    for (int y = 0; y < 480; y += 3)
    {
        for (int x = 0; x < 640; x += 3)
        {
            const auto s = pixelAt (p.snowImage, x / 4, y / 4) & 0xffu;
            ASSERT_EQ (pixelAt (p.screenImage, x, y), (pixelAt (before, x, y) & 0xff000000u) | s << 16 | s << 8 | s);
        }
    }
}

TEST_F (RasterFixture, SnowRepeatsFromTheSameSeed)
{
    auto snowFrom = [this] (std::int64_t seed)
    {
        fillCoded (p.screenImage);
        p.random.setSeed (seed);
        p.drawSnow (0.7f);
        return std::pair { copyOf (p.screenImage), copyOf (p.snowImage) };
    };

    const auto [a, noiseA] = snowFrom (42);
    const auto [b, noiseB] = snowFrom (42);
    const auto [c, noiseC] = snowFrom (43);

    EXPECT_EQ (differingPixels (a, b), 0);
    EXPECT_EQ (differingPixels (noiseA, noiseB), 0);
    EXPECT_GT (differingPixels (a, c), 300000);
    EXPECT_GT (differingPixels (noiseA, noiseC), 19000);
}

TEST (RasterOps, SnowRowMatchesThePlainRuleForEveryStrength)
{
    juce::Random random (17);
    std::vector<std::uint32_t> row (643), snow (161);

    for (auto& v : snow)
        v = (std::uint32_t) random.nextInt();

    for (int a = 0; a <= 256; ++a)
    {
        for (auto& v : row)
            v = (std::uint32_t) random.nextInt();

        auto fast = row;
        // An odd length takes the tail of the row one pixel at a time.
        rasterops::mixSnowRow (fast.data(), reinterpret_cast<const std::uint8_t*> (snow.data()), 4, (int) fast.size(), a);

        for (size_t x = 0; x < row.size(); ++x)
        {
            const auto s = (int) (snow[x / 4] & 0xffu);
            std::uint32_t expected = row[x] & 0xff000000u;

            for (int k = 0; k < 3; ++k)
                expected |= (std::uint32_t) ((a * s + (256 - a) * byteOf (row[x], k)) >> 8) << (8 * k);

            ASSERT_EQ (fast[x], expected) << a << " at " << x;
        }
    }
}

TEST (RasterOps, RowBlendsGiveJuceBytes)
{
    juce::Random random (23);

    for (int round = 0; round < 400; ++round)
    {
        // Colours as JUCE premultiplies them, at every alpha including 0 and 255.
        const auto alpha = (juce::uint8) (round < 256 ? round : random.nextInt (256));
        const auto colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha (alpha).getPixelARGB();

        std::vector<std::uint32_t> row (37), source (37);

        for (size_t i = 0; i < row.size(); ++i)
        {
            row[i] = (std::uint32_t) random.nextInt();
            // Premultiplied source pixels, some opaque, some clear.
            source[i] = juce::Colour ((juce::uint32) random.nextInt())
                            .withAlpha ((juce::uint8) (i % 5 == 0 ? 255 : i % 7 == 0 ? 0 : random.nextInt (256)))
                            .getPixelARGB().getNativeARGB();
        }

        auto solid = row;
        pixelops::blendRow (solid.data(), (int) solid.size(), colour.getNativeARGB());

        auto drawn = row;
        rasterops::blendImageRow (source.data(), drawn.data(), (int) drawn.size());

        for (size_t i = 0; i < row.size(); ++i)
        {
            auto pixelOf = [] (std::uint32_t v)
            {
                return juce::PixelARGB ((juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v);
            };

            auto expectedSolid = pixelOf (row[i]);
            auto expectedDrawn = pixelOf (row[i]);
            const auto s = pixelOf (source[i]);
            expectedSolid.blend (colour);
            expectedDrawn.blend (s);

            ASSERT_EQ (solid[i], expectedSolid.getNativeARGB()) << (int) alpha << " at " << i;
            ASSERT_EQ (drawn[i], expectedDrawn.getNativeARGB()) << i;
        }
    }

    std::vector<std::uint32_t> opaque (13, 0xff102030u);
    EXPECT_TRUE (rasterops::isOpaqueRow (opaque.data(), 13));
    opaque[12] = 0xfe102030u;
    EXPECT_FALSE (rasterops::isOpaqueRow (opaque.data(), 13));
    opaque[12] = 0xff102030u;
    opaque[2] = 0x7fffffffu;
    EXPECT_FALSE (rasterops::isOpaqueRow (opaque.data(), 13));
}


// Reception trouble on the test card: the timed clean windows, the tearing,
// ghost, veil, drifting bar, snow and roll, checked against their plain forms.

#include "screen/JuceRandomSteps.h"
#include "screen/PixelOps.h"
#include "screen/RasterOps.h"
#include "screen/ReceptionTrouble.h"
#include "tests/RasterTestSupport.h"
#include "tests/ScreenReference.h"
#include "tests/VectorLevels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace screentest;
using namespace rastertest;

namespace
{
constexpr double frameStep = 1.0 / 60.0;

/** The level the stage draws from a generator in this state at card time t. */
float levelFrom (juce::Random& r, double t)
{
    return (float) std::clamp ((0.62 + 0.18 * r.nextDouble()) * (1.0 - reception::cleanness (t)), 0.0, 1.0);
}

struct TroubleFixture : ::testing::Test
{
    ScreenRig rig;
    TubeProbe& p = *rig.probe;

    /** Runs the stage and its plain form from the same state; both rasters and
        generators must agree. The raster is the card-like one, or random bytes
        (translucent pixels too) when given a seed for them. */
    void expectPlainForm (double t, std::int64_t seed, double countdown = 0.0, std::int64_t rasterSeed = 0, bool veil = false,
                          bool textsToCome = false)
    {
        SCOPED_TRACE ("t " + juce::String (t) + ", seed " + juce::String (seed) + ", countdown " + juce::String (countdown)
                      + (veil ? ", veiled" : "") + (textsToCome ? " but for the texts' rows" : ""));

        if (rasterSeed != 0)
            fillRandom (p.screenImage, rasterSeed, false);
        else
            fillCard (p.screenImage);

        auto expected = copyOf (p.screenImage);
        auto noise = newRaster (160, 120);

        p.pictureTime = t;
        p.dt = frameStep;
        p.rollCountdown = countdown;
        p.random.setSeed (seed);
        const auto veiled = p.applyReceptionTrouble (veil ? TubeProbe::Veil::rows : TubeProbe::Veil::none, textsToCome)
                         != TubeProbe::Veil::none;

        juce::Random replay (seed);
        auto expectedCountdown = countdown;
        const auto level = levelFrom (replay, t);

        if (level >= 0.02f)
            reference::receptionTrouble (expected, noise, replay, level, t, frameStep, expectedCountdown);

        // Asked for, the veil goes on with the trouble, as if laid over the whole
        // raster after it; through a clean window it is left to the caller.
        EXPECT_EQ (veiled, veil && level >= 0.02f);

        if (veiled)
        {
            const juce::Image::BitmapData raster (expected, juce::Image::BitmapData::readWrite);
            const auto textRows = TubeProbe::osdRows();

            for (int y = 0; y < raster.height; ++y)
                if (! (textsToCome && (textRows[0].contains (y) || textRows[1].contains (y))))
                    pixelops::fadeRow (reinterpret_cast<std::uint32_t*> (raster.getLinePointer (y)), raster.width, 0x38);
        }

        EXPECT_EQ (differingPixels (p.screenImage, expected), 0);
        EXPECT_TRUE (sameStream (p.random, replay));
        EXPECT_EQ (p.rollCountdown, expectedCountdown);
    }
};

/** A seed whose first call at card time t starts a roll (its roll draw falls below 0.008). */
std::int64_t seedStartingRoll (double t)
{
    juce::Random seeds (31);

    for (;;)
    {
        const auto seed = seeds.nextInt64();
        juce::Random r (seed);

        if (levelFrom (r, t) <= 0.5f)
            continue;

        for (int i = 0; i < 40; ++i)
            r.nextFloat();

        for (int i = 0; i < 19200; ++i)
            r.nextInt();

        if (r.nextFloat() < 0.008f)
            return seed;
    }
}

/** A row spoilt one stage after another with the raster's own row functions:
    what the one-pass forms must give. */
std::vector<std::uint32_t> spoiltStageByStage (const std::uint32_t* source, int n, const reception::RowTrouble& t)
{
    std::vector<std::uint32_t> row ((size_t) n);
    rasterops::tearRow (source, row.data(), n, t.shift);
    rasterops::ghostRow (source, row.data(), n, t.ghostOffset, t.ghostWeight);
    pixelops::blendRow (row.data(), n, t.veil);

    if (t.bar != 0)
        pixelops::blendRow (row.data(), n, t.bar);

    rasterops::mixSnowRow (row.data(), t.snow, t.snowStride, n, t.snowAmount);
    pixelops::fadeRow (row.data(), n, t.fade);
    return row;
}
} // namespace

//==============================================================================
TEST (ReceptionTiming, CleanWindowsFollowTheFixedRhythm)
{
    // Seconds of card time where the trouble starts to fall away and where it is back.
    const double windows[][2] = { { 3.506, 5.682 }, { 14.634, 16.251 }, { 22.763, 25.020 },
                                  { 30.891, 32.589 }, { 42.019, 44.357 } };

    for (int k = 0; k < 5; ++k)
    {
        const auto w = reception::cleanWindow (k);
        EXPECT_NEAR (9.0 * k + w.start, windows[k][0], 0.0005) << k;
        EXPECT_NEAR (9.0 * k + w.start + w.length, windows[k][1], 0.0005) << k;

        // Every time the same.
        EXPECT_EQ (reception::cleanWindow (k).start, w.start);
        EXPECT_EQ (reception::cleanWindow (k).length, w.length);
    }

    // Period 1 (seed 7942) opens 5.634 s into its period, for 1.617 s.
    EXPECT_NEAR (reception::cleanWindow (1).start, 5.634, 0.0005);
    EXPECT_NEAR (reception::cleanWindow (1).length, 1.617, 0.0005);
}

TEST (ReceptionTiming, TroubleFadesOutAndBackOverAWindow)
{
    // No relief in the first 3.5 s.
    for (double t = 0.0; t < 3.5; t += 0.01)
        ASSERT_EQ (reception::cleanness (t), 0.0) << t;

    // 0.35 s in from each end the card is fully clean: 3.856 .. 5.332.
    for (double t = 3.857; t < 5.332; t += 0.005)
        ASSERT_EQ (reception::cleanness (t), 1.0) << t;

    EXPECT_NEAR (reception::cleanness (3.506 + 0.175), 0.5, 0.002);
    EXPECT_NEAR (reception::cleanness (5.682 - 0.175), 0.5, 0.002);
    EXPECT_GT (reception::cleanness (3.80), 0.0);
    EXPECT_LT (reception::cleanness (3.80), 1.0);
    EXPECT_EQ (reception::cleanness (5.69), 0.0);
    EXPECT_EQ (reception::cleanness (9.0), 0.0);
    EXPECT_EQ (reception::cleanness (15.5), 1.0);
}

TEST (ReceptionTiming, StrengthsAtTheEndsOfTheLevel)
{
    EXPECT_EQ (reception::ghostWeight (1.0f), 81);
    EXPECT_EQ (reception::ghostWeight (0.62f), 50);
    EXPECT_EQ (reception::ghostWeight (0.0f), 0);

    // The veil's alpha byte as JUCE rounds it.
    EXPECT_EQ (juce::Colour (0x808080u).withAlpha (1.0f * 0.1f).getAlpha(), 26);
    EXPECT_EQ (juce::Colour (0x808080u).withAlpha (0.62f * 0.1f).getAlpha(), 16);

    // The roll: 288 rows at its start, 276 once one 1/60 s frame is taken off.
    EXPECT_EQ (reception::rollRows (0.4), 288);
    EXPECT_EQ (reception::rollRows (0.4 - frameStep), 276);
    EXPECT_EQ (reception::rollRows (0.0), 0);
    EXPECT_EQ (reception::rollRows (-0.01), 0);

    // Offset (under 4) and wave (under 5) never tear a row by more than 8 pixels.
    for (const auto level : { 0.02f, 0.62f, 0.8f, 1.0f })
        for (int y = 0; y < 480; ++y)
            for (const auto offset : { -3, 0, 3 })
                ASSERT_LE (std::abs (reception::tearShift (offset, level, y, 0.37 * y)), 8);
}

TEST (ReceptionTiming, TheSnowsGeneratorStepsAsJucesOwn)
{
    // From seeds small, negative, past 48 bits and one step from wrapping, the
    // local steps give nextInt's values and leave the seed where it leaves it.
    for (const auto start : { (std::int64_t) 0, (std::int64_t) 1, (std::int64_t) -7, (std::int64_t) 0x123456789abcdefLL,
                              (std::int64_t) 0xffffffffffffLL, (std::int64_t) 0x5deece66dLL })
    {
        juce::Random random (start);
        auto seed = (std::uint64_t) random.getSeed();

        for (int i = 0; i < 20000; ++i)
        {
            seed = juceRandom::step (seed);
            ASSERT_EQ (juceRandom::value (seed), random.nextInt()) << start << ", draw " << i;
            ASSERT_EQ ((std::int64_t) seed, random.getSeed()) << start << ", draw " << i;
        }
    }
}

//==============================================================================
TEST (ReceptionRows, TearMovesRowsAndBlackensWhatItUncovers)
{
    std::vector<std::uint32_t> row (640);

    for (int x = 0; x < 640; ++x)
        row[(size_t) x] = 0xff000000u | ((std::uint32_t) x * 40503u);

    for (int shift = -12; shift <= 12; ++shift)
    {
        std::vector<std::uint32_t> out (640, 0x12345678u);
        rasterops::tearRow (row.data(), out.data(), 640, shift);

        for (int x = 0; x < 640; ++x)
        {
            const auto from = x - shift;
            ASSERT_EQ (out[(size_t) x], from >= 0 && from < 640 ? row[(size_t) from] : black) << shift << " at " << x;
        }
    }

    // Shifts past the row's length leave it all black.
    std::vector<std::uint32_t> out (640, 0u);
    rasterops::tearRow (row.data(), out.data(), 640, 900);
    EXPECT_EQ (std::count (out.begin(), out.end(), black), 640);
}

TEST (ReceptionRows, GhostMatchesThePlainRuleAndSparesTheFirstColumns)
{
    juce::Random random (5);
    std::vector<std::uint32_t> source (643), row (643);

    for (const auto weight : { 0, 1, 50, 81, 128, 255, 256 })
    {
        for (size_t i = 0; i < row.size(); ++i)
        {
            source[i] = (std::uint32_t) random.nextInt();
            row[i] = (std::uint32_t) random.nextInt();
        }

        auto fast = row;
        rasterops::ghostRow (source.data(), fast.data(), (int) fast.size(), 18, weight);

        for (size_t x = 0; x < row.size(); ++x)
        {
            auto expected = row[x];

            if (x >= 18)
            {
                expected &= 0xff000000u;

                for (int k = 0; k < 24; k += 8)
                {
                    const auto c = (int) ((row[x] >> k) & 0xffu);
                    const auto s = (int) ((source[x - 18] >> k) & 0xffu);
                    expected |= (std::uint32_t) ((c * (256 - weight) + s * weight) >> 8) << k;
                }
            }

            ASSERT_EQ (fast[x], expected) << weight << " at " << x;
        }
    }
}

TEST (ReceptionRows, OnePassGivesTheBytesOfTheStepsOneByOne)
{
    // Random rows (any alpha), every shift, ghosts from 0 to 24 pixels back,
    // weights and amounts to both ends,
    // with and without the bar, at widths no lane count divides, at every
    // vector level the machine has.
    forEachVectorLevel ([] (vectorlevel::Level)
    {
        juce::Random random (99);
        constexpr int margin = reception::rowMargin;
        std::vector<std::uint32_t> padded (640 + 2 * margin);
        std::vector<std::uint8_t> snow (4 * 170);

        for (int round = 0; round < 400; ++round)
        {
            const auto n = round < 40 ? round : 600 + random.nextInt (41);
            const auto* source = padded.data() + margin;

            for (auto& p : padded)
                p = (std::uint32_t) random.nextInt();

            // The eight pixels either side of the row read as opaque black.
            std::fill (padded.begin() + margin - 8, padded.begin() + margin, black);
            std::fill (padded.begin() + margin + n, padded.begin() + margin + n + 8, black);

            for (auto& v : snow)
                v = (std::uint8_t) random.nextInt (256);

            reception::RowTrouble t;
            t.shift = random.nextInt (17) - 8;
            t.ghostOffset = round % 4 == 0 ? 18 : random.nextInt (reception::rowMargin + 1);
            t.ghostWeight = round % 7 == 0 ? 256 * random.nextInt (2) : random.nextInt (257);
            t.veil = juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)).getPixelARGB().getNativeARGB();
            t.bar = round % 3 == 0 ? 0u : juce::Colours::black.withAlpha ((juce::uint8) random.nextInt (256)).getPixelARGB().getNativeARGB();
            t.snowStride = round % 2 == 0 ? 4 : 1;
            t.snow = snow.data();
            t.snowAmount = round % 5 == 0 ? 256 * random.nextInt (2) : random.nextInt (257);

            const auto expected = spoiltStageByStage (source, n, t);
            std::vector<std::uint32_t> fast ((size_t) n, 0u), plain ((size_t) n, 0u);
            reception::spoilRow (source, fast.data(), n, t);
            reception::spoilRowPlain (source, plain.data(), n, t);
            ASSERT_EQ (fast, expected) << "round " << round << ", width " << n;
            ASSERT_EQ (plain, expected) << "round " << round << ", width " << n;
        }
    });
}

TEST (ReceptionRows, TheShortcutsEdgesGiveTheBytesOfTheStepsOneByOne)
{
    // The cases the shortened lane arithmetic could get wrong, each against the
    // steps one by one: the ghost weight at the multiply-add's last and first
    // past it, veils and bars from none to opaque (and colours that are not
    // premultiplied, which go the long way), the fade at its ends, the noise's
    // amount at its ends and its other layout, and ghost offsets that spare
    // none, part or all of the first steps; on rows of random bytes, white,
    // opaque black and transparent, at widths no lane count divides.
    struct Case
    {
        const char* what;
        int ghostWeight;
        std::uint32_t veil, bar;
        int snowAmount, fade, snowStride, ghostOffset;
    };

    const Case cases[] = {
        { "the card's own",              50,  0x10080808u, 0x2e000000u, 60,  0x38, 4, 18 },
        { "ghost weight 127",            127, 0x10080808u, 0x2e000000u, 60,  0x38, 4, 18 },
        { "ghost weight 128",            128, 0x10080808u, 0x2e000000u, 60,  0x38, 4, 18 },
        { "no ghost",                    0,   0x10080808u, 0x2e000000u, 60,  0x38, 4, 18 },
        { "no veil",                     50,  0u,          0x2e000000u, 60,  0x38, 4, 18 },
        { "veil of alpha 1",             50,  0x01010101u, 0x2e000000u, 60,  0x38, 4, 18 },
        { "opaque veil",                 50,  0xff808080u, 0x2e000000u, 60,  0x38, 4, 18 },
        { "veil not premultiplied",      50,  0x10ffffffu, 0x2e000000u, 60,  0x38, 4, 18 },
        { "no bar",                      81,  0x1a0d0d0du, 0u,          97,  0x38, 4, 18 },
        { "bar of alpha 1",              81,  0x1a0d0d0du, 0x01000000u, 97,  0x38, 4, 18 },
        { "opaque bar",                  81,  0x1a0d0d0du, 0xff000000u, 97,  0x38, 4, 18 },
        { "bar not premultiplied",       81,  0x1a0d0d0du, 0x20ff0000u, 97,  0x38, 4, 18 },
        { "no snow",                     50,  0x10080808u, 0x2e000000u, 0,   0x38, 4, 18 },
        { "all snow",                    50,  0x10080808u, 0x2e000000u, 256, 0x38, 4, 18 },
        { "no fade",                     50,  0x10080808u, 0x2e000000u, 60,  0,    4, 18 },
        { "fade of alpha 1",             50,  0x10080808u, 0x2e000000u, 60,  1,    4, 18 },
        { "fade of alpha 255",           50,  0x10080808u, 0x2e000000u, 60,  255,  4, 18 },
        { "noise bytes side by side",    50,  0x10080808u, 0x2e000000u, 60,  0x38, 1, 18 },
        { "ghost from the first pixel",  50,  0x10080808u, 0x2e000000u, 60,  0x38, 4, 0 },
        { "ghost from pixel 7",          50,  0x10080808u, 0x2e000000u, 60,  0x38, 4, 7 },
        { "ghost from pixel 24",         127, 0x10080808u, 0x2e000000u, 60,  0x38, 4, 24 },
    };

    forEachVectorLevel ([&cases] (vectorlevel::Level)
    {
        juce::Random random (1234);
        constexpr int margin = reception::rowMargin;
        std::vector<std::uint8_t> snow (4 * 160);

        for (auto& v : snow)
            v = (std::uint8_t) random.nextInt (256);

        for (const auto& c : cases)
        {
            for (const auto fill : { 1u, 0xffffffffu, black, 0u })
            {
                for (const auto n : { 640, 633, 15, 8, 7 })
                {
                    std::vector<std::uint32_t> padded (640 + 2 * margin);

                    for (auto& p : padded)
                        p = fill == 1u ? (std::uint32_t) random.nextInt() : fill;

                    std::fill (padded.begin() + margin - 8, padded.begin() + margin, black);
                    std::fill (padded.begin() + margin + n, padded.begin() + margin + n + 8, black);
                    const auto* source = padded.data() + margin;

                    reception::RowTrouble t;
                    t.shift = random.nextInt (17) - 8;
                    t.ghostOffset = c.ghostOffset;
                    t.ghostWeight = c.ghostWeight;
                    t.veil = c.veil;
                    t.bar = c.bar;
                    t.snow = snow.data();
                    t.snowStride = c.snowStride;
                    t.snowAmount = c.snowAmount;
                    t.fade = c.fade;

                    const auto expected = spoiltStageByStage (source, n, t);
                    std::vector<std::uint32_t> fast ((size_t) n, 0u), plain ((size_t) n, 0u);
                    reception::spoilRow (source, fast.data(), n, t);
                    reception::spoilRowPlain (source, plain.data(), n, t);
                    ASSERT_EQ (fast, expected) << c.what << ", row of " << fill << ", width " << n;
                    ASSERT_EQ (plain, expected) << c.what << ", row of " << fill << ", width " << n;
                }
            }
        }
    });
}

//==============================================================================
TEST_F (TroubleFixture, TroubledFramesMatchThePlainForm)
{
    // The first 3.5 s: trouble between 0.62 and 0.80 on every frame, everything drawn.
    juce::Random seeds (8);

    for (const auto t : { 0.0, 0.5, 1.25, 2.0, 3.49 })
    {
        const auto seed = seeds.nextInt64();
        juce::Random r (seed);
        const auto level = levelFrom (r, t);
        EXPECT_GE (level, 0.62f);
        EXPECT_LE (level, 0.80f);
        expectPlainForm (t, seed);
    }

    // Fading into and out of a clean window, and late in the card's clock.
    for (const auto t : { 3.6, 3.8, 5.5, 14.7, 100.3, 1234.5 })
        expectPlainForm (t, seeds.nextInt64());
}

TEST_F (TroubleFixture, TheBarAnywhereAndRollsOfEveryDepthMatchThePlainForm)
{
    // The drifting bar from above the raster to below it, at fractional rows.
    for (const auto t : { 0.01, 0.77, 1.613, 2.5, 3.3, 9.2, 10.0, 11.3, 12.77, 13.9, 17.05, 19.6 })
        expectPlainForm (t, 40 + (std::int64_t) (t * 100.0));

    // Rolls of many depths (the countdown after this frame's step: 0.4 s gives
    // 276 rows; depths sharing factors with 480 rotate the rows in several
    // cycles; a crumb of countdown rolls by 0 rows), over opaque and
    // translucent rasters.
    for (const auto countdown : { 0.4, 0.35, 0.2 + frameStep, 0.1875 + frameStep, 0.05, frameStep + 1.0e-6 })
    {
        expectPlainForm (1.1, 7, countdown);
        expectPlainForm (2.2, 8, countdown, 3);
    }
}

TEST_F (TroubleFixture, ExtremeLevelsMatchThePlainForm)
{
    for (const auto level : { 0.02f, 0.3f, 0.62f, 1.0f })
    {
        SCOPED_TRACE (level);
        fillCard (p.screenImage);
        auto expected = copyOf (p.screenImage);
        auto noise = newRaster (160, 120);

        p.pictureTime = 2.5;
        p.rollCountdown = 0.0;
        p.random.setSeed (77);
        p.spoilReception (level);

        juce::Random replay (77);
        double countdown = 0.0;
        reference::receptionTrouble (expected, noise, replay, level, 2.5, p.dt, countdown);
        EXPECT_EQ (differingPixels (p.screenImage, expected), 0);
        EXPECT_TRUE (sameStream (p.random, replay));
    }
}

TEST_F (TroubleFixture, ACleanWindowLeavesTheCardAsDrawn)
{
    fillCard (p.screenImage);
    const auto card = copyOf (p.screenImage);

    for (const auto t : { 4.6, 3.9, 5.3, 15.5 })
    {
        p.pictureTime = t;
        p.rollCountdown = 0.2;   // a roll that was running waits
        p.random.setSeed (3);
        p.applyReceptionTrouble();

        EXPECT_EQ (differingPixels (p.screenImage, card), 0) << t;
        EXPECT_EQ (p.rollCountdown, 0.2) << t;

        // Only the level was drawn.
        juce::Random replay (3);
        replay.nextDouble();
        EXPECT_TRUE (sameStream (p.random, replay)) << t;
    }
}

TEST_F (TroubleFixture, ARollJumpsDownAndClimbsBackWithinFourTenths)
{
    const auto t = 1.0;
    const auto seed = seedStartingRoll (t);

    // The frame that starts it matches the plain form and rolls by 276 rows.
    expectPlainForm (t, seed);
    EXPECT_DOUBLE_EQ (p.rollCountdown, 0.4 - frameStep);

    // Bar of 14 rows ending 2 under the seam at 276, the edge line under it.
    for (int y = 260; y < 282; ++y)
    {
        const auto v = pixelAt (p.screenImage, 200, y);

        if (y >= 264 && y <= 277)
            EXPECT_EQ (v, black) << y;
        else
            EXPECT_NE (v, black) << y;
    }

    // Later frames roll by fewer rows, down to 0, while no new roll can start.
    std::vector<int> rows;
    p.random.setSeed (seed + 1);

    while (p.rollCountdown > 0.0)
    {
        const auto before = p.rollCountdown;
        p.pictureTime += frameStep;
        p.applyReceptionTrouble();
        EXPECT_DOUBLE_EQ (p.rollCountdown, before - frameStep);
        rows.push_back (reception::rollRows (p.rollCountdown));
    }

    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (rows.back(), 0);
    EXPECT_TRUE (std::is_sorted (rows.rbegin(), rows.rend()));
    // 0.4 s of 1/60 s frames: 24 in all, or 25 when the sums of the steps leave
    // a crumb of countdown, whose frame rolls by 0 rows again.
    EXPECT_GE ((int) rows.size(), 23);
    EXPECT_LE ((int) rows.size(), 24);

    // The last of them still drew the bar at the top: rows 0 and 1 dark.
    EXPECT_EQ (pixelAt (p.screenImage, 300, 0), black);
    EXPECT_EQ (pixelAt (p.screenImage, 300, 1), black);
}

TEST_F (TroubleFixture, TheVeilLaidInTheSamePassIsTheVeilLaidAfter)
{
    // Troubled frames, the bar across, fading towards a clean window and in it
    // (where the veil is left to the caller), over the card and over
    // translucent rasters.
    for (const auto t : { 0.5, 1.613, 3.6, 3.8, 4.6, 11.3 })
    {
        expectPlainForm (t, 60 + (std::int64_t) (t * 10.0), 0.0, 0, true);
        expectPlainForm (t, 61 + (std::int64_t) (t * 10.0), 0.0, 5, true);
    }

    // Rolls: every row is veiled once, where it lands, the black bar and the edge line too.
    for (const auto countdown : { 0.4, 0.1875 + frameStep, frameStep + 1.0e-6 })
    {
        expectPlainForm (1.1, 9, countdown, 0, true);
        expectPlainForm (2.2, 10, countdown, 3, true);
    }

    // With texts to come their rows are left as the trouble drew them, rolled or not.
    expectPlainForm (1.0, 11, 0.0, 0, true, true);
    expectPlainForm (2.5, 12, 0.0, 4, true, true);
    expectPlainForm (1.1, 13, 0.4, 0, true, true);
    expectPlainForm (2.2, 14, 0.1875 + frameStep, 3, true, true);
}

TEST_F (TroubleFixture, ARunningRollTakesNoNewDrawAndRunsOn)
{
    const auto seed = seedStartingRoll (2.0);
    expectPlainForm (2.0, seed, 0.25);   // a running roll: no roll draw, the countdown goes on
    EXPECT_DOUBLE_EQ (p.rollCountdown, 0.25 - frameStep);
}

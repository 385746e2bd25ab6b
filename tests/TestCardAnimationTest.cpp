// The test card's moving parts: clocks and captions, the live inset trace in
// the robot's chest, and the warm grade with crawling grain.

#include "tests/PictureOutput.h"
#include "tests/ScreenTestSupport.h"

#include "screen/CardCanvas.h"
#include "screen/TestCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace screentest;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

struct ClockCase
{
    float t;
    int bob;
    bool armUp, lampOn, eyesClosed;
    int caption;
};

/** Brightest row of a column, or -1 when the column is dark. */
int brightestRow (const juce::Image& image, int x)
{
    int best = -1;
    float level = 0.3f;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto b = image.getPixelAt (x, y).getBrightness();
        if (b > level)
        {
            level = b;
            best = y;
        }
    }

    return best;
}

/** The ring's newest samples become exactly these: older ones first. */
void fillRing (KolvantireProcessor& p, const std::vector<float>& left, const std::vector<float>& right)
{
    p.captureRing.pushSamples (left.data(), right.data(), (int) left.size());
}

/** A tube whose inset draws into a 400 x 260 image at (0, 30, 400, 200). */
struct InsetRig
{
    InsetRig() { rig.probe->dt = 1.0 / 60.0; }

    juce::Image draw()
    {
        auto image = newRaster (400, 260);
        juce::Graphics g (image);
        rig.probe->drawInsetWaveform (g, area, 1.0f);
        return image;
    }

    const juce::Rectangle<float> area { 0.0f, 30.0f, 400.0f, 200.0f };
    ScreenRig rig;
};

int litOutside (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += (! area.contains (x, y) && image.getPixelAt (x, y).getAlpha() != 0) ? 1 : 0;
    return n;
}
} // namespace

TEST (TestCardAnimation, ClocksFollowThePictureTime)
{
    const ClockCase cases[] {
        { 0.0f, 0, false, false, true, 0 },     // eyes shut, lamp off, arm down, first caption
        { 0.11f, 0, false, false, true, 0 },
        { 0.12f, 0, false, false, false, 0 },   // eyes open
        { 0.5f, 2, false, true, false, 0 },     // lamp lights; 2 sin 1 = 1.68 rounds to 2
        { 0.6f, 2, false, true, false, 0 },
        { 0.6667f, 2, true, true, false, 0 },   // arm rises (cross shows)
        { 1.0f, 2, true, false, false, 0 },
        { 1.3f, 1, true, false, false, 0 },     // 2 sin 2.6 = 1.03
        { 1.3334f, 1, false, false, false, 0 }, // arm down again after 2/3 s
        { 1.6f, 0, false, true, false, 0 },     // 2 sin 3.2 = -0.12
        { 2.0f, -2, true, false, false, 0 },    // 2 sin 4 = -1.51 rounds away from zero
        { 3.5f, 1, true, true, false, 1 },      // 2 sin 7 = 1.31; second caption
        { 3.7f, 2, true, true, true, 1 },       // eyes shut again for 0.12 s
        { 3.83f, 2, true, true, false, 1 },
        { 7.0f, 2, false, false, false, 2 },
        { 10.5f, 2, true, true, false, 3 },     // "SORRY FOR THE INTERRUPTION"
        { 13.99f, 1, false, true, false, 3 },
        { 14.0f, 1, true, false, false, 0 },    // back to the first caption
    };

    for (const auto& c : cases)
    {
        const auto clock = testCardClockAt (c.t);
        EXPECT_EQ (clock.bob, c.bob) << c.t;
        EXPECT_EQ (clock.armUp, c.armUp) << c.t;
        EXPECT_EQ (clock.lampOn, c.lampOn) << c.t;
        EXPECT_EQ (clock.eyesClosed, c.eyesClosed) << c.t;
        EXPECT_EQ (clock.caption, c.caption) << c.t;
    }

    // The bob stays within two rows; the arm's rhythm is 2/3 s down, 2/3 s up.
    int ups = 0;

    for (int i = 0; i < 6000; ++i)
    {
        const auto clock = testCardClockAt ((float) i * 0.001f);
        EXPECT_LE (std::abs (clock.bob), 2);
        ups += clock.armUp ? 1 : 0;
    }

    EXPECT_NEAR (ups, 2667, 3);

    // A card left on for days keeps its rhythm without overflowing.
    const auto late = testCardClockAt (4.0e9f);
    EXPECT_GE (late.caption, 0);
    EXPECT_LE (late.caption, 3);
}

TEST (TestCardAnimation, InsetTimeDisplayOfSilence)
{
    // A flat line across the middle; the held peak halves every 0.8 s.
    InsetRig inset;
    auto& p = *inset.rig.probe;
    p.sweepPeak = 0.5f;
    p.dt = 0.8;

    const auto image = inset.draw();
    EXPECT_FLOAT_EQ (p.sweepPeak, 0.25f);

    for (const int x : { 10, 100, 200, 390 })
        EXPECT_NEAR (brightestRow (image, x), 130, 1) << x;

    EXPECT_EQ (litOutside (image, { 0, 30, 400, 200 }), 0);

    // Long silence: the peak sinks towards 0, the scale stays finite, the line flat.
    p.dt = 1.0 / 60.0;
    for (int i = 0; i < 2000; ++i)
        inset.draw();

    EXPECT_LT (p.sweepPeak, 1.0e-6f);
    const auto late = inset.draw();
    EXPECT_NEAR (brightestRow (late, 200), 130, 1);
}

TEST (TestCardAnimation, InsetTriggersOnTheNewestRisingCrossingInTheOlderHalf)
{
    // 48 kHz: n = 576 and 1152 samples are shown from. A sine of period 576
    // crossing upwards at index 300: the window starts there, so a quarter of
    // the way across the trace is at its top and three quarters at its bottom.
    InsetRig inset;
    auto& p = *inset.rig.probe;
    std::vector<float> half (1152);

    for (int i = 0; i < 1152; ++i)
        half[(size_t) i] = 0.5f * (float) std::sin (twoPi * (i - 300) / 576.0);

    fillRing (*inset.rig.processor, half, half);
    const auto image = inset.draw();

    EXPECT_FLOAT_EQ (p.sweepPeak, 0.5f) << "the peak jumps up at once";
    // v = 0.85 at i = 25 (x = 100): y = 130 - 85; at i = 75 (x = 300): y = 130 + 85.
    EXPECT_NEAR (brightestRow (image, 100), 45, 1);
    EXPECT_NEAR (brightestRow (image, 300), 215, 1);
    EXPECT_NEAR (brightestRow (image, 0), 130, 1) << "starts at the crossing";
}

TEST (TestCardAnimation, InsetWithoutCrossingStartsAtTheMiddle)
{
    // Positive through the older half and index n, negative after it: no
    // rising crossing, so the window is the newer half.
    InsetRig inset;
    std::vector<float> v (1152);

    for (int i = 0; i < 1152; ++i)
        v[(size_t) i] = i <= 576 ? 0.5f : -0.5f;

    fillRing (*inset.rig.processor, v, v);
    const auto image = inset.draw();

    EXPECT_NEAR (brightestRow (image, 200), 215, 1);
    EXPECT_NEAR (brightestRow (image, 350), 215, 1);
}

TEST (TestCardAnimation, InsetHoldsWildValuesJustOutsideAndClipsThem)
{
    // Size 8 quadruples the gain: the sine is held at 1.1 half-heights, beyond
    // the inset's edge, where its clip cuts it off.
    InsetRig inset;
    inset.rig.set ("size", 8.0f);
    std::vector<float> v (1152);

    for (int i = 0; i < 1152; ++i)
        v[(size_t) i] = 0.5f * (float) std::sin (twoPi * (i - 300) / 576.0);

    fillRing (*inset.rig.processor, v, v);
    const auto image = inset.draw();
    EXPECT_EQ (litOutside (image, { 0, 30, 400, 200 }), 0);
    EXPECT_EQ (brightestRow (image, 100), -1) << "the top of the wave is off the inset";

    // X-Y points far outside are cut by the same clip.
    inset.rig.set ("display", 2.0f);
    inset.rig.probe->sweepPeak = 0.001f;
    std::vector<float> left (1440), right (1440);

    for (int i = 0; i < 1440; ++i)
    {
        left[(size_t) i] = 0.5f * (float) std::sin (twoPi * i / 1000.0);
        right[(size_t) i] = 0.5f * (float) std::cos (twoPi * i / 1000.0);
    }

    fillRing (*inset.rig.processor, left, right);
    EXPECT_EQ (litOutside (inset.draw(), { 0, 30, 400, 200 }), 0);
}

TEST (TestCardAnimation, InsetXYDisplays)
{
    // 48 kHz: n = 1440, every second sample drawn.
    struct Case
    {
        int display;
        bool stereoCircle;
        const char* what;
    };

    const Case cases[] {
        { 2, true, "left across, right up: sine and cosine make a circle of radius 0.85 h / 2" },
        { 1, false, "mid-side: a mono signal stands as a vertical line 0.85 h / 2 either side" },
    };

    for (const auto& c : cases)
    {
        InsetRig inset;
        inset.rig.set ("display", (float) c.display);
        std::vector<float> left (1440), right (1440);

        for (int i = 0; i < 1440; ++i)
        {
            left[(size_t) i] = 0.5f * (float) std::sin (twoPi * i / 1000.0);
            right[(size_t) i] = c.stereoCircle ? 0.5f * (float) std::cos (twoPi * i / 1000.0) : left[(size_t) i];
        }

        fillRing (*inset.rig.processor, left, right);
        const auto image = inset.draw();
        int lit = 0, stray = 0;

        for (int y = 30; y < 230; ++y)
        {
            for (int x = 0; x < 400; ++x)
            {
                if (image.getPixelAt (x, y).getBrightness() < 0.6f)
                    continue;

                ++lit;
                const auto dx = (double) x + 0.5 - 200.0, dy = (double) y + 0.5 - 130.0;
                const auto onShape = c.stereoCircle ? std::abs (std::hypot (dx, dy) - 85.0) < 2.0
                                                    : std::abs (dx) < 2.0 && std::abs (dy) < 87.0;
                stray += onShape ? 0 : 1;
            }
        }

        EXPECT_GT (lit, 150) << c.what;
        EXPECT_EQ (stray, 0) << c.what;
        EXPECT_NEAR (inset.rig.probe->sweepPeak, c.stereoCircle ? 0.5f : 0.7071f, 1.0e-5f) << c.what;
    }

    // Silence: every point sits at the centre; nothing bright away from it.
    InsetRig quiet;
    quiet.rig.set ("display", 1.0f);
    const auto image = quiet.draw();
    int bright = 0;

    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 400; ++x)
            bright += (std::abs (x - 200) > 4 || std::abs (y - 130) > 4) && image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;

    EXPECT_EQ (bright, 0);
}

namespace
{
/** The Graphics context animatePicture gives the inset: the card's circle as
    clip, the scene's and the robot's transforms. */
struct InsetContext
{
    explicit InsetContext (juce::Image& image) : g (image)
    {
        juce::Path circle;
        circle.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);
        g.reduceClipRegion (circle);
        g.addTransform (scene);
        g.addTransform (juce::AffineTransform::translation (34.0f, 0.0f));
    }

    static inline const juce::AffineTransform scene { 2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f };
    static inline const juce::AffineTransform toRaster = juce::AffineTransform::translation (34.0f, 0.0f).followedBy (scene);
    static inline const juce::Rectangle<float> area { 202.0f, 236.0f, 36.0f, 26.0f };

    juce::Graphics g;
};
} // namespace

TEST (TestCardAnimation, InsetOnTheRasterHasTheGraphicsFormsBytes)
{
    // The frame's inset, its trace stroked straight into the raster, against
    // the Graphics form at the same place and size: every display with
    // silence, a tone, full-scale stereo noise and broken samples, frame after
    // frame as the ring and the held peak move on.
    enum Signal { silence, tone, noise, broken };
    const char* names[] { "silence", "440 Hz", "noise", "NaN and infinity" };

    for (const auto display : { 0, 1, 2 })
    {
        for (const auto signal : { silence, tone, noise, broken })
        {
            for (const auto size : { 4, 8 })
            {
                ScreenRig rig;
                auto& p = *rig.probe;
                rig.set ("display", (float) display);
                rig.set ("size", (float) size);
                p.dt = 1.0 / 60.0;
                juce::Random random (display * 100 + signal * 10 + size);
                int sample = 0;

                for (int frame = 0; frame < 6; ++frame)
                {
                    std::vector<float> left (800), right (800);

                    for (size_t i = 0; i < 800; ++i, ++sample)
                    {
                        const auto sine = 0.8f * (float) std::sin (twoPi * 440.0 * sample / 48000.0);
                        left[i] = signal == tone ? sine : signal == silence ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
                        right[i] = signal == tone ? sine : signal == silence ? 0.0f : random.nextFloat() * 2.0f - 1.0f;

                        if (signal == broken && random.nextInt (50) == 0)
                            left[i] = random.nextBool() ? std::numeric_limits<float>::quiet_NaN()
                                                        : std::numeric_limits<float>::infinity() * (random.nextBool() ? 1.0f : -1.0f);
                    }

                    fillRing (*rig.processor, left, right);
                    fillRandom (p.screenImage, frame, true);
                    auto expected = p.screenImage.createCopy();
                    const auto peak = p.sweepPeak;

                    {
                        InsetContext c (expected);
                        p.drawInsetWaveform (c.g, InsetContext::area, 0.8f);
                    }

                    const auto expectedPeak = p.sweepPeak;
                    p.sweepPeak = peak;

                    {
                        const juce::Image::BitmapData raster (p.screenImage, juce::Image::BitmapData::readWrite);
                        CardCanvas canvas (raster, p.cardClip);
                        canvas.addTransform (InsetContext::scene);
                        canvas.addTransform (juce::AffineTransform::translation (34.0f, 0.0f));
                        p.drawInsetWaveformOnRaster (canvas, InsetContext::area, 0.8f, InsetContext::toRaster);
                    }

                    const auto what = juce::String ("display ") + juce::String (display) + ", " + names[signal] + ", size "
                                    + juce::String (size) + ", frame " + juce::String (frame);
                    ASSERT_EQ (differingPixels (p.screenImage, expected), 0) << what;
                    ASSERT_TRUE (p.sweepPeak == expectedPeak || (std::isnan (p.sweepPeak) && std::isnan (expectedPeak))) << what;
                }
            }
        }
    }
}

namespace
{
/** A tube with its picture built, then reading a grain of its own, all 0. */
struct GradeRig
{
    GradeRig()
    {
        rig.probe->buildPicture();
        rig.probe->pictureGrain = grain;
    }

    void fill (std::uint32_t argb)
    {
        fillWith (rig.probe->screenImage, [argb] (int, int) { return argb; });
    }

    /** Where pixel (x, y) reads the grain with the offset the next call will draw. */
    std::int8_t& grainFor (int x, int y)
    {
        auto next = rig.probe->random;
        const auto offset = next.nextInt (307200);
        return grain[(size_t) ((x + 640 * y + offset) % 307200)];
    }

    void grade() { rig.probe->gradePictureDisc (320.0f, 232.0f, 208.0f, 74.0f, 388.0f); }
    std::uint32_t at (int x, int y) const { return pixelAt (rig.probe->screenImage, x, y); }

    ScreenRig rig;
    std::vector<std::int8_t> grain = std::vector<std::int8_t> (307200);
};
} // namespace

TEST (TestCardAnimation, GradeWarmsDimsAndLiftsTheColours)
{
    struct Case
    {
        std::uint32_t before;
        int grain;
        std::uint32_t after;
    };

    const Case cases[] {
        { 0xff000000, 0, 0xff16100a },   // blacks lifted to (22, 16, 10)
        { 0xffffffff, 0, 0xfff1e6d0 },   // 241.3, 230.2, 208.9 truncated
        { 0xffc86432, 0, 0xffb1693f },   // (200, 100, 50): a quarter towards grey 124.5, then warmed
        { 0xff000000, 20, 0xff2a241e },
        { 0xff000000, -20, 0xff020000 }, // below 0 gives 0
        { 0xffffffff, 20, 0xfffffae4 },  // above 255 gives 255
        { 0x80102030, 0, 0x80262a2b },   // alpha left as it is
    };

    for (const auto& c : cases)
    {
        GradeRig r;
        r.fill (c.before);
        r.grainFor (320, 232) = (std::int8_t) c.grain;
        r.grade();
        EXPECT_EQ (r.at (320, 232), c.after) << std::hex << c.before << " grain " << std::dec << c.grain;
    }
}

TEST (TestCardAnimation, GradeCoversTheDiscBetweenBarsAndGreyScaleOnly)
{
    GradeRig r;
    r.fill (0xff000000);
    r.grade();

    constexpr std::uint32_t graded = 0xff16100a, untouched = 0xff000000;

    struct Case { int x, y; std::uint32_t argb; const char* what; };
    const Case cases[] {
        { 320, 73, untouched, "colour bars' last row" },
        { 320, 74, graded, "first graded row" },
        { 320, 387, graded, "last graded row" },
        { 320, 388, untouched, "grey scale's first row" },
        { 183, 74, untouched, "left of the disc on row 74 (half width 135.86)" },
        { 184, 74, graded, "first column on row 74" },
        { 454, 74, graded, "last column on row 74" },
        { 455, 74, untouched, "right of the disc on row 74" },
        { 111, 232, untouched, "left of the disc on the middle row" },
        { 112, 232, graded, "first column on the middle row" },
        { 526, 232, graded, "last column on the middle row: 527.9994 truncated, exclusive" },
        { 527, 232, untouched, "right of the disc on the middle row" },
        { 10, 200, untouched, "far outside" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (r.at (c.x, c.y), c.argb) << c.what;

    int gradedPixels = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            gradedPixels += r.at (x, y) == graded ? 1 : 0;

    EXPECT_NEAR (gradedPixels, 117000, 1500);
}

TEST (TestCardAnimation, GrainCrawlsWithOneDrawPerFrameAndWraps)
{
    // An offset that makes the lower rows of the disc wrap past the table's end.
    GradeRig r;
    auto& p = *r.rig.probe;
    std::int64_t seed = 1;

    for (;; ++seed)
    {
        juce::Random probe (seed);
        if (probe.nextInt (307200) > 200000)
            break;
    }

    p.random.setSeed (seed);
    r.fill (0xff000000);

    // Pixel (320, 380) reads index 243520 + offset, past 307200.
    r.grainFor (320, 380) = 20;
    r.grainFor (320, 100) = -20;
    r.grade();

    EXPECT_EQ (r.at (320, 380), 0xff2a241eu);
    EXPECT_EQ (r.at (321, 380), 0xff16100au);
    EXPECT_EQ (r.at (320, 100), 0xff020000u);

    // One draw per call.
    juce::Random reference (seed);
    reference.nextInt();
    EXPECT_EQ (p.random.nextInt(), reference.nextInt());
}

TEST (TestCardAnimation, GradeFastFormGivesThePlainFormsBytes)
{
    // Random pixels (any alpha) and grain, runs of every length up to 70 at
    // every start, so the eight-pixel blocks and the tails both get checked.
    juce::Random random (2024);
    std::vector<juce::uint8> pixels (4 * 700);
    std::vector<std::int8_t> grain (700);

    for (int round = 0; round < 40; ++round)
    {
        for (auto& b : pixels)
            b = (juce::uint8) random.nextInt (256);

        for (auto& v : grain)
            v = (std::int8_t) (random.nextInt (81) - 40); // beyond the table's -20..20, to reach both clamps

        for (int count = 0; count <= 70; count += 1 + round % 3)
        {
            const auto start = random.nextInt (600);
            auto fast = pixels, plain = pixels;
            gradePixels (fast.data() + 4 * start, grain.data() + start, count);
            gradePixelsPlain (plain.data() + 4 * start, grain.data() + start, count);
            ASSERT_EQ (fast, plain) << "round " << round << " count " << count;
        }
    }

    // Extremes: black and white with the strongest grain either way.
    std::vector<juce::uint8> extremes { 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0,
                                        0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0 };
    const std::int8_t strong[8] { -20, 20, 20, -20, 0, 0, -128, 127 };
    auto fast = extremes, plain = extremes;
    gradePixels (fast.data(), strong, 8);
    gradePixelsPlain (plain.data(), strong, 8);
    EXPECT_EQ (fast, plain);
}

namespace
{
/** A tube on the test card, drawing frames at chosen picture times with a chosen grain draw. */
struct CardRig
{
    juce::Image frame (double t, std::int64_t seed = 5)
    {
        auto& p = *rig.probe;
        p.pictureTime = t;
        p.random.setSeed (seed);
        p.animatePicture();
        return p.screenImage.createCopy();
    }

    ScreenRig rig;
};

juce::Rectangle<int> robotToRaster (juce::Rectangle<float> robot)
{
    return robot.translated (34.0f, 0.0f)
        .transformedBy (juce::AffineTransform (2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f))
        .getSmallestIntegerContainer();
}

int differingIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += pixelAt (a, x, y) != pixelAt (b, x, y) ? 1 : 0;
    return n;
}

int brightIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.75f ? 1 : 0;
    return n;
}

const juce::Rectangle<int> captionBox { 60, 445, 520, 30 };

// Where anything moves: the robot from its antenna's glow to its cup's steam,
// the board's empty cell and the caption.
const auto robotArea = robotToRaster ({ 180.0f, 133.0f, 90.0f, 140.0f });
const auto crossArea = juce::Rectangle<int> (278, 237, 52, 52);
} // namespace

TEST (TestCardAnimation, FirstFrameBuildsThePictureOnce)
{
    CardRig card;
    auto& p = *card.rig.probe;
    ASSERT_TRUE (p.pictureImage.isNull());

    card.frame (0.0);
    ASSERT_FALSE (p.pictureImage.isNull());
    const auto* pixels = juce::Image::BitmapData (p.pictureImage, juce::Image::BitmapData::readOnly).data;
    const auto still = p.pictureImage.createCopy();

    card.frame (1.0);
    card.frame (2.0);
    EXPECT_EQ (juce::Image::BitmapData (p.pictureImage, juce::Image::BitmapData::readOnly).data, pixels);
    EXPECT_EQ (differingPixels (p.pictureImage, still), 0) << "frames draw over a copy, never the picture";

    // The same time and the same grain draw give the same frame, bit for bit.
    EXPECT_EQ (differingPixels (card.frame (2.0, 9), card.frame (2.0, 9)), 0);
}

TEST (TestCardAnimation, OnlyTheDiscIsGradedAndOnlyTheMovingPartsMove)
{
    CardRig card;
    const auto frame = card.frame (1.0);
    const auto& still = card.rig.probe->pictureImage;

    // Outside the graded disc and the caption box the frame is the picture,
    // bars and grey scale included; the bars drawn again tint only the ring's
    // inner edge (its smoothed pixels and those where the circle's clip is
    // partly open).
    int changed = 0;

    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const auto r = std::hypot ((double) x + 0.5 - 320.0, (double) y + 0.5 - 232.0);
            const auto graded = y >= 74 && y < 388 && r < 208.5;

            if (graded || captionBox.contains (x, y) || (y < 74 && r > 205.5 && r < 210.5))
                continue;

            changed += pixelAt (frame, x, y) != pixelAt (still, x, y) ? 1 : 0;
        }
    }

    EXPECT_EQ (changed, 0);
    EXPECT_EQ (pixelAt (frame, 300, 30), 0xff00ff00u);
    EXPECT_EQ (pixelAt (frame, 350, 420), 0xff999999u);

    // Graded: the disc's middle rows differ from the picture almost everywhere.
    EXPECT_GT (differingIn (frame, still, { 150, 300, 340, 80 }), 340 * 80 * 9 / 10);

    // With the same grain, frames of different times differ only where things move.
    const auto a = card.frame (0.0);
    const auto b = card.frame (11.3);
    juce::RectangleList<int> moving;
    moving.add (robotArea);
    moving.add (crossArea);
    moving.add (captionBox);
    int strays = 0;

    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            strays += ! moving.containsPoint ({ x, y }) && pixelAt (a, x, y) != pixelAt (b, x, y) ? 1 : 0;

    EXPECT_EQ (strays, 0);
    EXPECT_GT (differingIn (a, b, robotArea), 500);

    // The grain crawls: another draw, another offset.
    EXPECT_GT (differingPixels (card.frame (1.0, 5), card.frame (1.0, 6)), 100000);
}

TEST (TestCardAnimation, CrossArmLampEyesAndCaptionFollowTheClock)
{
    CardRig card;
    const auto start = card.frame (0.0);   // eyes shut, lamp off, arm down, no cross, caption 0
    const auto open = card.frame (0.2);    // eyes open
    const auto lamp = card.frame (0.55);   // lamp lit
    const auto raised = card.frame (0.7);  // arm up, cross shown
    const auto second = card.frame (3.6);  // caption 1

    // The cross's middle, away from the raised chalk.
    const juce::Rectangle<int> crossMiddle (288, 247, 28, 28);
    EXPECT_EQ (brightIn (start, crossMiddle), 0);
    EXPECT_GT (brightIn (raised, crossMiddle), 40);

    // Chalk: lowered at (254, 236), raised at (258, 228) in robot coordinates.
    const auto lowChalk = robotToRaster ({ 255.0f, 232.5f, 5.0f, 2.0f });
    const auto highChalk = robotToRaster ({ 259.0f, 224.5f, 5.0f, 2.0f });
    EXPECT_GT (brightIn (start, lowChalk), 30);
    EXPECT_EQ (brightIn (start, highChalk), 0);
    EXPECT_GT (brightIn (raised, highChalk), 30);
    EXPECT_EQ (brightIn (raised, lowChalk), 0);

    // Lamp ball at (220, 149): much redder when lit.
    const auto ball = robotToRaster ({ 219.0f, 148.0f, 2.0f, 2.0f }).getCentre();
    EXPECT_GT ((int) lamp.getPixelAt (ball.x, ball.y).getRed(), (int) start.getPixelAt (ball.x, ball.y).getRed() + 40);

    // Left eye's pupil at (205, 189): blue-green when open, the head's grey or the shut slot otherwise.
    const auto pupil = robotToRaster ({ 204.5f, 188.5f, 1.0f, 1.0f }).getCentre();
    auto greenOverRed = [&] (const juce::Image& image)
    {
        const auto c = image.getPixelAt (pupil.x, pupil.y);
        return (int) c.getGreen() - (int) c.getRed();
    };
    EXPECT_GT (greenOverRed (open), 20);
    EXPECT_LT (greenOverRed (start), 15);

    // Captions: dark box, then pale dots starting at x = 147 ("PLEASE ...") or 93 ("NORMAL ...").
    EXPECT_EQ (pixelAt (start, 60, 445), 0xff111111u);
    EXPECT_EQ (pixelAt (start, 579, 474), 0xff111111u);
    EXPECT_NE (pixelAt (start, 59, 445), 0xff111111u);
    EXPECT_EQ (pixelAt (start, 147, 453), 0xfff2f2f2u);
    EXPECT_EQ (pixelAt (start, 93, 453), 0xff111111u);
    EXPECT_EQ (pixelAt (second, 93, 453), 0xfff2f2f2u);
    EXPECT_EQ (pixelAt (second, 95, 453), 0xff111111u); // the N's second column is empty on its top row
}

TEST (TestCardAnimation, CaptionsAreCentredOnTheCard)
{
    // Each caption in turn: its pale dots, 2 pixels each, span 12 n - 2 pixels
    // centred on x = 320, from 8 pixels below the top of the dark box.
    struct Caption
    {
        double t;
        const char* text;
    };

    const Caption captions[] {
        { 0.0, "PLEASE DO NOT ADJUST YOUR SET" },
        { 3.6, "NORMAL SERVICE WILL BE RESUMED SHORTLY" },
        { 7.7, "VORLA HAS PUT THE KETTLE ON" },
        { 11.0, "SORRY FOR THE INTERRUPTION" },
    };

    CardRig card;

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ (interruptionMessages[i], captions[i].text);

        const auto frame = card.frame (captions[i].t);
        const auto width = 12 * (int) std::strlen (captions[i].text) - 2;
        juce::Rectangle<int> ink;
        int other = 0;

        for (int y = captionBox.getY(); y < captionBox.getBottom(); ++y)
        {
            for (int x = captionBox.getX(); x < captionBox.getRight(); ++x)
            {
                const auto argb = pixelAt (frame, x, y);

                if (argb == 0xfff2f2f2u)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                else if (argb != 0xff111111u)
                    ++other;
            }
        }

        EXPECT_EQ (ink, juce::Rectangle<int> (320 - width / 2, 453, width, 14)) << captions[i].text;
        EXPECT_EQ (other, 0) << captions[i].text << ": dots off the whole pixels";
    }
}

TEST (TestCardAnimation, FramesAtChosenTimesAreTheOnesCheckedByEye)
{
    // Frames looked over against the card's animation rules (written as
    // testcard_pinned_*.png): every moving part in each of its states, the
    // steam at several times, the inset in each display, the grade and grain.
    // Pinned, so that a changed speed, colour, place or order shows.
    struct Frame
    {
        double t;
        int display;
        std::uint64_t digest;
    };

    const Frame frames[] {
        { 0.0, 0, 0xf6d4b2a7d4a9412full },    // eyes shut, lamp off, arm down, first caption
        { 0.3, 0, 0x58d0c19b7c608ec2ull },    // eyes open, head bobbed up
        { 0.7, 0, 0x8bb579f763056b37ull },    // arm up, cross, lamp lit
        { 1.9, 0, 0x493688292f1f7c22ull },    // head down
        { 3.6, 0, 0xa97351df83d041eeull },    // second caption
        { 7.7, 1, 0x6aab5c2b39615aa8ull },    // third caption, mid-side inset
        { 11.0, 2, 0x6e4c00c410142bd7ull },   // last caption, left-right inset
    };

    ScreenRig rig;
    auto& p = *rig.probe;
    pushStereo (*rig.processor, 48000, sine (440.0, 48000.0, 0.5f), sine (660.0, 48000.0, 0.4f));

    for (const auto& f : frames)
    {
        rig.set ("display", (float) f.display);
        p.pictureTime = f.t;
        p.sweepPeak = 0.25f;
        p.random.setSeed (1234);

        p.animatePicture();

        const auto digest = imageDigest (p.screenImage);
        EXPECT_EQ (digest, f.digest) << "t " << f.t << ": " << std::hex << "0x" << digest;
        const auto name = "testcard_pinned_t" + juce::String (f.t, 1);
        EXPECT_TRUE (writePng (p.screenImage, name));
        EXPECT_TRUE (writePng (p.screenImage.getClippedImage ({ 150, 296, 60, 40 })
                                   .rescaled (240, 160, juce::Graphics::lowResamplingQuality), name + "_cup_x4"));
    }
}

TEST (TestCardAnimation, RendersFramesForLooking)
{
    // A sine and a second tone in the ring, so the inset shows a live trace.
    struct Shot
    {
        const char* name;
        double t;
        int display;
    };

    const Shot shots[] {
        { "testcard_t0_eyes_shut_caption0", 0.0, 0 },
        { "testcard_t0.7_arm_up_cross_lamp", 0.7, 0 },
        { "testcard_t3.6_caption1_bob", 3.6, 0 },
        { "testcard_t7.7_caption2_xy_midside", 7.7, 1 },
        { "testcard_t11.0_caption3_xy_leftright", 11.0, 2 },
    };

    ScreenRig rig;
    auto& p = *rig.probe;
    rig.tube->setBackdrop (panelBackdrop (644, 483));
    p.pictureChannel = true;
    p.powerLevel = 1.0f;
    p.powerDirection = 0;

    std::vector<float> left (48000), right (48000);

    for (int i = 0; i < 48000; ++i)
    {
        left[(size_t) i] = 0.5f * (float) std::sin (twoPi * 440.0 * i / 48000.0);
        right[(size_t) i] = 0.4f * (float) std::sin (twoPi * 660.0 * i / 48000.0 + 0.7);
    }

    fillRing (*rig.processor, left, right);

    for (const auto& shot : shots)
    {
        rig.set ("display", (float) shot.display);
        p.pictureTime = shot.t;

        p.animatePicture();

        EXPECT_TRUE (writePng (p.screenImage, shot.name));

        // The robot from its antenna lamp's glow down to the cup's steam, twice as large.
        const auto robot = p.screenImage.getClippedImage ({ 120, 50, 200, 300 })
                               .rescaled (400, 600, juce::Graphics::lowResamplingQuality);
        EXPECT_TRUE (writePng (robot, juce::String (shot.name) + "_robot_x2"));

        p.updateGlow();
        p.compositeOutput (0.985f);
        EXPECT_TRUE (writePng (p.outputImage, juce::String (shot.name) + "_glass"));
    }

    // As it reaches the glass on channel "U": with the reception trouble of
    // that moment (strong at 2.0 s, clean at 4.6 s).
    rig.set ("display", 0.0f);

    for (const auto t : { 2.0, 4.6 })
    {
        p.pictureTime = t;
        p.animatePicture();

        const auto card = p.screenImage.createCopy();
        p.applyReceptionTrouble();

        if (t == 4.6)
            EXPECT_EQ (differingPixels (p.screenImage, card), 0) << "the clean window spoils nothing";
        else
            EXPECT_GT (differingPixels (p.screenImage, card), 640 * 480 / 2) << "the veil reaches nearly every pixel";

        p.updateGlow();
        p.compositeOutput (0.985f);
        EXPECT_TRUE (writePng (p.outputImage, "testcard_t" + juce::String (t, 1) + "_reception_glass"));
    }
}

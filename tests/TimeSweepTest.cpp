#include "tests/ScreenTestSupport.h"
#include "tests/SweepWindowReference.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace screentest;

namespace
{
// A powered rig in steady operation with hold's clean frames available.
struct SweepRig : ScreenRig
{
    SweepRig()
    {
        set ("sweep", 3.0f);
        processor->captureRing.sampleRate.store (48000.0);
        probe->powerDirection = 0;
        probe->powerLevel = 1.0f;
    }

    // Writes the newest n frames of the ring from f (index 0 = oldest of the n).
    void fill (int n, const std::function<float (int)>& f) { pushSignal (*processor, n, f); }

    // Fills the trace buffers directly, for the trigger scan.
    void trace (const std::vector<float>& mono)
    {
        std::fill (probe->traceLeft.begin(), probe->traceLeft.end(), 0.0f);
        std::fill (probe->traceRight.begin(), probe->traceRight.end(), 0.0f);

        for (size_t i = 0; i < mono.size(); ++i)
        {
            probe->traceLeft[i] = mono[i] * 0.5f;
            probe->traceRight[i] = mono[i] * 0.5f;
        }
    }

    std::vector<int> candidates() const
    {
        return { probe->triggerCandidates.begin(), probe->triggerCandidates.end() };
    }

    // Makes the stabiliser's reference the exact shape of the window at start, at n samples
    // per screen, scaled by the peak of the fetched samples from the search start on.
    void referenceAt (int start, int n, int searchStart, int fetched)
    {
        auto& p = *probe;
        float peak = 0.0f;

        for (int k = searchStart; k < fetched; ++k)
            peak = std::max (peak, std::abs (p.traceLeft[(size_t) k] + p.traceRight[(size_t) k]));

        for (int j = 0; j < 64; ++j)
        {
            const auto k = (size_t) (start + (n * j) / 64);
            p.previousShape[j] = (p.traceLeft[k] + p.traceRight[k]) / peak;
        }

        p.previousShapeValid = true;
    }
};

bool isBlackOutside (const juce::Image& image, int top, int bottom)
{
    for (int y = 0; y < 480; ++y)
        if (y < top || y > bottom)
            for (int x = 0; x < 640; x += 7)
                if (pixelAt (image, x, y) != 0xff000000u)
                    return false;

    return true;
}
} // namespace

TEST (TimeSweep, FrameQuantities)
{
    struct Case { double sr; int sweep; int n, d, p, t, s; bool rolling; };

    const Case cases[] = {
        { 48000, 3, 960, 96, 3840, 4800, 2640, false },
        { 48000, 0, 96, 9, 3840, 3936, 2640, false },
        { 48000, 8, 48000, 4800, 0, 48000, 0, true },
        { 44100, 1, 221, 22, 3528, 3749, 2426, false },     // 220.5 rounds away from zero
        { 8000, 0, 32, 3, 640, 672, 440, false },           // 16 samples raised to 32
        { 384000, 8, 253952, 25395, 0, 253952, 0, true },   // 384000 lowered
        { 0, 3, 960, 96, 3840, 4800, 2640, false },         // no rate: as 48 kHz
        { -44100, 3, 960, 96, 3840, 4800, 2640, false },
        { std::numeric_limits<double>::quiet_NaN(), 3, 960, 96, 3840, 4800, 2640, false },
        { 1000, 0, 32, 3, 640, 672, 440, false },           // held to 8 kHz
        { 1e12, 5, 76800, 7680, 61440, 138240, 42240, false }, // held to 768 kHz
    };

    for (const auto& c : cases)
    {
        // N, D, P, T, S and rolling.
        const auto expected = std::tuple (c.n, c.d, c.p, c.t, c.s, c.rolling);
        const auto f = sweepFrameFor (c.sr, c.sweep);
        EXPECT_EQ (std::tuple (f.samplesPerScreen, f.samplesPerDivision, f.preRoll, f.fetched, f.searchStart, f.rolling),
                   expected) << c.sr << " " << c.sweep;

        // The plain form the window tests use gives the same, where the rate needs no holding.
        if (c.sr >= 8000.0 && c.sr <= 768000.0)
        {
            const auto plain = reference::sweepShape (c.sr, c.sweep);
            EXPECT_EQ (std::tuple (plain.n, plain.d, plain.p, plain.t, plain.s, plain.rolling), expected) << c.sr << " " << c.sweep;
        }
    }

    // Whatever the rate and step, a frame fits the trace buffers.
    for (const auto sr : { 1.0, 8000.0, 22050.0, 96000.0, 192000.0, 768000.0, 1.5e6, 1e300,
                           std::numeric_limits<double>::infinity() })
        for (int s = -2; s < 12; ++s)
        {
            const auto f = sweepFrameFor (sr, s);
            EXPECT_LE (f.fetched, CaptureRing::capacity);
            EXPECT_GE (f.searchStart, 0);
        }
}

TEST (TimeSweep, AfterglowAmount)
{
    SweepRig rig;
    auto& p = *rig.probe;
    p.dt = 1.0 / 60.0;

    struct Case { int bright; int alphaByte; };

    for (const auto c : { Case { 4, 61 }, Case { 0, 128 }, Case { 7, 17 } })
    {
        rig.set ("bright", (float) c.bright);
        const auto amount = p.beamFadeAmount();
        EXPECT_EQ (juce::Colours::black.withAlpha (amount).getAlpha(), c.alphaByte) << c.bright;
    }

    rig.set ("bright", 4.0f);
    EXPECT_NEAR (p.beamFadeAmount(), 1.0f - std::pow (0.66428571f, 40.0f / 60.0f), 1e-6f);

    p.rollMode = true;
    EXPECT_EQ (p.beamFadeAmount(), 1.0f);
    p.rollMode = false;
    p.holdActive = true;
    EXPECT_EQ (p.beamFadeAmount(), 1.0f);
}

TEST (TimeSweep, FadeGivesTheBytesOfAGraphicsWash)
{
    SweepRig rig;
    auto& p = *rig.probe;

    for (const auto alpha : { 0.0f, 0.002f, 0.0667f, 0.239f, 0.5f, 0.998f, 1.0f })
    {
        for (const auto opaque : { true, false })
        {
            fillRandom (p.phosphorImage, 7, opaque);
            auto expected = p.phosphorImage.createCopy();

            {
                juce::Graphics g (expected);
                g.setColour (juce::Colours::black.withAlpha (alpha));
                g.fillAll();
            }

            p.fadePhosphor (alpha);
            EXPECT_EQ (differingPixels (p.phosphorImage, expected), 0) << alpha << " " << opaque;
        }
    }
}

TEST (TimeSweep, TriggerScanFindsRisingCrossingsOneDivisionEarly)
{
    SweepRig rig;
    auto& p = *rig.probe;
    constexpr int preRoll = 100, division = 10;

    std::vector<float> v (200, 0.5f);
    v[5] = -1.0f;                   // crossing at 6: too close to the scan start
    v[30] = -1.0f;                  // crossing at 31: window start 21
    v[50] = -0.03f;                 // above -4 % of the peak: does not arm
    v[70] = -1.0f; v[71] = -0.01f;  // armed, stays armed through a small negative value, crosses at 72
    v[109] = -1.0f;                 // crossing at 110 = P + D: the last index scanned
    v[110 + 0] = 0.0f;
    v[115] = -1.0f;                 // crossing at 116: past the scan
    rig.trace (v);

    p.collectTriggerCandidates (0, 1.0f, preRoll, division);
    EXPECT_EQ (rig.candidates(), (std::vector<int> { 21, 62, 100 }));

    // Starting later drops what lies within one division of the start.
    p.collectTriggerCandidates (25, 1.0f, preRoll, division);
    EXPECT_EQ (rig.candidates(), (std::vector<int> { 62, 100 }));

    // The list is refilled, not appended to.
    p.collectTriggerCandidates (0, 1.0f, preRoll, division);
    EXPECT_EQ (p.triggerCandidates.size(), 3);
}

TEST (TimeSweep, SilenceDrawsTheNewestWindowAndKeepsTheReference)
{
    SweepRig rig;
    auto& p = *rig.probe;
    rig.fill (20000, [] (int) { return 0.0f; });

    p.previousShapeValid = true;
    p.lastSweepSamples = 123;
    p.previousShape[7] = 0.25f;

    EXPECT_EQ (p.chooseSweepWindowStart(), 3840);
    EXPECT_TRUE (p.previousShapeValid);
    EXPECT_EQ (p.lastSweepSamples, 123);
    EXPECT_EQ (p.previousShape[7], 0.25f);
    EXPECT_FALSE (p.rollMode);
}

TEST (TimeSweep, NoCrossingTakesTheNewestWindowAsReference)
{
    SweepRig rig;
    auto& p = *rig.probe;
    rig.fill (20000, [] (int) { return 0.3f; });   // DC

    EXPECT_EQ (p.chooseSweepWindowStart(), 3840);
    EXPECT_TRUE (p.previousShapeValid);
    EXPECT_EQ (p.lastSweepSamples, 960);
    EXPECT_FLOAT_EQ (p.previousShape[0], 1.0f);   // the sum over the peak
}

TEST (TimeSweep, StabiliserChoices)
{
    // A 100-sample square period: crossings every 100 samples over the whole fetch.
    SweepRig rig;
    auto& p = *rig.probe;
    rig.fill (4800, square (480.0, 48000.0));

    // Without a reference the newest candidate is taken.
    p.previousShapeValid = false;
    const auto newest = p.chooseSweepWindowStart();
    ASSERT_GE (p.triggerCandidates.size(), 2);
    EXPECT_EQ (newest, p.triggerCandidates.getLast());
    EXPECT_TRUE (p.previousShapeValid);

    // All candidates of a square wave look alike: the newest of equal distances wins.
    EXPECT_EQ (p.chooseSweepWindowStart(), p.triggerCandidates.getLast());
}

TEST (TimeSweep, AChangedSweepDropsTheReference)
{
    // A dip every 100 samples, each period a little higher: no two windows alike.
    SweepRig rig;
    auto& p = *rig.probe;
    rig.set ("sweep", 2.0f);   // N = 480, P = 3840, T = 4320, S = 2640
    rig.fill (4320, [] (int i) { return i % 100 == 0 ? -1.0f : 0.1f + (float) (i / 100) * 0.01f; });

    p.previousShapeValid = false;
    p.chooseSweepWindowStart();
    const auto all = rig.candidates();
    ASSERT_GE (all.size(), 3u);
    const auto older = all[all.size() - 3];

    // The reference is the exact shape of an older window at this sweep. Taken at this
    // sweep it wins over the newest; taken at the sweep before (N = 960) it is dropped,
    // and the newest is taken as without a reference.
    struct Case { int takenAt; int expected; };

    for (const auto c : { Case { 480, older }, Case { 960, all.back() } })
    {
        rig.referenceAt (older, 480, 2640, 4320);
        p.lastSweepSamples = c.takenAt;
        EXPECT_EQ (p.chooseSweepWindowStart(), c.expected) << c.takenAt;
        EXPECT_EQ (p.lastSweepSamples, 480);
    }
}

TEST (TimeSweep, StabiliserComparesOnlyTheNewest64)
{
    // A dip every 10 samples gives far more than 64 candidates, and a level that
    // rises from period to period makes every window a little different. The
    // reference is the exact shape of a window older than the newest 64.
    SweepRig rig;
    auto& p = *rig.probe;
    rig.set ("sweep", 0.0f);   // N = 96, D = 9, P = 3840, T = 3936, S = 2640

    rig.fill (3936, [] (int i) { return i % 10 == 0 ? -1.0f : 0.1f + (float) (i / 10) * 0.003f; });

    p.previousShapeValid = false;
    p.chooseSweepWindowStart();
    const auto all = rig.candidates();
    ASSERT_GT ((int) all.size(), 70);

    // Within the newest 64 the exact match wins over the newest.
    rig.referenceAt (all[all.size() - 30], 96, 2640, 3936);
    EXPECT_EQ (p.chooseSweepWindowStart(), all[all.size() - 30]);

    // Older than that, it is out of reach: the nearest compared window wins.
    rig.referenceAt (all[all.size() - 65], 96, 2640, 3936);
    EXPECT_EQ (p.chooseSweepWindowStart(), all[all.size() - 64]);
}

TEST (TimeSweep, StabiliserPicksTheBestMatchingPhase)
{
    // Two kinds of period alternate: the reference taken on one kind must find it again.
    SweepRig rig;
    auto& p = *rig.probe;
    rig.set ("sweep", 0.0f);   // N = 96

    auto shape = [] (int i)
    {
        const auto period = i / 48;
        const auto phase = i % 48;
        const auto big = period % 2 == 0;
        return phase < 24 ? (big ? 0.9f : 0.3f) : -0.5f;
    };

    rig.fill (3936, shape);
    p.previousShapeValid = false;
    const auto first = p.chooseSweepWindowStart();

    // Four more samples move every crossing; the chosen window must stay on the same kind.
    for (int frame = 1; frame <= 6; ++frame)
    {
        pushSignal (*rig.processor, 48, shape, 3936 + (frame - 1) * 48);
        // The first frame's window start and this one's, both counted from the first frame's fetch.
        const auto start = p.chooseSweepWindowStart() + frame * 48;
        EXPECT_EQ ((start - first) % 96, 0) << frame;
    }
}

TEST (TimeSweep, ASteadySineStandsStill)
{
    SweepRig rig;
    auto& p = *rig.probe;
    const auto f = sine (440.0, 48000.0);
    const auto period = 48000.0 / 440.0;

    int written = 0;
    rig.fill (10000, f);
    written += 10000;

    double firstPhase = -1.0;

    for (int frame = 0; frame < 20; ++frame)
    {
        pushSignal (*rig.processor, 800, f, written);
        written += 800;

        const auto start = p.chooseSweepWindowStart();
        const auto absolute = written - 4800 + start;
        const auto phase = std::fmod ((double) absolute, period);

        if (frame == 0)
            firstPhase = phase;

        // Within a sample of the same phase every frame.
        const auto drift = std::abs (phase - firstPhase);
        EXPECT_LT (std::min (drift, period - drift), 1.01) << frame;

        // The rising crossing sits one division in: on the first grid line.
        const auto crossing = start + 96;
        EXPECT_GE (p.traceLeft[(size_t) crossing] + p.traceRight[(size_t) crossing], 0.0f);
        EXPECT_LT (p.traceLeft[(size_t) crossing - 1] + p.traceRight[(size_t) crossing - 1], 0.0f);
    }
}

TEST (TimeSweep, HoldDrawsTheSnapshotOnABlackWash)
{
    SweepRig rig;
    auto& p = *rig.probe;
    rig.fill (CaptureRing::capacity, sine (440.0, 48000.0, 0.5f));

    rig.set ("hold", 1.0f);
    p.syncControls();
    ASSERT_TRUE (p.holdActive);

    rig.fill (30000, [] (int) { return -0.9f; });
    p.fetchSamples (1000);

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (p.traceLeft[(size_t) i], p.holdLeft[(size_t) (CaptureRing::capacity - 1000 + i)]);
        ASSERT_EQ (p.traceRight[(size_t) i], p.holdRight[(size_t) (CaptureRing::capacity - 1000 + i)]);
    }

    p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::white);
    p.drawSweepTrace (0.25f, 1.0f, 0.48f);

    // A 0.5 sine at size 4 spans y 120..360; nothing of the white survives elsewhere.
    EXPECT_TRUE (isBlackOutside (p.phosphorImage, 114, 366));
}

TEST (TimeSweep, RollingDrawsTheNewestSamplesRightAligned)
{
    SweepRig rig;
    auto& p = *rig.probe;
    rig.set ("sweep", 6.0f);   // 200 ms: 9600 samples, rolling
    rig.set ("focus", 7.0f);
    p.focusAmount = 1.0f;
    p.previousShapeValid = true;

    rig.fill (9600, [] (int i) { return i < 4800 ? 0.0f : 0.5f; });
    p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::white);
    p.drawSweepTrace (0.25f, 1.0f, 0.48f);

    EXPECT_TRUE (p.rollMode);
    EXPECT_FALSE (p.previousShapeValid);

    // Left half at the centre line, right half at +0.5 (y = 120); no afterglow.
    EXPECT_NE (pixelAt (p.phosphorImage, 100, 240), 0xff000000u);
    EXPECT_EQ (pixelAt (p.phosphorImage, 100, 120), 0xff000000u);
    EXPECT_NE (pixelAt (p.phosphorImage, 500, 120), 0xff000000u);
    EXPECT_EQ (pixelAt (p.phosphorImage, 500, 240), 0xff000000u);
    EXPECT_EQ (pixelAt (p.phosphorImage, 300, 400), 0xff000000u);
}

TEST (TimeSweep, ZeroSignalDrawsAThinBarOnTheCentreLine)
{
    SweepRig rig;
    auto& p = *rig.probe;
    rig.set ("hold", 1.0f);
    p.syncControls();

    for (const auto focus : { 0.0f, 1.0f })
    {
        p.focusAmount = focus;
        p.drawSweepTrace (0.25f, 1.0f, 0.48f);

        // Core 1.2 pixels tall around 240, inside a halo at most 5 pixels wider.
        for (int x = 0; x < 640; x += 13)
        {
            const auto centre = pixelAt (p.phosphorImage, x, 239) | pixelAt (p.phosphorImage, x, 240);
            EXPECT_GT ((centre >> 8) & 0xff, 150u) << x;
        }

        EXPECT_TRUE (isBlackOutside (p.phosphorImage, 235, 244));
    }
}

TEST (TimeSweep, GainFollowsSize)
{
    SweepRig rig;
    auto& p = *rig.probe;
    rig.set ("sweep", 6.0f);
    rig.set ("focus", 7.0f);
    p.focusAmount = 1.0f;

    struct Case { float size; float value; int y; };

    // Size 4: 1.0 reaches the top edge; size 6 doubles the gain; size 2 halves it.
    for (const auto c : { Case { 4, 0.5f, 120 }, Case { 6, 0.25f, 120 }, Case { 2, 0.5f, 180 }, Case { 4, -0.5f, 360 } })
    {
        rig.set ("size", c.size);
        rig.fill (9600, [=] (int) { return c.value; });
        p.drawSweepTrace (0.25f, 1.0f, 0.48f);

        EXPECT_GT ((pixelAt (p.phosphorImage, 320, c.y) >> 8) & 0xff, 150u) << c.size << " " << c.value;
        EXPECT_EQ (pixelAt (p.phosphorImage, 320, c.y - 12), 0xff000000u) << c.size;
        EXPECT_EQ (pixelAt (p.phosphorImage, 320, c.y + 12), 0xff000000u) << c.size;
    }
}

TEST (TimeSweep, RainbowColumnsFollowTheirPosition)
{
    SweepRig rig;
    auto& p = *rig.probe;
    p.channel = 5;
    p.time = 0.0;
    rig.set ("hold", 1.0f);
    p.syncControls();

    const auto c = p.channelColour (0.5f);
    p.drawSweepTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());

    const auto left = juce::Colour (pixelAt (p.phosphorImage, 2, 240));
    const auto middle = juce::Colour (pixelAt (p.phosphorImage, 320, 240));
    EXPECT_GT (left.getRed(), left.getGreen());
    EXPECT_GT (middle.getGreen(), middle.getRed());
}

namespace
{
/** What one sweep frame left on a black phosphor, read in one pass. */
struct Lighting
{
    explicit Lighting (const juce::Image& image, juce::Rectangle<int> columns = { 0, 0, 640, 480 })
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < 480; ++y)
        {
            const auto* row = reinterpret_cast<const std::uint32_t*> (data.getLinePointer (y));

            for (int x = 0; x < 640; ++x)
            {
                const auto v = row[x];
                const auto a = (int) (v >> 24), r = (int) ((v >> 16) & 0xff), g = (int) ((v >> 8) & 0xff),
                           b = (int) (v & 0xff);
                translucent += a != 255 ? 1 : 0;
                outOfOrder += (r < g || g < b) ? 1 : 0;

                if (columns.contains (x, y))
                    rowLit[(size_t) y] = rowLit[(size_t) y] || r > 60;
            }
        }
    }

    /** Rows from first to last (inclusive) that no pixel of the columns lights. */
    int darkRows (int first, int last) const
    {
        int dark = 0;

        for (int y = first; y <= last; ++y)
            dark += rowLit[(size_t) y] ? 0 : 1;

        return dark;
    }

    int translucent = 0, outOfOrder = 0;
    std::vector<bool> rowLit = std::vector<bool> (480, false);
};
} // namespace

TEST (TimeSweep, WildSamplesAndRatesDrawWithoutHarm)
{
    SweepRig rig;
    auto& p = *rig.probe;
    p.channel = 0;
    rig.set ("size", 8.0f);   // 960 pixels per unit: nearly every sample lies far off the screen

    // An amber beam has more red than green and more green than blue in its halo, its
    // glow and its whitened core alike; blends of those over black keep that order.
    constexpr float red = 1.0f, green = 0.5f, blue = 0.0f;

    // Full-scale noise with the values the ring has to tame mixed in.
    std::vector<float> wild ((size_t) CaptureRing::capacity), silence ((size_t) CaptureRing::capacity - 1, 0.0f);
    {
        const auto n = noise (8.0f, 99);
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 1e-40f };

        for (int i = 0; i < CaptureRing::capacity; ++i)
            wild[(size_t) i] = i % 97 < 6 ? odd[i % 97] : n (i);
    }

    auto push = [&] (const std::vector<float>& v) { rig.processor->captureRing.pushSamples (v.data(), v.data(), (int) v.size()); };

    for (const auto sr : { 0.0, 1.0, 8000.0, 44100.0, 192000.0, 768000.0, 5e6, -1.0,
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        rig.processor->captureRing.sampleRate.store (sr);

        for (int s = 0; s < 9; ++s)
        {
            SCOPED_TRACE (testing::Message() << "rate " << sr << ", sweep " << s);
            rig.set ("sweep", (float) s);
            p.focusAmount = (float) s / 8.0f;

            // Noise swings the beam from far above the screen to far below and back;
            // the columns join up, so the trace crosses every row.
            push (wild);
            p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::black);
            p.drawSweepTrace (red, green, blue);

            const Lighting noisy (p.phosphorImage);
            EXPECT_EQ (noisy.translucent, 0);
            EXPECT_EQ (noisy.outOfOrder, 0);
            EXPECT_EQ (noisy.darkRows (0, 479), 0);

            // Silence whose newest sample is full scale (up on even steps, down on odd
            // ones): no trigger, so the window ends at the newest sample and the spike
            // rises from the centre line in the last pixels of the screen only. Even
            // at the fewest samples per screen it starts no earlier than two samples
            // from the end, 30/32 of the width.
            const auto up = s % 2 == 0;
            const auto spike = up ? 8.0f : -8.0f;
            push (silence);
            rig.processor->captureRing.pushSamples (&spike, &spike, 1);
            p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colours::black);
            p.drawSweepTrace (red, green, blue);

            constexpr int riseFrom = 590;
            const Lighting spiked (p.phosphorImage, { riseFrom, 0, 640 - riseFrom, 480 });
            EXPECT_EQ (spiked.translucent, 0);
            EXPECT_EQ (spiked.outOfOrder, 0);
            EXPECT_EQ (up ? spiked.darkRows (0, 240) : spiked.darkRows (240, 479), 0) << "the spike's rise";

            int centreDark = 0, litOffCentre = 0, litBeyondCentre = 0;

            for (int x = 0; x < 640; ++x)
            {
                for (int y = 0; y < 480; ++y)
                {
                    const auto black = pixelAt (p.phosphorImage, x, y) == 0xff000000u;

                    if (x < riseFrom && (y < 235 || y > 244))
                        litOffCentre += black ? 0 : 1;

                    if (up ? y > 244 : y < 235)
                        litBeyondCentre += black ? 0 : 1;
                }

                if (x < riseFrom)
                    centreDark += std::max ((pixelAt (p.phosphorImage, x, 239) >> 16) & 0xff,
                                            (pixelAt (p.phosphorImage, x, 240) >> 16) & 0xff) > 150 ? 0 : 1;
            }

            EXPECT_EQ (centreDark, 0) << "columns before the spike sit on the centre line";
            EXPECT_EQ (litOffCentre, 0) << "light away from the centre line before the spike";
            EXPECT_EQ (litBeyondCentre, 0) << "light on the side the spike does not go";
        }
    }
}

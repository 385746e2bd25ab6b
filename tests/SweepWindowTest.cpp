#include "tests/ScreenTestSupport.h"
#include "tests/SweepWindowReference.h"

#include <gtest/gtest.h>

#include <optional>

using namespace screentest;

namespace
{
using reference::SweepShape;

/** What one frame fetches, made to test one rule: a sum of left and right per fetched sample. */
struct Design
{
    const char* name;
    std::function<std::vector<float> (const SweepShape&)> sum;
    /** The candidates of the frame's last scan, worked out by hand; none where any list will do. */
    std::function<std::optional<std::vector<int>> (const SweepShape&)> candidates;
};

// The newest index the scan reaches, and one halfway between the search start and it.
int lastScanned (const SweepShape& f) { return f.p + f.d; }
int halfway (const SweepShape& f) { return f.s + (lastScanned (f) - f.s) / 2; }

// A level with dips: each dip is `length` samples at `depth` ending just before `crossing`.
struct Dip { int crossing, length; float depth; };

std::vector<float> levelWithDips (const SweepShape& f, float level, std::initializer_list<Dip> dips)
{
    std::vector<float> v ((size_t) f.t, level);

    for (const auto& dip : dips)
        for (int k = dip.crossing - dip.length; k < dip.crossing; ++k)
            v[(size_t) k] = dip.depth;

    return v;
}

std::vector<Design> designs()
{
    auto none = [] (const SweepShape&) { return std::optional<std::vector<int>>(); };

    return {
        // Crossings exactly D and D + 1 samples after the search start, each with two more
        // crossings later, so the search is not widened: only the later one is a candidate.
        { "crossing D after the search start",
          [] (const SweepShape& f) { return levelWithDips (f, 0.5f, { { f.s + f.d, f.d, -0.5f }, { halfway (f), 1, -0.5f },
                                                                      { lastScanned (f), 1, -0.5f } }); },
          [] (const SweepShape& f) { return std::optional (std::vector<int> { halfway (f) - f.d, f.p }); } },
        { "crossing D + 1 after the search start",
          [] (const SweepShape& f) { return levelWithDips (f, 0.5f, { { f.s + f.d + 1, f.d, -0.5f }, { halfway (f), 1, -0.5f },
                                                                      { lastScanned (f), 1, -0.5f } }); },
          [] (const SweepShape& f) { return std::optional (std::vector<int> { f.s + 1, halfway (f) - f.d, f.p }); } },

        // One candidate after the search start: the search widens to the older samples.
        { "one candidate",
          [] (const SweepShape& f) { return levelWithDips (f, 0.5f, { { f.s / 3, 1, -0.5f }, { 2 * f.s / 3, 1, -0.5f },
                                                                      { halfway (f), 1, -0.5f } }); },
          [] (const SweepShape& f) { return std::optional (std::vector<int> { f.s / 3 - f.d, 2 * f.s / 3 - f.d, halfway (f) - f.d }); } },

        // Two: it does not.
        { "two candidates",
          [] (const SweepShape& f) { return levelWithDips (f, 0.5f, { { f.s / 3, 1, -0.5f }, { 2 * f.s / 3, 1, -0.5f },
                                                                      { halfway (f), 1, -0.5f }, { lastScanned (f), 1, -0.5f } }); },
          [] (const SweepShape& f) { return std::optional (std::vector<int> { halfway (f) - f.d, f.p }); } },

        // The older samples are ten times louder: the widened search takes their peak, so a
        // shallow dip there that would arm at the newer samples' peak does not.
        { "older samples louder",
          [] (const SweepShape& f)
          {
              auto v = levelWithDips (f, 0.2f, { { halfway (f), 1, -0.2f } });
              std::fill (v.begin(), v.begin() + f.s, 2.0f);
              v[(size_t) (f.s / 4 - 1)] = -2.0f;
              v[(size_t) (f.s / 2 - 1)] = -0.05f;
              return v;
          },
          [] (const SweepShape& f) { return std::optional (std::vector<int> { f.s / 4 - f.d, halfway (f) - f.d }); } },

        { "no crossing", [] (const SweepShape& f) { return levelWithDips (f, 0.3f, {}); },
          [] (const SweepShape&) { return std::optional (std::vector<int>()); } },

        // No trigger and no scan: the window at P, the last list and the reference are kept.
        { "silence", [] (const SweepShape& f) { return levelWithDips (f, 0.0f, {}); }, none },

        // A dip every six samples, each period a little higher: far more than 64 candidates,
        // no two windows alike.
        { "many candidates",
          [] (const SweepShape& f)
          {
              std::vector<float> v ((size_t) f.t);

              for (int k = 0; k < f.t; ++k)
                  v[(size_t) k] = k % 6 == 0 ? -1.0f : 0.1f + (float) (k / 6) * 0.0002f;

              return v;
          },
          none },

        { "noise",
          [] (const SweepShape& f)
          {
              juce::Random random (f.t);
              std::vector<float> v ((size_t) f.t);

              for (auto& x : v)
                  x = random.nextFloat() * 1.8f - 0.9f;

              return v;
          },
          none },
    };
}
} // namespace

TEST (SweepWindow, TubeChoosesThePlainFormsWindowFrameByFrame)
{
    const auto all = designs();
    const auto& noiseDesign = all.back();

    // Each step in turn, then back to a triggered step after a rolling one. Each
    // triggered step starts with noise (the reference taken at another sweep must
    // go), then runs every design with the reference of the frame before.
    const int steps[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 7, 3, 5, 0 };

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0, 30011.0 })
    {
        ScreenRig rig;
        auto& p = *rig.probe;
        rig.processor->captureRing.sampleRate.store (rate);

        reference::RingRecord record;
        reference::SweepWindowChooser plain;

        for (const auto step : steps)
        {
            rig.set ("sweep", (float) step);
            const auto shape = reference::sweepShape (rate, step);

            std::vector<const Design*> frames { &noiseDesign };

            if (! shape.rolling)
                for (const auto& d : all)
                    frames.push_back (&d);

            for (const auto* design : frames)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, sweep " << step << ", " << design->name);

                // Left and right differ: the rules work on their sum.
                const auto sum = design->sum (shape);
                std::vector<float> left (sum.size()), right (sum.size());

                for (size_t k = 0; k < sum.size(); ++k)
                {
                    left[k] = sum[k] * 0.625f;
                    right[k] = sum[k] * 0.375f;
                }

                record.push (rig.processor->captureRing, left, right);

                const auto expected = plain.next (record, rate, step);
                const auto window = p.chooseSweepWindow();

                EXPECT_EQ (window.start, expected.start);
                EXPECT_EQ (window.end, expected.end);
                EXPECT_EQ (window.samplesPerScreen, expected.samplesPerScreen);

                EXPECT_EQ (std::vector<int> (p.triggerCandidates.begin(), p.triggerCandidates.end()), plain.candidates);
                EXPECT_EQ (p.previousShapeValid, plain.shapeValid);
                EXPECT_EQ (p.lastSweepSamples, plain.shapeSamples);
                EXPECT_TRUE (std::equal (std::begin (plain.shape), std::end (plain.shape), std::begin (p.previousShape)));

                if (const auto hand = design->candidates (shape))
                {
                    EXPECT_EQ (plain.candidates, *hand) << "worked out by hand";
                }
            }
        }
    }
}

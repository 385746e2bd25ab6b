/*
 * Checks CaptureRing through its public members: what pushSamples stores for NaNs, infinities,
 * out-of-range and denormal values; the order of copyLatestSamples and its limits; behaviour when
 * the write counter wraps; blocks longer than the ring; and the starting state. Several tests
 * write the slots and writeCounter directly, so the expected copy follows from known slot
 * contents. The cases below imply a ring of 262144 slots.
 */
#include "core/CaptureRing.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
constexpr int capacity = CaptureRing::capacity;

// Marks every slot with its own index (left) and its negated index (right), so
// a copy shows which slots it came from.
std::unique_ptr<CaptureRing> markedRing (std::uint32_t counter)
{
    auto ring = std::make_unique<CaptureRing>();

    for (int s = 0; s < capacity; ++s)
    {
        ring->left[s] = (float) s;
        ring->right[s] = -(float) s;
    }

    // The counter counts frames written; the newest frame sits in slot (counter - 1) modulo
    // capacity, so counter 5 makes slot 4 the newest.
    ring->writeCounter = counter;
    return ring;
}

std::vector<float> slotsOf (const CaptureRing& ring, int n, bool rightChannel = false)
{
    // One extra element holding 123 catches any write past n; max keeps the buffer at one element
    // when n is negative.
    std::vector<float> l ((size_t) std::max (n, 0) + 1, 123.0f), r (l.size(), 123.0f);
    ring.copyLatestSamples (l.data(), r.data(), n);
    EXPECT_EQ (l.back(), 123.0f) << "wrote past n";
    l.pop_back();
    r.pop_back();
    return rightChannel ? r : l;
}
} // namespace

TEST (CaptureRing, CleansSamplesOnTheWayIn)
{
    const auto inf = std::numeric_limits<float>::infinity();
    // NaNs and infinities store 0 and finite values clamp to plus or minus 8. -0.0 and the
    // smallest denormal are kept exactly; the bit comparison tells -0.0 from 0.0.
    const struct { float in; float stored; } cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { std::numeric_limits<float>::signaling_NaN(), 0.0f },
        { inf, 0.0f }, { -inf, 0.0f }, { 9.5f, 8.0f }, { -100.0f, -8.0f }, { 8.0f, 8.0f }, { -8.0f, -8.0f },
        { 0.25f, 0.25f }, { -0.0f, -0.0f }, { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min() },
        { std::numeric_limits<float>::max(), 8.0f }, { std::nextafter (8.0f, 9.0f), 8.0f },
    };

    auto ring = std::make_unique<CaptureRing>();

    for (const auto& c : cases)
    {
        ring->pushSamples (&c.in, &c.in, 1);
        float l = 1, r = 1;
        ring->copyLatestSamples (&l, &r, 1);
        EXPECT_EQ (std::bit_cast<std::uint32_t> (l), std::bit_cast<std::uint32_t> (c.stored)) << c.in;
        EXPECT_EQ (l, r);
    }

    // Every push, cleaned or not, advances the counter by one.
    EXPECT_EQ (ring->writeCounter.load(), (std::uint32_t) std::size (cases));
}

TEST (CaptureRing, CopiesTheNewestFramesOldestFirst)
{
    // Counter 5 wraps: the ten newest run from slot 262139 through 262143 to slots 0 to 4. Counter
    // 262144 is one full lap and reads like counter 0, and n = 0 copies nothing.
    const struct { std::uint32_t counter; int n; std::vector<float> slots; } cases[] = {
        { 262140, 10, { 262130, 262131, 262132, 262133, 262134, 262135, 262136, 262137, 262138, 262139 } },
        { 5, 10, { 262139, 262140, 262141, 262142, 262143, 0, 1, 2, 3, 4 } },
        { 262144, 3, { 262141, 262142, 262143 } },
        { 0, 2, { 262142, 262143 } },
        { 7, 0, {} },
    };

    for (const auto& c : cases)
    {
        auto ring = markedRing (c.counter);
        EXPECT_EQ (slotsOf (*ring, c.n), c.slots) << "counter " << c.counter;

        auto negated = c.slots;
        for (auto& v : negated) v = -v;
        EXPECT_EQ (slotsOf (*ring, c.n, true), negated);
    }
}

TEST (CaptureRing, CopyOfTheWholeRingStartsAtTheOldestSlot)
{
    auto ring = markedRing (100);
    // With counter 100, slot 100 is the oldest, so the copy starts there, reaches slot capacity -
    // 1 at index capacity - 101, and ends at slot 99.
    const auto all = slotsOf (*ring, capacity);
    ASSERT_EQ ((int) all.size(), capacity);
    EXPECT_EQ (all.front(), 100.0f);
    EXPECT_EQ (all[(size_t) capacity - 101], (float) (capacity - 1));
    EXPECT_EQ (all.back(), 99.0f);
}

TEST (CaptureRing, CopyLengthIsLimitedToTheRing)
{
    auto ring = markedRing (10);
    float l = 5, r = 5;
    // A negative length copies nothing and leaves the destination untouched.
    ring->copyLatestSamples (&l, &r, -3);
    EXPECT_EQ (l, 5.0f);

    std::vector<float> big ((size_t) capacity + 16, 7.0f), bigR (big.size(), 7.0f);
    // A length past the capacity is cut to the capacity: the copy starts at slot 10, ends at slot
    // 9, and the element after stays 7.
    ring->copyLatestSamples (big.data(), bigR.data(), capacity + 16);
    EXPECT_EQ (big[0], 10.0f);
    EXPECT_EQ (big[(size_t) capacity - 1], 9.0f);
    EXPECT_EQ (big[(size_t) capacity], 7.0f) << "copied more than the ring holds";
}

TEST (CaptureRing, StaysContiguousAcrossTheCounterWrap)
{
    auto ring = std::make_unique<CaptureRing>();
    // Six frames below the 32-bit wrap: the first push takes the counter to 0 and the second to 6.
    // The copy of 12 must still read as one run. The values 0.5 to 6.0 are inside plus or minus 8,
    // so cleaning leaves them unchanged.
    ring->writeCounter = 0xfffffffau;

    std::vector<float> ramp (12);
    std::iota (ramp.begin(), ramp.end(), 1.0f);
    for (auto& v : ramp) v *= 0.5f;
    ring->pushSamples (ramp.data(), ramp.data(), 6);
    ring->pushSamples (ramp.data() + 6, ramp.data() + 6, 6);

    EXPECT_EQ (ring->writeCounter.load(), 6u);

    std::vector<float> l (12), r (12);
    ring->copyLatestSamples (l.data(), r.data(), 12);
    EXPECT_EQ (l, ramp);
    EXPECT_EQ (r, ramp);
}

TEST (CaptureRing, ABlockLongerThanTheRingKeepsItsNewestFrames)
{
    auto ring = std::make_unique<CaptureRing>();
    const int n = 300000;
    std::vector<float> in ((size_t) n);

    for (int i = 0; i < n; ++i)
        in[(size_t) i] = (float) (i % 1000) / 1000.0f;

    // 300000 frames exceed the ring; the counter still advances by all of them, and the ring holds
    // the last capacity frames of the block.
    ring->pushSamples (in.data(), in.data(), n);
    EXPECT_EQ (ring->writeCounter.load(), (std::uint32_t) n);

    std::vector<float> l ((size_t) capacity), r ((size_t) capacity);
    ring->copyLatestSamples (l.data(), r.data(), capacity);
    EXPECT_TRUE (std::equal (l.begin(), l.end(), in.end() - capacity));

    const auto before = ring->writeCounter.load();
    // A zero-length push must leave the counter where it was.
    ring->pushSamples (in.data(), in.data(), 0);
    EXPECT_EQ (ring->writeCounter.load(), before);
}

TEST (CaptureRing, StartsAtFortyEightKilohertzAndSilence)
{
    auto ring = std::make_unique<CaptureRing>();
    EXPECT_EQ (ring->sampleRate.load(), 48000.0);

    for (const int n : { 1, 1000, capacity })
    {
        const auto copy = slotsOf (*ring, n);
        EXPECT_TRUE (std::all_of (copy.begin(), copy.end(), [] (float v) { return v == 0.0f; }));
    }
}

TEST (CaptureRing, EveryAlignmentAndLengthStoresTheCleanRule)
{
    // Random bit patterns (NaNs, infinities, denormals, huge and tiny values)
    // written at every slot phase and in lengths around the vector widths.
    juce::Random rng (1234);
    std::vector<float> in (300), inR (300);

    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto pick = rng.nextInt (4);
        const auto bits = (std::uint32_t) rng.nextInt();
        // Each value is any bit pattern, a value from -20 to 20 (past the clamp), a pattern with
        // every exponent bit set (an infinity or a NaN), or a value from -1 to 1. The right
        // channel is -3 times the left.
        in[i] = pick == 0 ? std::bit_cast<float> (bits) : pick == 1 ? (rng.nextFloat() - 0.5f) * 40.0f
              : pick == 2 ? std::bit_cast<float> (bits | 0x7f800000u) : (rng.nextFloat() - 0.5f) * 2.0f;
        inR[i] = -in[i] * 3.0f;
    }

    auto ring = std::make_unique<CaptureRing>();

    for (std::uint32_t phase = 0; phase < 16; ++phase)
    {
        for (const int n : { 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 64, 100, 299 })
        {
            // Writes start at slot capacity - 40 + phase, so any block longer than 40 - phase
            // frames crosses the slot wrap; phases 0 to 15 move that crossing through the block.
            ring->writeCounter = (std::uint32_t) capacity * 3 - 40 + phase;
            ring->pushSamples (in.data(), inR.data(), n);

            std::vector<float> l ((size_t) n), r ((size_t) n);
            ring->copyLatestSamples (l.data(), r.data(), n);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (std::bit_cast<std::uint32_t> (l[(size_t) i]), std::bit_cast<std::uint32_t> (CaptureRing::clean (in[(size_t) i])))
                    << "phase " << phase << " n " << n << " i " << i;
                ASSERT_EQ (std::bit_cast<std::uint32_t> (r[(size_t) i]), std::bit_cast<std::uint32_t> (CaptureRing::clean (inR[(size_t) i])));
            }
        }
    }
}

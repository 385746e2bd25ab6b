/*
 * Checks each row loop by running it and a per-pixel rule side by side on copies of the same
 * random row, then requiring the two whole rows to be equal. RowCase pairs a loop with its rule
 * and a list of parameters, and the test walks every case at every width, parameter and vector
 * level, using rows eight pixels longer than the width so that any write past it shows. Further
 * tests check that ScopedLimit nests and restores the level, that the opaque-row check and copy
 * see each pixel, and that gradePixels matches gradePixelsPlain byte for byte.
 */
#include "screen/PixelOps.h"
#include "screen/RasterOps.h"
#include "screen/TestCard.h"
#include "screen/VectorLevel.h"
#include "tests/VectorLevels.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

// The row loops at every vector level this machine can run, against their
// per-pixel rules written out here, at widths that are no multiple of any lane
// count: the lanes, the switch between them and the per-pixel tail all run.

namespace
{
using Row = std::vector<std::uint32_t>;

// Pairs such as 15 and 17, 31 and 33, 63 and 65 sit just either side of 16, 32 and 64 pixels, and
// 641 runs many full lane passes before its tail.
const int widths[] = { 1, 2, 3, 5, 7, 9, 13, 15, 17, 23, 31, 33, 47, 63, 65, 641 };

// The byte of p that starts at bit shift: shift 24 is the top byte, which the rules below treat as
// alpha.
std::uint32_t byteAt (std::uint32_t p, int shift) { return (p >> shift) & 0xffu; }

// Pixels with the bytes that catch carries and saturation: 0, 1, 127, 128, 254, 255 and any.
Row randomRow (juce::Random& r, int n)
{
    const std::uint32_t edges[] = { 0u, 1u, 127u, 128u, 254u, 255u };
    Row row ((size_t) n);

    for (auto& p : row)
    {
        p = 0;

        // Built a byte at a time from bit 0 upward; each of the four bytes chooses on its own, one
        // time in three from the edges.
        for (int shift = 0; shift < 32; shift += 8)
            p |= (r.nextInt (3) == 0 ? edges[r.nextInt (6)] : (std::uint32_t) r.nextInt (256)) << shift;
    }

    return row;
}

std::uint32_t perByte (std::uint32_t p, const std::function<std::uint32_t (std::uint32_t, int)>& rule, bool withAlpha)
{
    // Without withAlpha the top byte of p is kept as it is and only the three low bytes go through
    // rule; with it, all four do. Each result is masked to one byte before shifting, so a rule
    // that returns 256 or more cannot spill into the next byte.
    std::uint32_t result = withAlpha ? 0u : (p & 0xff000000u);

    for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8)
        result |= (rule (byteAt (p, shift), shift) & 0xffu) << shift;

    return result;
}

struct RowCase
{
    // Printed in a failure message to say which loop broke.
    const char* name;
    // Runs the loop under test over rows a (read) and b (read and written), width n, with a parameter k.
    std::function<void (const Row& a, Row& b, int n, int k)> fast;
    // The same, one pixel at a time, written from the loop's rule.
    std::function<void (const Row& a, Row& b, int n, int k)> rule;
    // Parameters worth trying: the ends of the range and some between.
    std::vector<int> parameters;
};

std::uint32_t blendOver (std::uint32_t destination, std::uint32_t source)
{
    // keep is 256 minus the source alpha. Alpha 255 gives keep 1, so a byte c becomes the source
    // byte plus (c * 1) >> 8, which is 0, leaving just the source. Alpha 0 gives keep 256, so c
    // passes through with the source byte added. Each sum is capped at 255.
    const auto keep = 256u - (source >> 24);
    return perByte (destination, [&] (std::uint32_t c, int shift) { return std::min (byteAt (source, shift) + ((c * keep) >> 8), 255u); }, true);
}

const std::vector<RowCase>& rowCases()
{
    // Built once on the first call and shared by every test after it.
    static const std::vector<RowCase> cases {
        { "addOpaqueRow",
          [] (const Row& a, Row& b, int n, int) { pixelops::addOpaqueRow (a.data(), b.data(), b.data(), n); },
          [] (const Row& a, Row& b, int n, int)
          {
              // The loop gets b as both its second input and its output, so it runs in place; the
              // rule adds a's colour bytes to b's, capped at 255, and sets alpha to 255.
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = 0xff000000u | perByte (b[(size_t) x], [&] (std::uint32_t c, int s) { return std::min (c + byteAt (a[(size_t) x], s), 255u); }, false);
          },
          { 0 } },
        { "fadeRow",
          [] (const Row&, Row& b, int n, int k) { pixelops::fadeRow (b.data(), n, k); },
          [] (const Row&, Row& b, int n, int k)
          {
              // A k of 0 or below leaves the row untouched, since the loop never starts.
              for (int x = 0; x < n && k > 0; ++x)
              {
                  // From 255 up, every pixel becomes opaque black.
                  if (k >= 255) { b[(size_t) x] = 0xff000000u; continue; }
                  const auto scaled = perByte (b[(size_t) x], [&] (std::uint32_t c, int) { return (c * (256u - (std::uint32_t) k)) >> 8; }, true);
                  // All four bytes are scaled by (256 - k) / 256, then alpha is raised by k and
                  // capped at 255: for k = 128 a colour byte of 200 becomes 100, and alpha 255
                  // becomes 127 + 128 = 255.
                  b[(size_t) x] = (scaled & 0x00ffffffu) | (std::min ((scaled >> 24) + (std::uint32_t) k, 255u) << 24);
              }
          },
          { 0, 1, 17, 128, 254, 255 } },
        { "fillRow",
          [] (const Row& a, Row& b, int n, int) { pixelops::fillRow (b.data(), n, a[0]); },
          [] (const Row& a, Row& b, int n, int)
          {
              // Every pixel takes a[0]; the parameter is not used.
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = a[0];
          },
          { 0 } },
        { "blendRow",
          [] (const Row& a, Row& b, int n, int) { pixelops::blendRow (b.data(), n, a[0]); },
          [] (const Row& a, Row& b, int n, int)
          {
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = blendOver (b[(size_t) x], a[0]);
          },
          { 0 } },
        { "mixSnowRow",
          [] (const Row& a, Row& b, int n, int k) { rasterops::mixSnowRow (b.data(), reinterpret_cast<const std::uint8_t*> (a.data()), 4, n, k); },
          [] (const Row& a, Row& b, int n, int k)
          {
              // k is clamped to 0..256, and each colour byte moves toward the snow value s by
              // w/256: w = 0 keeps the pixel, w = 256 gives s. Alpha is kept.
              const auto w = (std::uint32_t) std::clamp (k, 0, 256);
              for (int x = 0; x < n; ++x)
              {
                  // Pixel x takes its snow value from the low byte of a[x / 4], so four
                  // neighbouring pixels share one value.
                  const auto s = byteAt (a[(size_t) (x / 4)], 0);
                  b[(size_t) x] = perByte (b[(size_t) x], [&] (std::uint32_t c, int) { return (w * s + (256u - w) * c) >> 8; }, false);
              }
          },
          { 0, 1, 128, 255, 256 } },
        { "tearRow",
          [] (const Row& a, Row& b, int n, int k) { rasterops::tearRow (a.data(), b.data(), n, k); },
          [] (const Row& a, Row& b, int n, int k)
          {
              // Pixel x takes a[x - k], so a positive k moves the row right and a negative one
              // moves it left; any source index outside 0..n-1 gives opaque black.
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = x - k >= 0 && x - k < n ? a[(size_t) (x - k)] : 0xff000000u;
          },
          { -5, -1, 0, 1, 3, 8 } },
        { "ghostRow",
          [] (const Row& a, Row& b, int n, int k) { rasterops::ghostRow (a.data(), b.data(), n, std::min (k % 7, n), k); },
          [] (const Row& a, Row& b, int n, int k)
          {
              // offset is k mod 7, capped at the width: k = 129 gives 3, while at width 1 it gives
              // 1, so no pixel changes. Pixels before offset keep their values; the rest mix with
              // the source pixel offset places to the left at weight k/256, with alpha kept.
              const auto offset = std::min (k % 7, n);
              const auto w = (std::uint32_t) k;
              for (int x = offset; x < n; ++x)
              {
                  const auto s = a[(size_t) (x - offset)];
                  b[(size_t) x] = perByte (b[(size_t) x], [&] (std::uint32_t c, int sh) { return (c * (256u - w) + byteAt (s, sh) * w) >> 8; }, false);
              }
          },
          { 0, 3, 64, 129, 256 } },
        { "blendImageRow",
          [] (const Row& a, Row& b, int n, int) { rasterops::blendImageRow (a.data(), b.data(), n); },
          [] (const Row& a, Row& b, int n, int)
          {
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = blendOver (b[(size_t) x], a[(size_t) x]);
          },
          { 0 } },
        { "bandRow",
          [] (const Row& a, Row& b, int n, int k) { rasterops::bandRow (a.data(), b.data(), n, k % 5 - 2, 300 - k, k); },
          [] (const Row& a, Row& b, int n, int k)
          {
              // shift is k mod 5 minus 2, so it runs from -2 to 2; begin is the first pixel whose
              // source can be in range.
              const auto shift = k % 5 - 2;
              const auto begin = std::max (shift, 0);
              for (int x = 0; x < n; ++x)
              {
                  if (x - shift < 0 || x - shift >= n) { b[(size_t) x] = 0xff000000u; continue; }
                  // The first pixel gets the factor 300 - k and the rest get k, both capped at
                  // 256, with alpha forced to 255. For k = 100, shift is -2 and x = 0 scales by
                  // 200, the others by 100; the last two pixels, whose sources lie past the width,
                  // are opaque black.
                  const auto f = (std::uint32_t) std::min (x == begin ? 300 - k : k, 256);
                  b[(size_t) x] = 0xff000000u | perByte (a[(size_t) (x - shift)], [&] (std::uint32_t c, int) { return (c * f) >> 8; }, false);
              }
          },
          { 0, 1, 100, 255, 256, 257 } },
        { "scaleRow",
          [] (const Row&, Row& b, int n, int k) { rasterops::scaleRow (b.data(), n, k); },
          [] (const Row&, Row& b, int n, int k)
          {
              // All four bytes, alpha included, scale by k/256, with k clamped to 0..256.
              const auto f = (std::uint32_t) std::clamp (k, 0, 256);
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = perByte (b[(size_t) x], [&] (std::uint32_t c, int) { return (c * f) >> 8; }, true);
          },
          { 0, 1, 200, 256 } },
        { "mixRows",
          [] (const Row& a, Row& b, int n, int k) { rasterops::mixRows (a.data(), b.data(), b.data(), n, k); },
          [] (const Row& a, Row& b, int n, int k)
          {
              // A rounded mix: up = 256 - k weights a and k weights b, with 128 added before the
              // shift. k = 0 gives (128 + 256a) >> 8 = a exactly. All four bytes are mixed.
              const auto down = (std::uint32_t) k, up = 256u - down;
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = perByte (b[(size_t) x], [&] (std::uint32_t c, int s) { return (128u + up * byteAt (a[(size_t) x], s) + down * c) >> 8; }, true);
          },
          { 0, 1, 128, 255 } },
        { "mixRowsOpaque",
          [] (const Row& a, Row& b, int n, int k) { rasterops::mixRowsOpaque (a.data(), b.data(), b.data(), n, k); },
          [] (const Row& a, Row& b, int n, int k)
          {
              // As in mixRows for the colour bytes, with alpha forced to 255.
              const auto down = (std::uint32_t) k, up = 256u - down;
              for (int x = 0; x < n; ++x)
                  b[(size_t) x] = 0xff000000u | perByte (b[(size_t) x], [&] (std::uint32_t c, int s) { return (128u + up * byteAt (a[(size_t) x], s) + down * c) >> 8; }, false);
          },
          { 0, 1, 128, 255 } },
    };

    return cases;
}
} // namespace

TEST (VectorLevels, FollowTheLimitButNeverPassWhatTheMachineRuns)
{
    using vectorlevel::Level;
    // The highest level this machine runs; no limit may push current() past it.
    const auto best = vectorlevel::supported();

    {
        vectorlevel::ScopedLimit plain (Level::plain);
        EXPECT_EQ (vectorlevel::current(), Level::plain);
        // Under the plain limit sse2End must give 0, here for a width of 13.
        EXPECT_EQ (vectorlevel::sse2End (13), 0);

        {
            // A nested limit above the outer one is not held down by it: asking for avx2 gives the
            // machine's best, and leaving the inner scope brings plain back.
            vectorlevel::ScopedLimit everything (Level::avx2);
            EXPECT_EQ (vectorlevel::current(), best);
        }

        EXPECT_EQ (vectorlevel::current(), Level::plain);
    }

    // Outside every scope, the level is the one the run was started with, capped at what the
    // machine has.
    EXPECT_EQ (vectorlevel::current(), std::min (best, testedVectorLevel()));
}

TEST (VectorLevels, RowLoopsFollowTheirRulesAtEveryLevelAndWidth)
{
    // A fixed seed, so a failing row is the same on every run.
    juce::Random r (90210);

    forEachVectorLevel ([&] (vectorlevel::Level)
    {
        for (const auto& c : rowCases())
        {
            for (const auto n : widths)
            {
                for (const auto k : c.parameters)
                {
                    // a has the same extra length as b. Both copies of b start equal, so their
                    // last eight pixels compare equal only if neither side touched them.
                    const auto a = randomRow (r, n + 8);
                    auto fast = randomRow (r, n + 8);
                    auto rule = fast;

                    c.fast (a, fast, n, k);
                    c.rule (a, rule, n, k);

                    // Pixels past the width are guards: no loop may touch them.
                    ASSERT_EQ (fast, rule) << c.name << ", width " << n << ", parameter " << k;
                }
            }

            if (std::string_view (c.name) == "blendRow")
            {
                // An opaque colour replaces; a clear one leaves the row.
                for (const auto colour : { 0xff102030u, 0x00000000u })
                {
                    // Width 13, with a one-pixel a whose only pixel is the colour under test.
                    auto fast = randomRow (r, 13);
                    auto rule = fast;
                    const Row a { colour };
                    c.fast (a, fast, 13, 0);
                    c.rule (a, rule, 13, 0);
                    ASSERT_EQ (fast, rule) << std::hex << colour;
                }
            }
        }
    });
}

TEST (VectorLevels, OpaqueRowCheckSeesEveryPixel)
{
    juce::Random r (4242);

    forEachVectorLevel ([&] (vectorlevel::Level)
    {
        for (const auto n : widths)
        {
            // Checked alone, and while copied: the copy is the row whatever it
            // holds, and the pixels past the width are guards.
            auto check = [&] (const Row& row, bool opaque, int at)
            {
                EXPECT_EQ (rasterops::isOpaqueRow (row.data(), n), opaque) << n << " at " << at;

                // expected is copy with its first n pixels replaced by row's, so copyOpaqueRow
                // must copy every pixel even when it reports the row translucent, and must leave
                // the rest alone.
                auto copy = randomRow (r, n + 8);
                auto expected = copy;
                std::copy (row.begin(), row.begin() + n, expected.begin());
                EXPECT_EQ (rasterops::copyOpaqueRow (row.data(), copy.data(), n), opaque) << n << " at " << at;
                EXPECT_EQ (copy, expected) << n << " at " << at;
            };

            auto row = randomRow (r, n);

            // Every pixel is made opaque first, so the only translucent pixel is the one the loop
            // below sets.
            for (auto& p : row)
                p |= 0xff000000u;

            check (row, true, -1);

            // A translucent pixel anywhere, the tail included, makes the row translucent.
            for (int at = 0; at < n; at += std::max (1, n / 9))
            {
                // Positions step by n/9, and at least 1: width 641 steps by 71, checking 0, 71,
                // ..., 639. Each pixel is restored before the next is changed, so only one pixel
                // at a time is translucent.
                const auto kept = row[(size_t) at];
                // Clearing the lowest alpha bit gives 254, one short of opaque.
                row[(size_t) at] = kept & 0xfeffffffu;
                check (row, false, at);
                row[(size_t) at] = kept;
            }

            // Set last and not restored, since a new row is built for the next width.
            row[(size_t) n - 1] = 0x7fffffffu;
            check (row, false, n - 1);
        }
    });
}

TEST (VectorLevels, GradeGivesThePlainFormAtEveryLevelAndWidth)
{
    juce::Random r (31337);

    forEachVectorLevel ([&] (vectorlevel::Level)
    {
        for (const auto n : widths)
        {
            // 4n bytes for n pixels plus 32 more; the whole buffer is compared, so those trailing
            // bytes must come through unchanged.
            std::vector<juce::uint8> pixels ((size_t) (4 * n + 32));
            std::vector<std::int8_t> grain ((size_t) n);

            for (auto& b : pixels)
                b = (juce::uint8) r.nextInt (256);

            // Grain values run from -40 to 40.
            for (auto& g : grain)
                g = (std::int8_t) (r.nextInt (81) - 40);

            // Both copies start from the same bytes and share one grain.
            auto fast = pixels, plain = pixels;
            gradePixels (fast.data(), grain.data(), n);
            gradePixelsPlain (plain.data(), grain.data(), n);
            ASSERT_EQ (fast, plain) << "width " << n;
        }
    });
}

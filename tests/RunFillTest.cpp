// The linear gradient's runs against JUCE's pixel arithmetic: the same bytes
// for every colour, opacity and position of the lookup, at every vector level
// (the suite runs again held to SSE2 and to plain code). JUCE's own filler
// through a whole table is held to Graphics in CardCanvasTest.

#include "screen/RunFill.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::PixelARGB randomPixel (juce::Random& r)
{
    // Premultiplied, as an ARGB image holds its pixels: no channel above alpha.
    const auto a = (juce::uint8) (r.nextInt (4) == 0 ? 255 : r.nextInt (256));
    auto channel = [&] { return (juce::uint8) (a == 0 ? 0 : r.nextInt (a + 1)); };
    const auto red = channel(), green = channel(), blue = channel();
    return { a, red, green, blue };
}
} // namespace

TEST (RunFill, RunsBlendAsJucesPixels)
{
    struct Case
    {
        const char* name;
        int scale, start;   // of the lookup, as JUCE's linear iterator makes them
    };

    // Rising, falling and flat lookups; ones held at either end of the table
    // over most of the run; and a start far outside it.
    const Case cases[] {
        { "rising", 9000, 100000 },
        { "falling", -7000, -3000000 },
        { "steep", 300000, 60000000 },
        { "flat", 0, -4000 },
        { "held low", 500, 4000000 },
        { "held high", 500, -5000000 },
    };

    juce::Random r (77);

    for (const auto& c : cases)
    {
        for (int round = 0; round < 60; ++round)
        {
            // One colour in five rounds: a vertical gradient's row.
            std::vector<juce::PixelARGB> table ((size_t) (round % 5 == 0 ? 1 : 1 + r.nextInt (700)));

            for (auto& colour : table)
                colour = randomPixel (r);

            const runfill::Lookup lookup { table.data(), (int) table.size() - 1, c.scale, c.start };
            const auto x = r.nextInt (640);
            const auto width = 1 + r.nextInt (round % 3 == 0 ? 7 : 200);
            const auto alpha = round % 4 == 0 ? 255 : r.nextInt (256);

            std::vector<juce::PixelARGB> mine ((size_t) width), theirs ((size_t) width);

            for (size_t i = 0; i < mine.size(); ++i)
                mine[i] = theirs[i] = randomPixel (r);

            runfill::blendRun (mine.data(), x, width, alpha, lookup);

            // JUCE's Linear iterator's lookup and PixelARGB's blends, written out.
            for (int i = 0; i < width; ++i)
            {
                const auto colour = table[(size_t) juce::jlimit (0, lookup.last, ((x + i) * c.scale - c.start) >> 12)];

                if (alpha < 255)
                    theirs[(size_t) i].blend (colour, (juce::uint32) alpha);
                else
                    theirs[(size_t) i].blend (colour);
            }

            for (int i = 0; i < width; ++i)
                ASSERT_EQ (mine[(size_t) i].getNativeARGB(), theirs[(size_t) i].getNativeARGB())
                    << c.name << ", round " << round << ", pixel " << i << " of " << width << ", alpha " << alpha;
        }
    }
}

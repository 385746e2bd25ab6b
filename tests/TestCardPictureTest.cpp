// The test card's still picture, its drawing pieces and its grain table.

#include "tests/PictureOutput.h"
#include "tests/ScreenTestSupport.h"

#include "screen/TestCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace screentest;

namespace
{
constexpr std::uint32_t ground = 0xff7d7f80;
constexpr std::uint32_t gridLine = 0xffe9e9e9;
constexpr std::uint32_t white = 0xffffffff;
constexpr std::uint32_t dark = 0xff111111;

/** A source seeded like r after it has given n draws. */
juce::Random advanced (std::int64_t seed, int n)
{
    juce::Random r (seed);
    for (int i = 0; i < n; ++i)
        r.nextInt();
    return r;
}

/** How many draws f takes from a source: found by where the source's next value lands. */
int drawsTaken (const std::function<void (juce::Graphics&, juce::Random&)>& f)
{
    auto image = newRaster (64, 64);
    juce::Graphics g (image);
    juce::Random used (4242);
    f (g, used);
    const auto next = used.nextInt();

    juce::Random probe (4242);
    for (int n = 0; n < 100000; ++n)
        if (probe.nextInt() == next)
            return n;

    return -1;
}

double distanceFromCircleCentre (int x, int y)
{
    return std::hypot ((double) x + 0.5 - 320.0, (double) y + 0.5 - 232.0);
}

juce::Rectangle<int> sceneToRaster (juce::Rectangle<float> scene)
{
    return scene.transformedBy (juce::AffineTransform (2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f)).toNearestInt();
}

int brightPixels (const juce::Image& image, juce::Rectangle<int> area, float brightness)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > brightness ? 1 : 0;
    return n;
}

struct BuiltPicture
{
    BuiltPicture() { rig.probe->buildPicture(); }

    const juce::Image& image() const { return rig.probe->pictureImage; }
    std::uint32_t at (int x, int y) const { return pixelAt (image(), x, y); }

    ScreenRig rig;
};
} // namespace

TEST (TestCardPicture, SameEveryTimeAndGrainFollowsThePicturesDraws)
{
    ScreenRig a, b;
    a.probe->random.setSeed (1);
    b.probe->random.setSeed (2);

    a.probe->buildPicture();
    const auto first = a.probe->pictureImage.createCopy();
    const auto firstGrain = a.probe->pictureGrain;
    a.probe->buildPicture(); // rebuilt in place: a new image, the same pixels
    b.probe->buildPicture();

    ASSERT_EQ (first.getWidth(), 640);
    ASSERT_EQ (first.getHeight(), 480);
    EXPECT_EQ (first.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (differingPixels (first, a.probe->pictureImage), 0);
    EXPECT_EQ (differingPixels (first, b.probe->pictureImage), 0);
    EXPECT_EQ (firstGrain, a.probe->pictureGrain);
    EXPECT_EQ (firstGrain, b.probe->pictureGrain);

    // The tube's own random source is not touched by the build.
    juce::Random seeded (1);
    EXPECT_EQ (a.probe->random.nextInt(), seeded.nextInt());

    // 3898 draws make the picture; grain value i is the draw after 3898 + i.
    ASSERT_EQ (firstGrain.size(), 307200u);
    auto reference = advanced (1977, 3898);
    int outOfRange = 0, mismatches = 0;

    for (const auto v : firstGrain)
    {
        outOfRange += (v < -20 || v > 20) ? 1 : 0;
        mismatches += v != (std::int8_t) (reference.nextInt (41) - 20) ? 1 : 0;
    }

    EXPECT_EQ (outOfRange, 0);
    EXPECT_EQ (mismatches, 0);
}

TEST (TestCardPicture, GroundGridGratingsRingAndMark)
{
    const BuiltPicture p;

    struct Case { int x, y; std::uint32_t argb; const char* what; };
    const Case cases[] {
        { 5, 5, ground, "ground" },
        { 19, 5, gridLine, "grid column x = 20, left pixel" },
        { 20, 5, gridLine, "grid column x = 20, right pixel" },
        { 21, 5, ground, "beside the grid column" },
        { 5, 21, gridLine, "grid row y = 22, top pixel" },
        { 5, 22, gridLine, "grid row y = 22, bottom pixel" },
        { 639, 461, gridLine, "last grid row at the right edge" },
        { 620, 479, gridLine, "last grid column at the bottom" },
        // Gratings: 6-pixel stripes from x = 28 (white first); the row's last dark stripe ends at 64.
        { 28, 90, white, "6-pixel grating, first white stripe" },
        { 34, 90, dark, "6-pixel grating, first dark stripe" },
        { 63, 90, dark, "6-pixel grating, last dark stripe" },
        { 64, 90, ground, "6-pixel grating ends at base + 36" },
        { 28, 76, white, "grating top row" },
        { 28, 125, white, "grating bottom row" },
        { 28, 126, ground, "below the grating" },
        { 57, 340, white, "2-pixel grating, last white stripe" },
        { 58, 340, dark, "2-pixel grating, last dark stripe" },
        { 59, 340, dark, "2-pixel grating over the grid column x = 60" },
        { 60, 340, gridLine, "grid column beside the 2-pixel grating" },
        { 580, 90, white, "right grating starts over the grid column" },
        { 586, 90, dark, "right grating, dark" },
        // The mark box (40, 18) .. (98, 52), above the grid.
        { 40, 18, dark, "mark box top left" },
        { 97, 51, dark, "mark box bottom right" },
        { 60, 21, dark, "mark box over the grid" },
        { 39, 18, ground, "left of the mark box" },
        { 98, 51, ground, "right of the mark box" },
        { 40, 52, ground, "below the mark box" },
        // The ring, 3 wide on radius 208, drawn over the circle.
        { 320, 23, white, "ring at the top" },
        { 320, 24, white, "ring at the top, inner row" },
        { 112, 232, white, "ring at the left" },
        { 527, 232, white, "ring at the right" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.at (c.x, c.y), c.argb) << c.what << " at " << c.x << ", " << c.y;

    // Dots of "QX" lie within (52, 25) .. (85, 46); the rest of the box is plain.
    int amber = 0;

    for (int y = 18; y < 52; ++y)
    {
        for (int x = 40; x < 98; ++x)
        {
            const auto inside = juce::Rectangle<int> (52, 25, 33, 21).contains (x, y);

            if (inside)
                amber += p.at (x, y) != dark ? 1 : 0;
            else
                EXPECT_EQ (p.at (x, y), dark) << x << ", " << y;
        }
    }

    EXPECT_GT (amber, 200);
    EXPECT_EQ (p.at (56, 26), 0xfff3b13du); // the Q's top bar, a whole dot
}

TEST (TestCardPicture, EverythingInTheCircleStaysInIt)
{
    // Outside the ring only the ground, the grid, the gratings and the mark are
    // drawn: specks, bars, grey steps and the scene are cut by the circle.
    const BuiltPicture p;
    int stray = 0;

    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            if (distanceFromCircleCentre (x, y) <= 211.0 || juce::Rectangle<int> (52, 25, 33, 21).contains (x, y))
                continue;

            const auto c = p.at (x, y);
            stray += (c == ground || c == gridLine || c == white || c == dark) ? 0 : 1;
        }
    }

    EXPECT_EQ (stray, 0);
}

TEST (TestCardPicture, ColourBarsAndGreyScaleInsideTheCircle)
{
    const BuiltPicture p;

    struct Case { int x, y; std::uint32_t argb; const char* what; };
    const Case cases[] {
        { 200, 70, 0xffffff00, "yellow bar" },
        { 250, 60, 0xff00ffff, "cyan bar" },
        { 300, 30, 0xff00ff00, "green bar" },
        { 340, 30, 0xffff00ff, "magenta bar" },
        { 400, 50, 0xffff0000, "red bar" },
        { 440, 70, 0xff0000ff, "blue bar" },
        { 340, 73, 0xffff00ff, "last row of the bars" },
        { 260, 420, 0xff666666, "grey step 2" },
        { 350, 420, 0xff999999, "grey step 3" },
        { 300, 390, 0xff666666, "top row of the grey scale" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.at (c.x, c.y), c.argb) << c.what << " at " << c.x << ", " << c.y;

    EXPECT_NE (p.at (340, 74), 0xffff00ffu) << "the bars end at row 74";
    EXPECT_NE (p.at (300, 387), 0xff666666u) << "the grey scale starts at row 388";
}

TEST (TestCardPicture, BoardKeepsItsEmptyCellForTheAnimation)
{
    const BuiltPicture p;

    EXPECT_EQ (boardCellCentre (0, 2), juce::Point<float> (305.0f, 237.0f));
    EXPECT_EQ (boardCellCentre (2, 0), juce::Point<float> (377.0f, 165.0f));

    // Inside a cell, chalk is the only bright thing on the dark board.
    auto cell = [] (int column, int row)
    {
        const auto c = boardCellCentre (column, row);
        return sceneToRaster ({ c.x - 12.0f, c.y - 12.0f, 24.0f, 24.0f });
    };

    EXPECT_EQ (brightPixels (p.image(), cell (0, 2), 0.5f), 0) << "cell (0, 2) is empty";
    EXPECT_EQ (brightPixels (p.image(), cell (1, 2), 0.5f), 0) << "cell (1, 2) is empty";
    EXPECT_EQ (brightPixels (p.image(), cell (0, 1), 0.5f), 0) << "cell (0, 1) is empty";
    EXPECT_GT (brightPixels (p.image(), cell (1, 1), 0.5f), 40) << "cross in (1, 1)";
    EXPECT_GT (brightPixels (p.image(), cell (2, 0), 0.5f), 40) << "cross in (2, 0)";
    EXPECT_GT (brightPixels (p.image(), cell (0, 0), 0.5f), 40) << "ring in (0, 0)";
}

TEST (TestCardPicture, DrawingPiecesTakeTheirDrawsInOrder)
{
    const auto c1 = juce::Colour (0xffcf7650), c2 = juce::Colour (0xff9c4f2e);

    struct Case
    {
        const char* what;
        int draws;
        std::function<void (juce::Graphics&, juce::Random&)> f;
    };

    const Case cases[] {
        { "jitter", 1, [] (juce::Graphics&, juce::Random& r) { pictureJitter (r); } },
        { "jittered stroke", 24, [] (juce::Graphics& g, juce::Random& r) { drawJitteredStroke (g, r, { 1, 2 }, { 40, 30 }, 3.0f); } },
        { "cross", 48, [] (juce::Graphics& g, juce::Random& r) { drawCrossMark (g, r, 0, 0); } },
        { "ring", 15, [] (juce::Graphics& g, juce::Random& r) { drawRingMark (g, r, 0, 0); } },
        { "feet: 64 hairs", 256, [&] (juce::Graphics& g, juce::Random& r) { drawRadialFigure (g, c1, c2, r, { -26, 28, 18, 14 }, 6); } },
        { "body: 208 hairs", 832, [&] (juce::Graphics& g, juce::Random& r) { drawRadialFigure (g, c1, c2, r, { -30, -8, 60, 44 }, 16); } },
        { "fractional size: 2 x (int) 31.9", 248, [&] (juce::Graphics& g, juce::Random& r) { drawRadialFigure (g, c1, c2, r, { 0, 0, 17.9f, 14 }, 6); } },
        { "head: 232 hairs", 928, [&] (juce::Graphics& g, juce::Random& r) { drawRadialFigure (g, c1, c2, r, { -32, -58, 64, 52 }, 20); } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (drawsTaken (c.f), c.draws) << c.what;

    // Jitter is (u - 0.5) x 1.3 of one nextFloat.
    juce::Random r (7), q (7);
    EXPECT_FLOAT_EQ (pictureJitter (r), (q.nextFloat() - 0.5f) * 1.3f);
}

TEST (TestCardPicture, JitteredStrokeStaysNearItsLine)
{
    // Each end moves by less than 0.65 in x and y; the widest pass is 0.85 x width.
    auto image = newRaster (100, 60);
    juce::Graphics g (image);
    juce::Random r (99);
    drawJitteredStroke (g, r, { 20.0f, 30.0f }, { 80.0f, 30.0f }, 4.0f);

    const auto reach = 0.65f + 0.85f * 4.0f / 2.0f;
    int inked = 0, stray = 0;

    for (int y = 0; y < 60; ++y)
    {
        for (int x = 0; x < 100; ++x)
        {
            if (image.getPixelAt (x, y).getAlpha() == 0)
                continue;

            ++inked;
            const auto near = (float) x + 1.0f >= 20.0f - reach && (float) x <= 80.0f + reach
                              && std::abs ((float) y + 0.5f - 30.0f) <= reach + 1.0f;
            stray += near ? 0 : 1;
        }
    }

    EXPECT_GT (inked, 60 * 2);
    EXPECT_EQ (stray, 0);

    // Chalk-coloured and translucent: four passes of alpha 0.2 .. 0.45.
    const auto middle = image.getPixelAt (50, 30);
    EXPECT_GT (middle.getAlpha(), 0);
    EXPECT_LT (middle.getAlpha(), 255);
}

TEST (TestCardPicture, ColourBarsOverlapByOnePixel)
{
    auto image = newRaster();
    image.clear (image.getBounds(), juce::Colour (ground));
    {
        juce::Graphics g (image);
        drawColourBars (g, 320.0f, 232.0f, 208.0f);
    }

    const std::uint32_t bars[8] { 0xffffffff, 0xffffff00, 0xff00ffff, 0xff00ff00,
                                  0xffff00ff, 0xffff0000, 0xff0000ff, 0xff000000 };

    for (int i = 0; i < 8; ++i)
    {
        const auto left = 112 + 52 * i;
        EXPECT_EQ (pixelAt (image, left, 24), bars[i]) << i;
        EXPECT_EQ (pixelAt (image, left + 51, 73), bars[i]) << i;
        // Bar i reaches one pixel into the next, which is drawn over it.
        EXPECT_EQ (pixelAt (image, left + 52, 50), bars[i < 7 ? i + 1 : 7]) << i;
    }

    EXPECT_EQ (pixelAt (image, 111, 50), ground);
    EXPECT_EQ (pixelAt (image, 529, 50), ground);
    EXPECT_EQ (pixelAt (image, 320, 23), ground);
    EXPECT_EQ (pixelAt (image, 320, 74), ground);
}

TEST (TestCardPicture, ColoursDerivedFromThePalette)
{
    // The lamp, seam and hair colours come from JUCE's brighter / darker.
    EXPECT_EQ (juce::Colour (0xffd83a2a).brighter (0.6f).getARGB(), 0xffe68379u);
    EXPECT_EQ (juce::Colour (0xffd83a2a).darker (0.5f).getARGB(), 0xff90261cu);
    EXPECT_EQ (juce::Colour (0xff3daa48).brighter (0.6f).getARGB(), 0xff85c98cu);
    EXPECT_EQ (juce::Colour (0xff3daa48).darker (0.5f).getARGB(), 0xff287130u);
    EXPECT_EQ (juce::Colour (0xff9c4f2e).darker (0.4f).withAlpha ((juce::uint8) 0xb2).getARGB(), 0xb26f3820u);
    EXPECT_EQ (juce::Colour (0xffcf7650).brighter (0.25f).getARGB(), 0xffd89173u);
    EXPECT_EQ (juce::Colour (0xffcf7650).brighter (0.2f).withAlpha ((juce::uint8) 0xcc).getARGB(), 0xccd78c6du);
}

TEST (TestCardPicture, RendersForLooking)
{
    const BuiltPicture p;
    EXPECT_TRUE (writePng (p.image(), "testcard_still"));

    const auto big = p.image().rescaled (1280, 960, juce::Graphics::lowResamplingQuality);
    EXPECT_TRUE (writePng (big.getClippedImage ({ 300, 200, 700, 500 }), "testcard_still_scene_x2"));
}

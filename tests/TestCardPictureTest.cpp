// The test card's still picture, its drawing pieces and its grain table.

#include "tests/PictureOutput.h"
#include "tests/ScreenTestSupport.h"

#include "screen/TestCard.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    const std::vector<std::int8_t> firstGrain (a.probe->pictureGrain.begin(), a.probe->pictureGrain.end());
    a.probe->buildPicture(); // rebuilt in place: a new image, the same pixels
    b.probe->buildPicture();

    ASSERT_EQ (first.getWidth(), 640);
    ASSERT_EQ (first.getHeight(), 480);
    EXPECT_EQ (first.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (differingPixels (first, a.probe->pictureImage), 0);
    EXPECT_EQ (differingPixels (first, b.probe->pictureImage), 0);
    EXPECT_TRUE (std::ranges::equal (firstGrain, a.probe->pictureGrain));
    EXPECT_TRUE (std::ranges::equal (firstGrain, b.probe->pictureGrain));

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

TEST (TestCardPicture, CarriedStillHasTheGraphicsFormsBytes)
{
    // The module carries the still picture and grain as the build drew them;
    // drawn here and now through Graphics they are the same bytes.
    juce::Image drawn;
    std::vector<std::int8_t> grain;
    drawTestCardStill (drawn, grain);

    const BuiltPicture built;
    EXPECT_EQ (builtTestCardStill().size(), 640u * 480u * 5u);
    EXPECT_EQ (differingPixels (built.image(), drawn), 0);
    EXPECT_TRUE (std::ranges::equal (built.rig.probe->pictureGrain, grain));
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

namespace
{
// The drawing pieces as their rules list them, draw by draw: u a nextFloat,
// b a nextBool, j the jitter (u - 0.5) x 1.3.
float plainJitter (juce::Random& r)
{
    return (r.nextFloat() - 0.5f) * 1.3f;
}

void plainStroke (juce::Graphics& g, juce::Random& r, juce::Point<float> from, juce::Point<float> to, float width)
{
    for (int pass = 0; pass < 4; ++pass)
    {
        const auto a = 0.2f + 0.25f * r.nextFloat();
        const auto f = 0.45f + 0.4f * r.nextFloat();
        const auto ey = to.y + plainJitter (r);
        const auto ex = to.x + plainJitter (r);
        const auto sy = from.y + plainJitter (r);
        const auto sx = from.x + plainJitter (r);
        g.setColour (juce::Colour (0xffe9ece2).withAlpha (a));
        g.drawLine (sx, sy, ex, ey, width * f);
    }
}

juce::Point<float> plainCellCentre (int column, int row)
{
    return { 305.0f + 36.0f * (float) column, 165.0f + 36.0f * (float) row };
}

void plainCross (juce::Graphics& g, juce::Random& r, int column, int row)
{
    const auto c = plainCellCentre (column, row);
    plainStroke (g, r, { c.x - 9.0f, c.y - 10.0f }, { c.x + 9.0f, c.y + 9.0f }, 2.6f);
    plainStroke (g, r, { c.x + 10.0f, c.y - 9.0f }, { c.x - 8.0f, c.y + 9.0f }, 2.6f);
}

void plainRing (juce::Graphics& g, juce::Random& r, int column, int row)
{
    const auto c = plainCellCentre (column, row);

    for (int pass = 0; pass < 3; ++pass)
    {
        const auto rx = 9.5f + r.nextFloat();
        const auto ry = 10.0f + r.nextFloat();
        const auto ax = c.x + r.nextFloat() - 0.5f;
        juce::Path arc;
        arc.addCentredArc (ax, c.y, rx, ry, -0.15f, 0.4f, 6.9831858f, true);
        const auto a = 0.22f + 0.2f * r.nextFloat();
        g.setColour (juce::Colour (0xffe9ece2).withAlpha (a));
        const auto t = 1.2f + r.nextFloat();
        g.strokePath (arc, juce::PathStrokeType (t));
    }
}

void plainFigure (juce::Graphics& g, juce::Colour c1, juce::Colour c2, juce::Random& r, juce::Rectangle<float> area, float corner)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setGradientFill (juce::ColourGradient (c1.brighter (0.25f), x + 0.3f * w, y + 0.25f * h, c2, x + w, y + h, true));
    g.fillRoundedRectangle (area, corner);

    const auto n = 2 * (int) (w + h);
    const auto cx = x + w / 2.0f, cy = y + h / 2.0f, rx = w / 2.0f - 1.0f, ry = h / 2.0f - 1.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto angle = ((float) i + r.nextFloat()) * juce::MathConstants<float>::twoPi / (float) n;
        const auto len = 1.5f + 2.2f * r.nextFloat();
        const auto turn = (r.nextFloat() - 0.5f) * 0.8f;
        const auto colour = (r.nextBool() ? c1.brighter (0.2f) : c2).withAlpha ((juce::uint8) 0xcc);
        const juce::Point<float> p (cx + std::cos (angle) * rx, cy + std::sin (angle) * ry);
        g.setColour (colour);
        g.drawLine (p.x, p.y, p.x + len * std::cos (angle + turn), p.y + len * std::sin (angle + turn), 0.9f);
    }
}
} // namespace

TEST (TestCardPicture, DrawingPiecesTakeTheirDrawsInOrder)
{
    // Each piece beside its rule, from sources seeded alike: the same pixels,
    // and the sources left at the same place. A draw taken out of its turn
    // moves a line end, a width, an alpha or a hair.
    const auto c1 = juce::Colour (0xffcf7650), c2 = juce::Colour (0xff9c4f2e);
    using Draw = std::function<void (juce::Graphics&, juce::Random&)>;

    struct Case
    {
        const char* what;
        Draw piece, rule;
    };

    const Case cases[] {
        { "jittered stroke",
          [] (juce::Graphics& g, juce::Random& r) { drawJitteredStroke (g, r, { 300, 160 }, { 360, 230 }, 3.0f); },
          [] (juce::Graphics& g, juce::Random& r) { plainStroke (g, r, { 300, 160 }, { 360, 230 }, 3.0f); } },
        { "cross in cell (1, 1)",
          [] (juce::Graphics& g, juce::Random& r) { drawCrossMark (g, r, 1, 1); },
          [] (juce::Graphics& g, juce::Random& r) { plainCross (g, r, 1, 1); } },
        { "ring in cell (2, 2)",
          [] (juce::Graphics& g, juce::Random& r) { drawRingMark (g, r, 2, 2); },
          [] (juce::Graphics& g, juce::Random& r) { plainRing (g, r, 2, 2); } },
        { "figure's body: 208 hairs",
          [&] (juce::Graphics& g, juce::Random& r) { drawRadialFigure (g, c1, c2, r, { 300, 160, 60, 44 }, 16); },
          [&] (juce::Graphics& g, juce::Random& r) { plainFigure (g, c1, c2, r, { 300, 160, 60, 44 }, 16); } },
        { "fractional size: 2 x (int) 31.9 hairs",
          [&] (juce::Graphics& g, juce::Random& r) { drawRadialFigure (g, c1, c2, r, { 310.5f, 170.25f, 17.9f, 14 }, 6); },
          [&] (juce::Graphics& g, juce::Random& r) { plainFigure (g, c1, c2, r, { 310.5f, 170.25f, 17.9f, 14 }, 6); } },
    };

    for (const auto& c : cases)
    {
        auto drawn = newRaster(), expected = newRaster();
        juce::Random pieceSource (4242), ruleSource (4242);
        {
            juce::Graphics g (drawn);
            c.piece (g, pieceSource);
        }
        {
            juce::Graphics g (expected);
            c.rule (g, ruleSource);
        }

        EXPECT_GT (differingPixels (drawn, newRaster()), 100) << c.what << " drew nothing";
        EXPECT_EQ (differingPixels (drawn, expected), 0) << c.what;
        EXPECT_EQ (pieceSource.nextInt(), ruleSource.nextInt()) << c.what << " took another number of draws";
    }

    juce::Random r (7), q (7);
    EXPECT_EQ (pictureJitter (r), plainJitter (q));
    EXPECT_EQ (boardCellCentre (0, 2), plainCellCentre (0, 2));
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

TEST (TestCardPicture, PictureIsTheOneCheckedByEye)
{
    // testcard_still.png (written below) was looked over against the card's
    // drawing rules, piece by piece; this pins it, so that any changed draw,
    // colour, width or order shows. The bytes are the same on every machine
    // and at every optimisation level: the build contracts no multiply-add
    // and the renderer takes no processor-dependent path.
    const BuiltPicture p;
    const auto digest = imageDigest (p.image());
    EXPECT_EQ (digest, 0xb2888e5b78394021ull) << std::hex << "0x" << digest;
}

TEST (TestCardPicture, RendersForLooking)
{
    const BuiltPicture p;
    EXPECT_TRUE (writePng (p.image(), "testcard_still"));

    const auto big = p.image().rescaled (1280, 960, juce::Graphics::lowResamplingQuality);
    EXPECT_TRUE (writePng (big.getClippedImage ({ 300, 200, 700, 500 }), "testcard_still_scene_x2"));
}

// The path filler against JUCE's own edge table and solid-colour filler: the
// coverage of every pixel and how it is handed on (alone or in a run), then
// the bytes blended. A JUCE update that changes its edge arithmetic fails here.

#include "screen/PathFill.h"
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace screentest;

namespace
{
/** Records what EdgeTable::iterate hands its filler, pixel by pixel. */
struct Recorder
{
    explicit Recorder (juce::Rectangle<int> a) : area (a), cover ((size_t) a.getWidth() * (size_t) a.getHeight()) {}

    void setEdgeTableYPos (int newY) noexcept          { y = newY; }
    void handleEdgeTablePixel (int x, int level)       { put (x, level, false); }
    void handleEdgeTablePixelFull (int x)              { put (x, 255, false); }
    void handleEdgeTableLine (int x, int w, int level) { for (int i = 0; i < w; ++i) put (x + i, level, true); }
    void handleEdgeTableLineFull (int x, int w)        { handleEdgeTableLine (x, w, 255); }

    void put (int x, int level, bool run)
    {
        ASSERT_TRUE (area.contains (x, y)) << x << ", " << y;
        auto& c = cover[(size_t) ((y - area.getY()) * area.getWidth() + (x - area.getX()))];
        EXPECT_EQ (c.level, 0) << "pixel handed on twice at " << x << ", " << y;
        c = { (std::uint8_t) level, run };
    }

    juce::Rectangle<int> area;
    std::vector<pathfill::Coverage> cover;
    int y = 0;
};

/** Pixels whose coverage differs; a level of 0 counts as nothing, however it is handed on. */
int differingCoverage (const pathfill::Filler& filler, const Recorder& juceCover, std::string* first)
{
    int n = 0;
    const auto& a = juceCover.area;

    for (int y = a.getY(); y < a.getBottom(); ++y)
    {
        for (int x = a.getX(); x < a.getRight(); ++x)
        {
            auto mine = filler.coverageAt (x, y);
            auto theirs = juceCover.cover[(size_t) ((y - a.getY()) * a.getWidth() + (x - a.getX()))];

            if (mine.level == 0)
                mine = {};

            if (mine == theirs)
                continue;

            if (n++ == 0 && first != nullptr)
                *first = "at " + std::to_string (x) + ", " + std::to_string (y) + ": mine " + std::to_string (mine.level)
                       + (mine.run ? " run" : " pixel") + ", JUCE " + std::to_string (theirs.level)
                       + (theirs.run ? " run" : " pixel");
        }
    }

    return n;
}

juce::Point<float> randomPoint (juce::Random& r, juce::Rectangle<float> around)
{
    // Mostly near the area, some far out, some on whole or half pixels.
    const auto spread = r.nextInt (6) == 0 ? 8.0f : 1.6f;
    auto x = around.getCentreX() + (r.nextFloat() - 0.5f) * around.getWidth() * spread;
    auto y = around.getCentreY() + (r.nextFloat() - 0.5f) * around.getHeight() * spread;

    if (r.nextInt (8) == 0)
        x = std::round (x * 2.0f) / 2.0f;

    if (r.nextInt (8) == 0)
        y = std::round (y);

    return { x, y };
}

/** Sub-paths of lines and curves, open or closed, some nearly flat or upright. */
juce::Path randomPath (juce::Random& r, juce::Rectangle<float> around)
{
    juce::Path p;
    const auto subPaths = 1 + r.nextInt (3);

    for (int s = 0; s < subPaths; ++s)
    {
        auto last = randomPoint (r, around);
        p.startNewSubPath (last);
        const auto n = 1 + r.nextInt (r.nextInt (4) == 0 ? 200 : 12);

        for (int i = 0; i < n; ++i)
        {
            auto next = randomPoint (r, around);

            switch (r.nextInt (8))
            {
                case 0:  next.y = last.y + (r.nextFloat() - 0.5f) * 0.01f; break;   // nearly flat
                case 1:  next.x = last.x; break;                                     // upright
                default: break;
            }

            switch (r.nextInt (10))
            {
                case 0:  p.quadraticTo (randomPoint (r, around), next); break;
                case 1:  p.cubicTo (randomPoint (r, around), randomPoint (r, around), next); break;
                default: p.lineTo (next); break;
            }

            last = next;
        }

        if (r.nextInt (3) != 0)
            p.closeSubPath();
    }

    p.setUsingNonZeroWinding (r.nextInt (5) != 0);
    return p;
}

juce::AffineTransform randomTransform (juce::Random& r)
{
    switch (r.nextInt (4))
    {
        case 0:  return {};
        case 1:  return juce::AffineTransform (2.0f, 0.0f, -240.0f, 0.0f, 2.0f, -213.0f);
        case 2:  return juce::AffineTransform::rotation (r.nextFloat() * 6.0f, 150.0f, 120.0f);
        default: return juce::AffineTransform::scale (0.5f + r.nextFloat() * 2.0f, 0.5f + r.nextFloat() * 2.0f)
                          .translated (r.nextFloat() * 40.0f - 20.0f, r.nextFloat() * 40.0f - 20.0f);
    }
}

/** A noisy trace of n points across area, stroked: the inset's kind of path. */
juce::Path strokedNoise (juce::Random& r, juce::Rectangle<float> area, int n, float width, float spread)
{
    juce::Path trace;

    for (int i = 0; i < n; ++i)
    {
        const juce::Point<float> p (area.getCentreX() + (r.nextFloat() - 0.5f) * area.getWidth() * spread,
                                    area.getCentreY() + (r.nextFloat() - 0.5f) * area.getHeight() * spread);

        if (i == 0)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }

    juce::Path stroke;
    juce::PathStrokeType (width).createStrokedPath (stroke, trace, {}, 2.0f);
    return stroke;
}

struct Case
{
    juce::Path path;
    juce::AffineTransform transform;
    juce::Rectangle<int> table, clip;
};

/** The filler's coverage against JUCE's edge table: built on the table's
    bounds, clipped to the clip as a clip region does it, then walked. */
void expectSameCoverage (pathfill::Filler& filler, const Case& c, const juce::String& what)
{
    juce::EdgeTable table (c.table, c.path, c.transform);

    if (c.clip != c.table)
        table.clipToRectangle (c.clip);

    Recorder juceCover (c.clip);
    table.iterate (juceCover);

    filler.cover (c.path, c.transform, c.table, c.clip);
    std::string first;
    EXPECT_EQ (differingCoverage (filler, juceCover, &first), 0) << what << " " << first;
}
} // namespace

TEST (PathFill, CoverageOfRandomPathsMatchesJucesEdgeTable)
{
    // The points it keeps for its second pass, and too little room for them,
    // which makes it walk the lines again instead.
    juce::Random r (20240);
    pathfill::Filler filler (200, 160), cramped (200, 160, 7);
    const juce::Rectangle<int> clips[] { { 164, 259, 72, 52 }, { 0, 0, 200, 160 }, { 37, 11, 1, 90 }, { 90, 40, 61, 1 } };

    for (int i = 0; i < 1500; ++i)
    {
        Case c;
        c.clip = clips[i % 4];
        c.transform = randomTransform (r);
        const auto around = c.clip.toFloat().transformedBy (c.transform.inverted());
        c.path = randomPath (r, around);

        // The clip alone, and inside a wider table as a card's clip region gives it.
        c.table = c.clip;
        expectSameCoverage (filler, c, "case " + juce::String (i) + " clip alone");
        expectSameCoverage (cramped, c, "case " + juce::String (i) + " clip alone, lines walked again");

        c.table = c.clip.expanded (r.nextInt (50), r.nextInt (50)).translated (r.nextInt (9) - 4, r.nextInt (9) - 4)
                        .getUnion (c.clip);
        expectSameCoverage (filler, c, "case " + juce::String (i) + " in " + c.table.toString());
        expectSameCoverage (cramped, c, "case " + juce::String (i) + " in " + c.table.toString() + ", lines walked again");

        if (HasFailure())
            break;
    }
}

TEST (PathFill, CoverageOfNoisyStrokesMatchesJucesEdgeTable)
{
    // Hundreds of segments reaching well past the clip on every side, as the
    // test card's inset draws noise: thousands of points per row.
    juce::Random r (77);
    pathfill::Filler filler (72, 52), cramped (72, 52, 1000);
    const juce::AffineTransform toRaster (2.0f, 0.0f, -240.0f, 0.0f, 2.0f, -213.0f);
    const juce::Rectangle<float> inset (202.0f, 236.0f, 36.0f, 26.0f);

    struct Noise { int points; float width, spread; };
    const Noise noises[] { { 720, 2.08f, 5.0f }, { 720, 0.88f, 5.0f }, { 101, 2.08f, 1.3f }, { 1199, 0.88f, 2.0f },
                           { 30, 2.08f, 0.4f }, { 600, 6.0f, 1.0f } };

    for (const auto& n : noises)
    {
        Case c;
        c.path = strokedNoise (r, inset, n.points, n.width, n.spread);
        c.transform = toRaster;
        c.clip = { 164, 259, 72, 52 };
        c.table = { 0, 0, 640, 311 };
        expectSameCoverage (filler, c, juce::String (n.points) + " points, width " + juce::String (n.width));
        expectSameCoverage (cramped, c, juce::String (n.points) + " points, width " + juce::String (n.width) + ", lines walked again");

        c.table = c.clip;
        expectSameCoverage (filler, c, juce::String (n.points) + " points alone");
    }
}

TEST (PathFill, BlendsAsJucesSolidColourFiller)
{
    // Opaque and translucent colours over opaque and translucent pixels.
    juce::Random r (5);
    pathfill::Filler filler (120, 90);
    const juce::Rectangle<int> clip (10, 20, 120, 90);

    for (int i = 0; i < 60; ++i)
    {
        const auto path = i % 3 == 0 ? strokedNoise (r, clip.toFloat(), 80, 0.5f + r.nextFloat() * 4.0f, 1.5f)
                                     : randomPath (r, clip.toFloat());
        const auto colour = juce::Colour ((juce::uint32) r.nextInt())
                                .withAlpha ((juce::uint8) (i % 4 == 0 ? 255 : r.nextInt (256))).getPixelARGB();

        auto mine = newRaster (160, 120);
        fillRandom (mine, i, i % 2 == 0);
        auto theirs = mine.createCopy();

        {
            const juce::Image::BitmapData data (theirs, juce::Image::BitmapData::readWrite);
            juce::EdgeTable table (clip, path, {});
            juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false> solid (data, colour);
            table.iterate (solid);
        }

        {
            const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);
            filler.cover (path, {}, clip, clip);
            filler.fill (data, colour);
        }

        EXPECT_EQ (differingPixels (mine, theirs), 0) << i;
    }
}

TEST (PathFill, StrokesMatchGraphicsThroughTheCardsClip)
{
    // The card's own clip: its circle, then a rectangle inside it, seen through
    // the robot's transform, as the inset is drawn.
    juce::Random r (31);
    pathfill::Filler filler (72, 52);
    const juce::AffineTransform toRaster (2.0f, 0.0f, -240.0f, 0.0f, 2.0f, -213.0f);
    const juce::Rectangle<float> inset (202.0f, 236.0f, 36.0f, 26.0f);
    juce::Path circle;
    circle.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);

    for (int i = 0; i < 24; ++i)
    {
        const auto width = i % 2 == 0 ? 2.08f : 0.88f;
        juce::Path trace;
        const auto n = i < 8 ? 101 : 720;

        for (int k = 0; k < n; ++k)
        {
            const juce::Point<float> p (inset.getX() + inset.getWidth() * (float) k / (float) n,
                                        inset.getCentreY() + (r.nextFloat() - 0.5f) * inset.getHeight() * (i < 16 ? 1.2f : 6.0f));
            if (k == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }

        const auto colour = juce::Colour (i % 3 == 0 ? 0x5939ff7au : 0xffb8ffd0u);
        auto mine = newRaster();
        fillRandom (mine, i, true);
        auto theirs = mine.createCopy();

        {
            juce::Graphics g (theirs);
            g.reduceClipRegion (circle);
            g.addTransform (toRaster);
            g.reduceClipRegion (inset.toNearestInt());
            g.setColour (colour);
            g.strokePath (trace, juce::PathStrokeType (width));
        }

        {
            const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);
            filler.stroke (data, trace, juce::PathStrokeType (width), toRaster, { 0, 0, 640, 480 },
                           inset.toNearestInt().transformedBy (toRaster), colour.getPixelARGB());
        }

        EXPECT_EQ (differingPixels (mine, theirs), 0) << i;
    }
}

// The path filler against JUCE's own edge table and solid-colour filler: the
// coverage of every pixel and how it is handed on (alone or in a run), then
// the bytes blended. A JUCE update that changes its edge arithmetic fails here.

#include "screen/PathFill.h"
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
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

/** Traces the stroke outline and the filler can go wrong on, each under a
    name: crossings, tiny and zero-length segments, joints that turn back on
    themselves or stick out too far for a miter, turn either way or go
    straight on, parallel and upright neighbours, several sub-paths, points on
    pixel edges; closed sub-paths and curves. */
std::vector<std::pair<std::string, juce::Path>> awkwardTraces (juce::Rectangle<float> area)
{
    std::vector<std::pair<std::string, juce::Path>> traces;
    juce::Random r (4711);
    const auto cx = area.getCentreX(), cy = area.getCentreY(), w = area.getWidth(), h = area.getHeight();

    auto polyline = [] (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path p;
        p.startNewSubPath (*points.begin());

        for (auto point = points.begin() + 1; point != points.end(); ++point)
            p.lineTo (*point);

        return p;
    };

    {
        // Noise far past the area: every segment crosses dozens of others.
        juce::Path p;

        for (int i = 0; i < 720; ++i)
        {
            const juce::Point<float> q (cx + (r.nextFloat() - 0.5f) * w * 5.0f, cy + (r.nextFloat() - 0.5f) * h * 5.0f);
            i == 0 ? p.startNewSubPath (q) : p.lineTo (q);
        }

        traces.emplace_back ("noise with many crossings", p);
    }

    {
        // Steps below JUCE's shortest segment (0.0001 squared) between longer
        // ones, a run of them, and one last in the trace (always kept).
        juce::Path p;
        p.startNewSubPath (cx - 10.0f, cy);

        for (int i = 0; i < 40; ++i)
        {
            const auto last = p.getCurrentPosition();
            const auto tiny = (i % 4 == 0 ? 0.02f : i % 4 == 1 ? 0.004f : 0.0099f) * (r.nextBool() ? 1.0f : -1.0f);
            p.lineTo (last + juce::Point<float> (tiny, tiny * 0.5f));

            if (i % 5 == 0)
                p.lineTo (last + juce::Point<float> ((r.nextFloat() - 0.5f) * w, (r.nextFloat() - 0.5f) * h));
        }

        p.lineTo (p.getCurrentPosition() + juce::Point<float> (0.003f, 0.0f));
        traces.emplace_back ("tiny segments", p);
    }

    {
        // Points repeated, a sub-path of one zero-length segment, another of
        // tiny segments only, a move straight after a move, a trailing move.
        juce::Path p;
        p.startNewSubPath (cx, cy);
        p.lineTo (cx, cy);
        p.startNewSubPath (cx - 5.0f, cy - 5.0f);
        p.lineTo (cx + 5.0f, cy - 3.0f);
        p.lineTo (cx + 5.0f, cy - 3.0f);
        p.lineTo (cx - 2.0f, cy + 6.0f);
        p.startNewSubPath (cx + 1.0f, cy + 1.0f);
        p.startNewSubPath (cx + 2.0f, cy + 1.0f);
        p.lineTo (cx + 2.001f, cy + 1.0f);
        p.lineTo (cx + 2.002f, cy + 1.001f);
        p.startNewSubPath (cx - 8.0f, cy + 8.0f);
        traces.emplace_back ("zero-length segments and bare moves", p);
    }

    // Back and forth along one line (the neighbours parallel), upright and
    // flat neighbours (each of the intersection's special cases), right angles.
    traces.emplace_back ("flat back and forth", polyline ({ { cx - 9, cy }, { cx + 9, cy }, { cx - 4, cy }, { cx + 7, cy } }));
    traces.emplace_back ("upright back and forth", polyline ({ { cx, cy - 9 }, { cx, cy + 9 }, { cx, cy - 2 }, { cx, cy + 3 } }));
    traces.emplace_back ("flat, upright and slanted neighbours",
                         polyline ({ { cx - 9, cy - 6 }, { cx + 4, cy - 6 }, { cx + 4, cy + 7 }, { cx - 6, cy + 2 },
                                     { cx - 6, cy - 8 }, { cx + 8, cy + 8 }, { cx + 8, cy - 2 }, { cx - 9, cy - 2 } }));

    // Joints so sharp their miter would stick out too far, and ones just inside the limit.
    traces.emplace_back ("sharp joints", polyline ({ { cx - 12, cy + 8 }, { cx, cy - 8 }, { cx + 0.4f, cy + 8 },
                                                     { cx + 1, cy - 8 }, { cx + 12, cy - 7.5f }, { cx - 12, cy - 7 } }));
    traces.emplace_back ("shallow joints", polyline ({ { cx - 12, cy }, { cx - 6, cy + 1 }, { cx, cy + 3 }, { cx + 6, cy + 2.5f },
                                                       { cx + 12, cy - 4 } }));

    {
        // Every point on a pixel edge of the raster (the card's transform
        // doubles, so half card pixels too), the outline's edges often on them.
        juce::Path p;

        for (int i = 0; i < 60; ++i)
        {
            const juce::Point<float> q (std::round ((cx + (r.nextFloat() - 0.5f) * w * 1.4f) * 2.0f) / 2.0f,
                                        std::round ((cy + (r.nextFloat() - 0.5f) * h * 1.4f) * 2.0f) / 2.0f);
            i == 0 ? p.startNewSubPath (q) : p.lineTo (q);
        }

        traces.emplace_back ("points on pixel edges", p);
    }

    {
        // Many short sub-paths, as a dashed or broken trace.
        juce::Path p;

        for (int i = 0; i < 30; ++i)
        {
            const juce::Point<float> q (cx + (r.nextFloat() - 0.5f) * w, cy + (r.nextFloat() - 0.5f) * h);
            p.startNewSubPath (q);
            p.lineTo (q + juce::Point<float> (r.nextFloat() * 6.0f - 3.0f, r.nextFloat() * 6.0f - 3.0f));

            if (i % 3 == 0)
                p.lineTo (q);
        }

        traces.emplace_back ("many sub-paths", p);
    }

    // What a curved joint rounds differently: turns to the left and to the
    // right, turns by less than the tenth of a radian it steps by, turns
    // near a flat line where the edges' angles wrap from pi to -pi, and
    // points exactly straight on (slanted, flat and upright).
    traces.emplace_back ("left and right turns", polyline ({ { cx - 12, cy - 6 }, { cx - 4, cy + 6 }, { cx + 2, cy - 7 },
                                                             { cx + 6, cy + 7 }, { cx + 12, cy + 2 }, { cx + 3, cy - 2 } }));
    traces.emplace_back ("turns under a tenth of a radian", polyline ({ { cx - 12, cy }, { cx - 4, cy + 0.3f }, { cx + 4, cy + 1.0f },
                                                                        { cx + 12, cy + 1.2f }, { cx + 4, cy + 1.3f } }));
    traces.emplace_back ("turns across the angles' wrap", polyline ({ { cx - 12, cy }, { cx - 4, cy }, { cx + 2, cy + 1 },
                                                                      { cx + 8, cy - 1 }, { cx + 12, cy - 1 }, { cx + 4, cy - 1.5f },
                                                                      { cx - 12, cy + 0.5f } }));
    traces.emplace_back ("straight on", polyline ({ { cx - 12, cy - 8 }, { cx - 8, cy - 6 }, { cx - 4, cy - 4 }, { cx, cy - 4 },
                                                    { cx + 4, cy - 4 }, { cx + 4, cy + 2 }, { cx + 4, cy + 8 } }));

    // Closed sub-paths: curved corners, a triangle closed off its start (its
    // last point level with the start), closed sub-paths of one line (their
    // closing lines back along them, slanted and upright), one closed on its
    // start and an open one after it.
    {
        juce::Path p;
        p.addRoundedRectangle (cx - 14.0f, cy - 10.0f, 28.0f, 20.0f, 4.0f);
        traces.emplace_back ("rounded rectangle", p);
    }

    {
        juce::Path p;
        p.addTriangle (cx - 11.0f, cy + 8.0f, cx + 1.0f, cy - 9.0f, cx + 12.0f, cy + 8.0f);
        traces.emplace_back ("closed triangle", p);
    }

    {
        juce::Path p;
        p.startNewSubPath (cx - 8.0f, cy - 3.0f);
        p.lineTo (cx + 9.0f, cy + 4.0f);
        p.closeSubPath();
        p.startNewSubPath (cx - 3.0f, cy - 8.0f);
        p.lineTo (cx - 3.0f, cy + 7.0f);
        p.closeSubPath();
        traces.emplace_back ("closed two-point paths", p);
    }

    {
        juce::Path p;
        p.startNewSubPath (cx - 10.0f, cy - 8.0f);
        p.lineTo (cx + 6.0f, cy - 8.0f);
        p.lineTo (cx + 6.0f, cy + 4.0f);
        p.lineTo (cx - 10.0f, cy - 8.0f);
        p.closeSubPath();
        p.startNewSubPath (cx - 12.0f, cy + 8.0f);
        p.lineTo (cx + 12.0f, cy + 6.0f);
        traces.emplace_back ("closed on its start, then open", p);
    }

    // Curves: a quadratic, an S of cubics, a cubic looping over itself,
    // one whose control points sit on its ends, an ellipse.
    {
        juce::Path p;
        p.startNewSubPath (cx - 12.0f, cy + 8.0f);
        p.quadraticTo (cx, cy - 20.0f, cx + 12.0f, cy + 8.0f);
        traces.emplace_back ("quadratic", p);
    }

    {
        juce::Path p;
        p.startNewSubPath (cx - 14.0f, cy);
        p.cubicTo (cx - 10.0f, cy - 14.0f, cx - 2.0f, cy - 14.0f, cx, cy);
        p.cubicTo (cx + 2.0f, cy + 14.0f, cx + 10.0f, cy + 14.0f, cx + 14.0f, cy);
        p.lineTo (cx + 14.0f, cy - 8.0f);
        traces.emplace_back ("cubics", p);
    }

    {
        juce::Path p;
        p.startNewSubPath (cx - 10.0f, cy + 6.0f);
        p.cubicTo (cx + 20.0f, cy - 12.0f, cx - 20.0f, cy - 12.0f, cx + 10.0f, cy + 6.0f);
        p.startNewSubPath (cx - 6.0f, cy + 9.0f);
        p.cubicTo (cx - 6.0f, cy + 9.0f, cx + 6.0f, cy + 9.5f, cx + 6.0f, cy + 9.5f);
        traces.emplace_back ("cubic loop and flat cubic", p);
    }

    {
        juce::Path p;
        p.addEllipse (cx - 13.0f, cy - 9.0f, 26.0f, 17.0f);
        traces.emplace_back ("ellipse", p);
    }

    traces.emplace_back ("empty", juce::Path());
    return traces;
}

/** Where two paths first differ element by element, bit for bit, or "". */
std::string firstDifference (const juce::Path& mine, const juce::Path& theirs)
{
    juce::Path::Iterator a (mine), b (theirs);
    auto bits = [] (float v) { return std::bit_cast<std::uint32_t> (v); };

    auto coordinates = [] (const juce::Path::Iterator& e)
    {
        using Element = juce::Path::Iterator::PathElementType;
        return e.elementType == Element::closePath ? 0 : e.elementType == Element::quadraticTo ? 4
             : e.elementType == Element::cubicTo ? 6 : 2;
    };

    for (int i = 0;; ++i)
    {
        const auto moreA = a.next(), moreB = b.next();

        if (moreA != moreB)
            return "element " + std::to_string (i) + (moreA ? ": mine goes on" : ": JUCE's goes on");

        if (! moreA)
        {
            if (mine.isUsingNonZeroWinding() != theirs.isUsingNonZeroWinding())
                return "winding rule";

            return mine.getBounds() == theirs.getBounds() ? "" : "bounds";
        }

        const float ours[] { a.x1, a.y1, a.x2, a.y2, a.x3, a.y3 };
        const float juces[] { b.x1, b.y1, b.x2, b.y2, b.x3, b.y3 };
        if (a.elementType != b.elementType)
            return "element " + std::to_string (i) + ": mine of type " + std::to_string ((int) a.elementType)
                 + ", JUCE's " + std::to_string ((int) b.elementType);

        for (int k = 0; k < coordinates (a); ++k)
            if (bits (ours[k]) != bits (juces[k]))
                return "element " + std::to_string (i) + ", coordinate " + std::to_string (k) + ": mine "
                     + std::to_string (ours[k]) + ", JUCE's " + std::to_string (juces[k]);
    }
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

TEST (PathFill, OutlineIsJucesStrokedPathElementForElement)
{
    // The copy of PathStrokeType::createStrokedPath against JUCE's own: the
    // same elements with the same points in the same order, bit for bit, for
    // every joint and end, through the transforms and accuracies strokes are
    // made with, and the card's own strokes as its robot draws them.
    const juce::Rectangle<float> inset (202.0f, 236.0f, 36.0f, 26.0f);
    std::vector<edgetable::Stroking::Section> sections;   // empty at first: grown as needed
    std::vector<float> stack;
    juce::Path mine;   // made again for each stroke, as the card's is

    auto expectSame = [&] (const std::string& what, const juce::Path& source, const juce::PathStrokeType& type,
                           const juce::AffineTransform& transform, float accuracy)
    {
        juce::Path theirs;
        type.createStrokedPath (theirs, source, transform, accuracy);
        edgetable::Stroking::createStrokedPath (mine, source, type, transform, accuracy, sections, stack);
        EXPECT_EQ (firstDifference (mine, theirs), "") << what;

        // The path filler's walk of straight lines, read without flattening.
        if (edgetable::Stroking::isStraight (source, type) && transform.isIdentity() && type.getStrokeThickness() > 0)
        {
            mine.clear();
            edgetable::Stroking::strokeStraight (source, type, sections, mine);
            EXPECT_EQ (firstDifference (mine, theirs), "") << what << ", straight lines";
        }
    };

    const struct
    {
        const char* name;
        juce::AffineTransform transform;
        float accuracy;
    } spaces[] = { { "identity", {}, 1.0f },
                   { "the card's accuracy", {}, 2.0f },
                   { "turned and scaled", juce::AffineTransform::rotation (0.7f, 220.0f, 249.0f).scaled (1.6f, 1.6f, 220.0f, 249.0f), 1.3f } };

    const juce::PathStrokeType::JointStyle joints[] { juce::PathStrokeType::mitered, juce::PathStrokeType::beveled,
                                                      juce::PathStrokeType::curved };
    const juce::PathStrokeType::EndCapStyle ends[] { juce::PathStrokeType::butt, juce::PathStrokeType::square,
                                                     juce::PathStrokeType::rounded };

    for (const auto& [name, trace] : awkwardTraces (inset))
        for (const auto& space : spaces)
            for (const auto joint : joints)
                for (const auto end : ends)
                    for (const auto width : { 2.08f, 0.88f, 9.0f, 0.0f })
                        expectSame (name + ", " + space.name + ", joint " + std::to_string ((int) joint) + ", end "
                                        + std::to_string ((int) end) + ", width " + std::to_string (width),
                                    trace, juce::PathStrokeType (width, joint, end), space.transform, space.accuracy);

    // The robot's strokes, in its own coordinates; the scene doubles them.
    const auto cardAccuracy = 2.0f;
    const juce::PathStrokeType arm (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                               armHighlight (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                               steam (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    for (const auto end : { juce::Point<float> (258.0f, 228.0f), juce::Point<float> (254.0f, 236.0f) })
    {
        juce::Path p;
        p.startNewSubPath (245.0f, 242.0f);
        p.lineTo (252.0f, 250.0f);
        p.lineTo (end);
        expectSame ("arm to " + end.toString().toStdString(), p, arm, {}, cardAccuracy);
        expectSame ("arm's highlight to " + end.toString().toStdString(), p, armHighlight,
                    juce::AffineTransform::translation (-1.5f, -2.0f), cardAccuracy);
    }

    for (const auto t : { 0.0f, 1.3f, 7.77f, 2000.5f })
        for (int w = 0; w < 2; ++w)
        {
            juce::Path p;
            const auto fw = (float) w;

            for (int k = 0; k < 6; ++k)
            {
                const auto fk = (float) k;
                const juce::Point<float> q (204.0f + 7.0f * fw + 2.0f * std::sin (fk / 3.0f + 3.0f * t + fw), 267.5f - fk);
                k == 0 ? p.startNewSubPath (q) : p.lineTo (q);
            }

            expectSame ("steam " + std::to_string (w) + " at " + std::to_string (t), p, steam, {}, cardAccuracy);
        }

    for (const auto dy : { -2.0f, 0.0f, 1.0f, 2.0f })
    {
        juce::Path head;
        head.addRoundedRectangle (juce::Rectangle<float> (184.0f, 166.0f + dy, 72.0f, 58.0f), 6.0f);
        expectSame ("head's outline bobbed " + std::to_string (dy), head, juce::PathStrokeType (1.0f), {}, cardAccuracy);
    }

    // What the path filler takes straight into its sums: straight lines, not
    // closed, butt ends, sharp joints.
    juce::Path curved, closed, line;
    curved.startNewSubPath (0.0f, 0.0f);
    curved.quadraticTo (5.0f, 9.0f, 10.0f, 0.0f);
    closed.addTriangle (0.0f, 0.0f, 9.0f, 0.0f, 4.0f, 7.0f);
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (9.0f, 4.0f);

    EXPECT_TRUE (edgetable::Stroking::isStraight (line, juce::PathStrokeType (2.0f)));
    EXPECT_TRUE (edgetable::Stroking::isStraight (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::beveled)));
    EXPECT_FALSE (edgetable::Stroking::isStraight (curved, juce::PathStrokeType (2.0f)));
    EXPECT_FALSE (edgetable::Stroking::isStraight (closed, juce::PathStrokeType (2.0f)));
    EXPECT_FALSE (edgetable::Stroking::isStraight (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved)));
    EXPECT_FALSE (edgetable::Stroking::isStraight (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered,
                                                                              juce::PathStrokeType::rounded)));
    EXPECT_FALSE (edgetable::Stroking::isStraight (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered,
                                                                              juce::PathStrokeType::square)));
}

TEST (PathFill, AwkwardStrokesMatchGraphics)
{
    // The traces the outline and the filler can go wrong on, stroked through
    // the card's transform and others, straight into the sums or (curves,
    // closed sub-paths, curved joints, other ends) through the outline built
    // as a Path: each against Graphics::strokePath through the same clip (a
    // rectangle, so JUCE's table ends at the clip's edges).
    const juce::Rectangle<float> inset (202.0f, 236.0f, 36.0f, 26.0f);
    const juce::Rectangle<int> image (0, 0, 640, 480);

    const struct
    {
        const char* name;
        juce::AffineTransform transform;
    } transforms[] = { { "card", juce::AffineTransform (2.0f, 0.0f, -240.0f, 0.0f, 2.0f, -213.0f) },
                       { "identity", {} },
                       { "turned", juce::AffineTransform::rotation (0.3f, 220.0f, 250.0f).scaled (1.5f, 1.5f, 220.0f, 250.0f)
                                                                                           .translated (-100.0f, -80.0f) } };

    const juce::PathStrokeType types[] = { juce::PathStrokeType (2.08f), juce::PathStrokeType (0.88f),
                                           juce::PathStrokeType (1.0f), juce::PathStrokeType (2.0f, juce::PathStrokeType::beveled),
                                           juce::PathStrokeType (0.0f),
                                           juce::PathStrokeType (2.0f, juce::PathStrokeType::curved),
                                           juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded),
                                           juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::square),
                                           juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded) };
    pathfill::Filler filler (200, 200);
    int n = 0;

    for (const auto& [name, trace] : awkwardTraces (inset))
        for (const auto& [transformName, transform] : transforms)
            for (const auto& type : types)
            {
                const auto clip = inset.toNearestInt().transformedBy (transform).getIntersection (image);
                const auto colour = juce::Colour (n % 2 == 0 ? 0x5939ff7au : 0xffb8ffd0u);
                auto mine = newRaster();
                fillRandom (mine, n++, true);
                auto theirs = mine.createCopy();

                {
                    juce::Graphics g (theirs);
                    g.reduceClipRegion (clip);
                    g.addTransform (transform);
                    g.setColour (colour);
                    g.strokePath (trace, type);
                }

                {
                    const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);
                    filler.stroke (data, trace, type, transform, clip, clip, colour.getPixelARGB());
                }

                EXPECT_EQ (differingPixels (mine, theirs), 0)
                    << name << ", " << transformName << ", width " << type.getStrokeThickness() << ", joint "
                    << (int) type.getJointStyle() << ", end " << (int) type.getEndStyle();
            }
}

TEST (PathFill, EdgesOnAndBesideTheClipsSidesMatchJucesEdgeTable)
{
    // Upright and slanted edges exactly on the clip's left and right sides, a
    // fraction of a 256th of a pixel, a 256th or half a pixel either side of
    // them, or leaning across them by less than a 256th, reaching past
    // them or stopping on them: where a line's points fall just inside or
    // just outside, or are clamped into the clip by the table's own edge.
    pathfill::Filler filler (64, 40);
    const juce::Rectangle<int> clip (40, 30, 50, 20);
    const juce::Rectangle<int> tables[] { clip, clip.expanded (10, 6), clip.withLeft (30), clip.withRight (100) };
    const float nudges[] { 0.0f, 1.0f / 256.0f, -1.0f / 256.0f, 0.5f, -0.5f, 1.0f / 512.0f, -1.0f / 1024.0f, -3.0f / 512.0f };
    const float leans[] { 0.0f, 0.3f, -0.3f, 4.0f, -4.0f, 1.0f / 1024.0f, -1.0f / 1024.0f };   // how far the edge's lower end moves across
    const float widths[] { 3.0f, -3.0f, 0.01f };

    for (const auto& table : tables)
        for (const auto side : { (float) clip.getX(), (float) clip.getRight() })
            for (const auto nudge : nudges)
                for (const auto lean : leans)
                    for (const auto width : widths)
                    {
                        // A quad with one edge on or beside the side, the other across or along it.
                        const auto x = side + nudge;
                        Case c;
                        c.path.startNewSubPath (x, 24.0f);
                        c.path.lineTo (x + lean, 56.0f);
                        c.path.lineTo (x + lean + width, 56.0f);
                        c.path.lineTo (x + width, 24.0f);
                        c.path.closeSubPath();
                        c.table = table;
                        c.clip = clip;

                        expectSameCoverage (filler, c, "side " + juce::String (side) + " nudged " + juce::String (nudge)
                                                           + ", leaning " + juce::String (lean) + ", width "
                                                           + juce::String (width) + " in " + table.toString());
                    }
}

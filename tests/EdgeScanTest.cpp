// The screen's copy of juce::EdgeTable's scan conversion gives JUCE's own
// calls: for the power squeeze's spot and picture outline along both ramps,
// and for paths and bounds of other kinds, whether walked whole or in bands of
// rows. A JUCE update that changes its scan fails here.

#include "screen/EdgeScan.h"
#include "screen/EdgeTableLine.h"
#include "screen/FramePipeline.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <vector>

namespace
{
/** Every call of an edge table iteration, in order. */
struct Recorder
{
    void setEdgeTableYPos (int y)                          { calls.push_back ({ 'y', y, 0, 0 }); }
    void handleEdgeTablePixel (int x, int level)           { calls.push_back ({ 'p', x, 1, level }); }
    void handleEdgeTablePixelFull (int x)                  { calls.push_back ({ 'P', x, 1, 255 }); }
    void handleEdgeTableLine (int x, int n, int level)     { calls.push_back ({ 'l', x, n, level }); }
    void handleEdgeTableLineFull (int x, int n)            { calls.push_back ({ 'L', x, n, 255 }); }

    struct Call
    {
        char kind;
        int x, n, level;
        bool operator== (const Call&) const = default;
    };

    std::vector<Call> calls;
};

std::string describe (const std::vector<Recorder::Call>& calls, size_t at)
{
    std::ostringstream s;

    for (auto i = at > 3 ? at - 3 : 0; i < std::min (calls.size(), at + 3); ++i)
        s << (i == at ? " >" : "  ") << calls[i].kind << " " << calls[i].x << " " << calls[i].n << " " << calls[i].level;

    return s.str();
}

/** Compares the calls of JUCE's table and of the scan; returns the scan's calls. */
std::vector<Recorder::Call> expectSameTable (const juce::EdgeTable& table, const EdgeScan& scan, const std::string& what)
{
    Recorder juceCalls, scanCalls;
    table.iterate (juceCalls);
    scan.iterate (scanCalls);

    const auto& a = juceCalls.calls;
    const auto& b = scanCalls.calls;
    size_t i = 0;

    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;

    EXPECT_TRUE (i == a.size() && i == b.size()) << what << ": " << a.size() << " JUCE calls, " << b.size()
                                                 << " scanned; first difference at " << i << "\nJUCE:" << describe (a, i)
                                                 << "\nscan:" << describe (b, i);
    return b;
}

/** Compares the calls of JUCE's table of the path and of the scan; returns the scan's point count. */
int expectSameCalls (EdgeScan& scan, juce::Rectangle<int> bounds, const juce::Path& path,
                     const juce::AffineTransform& t, const std::string& what)
{
    scan.scan (bounds, path, t);
    const auto b = expectSameTable (juce::EdgeTable (bounds, path, t), scan, what);

    // The same calls when the table is walked in bands of rows, the first and
    // last bands reaching past its top and bottom.
    Recorder bandCalls;

    for (int y = bounds.getY() - 5; y < bounds.getBottom() + 5; y += 7)
        scan.iterateRows (bandCalls, y, y + 7);

    EXPECT_TRUE (bandCalls.calls == b) << what << ": " << bandCalls.calls.size() << " calls in bands of rows, "
                                       << b.size() << " in one walk";
    return scan.pointsUsed();
}

constexpr float centreX = 320.0f, centreY = 240.0f;

/** The spot as the power squeeze fills it: a circle of radius rx squeezed to ry about the centre line. */
void spotPath (float hScale, float vScale, juce::Path& ellipse, juce::AffineTransform& t)
{
    const auto rx = hScale * 640.0f * 0.5f + 5.0f;
    const auto ry = vScale * 480.0f * 0.5f + 5.0f;
    ellipse.clear();
    ellipse.addEllipse (centreX - rx, centreY - rx, 2.0f * rx, 2.0f * rx);
    t = juce::AffineTransform::scale (1.0f, ry / rx, 0.0f, centreY).translated (0.0f, 0.0f);
}
} // namespace

TEST (EdgeScan, GivesJucesCallsForTheSpotAndOutlineAlongBothRamps)
{
    EdgeScan scan (480, 8192);
    const juce::Rectangle<int> raster (0, 0, 640, 480);
    int most = 0;

    // Every frame level of both ramps at 60 Hz and finer, ends included.
    for (int direction : { -1, 1 })
    {
        for (int i = 0; i <= 400; ++i)
        {
            const auto level = (float) i / 400.0f;
            const auto p = powerTransitionFor (direction, level);
            const auto what = (direction < 0 ? "off " : "on ") + std::to_string (level);

            juce::Path ellipse;
            juce::AffineTransform t;
            spotPath (p.hScale, p.vScale, ellipse, t);
            most = std::max (most, expectSameCalls (scan, raster, ellipse, t, what + " spot"));

            juce::Path outline;
            outline.addRectangle (raster);
            const auto squeeze = juce::AffineTransform::scale (p.hScale, p.vScale, centreX, centreY);
            expectSameCalls (scan, raster, outline, squeeze, what + " outline");

            if (::testing::Test::HasFailure())
                return;
        }
    }

    // The storage the tube reserves holds the fullest of them with room to spare.
    EXPECT_LT (most * 2, 8192);
    EXPECT_EQ (scan.pointCapacity(), 8192) << "the scans grew the buffers";
}

TEST (EdgeScan, GivesJucesCallsForOtherPathsAndBounds)
{
    EdgeScan scan (16, 64);   // small, so the scans grow it
    juce::Random random (4711);

    for (int round = 0; round < 300; ++round)
    {
        juce::Path path;
        const auto kind = round % 6;
        auto r = [&random] (float range) { return random.nextFloat() * range; };

        switch (kind)
        {
            case 0: path.addEllipse (r (700.0f) - 30.0f, r (500.0f) - 30.0f, r (400.0f) + 0.5f, r (60.0f) + 0.1f); break;
            case 1: path.addRoundedRectangle (r (600.0f) - 20.0f, r (400.0f), r (300.0f) + 1.0f, r (200.0f) + 1.0f, r (30.0f)); break;
            case 2: path.addStar ({ r (640.0f), r (480.0f) }, 5 + random.nextInt (6), r (40.0f) + 2.0f, r (200.0f) + 50.0f, r (6.0f)); break;
            case 3:
                // Self-crossing, even-odd: levels fold back above one whole coverage.
                path.startNewSubPath (r (640.0f), r (480.0f));
                for (int k = 0; k < 12; ++k)
                    path.lineTo (r (700.0f) - 30.0f, r (540.0f) - 30.0f);
                path.closeSubPath();
                path.setUsingNonZeroWinding (random.nextBool());
                break;
            case 4:
                // Two overlapping ellipses winding the same way: levels sum past 255.
                path.addEllipse (100.0f, 100.0f, r (300.0f) + 10.0f, r (40.0f) + 1.0f);
                path.addEllipse (120.0f, 110.0f, r (300.0f) + 10.0f, r (40.0f) + 1.0f);
                break;
            default:
                path.addRectangle (r (640.0f) - 10.0f, r (480.0f) - 10.0f, r (300.0f), r (3.0f));
                break;
        }

        // Bounds off the origin and narrower than the path, so points clamp at both sides.
        const auto bounds = round % 3 == 0 ? juce::Rectangle<int> (0, 0, 640, 480)
                                           : juce::Rectangle<int> (random.nextInt (200), random.nextInt (200),
                                                                   100 + random.nextInt (500), 1 + random.nextInt (400));
        const auto t = round % 4 == 0 ? juce::AffineTransform::rotation (r (6.3f), 320.0f, 240.0f).scaled (1.0f, r (1.0f) + 0.01f)
                                      : juce::AffineTransform();

        expectSameCalls (scan, bounds, path, t, "path " + std::to_string (round) + " of kind " + std::to_string (kind));

        if (::testing::Test::HasFailure())
            return;
    }

    // An empty path and a path wholly outside the bounds give no calls.
    for (const auto& bounds : { juce::Rectangle<int> (0, 0, 640, 480), juce::Rectangle<int> (0, 500, 640, 10) })
    {
        juce::Path empty, ellipse;
        ellipse.addEllipse (100.0f, 100.0f, 200.0f, 10.0f);
        expectSameCalls (scan, bounds, empty, {}, "empty");
        expectSameCalls (scan, bounds, ellipse, {}, "outside");
    }
}

TEST (EdgeScan, ClipsAndScansRectanglesAsJucesTable)
{
    // Clips of each kind JUCE's row intersection treats apart: a circle's
    // rows of many points (the test card's clip, a rectangle's table clipped
    // to the circle's), plain rectangles (one run at full level, clipped
    // range by range), and a star's table off the origin whose even-odd
    // levels fold.
    const juce::Rectangle<int> raster (0, 0, 640, 480);
    juce::Path circle, star;
    circle.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);
    star.addStar ({ 300.0f, 200.0f }, 7, 40.0f, 190.0f, 0.3f);
    star.setUsingNonZeroWinding (false);
    const juce::Rectangle<int> starBounds (90, 30, 430, 350);

    struct Clip
    {
        const char* name;
        juce::EdgeTable table;
        EdgeScan scan;
    };

    std::vector<Clip> clips;

    {
        juce::EdgeTable table { juce::RectangleList<int> (raster) };
        table.clipToEdgeTable (juce::EdgeTable (raster, circle, {}));
        EdgeScan scan (480, 4096), circleScan (480, 4096);
        circleScan.scan (raster, circle, {});
        scan.scanRectangle (raster);
        scan.clipTo (circleScan);
        clips.push_back ({ "circle", table, scan });
    }

    for (const auto& r : { raster, juce::Rectangle<int> (150, 100, 200, 120), juce::Rectangle<int> (-20, 400, 100, 200) })
    {
        EdgeScan scan (8, 8);
        scan.scanRectangle (r);
        clips.push_back ({ "rectangle", juce::EdgeTable (r), scan });
    }

    {
        EdgeScan scan (8, 8);
        scan.scan (starBounds, star, {});
        clips.push_back ({ "star", juce::EdgeTable (starBounds, star, {}), scan });
    }

    for (const auto& clip : clips)
        expectSameTable (clip.table, clip.scan, std::string ("the clip ") + clip.name);

    EdgeScan shape (4, 16);   // small, so the clipping grows it
    juce::Random random (99);
    auto r = [&random] (float range) { return random.nextFloat() * range; };

    for (int round = 0; round < 400; ++round)
    {
        const auto& clip = clips[(size_t) round % clips.size()];
        const auto what = std::string ("round ") + std::to_string (round) + " through the " + clip.name;

        if (round % 2 == 0)
        {
            // Rectangles within a row, a few rows, sub-pixel, wide, and out past the clip.
            const juce::Rectangle<float> area (r (700.0f) - 40.0f, r (540.0f) - 40.0f,
                                               round % 8 == 0 ? r (0.9f) + 0.05f : r (300.0f) + 0.01f,
                                               round % 6 == 0 ? r (0.9f) + 0.05f : r (120.0f) + 0.01f);
            juce::EdgeTable table (area);
            table.clipToEdgeTable (clip.table);
            shape.scanRectangle (area);
            shape.clipTo (clip.scan);
            expectSameTable (table, shape, what + ", rectangle");
            EXPECT_EQ (shape.isEmpty(), table.isEmpty()) << what;
        }
        else
        {
            juce::Path path;

            if (round % 3 == 0)
                path.addRoundedRectangle (r (600.0f), r (440.0f), r (120.0f) + 0.3f, r (90.0f) + 0.3f, r (8.0f));
            else
                path.addEllipse (r (600.0f) - 20.0f, r (440.0f) - 20.0f, r (200.0f) + 0.3f, r (60.0f) + 0.3f);

            // The shape's own bounds, grown, as the card's canvas scans it, or the whole raster.
            const auto bounds = round % 5 == 0 ? raster : path.getBounds().getSmallestIntegerContainer().expanded (2);
            juce::EdgeTable table (bounds, path, {});
            table.clipToEdgeTable (clip.table);
            shape.scan (bounds, path, {});
            shape.clipTo (clip.scan);
            expectSameTable (table, shape, what + ", path");
            EXPECT_EQ (shape.isEmpty(), table.isEmpty()) << what;
        }

        if (::testing::Test::HasFailure())
            return;
    }
}

TEST (EdgeScan, FlattensPathsLineForLineAsJucesIterator)
{
    // Every kind of element, subpaths closed on and off their start (a stroke
    // outlines those differently), curves halved deeply enough to grow the
    // stack, and curves that cannot be halved. Besides each line, which line
    // of its sub-path it is, whether it is the last or closes the sub-path.
    auto mixed = []
    {
        juce::Path p;
        p.lineTo (10.0f, 20.0f);   // a path that starts with a line starts at the origin
        p.quadraticTo (300.0f, -40.0f, 120.0f, 200.0f);
        p.cubicTo (-50.0f, 400.0f, 600.0f, 500.0f, 30.0f, 30.0f);
        p.closeSubPath();
        p.startNewSubPath (5.0f, 5.0f);
        p.lineTo (50.0f, 5.0f);
        p.lineTo (5.0f, 5.0f);
        p.closeSubPath();           // back at its start: no closing line
        p.startNewSubPath (60.0f, 60.0f);
        p.lineTo (90.0f, 70.0f);
        p.closeSubPath();           // one line there, its closing line back
        p.startNewSubPath (100.0f, 100.0f);
        p.lineTo (140.0f, 120.0f);
        p.lineTo (130.0f, 100.0f);
        p.closeSubPath();           // ending level with its start
        p.startNewSubPath (100.0f, 100.0f);
        p.lineTo (100.0f, 130.0f);
        p.closeSubPath();           // and upright from it
        p.startNewSubPath (60.0f, 60.0f);
        p.quadraticTo (90.0f, 70.0f, 60.0f, 60.0f);
        p.closeSubPath();           // a curve back to its start
        p.startNewSubPath (7.0f, 9.0f);
        p.cubicTo (7.0f, 9.0f, 7.0f, 9.0f, 7.0f, 9.0f);
        p.quadraticTo (7.0f, 9.0f, 7.0f, 9.0f);
        p.startNewSubPath (1.0e-3f, 2.0e-3f);
        p.cubicTo (3.0e7f, -2.0e7f, -3.0e7f, 5.0e7f, 1.0e7f, 1.0f);   // left open
        return p;
    };

    juce::Path ellipse, rounded, star, noisy, empty;
    ellipse.addEllipse (30.0f, 40.0f, 500.0f, 3.0f);
    rounded.addRoundedRectangle (10.0f, 10.0f, 200.0f, 120.0f, 25.0f);
    star.addStar ({ 300.0f, 200.0f }, 7, 20.0f, 180.0f, 0.3f);
    juce::Random random (99);
    noisy.startNewSubPath (0.0f, 50.0f);

    for (int i = 1; i < 960; ++i)
        noisy.lineTo ((float) i * 0.0375f, 50.0f + 20.0f * (random.nextFloat() - 0.5f));

    juce::Path stroked;
    juce::PathStrokeType (2.6f).createStrokedPath (stroked, noisy);

    const struct
    {
        const char* name;
        juce::Path path;
    } paths[] = { { "mixed", mixed() }, { "ellipse", ellipse }, { "rounded", rounded }, { "star", star },
                  { "stroked noise", stroked }, { "empty", empty } };

    const juce::AffineTransform transforms[] = { {}, juce::AffineTransform::translation (0.5f, -3.25f),
                                                 juce::AffineTransform::rotation (0.7f, 100.0f, 50.0f).scaled (2.0f, 0.3f) };
    const float tolerances[] = { juce::Path::defaultToleranceForMeasurement, 1.0e-4f, 8.0f };
    auto bits = [] (float v) { return std::bit_cast<std::uint32_t> (v); };
    std::vector<float> stack;   // empty at first: the flattening grows it as it needs

    for (const auto& [name, path] : paths)
        for (size_t t = 0; t < std::size (transforms); ++t)
            for (const auto tolerance : tolerances)
            {
                juce::PathFlatteningIterator theirs (path, transforms[t], tolerance);
                edgetable::Flattening ours (path, transforms[t], stack, tolerance);
                int lines = 0;
                bool same = true;

                for (;;)
                {
                    const auto more = theirs.next();
                    same = ours.next() == more;

                    if (! same || ! more)
                        break;

                    same = bits (ours.x1) == bits (theirs.x1) && bits (ours.y1) == bits (theirs.y1)
                        && bits (ours.x2) == bits (theirs.x2) && bits (ours.y2) == bits (theirs.y2)
                        && ours.subPathIndex == theirs.subPathIndex && ours.closesSubPath == theirs.closesSubPath
                        && ours.isLastInSubpath() == theirs.isLastInSubpath();

                    if (! same)
                        break;

                    ++lines;
                }

                ASSERT_TRUE (same) << name << ", transform " << t << ", tolerance " << tolerance
                                   << ": differs from JUCE's iterator after " << lines << " lines";
            }

    // The deepest halvings needed more than the room a stack is made with.
    EXPECT_GT (stack.size(), edgetable::Flattening::stackRoom);
}

/*
 * Checks that ZoomedBlit draws an image into a graphics context with exactly the bytes JUCE's own
 * drawImageAt would give. The first test builds a window laid out like the editor at every zoom
 * from 60 to 160 percent. It paints the window twice through a software renderer clipped to
 * repaint rectangles, once with the screen drawing through drawImageAt and once through
 * ZoomedBlit, then compares the results row by row. The second test runs a table of graphics
 * states and checks two things for each: whether ZoomedBlit reports drawing the picture itself,
 * and that the pixels match JUCE's either way.
 */
#include "screen/ZoomedBlit.h"
#include "tests/JuceDrawnContext.h"
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace screentest;

namespace
{
// The screen's place in the 760 x 680 panel; at zoom 1 it covers x 58 to 701 and y 50 to 532.
const juce::Rectangle<int> screenArea { 58, 50, 644, 483 };

/** Opaque, like the tube: draws its picture at (0, 0) one way or the other. */
struct Screen : juce::Component
{
    Screen() { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        // resampledHere changes only on ZoomedBlit's route, so after a paint through drawImageAt
        // it still holds the previous result.
        if (ownRoute)
            resampledHere = blit.draw (g, picture);
        else
            g.drawImageAt (picture, 0, 0);
    }

    juce::Image picture;
    ZoomedBlit blit;
    bool ownRoute = true, resampledHere = false;
};

struct Panel : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2826)); }
};

/** The editor's arrangement: a 760 x 680 panel holding the screen, scaled as a
    whole to the window's width. */
struct Window : juce::Component
{
    explicit Window (double zoom)
    {
        panel.addAndMakeVisible (screen);
        screen.setBounds (screenArea);
        addAndMakeVisible (panel);
        setSize (juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));
        // The scale comes from the rounded width, so at 61 percent it is 464 / 760, about 0.6105,
        // not 0.61. The window height is rounded on its own and may differ from the scaled panel
        // by a fraction of a pixel.
        panel.setTransform (juce::AffineTransform::scale ((float) ((double) getWidth() / 760.0)));
        panel.setBounds (0, 0, 760, 680);
    }

    /** Where the screen's own repaint lands in the window. */
    juce::Rectangle<int> screenRepaint() const { return screenArea.transformedBy (panel.getTransform()); }

    Panel panel;
    Screen screen;
};

/** Paints the window as JUCE's Linux window does for a list of repaint
    rectangles: into an image of their bounds (its width rounded up to 32, on
    top of what the image held), through a software renderer clipped to them. */
juce::Image paintAsWindow (Window& window, const juce::RectangleList<int>& repaints, bool ownRoute, std::int64_t seed)
{
    const auto total = repaints.getBounds();
    // Both sides are rounded up to a multiple of 32, so a 483-pixel height gives an image 512
    // tall.
    juce::Image image (juce::Image::ARGB, (total.getWidth() + 31) & ~31, (total.getHeight() + 31) & ~31, false,
                       juce::SoftwareImageType());
    // The random fill stands for what the image held before. Both paints of one case use the same
    // seed, so pixels outside the clip match as well.
    fillRandom (image, seed, false);

    auto clip = repaints;
    // The clip is moved into the image's coordinates, where the repaint bounds start at (0, 0).
    clip.offsetAll (-total.getPosition());

    window.screen.ownRoute = ownRoute;
    // The negative origin maps window coordinates onto the image, so the bounds' top-left corner
    // lands on pixel (0, 0).
    juce::LowLevelGraphicsSoftwareRenderer context (image, -total.getPosition(), clip);
    context.addTransform (juce::AffineTransform::scale (1.0f));
    juce::Graphics g (context);
    window.paintEntireComponent (g, true);
    return image;
}

/** Two to five rectangles as a host's partial repaints come: overlapping each
    other (the list splits them into pieces side by side) and the screen's
    edges, some thin. */
juce::RectangleList<int> hostRepaints (juce::Random& r, juce::Rectangle<int> window, juce::Rectangle<int> screen)
{
    juce::RectangleList<int> list;
    // This gives 2 to 5 random rectangles; the fixed pair below brings the list to 4 to 7 before
    // it splits them.
    const auto count = 2 + r.nextInt (4);

    for (int i = 0; i < count; ++i)
    {
        // x runs from 20 pixels left of the screen to one screen width past that, so some
        // rectangles cross the screen's left or top edge.
        const auto x = screen.getX() - 20 + r.nextInt (screen.getWidth());
        const auto y = screen.getY() - 20 + r.nextInt (screen.getHeight());
        // One time in five the rectangle is thin, 1 to 6 pixels; otherwise it is at least 20
        // pixels and up to half the screen's size plus 20.
        const auto w = r.nextInt (5) == 0 ? 1 + r.nextInt (6) : 20 + r.nextInt (screen.getWidth() / 2);
        const auto h = r.nextInt (5) == 0 ? 1 + r.nextInt (6) : 20 + r.nextInt (screen.getHeight() / 2);
        list.add (juce::Rectangle<int> (x, y, w, h).getIntersection (window));
    }

    // Always one pair overlapping in the same rows.
    const juce::Rectangle<int> left (screen.getX() + 30, screen.getCentreY() - 40, screen.getWidth() / 3, 90);
    list.add (left);
    // The copy is shifted right by half its width and down 25, so with a height of 90 the two
    // share 65 rows.
    list.add (left.translated (left.getWidth() / 2, 25));
    return list;
}

/** Byte for byte over each row's pixels, whatever the format. */
int differingRows (const juce::Image& a, const juce::Image& b)
{
    // -1 marks images that differ in size or format, which fails the tests' check for zero.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return -1;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int rows = 0;

    for (int y = 0; y < da.height; ++y)
        rows += std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) != 0 ? 1 : 0;

    return rows;
}
} // namespace

TEST (ZoomedBlit, GivesJucesBytesAtEveryZoomAndRepaint)
{
    // 101 zooms, each with its own window, picture and random repaints.
    for (int percent = 60; percent <= 160; ++percent)
    {
        const auto zoom = percent / 100.0;
        Window window (zoom);
        // Seeding with the percent makes each zoom's repaint rectangles reproducible.
        juce::Random r (percent);

        // The tube's picture is opaque; every third zoom also tries arbitrary bytes.
        window.screen.picture = juce::Image (juce::Image::ARGB, 644, 483, false, juce::SoftwareImageType());
        fillRandom (window.screen.picture, 100 + percent, percent % 3 != 0);

        // frame is the screen's repaint on its own, in window coordinates after the panel's scale.
        const juce::RectangleList<int> frame (window.screenRepaint());
        const auto pieces = hostRepaints (r, window.getLocalBounds(), window.screenRepaint());
        const juce::RectangleList<int> whole (window.getLocalBounds());

        for (const juce::RectangleList<int>* repaints : { &frame, &pieces, &whole })
        {
            // The whole window is painted only at every tenth percent, 11 zooms in all.
            if (repaints == &whole && percent % 10 != 0)
                continue;

            SCOPED_TRACE ("zoom " + juce::String (zoom) + ", " + juce::String (repaints->getNumRectangles())
                          + " rectangles within " + repaints->getBounds().toString());

            // JUCE's route is painted first, so resampledHere afterwards comes only from
            // ZoomedBlit's paint.
            const auto juceDrawn = paintAsWindow (window, *repaints, false, percent);
            const auto ours = paintAsWindow (window, *repaints, true, percent);

            // ZoomedBlit reports drawing the picture itself at every zoom except exactly 100
            // percent.
            EXPECT_EQ (window.screen.resampledHere, percent != 100);
            // ASSERT ends the whole test at the first mismatch, so later zooms are not run.
            ASSERT_EQ (differingRows (ours, juceDrawn), 0);
        }
    }
}

TEST (ZoomedBlit, AnythingElseGoesToJuceUnchanged)
{
    // The target and picture formats default to ARGB, and the drawing goes through the software
    // renderer unless throughAnotherContext is set.
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> setUp;
        bool resampledHere;
        juce::Image::PixelFormat target = juce::Image::ARGB;
        juce::Image::PixelFormat picture = juce::Image::ARGB;
        bool throughAnotherContext = false;
    };

    // The editor-like state: a 0.9 scale with a fractional offset, then the screen's origin at
    // (58, 50).
    const auto zoom = [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (0.9f).translated (3.0f, 2.0f)); g.setOrigin ({ 58, 50 }); };

    // Cases marked true expect ZoomedBlit to draw the picture itself; cases marked false expect it
    // to leave the drawing to JUCE.
    const Case cases[] = {
        { "the zoom itself", zoom, true },
        { "high resampling quality", [&] (juce::Graphics& g) { zoom (g); g.setImageResamplingQuality (juce::Graphics::highResamplingQuality); }, true },
        { "half opacity", [&] (juce::Graphics& g) { zoom (g); g.setOpacity (0.5f); }, true },
        { "opacity just below one", [&] (juce::Graphics& g) { zoom (g); g.setOpacity (0.997f); }, true },
        { "a different scale down", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (0.9f, 1.3f).translated (10.3f, -4.6f)); }, true },
        { "low resampling quality", [&] (juce::Graphics& g) { zoom (g); g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality); }, false },
        { "rotation", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.2f).scaled (1.3f).translated (140.3f, 7.6f)); }, false },
        { "shear", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::shear (0.1f, 0.0f).scaled (0.9f).translated (3.3f, 1.5f)); }, false },
        { "mirror", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (-0.9f, 0.9f).translated (700.2f, 4.4f)); }, false },
        { "a fractional translation", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (10.4f, 3.3f)); }, false },
        { "a scale within JUCE's blit tolerance", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.0015f).translated (5.3f, 2.1f)); }, false },
        { "an RGB target", zoom, false, juce::Image::RGB },
        { "a single-channel target", zoom, false, juce::Image::SingleChannel },
        { "an RGB picture", zoom, false, juce::Image::ARGB, juce::Image::RGB },
        { "another kind of context", zoom, false, juce::Image::ARGB, juce::Image::ARGB, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The picture starts cleared and is then drawn over in its own format.
        juce::Image picture (c.picture, 644, 483, true, juce::SoftwareImageType());
        {
            // Through a graphics context, so an RGB picture gets its own byte layout.
            auto bytes = newRaster (644, 483);
            fillRandom (bytes, 7, false);
            juce::Graphics g (picture);
            g.drawImageAt (bytes, 0, 0);
        }

        auto paint = [&] (bool own)
        {
            juce::Image target (c.target, 800, 700, true, juce::SoftwareImageType());
            // The target is filled first, so blending against its old pixels is compared as well.
            juce::Graphics (target).fillAll (juce::Colour (0xff405060));

            juce::LowLevelGraphicsSoftwareRenderer software (target);
            JuceDrawnContext forwarded (software);
            // With throughAnotherContext the Graphics sees JuceDrawnContext, which forwards to the
            // same software renderer.
            juce::Graphics g (c.throughAnotherContext ? static_cast<juce::LowLevelGraphicsContext&> (forwarded) : software);
            g.reduceClipRegion (20, 15, 700, 600);
            c.setUp (g);

            ZoomedBlit blit;
            // The comma expression draws through JUCE and yields false, so both routes return a
            // pair of the same type.
            const auto here = own ? blit.draw (g, picture) : (g.drawImageAt (picture, 0, 0), false);
            return std::make_pair (target, here);
        };

        const auto [juceDrawn, unused] = paint (false);
        const auto [ours, resampledHere] = paint (true);
        juce::ignoreUnused (unused);

        EXPECT_EQ (resampledHere, c.resampledHere);
        EXPECT_EQ (differingRows (ours, juceDrawn), 0);
    }
}

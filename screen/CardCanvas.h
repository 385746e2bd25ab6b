#pragma once

// Drawing into the test card's raster through the card's circle, with exactly
// the bytes a juce::Graphics context clipped to that circle gives, for the few
// kinds of drawing the card's moving parts use.
//
// A Graphics context clipped to a path builds every shape's edge table as tall
// and wide as its whole clip region, here the raster: 480 rows allocated,
// cleared, sorted and walked for a rivet a few pixels across, and the circle's
// own table built again each time the clip is set. The canvas keeps the
// circle's table, made once, and scans each shape just as large as the shape
// into storage made once with it (EdgeScan, JUCE's table's copy); the shape's
// points, its clipping by the circle and its pixels come out exactly as JUCE
// makes them. What it copies from JUCE 7.0.5 besides is the glue in
// juce_GraphicsContext.cpp and native/juce_RenderingHelpers.h (the paths
// Graphics makes for ellipses, rounded rectangles, lines and strokes; how the
// software renderer's saved state transforms a rectangle or a path, fills a
// rectangle through an edge-table clip, and sets a gradient up); it is listed
// in CardCanvas.cpp, and tests/CardCanvasTest.cpp holds it against Graphics.

#include "EdgeScan.h"
#include "EdgeTableLine.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** gradient = ColourGradient (colour1, point1, colour2, point2, isRadial),
    with the stops set in place when it has the two such a gradient has:
    without allocating. */
void setTwoStopGradient (juce::ColourGradient& gradient, juce::Colour colour1, juce::Point<float> point1,
                         juce::Colour colour2, juce::Point<float> point2, bool isRadial);

/** The clip a fresh Graphics context on a raster has after reduceClipRegion
    (circle), and the room the canvas draws its shapes in, made together. */
class CardClip
{
public:
    CardClip (juce::Rectangle<int> raster, const juce::Path& circle);

private:
    friend class CardCanvas;

    EdgeScan clip;
    EdgeScan shape;
    juce::Path path, stroke, scratch;
    std::vector<edgetable::Stroking::Section> strokeSections;
    std::vector<float> flatteningStack;
    juce::ColourGradient gradient;
    std::vector<juce::PixelARGB> gradientColours;
};

class CardCanvas
{
public:
    /** Draws into image through clip, in clip's room; the transform starts as
        the identity. Only one canvas at a time may draw through a clip. */
    CardCanvas (const juce::Image::BitmapData& image, CardClip& clip);

    /** As Graphics::addTransform. */
    void addTransform (const juce::AffineTransform& t);

    void setColour (juce::Colour colour);
    void setGradientFill (const juce::ColourGradient& gradient);

    /** As setGradientFill (ColourGradient (colour1, point1, colour2, point2,
        isRadial)), without making a gradient. */
    void setGradientFill (juce::Colour colour1, juce::Point<float> point1, juce::Colour colour2,
                          juce::Point<float> point2, bool isRadial);

    void fillRect (juce::Rectangle<float> area) const;
    void fillRect (float x, float y, float width, float height) const;
    void fillPath (const juce::Path& path) const;
    void fillEllipse (float x, float y, float width, float height) const;
    void fillRoundedRectangle (float x, float y, float width, float height, float cornerSize) const;
    void drawRoundedRectangle (float x, float y, float width, float height, float cornerSize, float lineThickness) const;
    void drawLine (float x1, float y1, float x2, float y2, float lineThickness) const;
    void strokePath (const juce::Path& path, const juce::PathStrokeType& type,
                     const juce::AffineTransform& transform = {}) const;

    /** An empty path, kept with the clip, for the caller to build a shape in
        and draw through this canvas: once grown it allocates nothing. */
    juce::Path& emptyScratchPath() noexcept;

private:
    void fillShape() const;

    const juce::Image::BitmapData& image;
    CardClip& clip;
    juce::AffineTransform transform;
    bool onlyTranslated = true;
    juce::Colour colour { juce::Colours::black };
    bool gradientFill = false;
    juce::Point<float> gradientPoints[2];   // where the fill's gradient was set
};

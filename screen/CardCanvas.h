#pragma once

// Drawing into the test card's raster through the card's circle, with exactly
// the bytes a juce::Graphics context clipped to that circle gives, for the few
// kinds of drawing the card's moving parts use.
//
// A Graphics context clipped to a path builds every shape's edge table as tall
// and wide as its whole clip region, here the raster: 480 rows allocated,
// cleared, sorted and walked for a rivet a few pixels across, and the circle's
// own table built again each time the clip is set. The canvas keeps the
// circle's table, made once, and builds each shape's table just large enough
// for the shape; the shape's points, its clipping by the circle and its pixels
// come out exactly as JUCE's own classes make them, since they are JUCE's own
// classes. What it copies from JUCE 7.0.5 is the glue between them in
// juce_GraphicsContext.cpp and native/juce_RenderingHelpers.h (the paths
// Graphics makes for ellipses, rounded rectangles, lines and strokes; how the
// software renderer's saved state transforms a rectangle or a path, fills a
// rectangle through an edge-table clip, and sets a gradient up); it is listed
// in CardCanvas.cpp, and tests/CardCanvasTest.cpp holds it against Graphics.

#include <juce_graphics/juce_graphics.h>

class CardCanvas
{
public:
    /** The clip a fresh Graphics context on a raster of these bounds has after
        reduceClipRegion (circle). */
    static juce::EdgeTable clipRegion (juce::Rectangle<int> raster, const juce::Path& circle);

    /** Draws into image through clip; the transform starts as the identity. */
    CardCanvas (const juce::Image::BitmapData& image, const juce::EdgeTable& clip);

    /** As Graphics::addTransform. */
    void addTransform (const juce::AffineTransform& t);

    void setColour (juce::Colour colour);
    void setGradientFill (const juce::ColourGradient& gradient);

    void fillRect (juce::Rectangle<float> area) const;
    void fillRect (float x, float y, float width, float height) const;
    void fillPath (const juce::Path& path) const;
    void fillEllipse (float x, float y, float width, float height) const;
    void fillRoundedRectangle (float x, float y, float width, float height, float cornerSize) const;
    void drawRoundedRectangle (float x, float y, float width, float height, float cornerSize, float lineThickness) const;
    void drawLine (float x1, float y1, float x2, float y2, float lineThickness) const;
    void strokePath (const juce::Path& path, const juce::PathStrokeType& type,
                     const juce::AffineTransform& transform = {}) const;

private:
    void fillShape (juce::EdgeTable& shape) const;

    const juce::Image::BitmapData& image;
    const juce::EdgeTable& clip;
    juce::AffineTransform transform;
    bool onlyTranslated = true;
    juce::FillType fill;
};

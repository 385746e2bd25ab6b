#include "CardCanvas.h"
#include "RunFill.h"

#include <cmath>

// What this file copies from JUCE 7.0.5 (juce_graphics):
//
// 1. contexts/juce_GraphicsContext.cpp: fillEllipse, fillRoundedRectangle,
//    drawRoundedRectangle and drawLine fill or stroke the path that
//    Path::addEllipse, addRoundedRectangle or addLineSegment makes; strokePath
//    fills the outline PathStrokeType::createStrokedPath makes with the
//    context's physical pixel scale (made by EdgeTableLine.h's copy of it).
// 2. native/juce_RenderingHelpers.h, TranslationOrTransform: addTransform on a
//    context that has only been translated (here never) keeps the offset,
//    else the transform becomes t followed by the old one; a rectangle is
//    transformed with Rectangle::transformedBy, a path with the transform
//    getTransformWith gives; the physical pixel scale is the square root of the
//    transform's determinant.
// 3. SavedStateBase::fillRect (Rectangle<float>) and fillTargetRect: a solid
//    colour fills the rectangle cut to the clip's bounds as a float edge table
//    clipped to the clip's table; a gradient fills that table through fillShape.
// 4. SavedStateBase::fillPath and fillShape: the path's table is clipped to the
//    clip's table and filled with the solid colour, or with the gradient after
//    multiplyOpacity and the transform moved by half a pixel, points moved in
//    place when the transform is only a translation; then
//    SoftwareRendererSavedState::fillWithSolidColour / fillWithGradient.
//
// The changes: a path's table is built with the bounds of the path (grown by
// two pixels and cut to the clip's bounds) instead of the clip's bounds. Its
// points never reach those bounds, so none is clamped and its rows are the
// same; clipping it to the clip's table leaves the same rows as the taller one.
// The tables, paths, a stroke's sections and curve pieces and the gradient
// colours live in the clip's room, made once;
// a gradient's colours are looked up with ColourGradient::createLookupTable's
// count of entries; a linear gradient's runs are blended by RunFill's
// copy of JUCE's filler.

namespace
{
// A path's transformed bounds with room around them, inside the clip.
juce::Rectangle<int> tableFor (const juce::Path& path, const juce::AffineTransform& t, juce::Rectangle<int> clipBounds)
{
    return path.getBoundsTransformed (t).getSmallestIntegerContainer().expanded (2).getIntersection (clipBounds);
}
} // namespace

CardClip::CardClip (juce::Rectangle<int> raster, const juce::Path& circle)
    : clip (raster.getHeight(), 4 * raster.getHeight()),
      shape (raster.getHeight() + 2, 1 << 14),
      flatteningStack (edgetable::Flattening::stackRoom),
      gradientColours (1 << 12)
{
    // RectangleListRegion::clipToPath: the clip's rectangles become an edge
    // table, which is then clipped to the path's table on the same bounds.
    EdgeScan circleTable (raster.getHeight(), 8 * raster.getHeight());
    circleTable.scan (raster, circle, {});
    clip.scanRectangle (raster);
    clip.clipTo (circleTable);

    gradient = juce::ColourGradient (juce::Colours::black, {}, juce::Colours::black, { 1.0f, 1.0f }, false);
    path.preallocateSpace (256);
    stroke.preallocateSpace (4096);
    scratch.preallocateSpace (64);
    strokeSections.reserve (512);
}

CardCanvas::CardCanvas (const juce::Image::BitmapData& target, CardClip& clipAndRoom)
    : image (target), clip (clipAndRoom)
{
    jassert (image.pixelFormat == juce::Image::ARGB);
}

void CardCanvas::addTransform (const juce::AffineTransform& t)
{
    // (2.) A context starts only translated, by nothing; the card never adds
    // a pure translation before a scale, which would stay an offset.
    jassert (! (onlyTranslated && t.isOnlyTranslation()));
    transform = onlyTranslated ? t.translated (0.0f, 0.0f) : t.followedBy (transform);
    onlyTranslated = false;
}

void CardCanvas::setColour (juce::Colour c)
{
    colour = c;
    gradientFill = false;
}

void CardCanvas::setGradientFill (const juce::ColourGradient& gradient)
{
    clip.gradient = gradient;
    gradientPoints[0] = gradient.point1;
    gradientPoints[1] = gradient.point2;
    gradientFill = true;
}

void setTwoStopGradient (juce::ColourGradient& g, juce::Colour colour1, juce::Point<float> point1,
                         juce::Colour colour2, juce::Point<float> point2, bool isRadial)
{
    if (g.getNumColours() == 2 && g.getColourPosition (0) == 0.0 && g.getColourPosition (1) == 1.0)
    {
        g.setColour (0, colour1);
        g.setColour (1, colour2);
        g.point1 = point1;
        g.point2 = point2;
        g.isRadial = isRadial;
    }
    else
    {
        g = juce::ColourGradient (colour1, point1, colour2, point2, isRadial);
    }
}

juce::Path& CardCanvas::emptyScratchPath() noexcept
{
    clip.scratch.clear();
    return clip.scratch;
}

void CardCanvas::setGradientFill (juce::Colour colour1, juce::Point<float> point1, juce::Colour colour2,
                                  juce::Point<float> point2, bool isRadial)
{
    setTwoStopGradient (clip.gradient, colour1, point1, colour2, point2, isRadial);
    gradientPoints[0] = point1;
    gradientPoints[1] = point2;
    gradientFill = true;
}

void CardCanvas::fillRect (juce::Rectangle<float> area) const
{
    // (2.), (3.) A solid colour or a gradient, the rectangle cut to the clip's
    // bounds becomes a float edge table clipped to the clip's table.
    const auto r = onlyTranslated ? area : area.transformedBy (transform);
    const auto clipBounds = clip.clip.getBounds();
    const auto clipped = clipBounds.toFloat().getIntersection (r);

    if (clipped.isEmpty())
        return;

    clip.shape.scanRectangle (clipped);
    clip.shape.clipTo (clip.clip);

    if (! clip.shape.isEmpty())
        fillShape();
}

void CardCanvas::fillRect (float x, float y, float width, float height) const
{
    fillRect ({ x, y, width, height });
}

void CardCanvas::fillPath (const juce::Path& path) const
{
    // (4.)
    if (path.isEmpty())
        return;

    const auto t = onlyTranslated ? juce::AffineTransform() : juce::AffineTransform().followedBy (transform);
    const auto clipBounds = clip.clip.getBounds();

    if (! path.getBoundsTransformed (t).getSmallestIntegerContainer().intersects (clipBounds))
        return;

    clip.shape.scan (tableFor (path, t, clipBounds), path, t);
    clip.shape.clipTo (clip.clip);

    if (! clip.shape.isEmpty())
        fillShape();
}

void CardCanvas::fillShape() const
{
    using namespace juce::RenderingHelpers;

    if (gradientFill)
    {
        // The gradient as set, its points moved below; the fill's opacity is
        // always 1 here, so multiplyOpacity would leave its colours as they are.
        auto& gradient = clip.gradient;
        gradient.point1 = gradientPoints[0];
        gradient.point2 = gradientPoints[1];
        const juce::AffineTransform fillTransform;
        auto t = (onlyTranslated ? fillTransform : fillTransform.followedBy (transform)).translated (-0.5f, -0.5f);
        const auto isIdentity = t.isOnlyTranslation();

        if (isIdentity)
        {
            gradient.point1.applyTransform (t);
            gradient.point2.applyTransform (t);
            t = {};
        }

        const auto entries = juce::jlimit (1, juce::jmax (1, (gradient.getNumColours() - 1) << 8),
                                           3 * (int) gradient.point1.transformedBy (t).getDistanceFrom (gradient.point2.transformedBy (t)));

        if ((size_t) entries > clip.gradientColours.size())
            clip.gradientColours.resize ((size_t) entries);

        gradient.createLookupTable (clip.gradientColours.data(), entries);

        if (! gradient.isRadial)
        {
            // renderGradient's linear filler, its runs eight pixels at a time.
            runfill::Linear filler (image, gradient, t, clip.gradientColours.data(), entries);
            clip.shape.iterate (filler);
            return;
        }

        EdgeTableFillers::renderGradient (clip.shape, image, gradient, t, clip.gradientColours.data(), entries, isIdentity,
                                          (juce::PixelARGB*) nullptr);
        return;
    }

    EdgeTableFillers::renderSolidFill (clip.shape, image, colour.getPixelARGB(), false, (juce::PixelARGB*) nullptr);
}

void CardCanvas::fillEllipse (float x, float y, float width, float height) const
{
    // (1.)
    auto& p = clip.path;
    p.clear();
    p.addEllipse ({ x, y, width, height });
    fillPath (p);
}

void CardCanvas::fillRoundedRectangle (float x, float y, float width, float height, float cornerSize) const
{
    auto& p = clip.path;
    p.clear();
    p.addRoundedRectangle (juce::Rectangle<float> (x, y, width, height), cornerSize);
    fillPath (p);
}

void CardCanvas::drawRoundedRectangle (float x, float y, float width, float height, float cornerSize,
                                       float lineThickness) const
{
    auto& p = clip.path;
    p.clear();
    p.addRoundedRectangle (juce::Rectangle<float> (x, y, width, height), cornerSize);
    strokePath (p, juce::PathStrokeType (lineThickness));
}

void CardCanvas::drawLine (float x1, float y1, float x2, float y2, float lineThickness) const
{
    auto& p = clip.path;
    p.clear();
    p.addLineSegment ({ x1, y1, x2, y2 }, lineThickness);
    fillPath (p);
}

void CardCanvas::strokePath (const juce::Path& path, const juce::PathStrokeType& type,
                             const juce::AffineTransform& pathTransform) const
{
    const auto scale = onlyTranslated ? 1.0f : std::sqrt (std::abs (transform.getDeterminant()));
    jassert (&path != &clip.stroke);
    edgetable::Stroking::createStrokedPath (clip.stroke, path, type, pathTransform, scale, clip.strokeSections,
                                            clip.flatteningStack);
    fillPath (clip.stroke);
}

#pragma once

// JUCE INTERNALS: a linear gradient blended along an edge table's runs with
// the bytes of JUCE 7.0.5's EdgeTableFillers::Gradient<PixelARGB,
// GradientPixelIterators::Linear> (native/juce_RenderingHelpers.h): each
// pixel's colour looked up at ((x * scale - start) >> 12), held to the table,
// and blended as PixelARGB::blend does (colour/juce_PixelFormats.h). JUCE does
// a run a pixel at a time; here eight pixels go at once where the processor
// has AVX2. The gradient's set-up and single pixels are JUCE's own code.
// RunFillTest holds the runs to JUCE's pixel arithmetic and CardCanvasTest
// the whole fill to Graphics, at every vector level; they fail when JUCE
// changes either.

#include <juce_graphics/juce_graphics.h>

namespace runfill
{

/** Where a run's pixels look their colours up: colour (x) is
    table[jlimit (0, last, (x * scale - start) >> 12)]. */
struct Lookup
{
    const juce::PixelARGB* table;
    int last, scale, start;
};

/** Blends colour (x + i) into dest[i] for i in 0 .. width, as
    PixelARGB::blend (colour) does when alpha is 255 or more and as
    PixelARGB::blend (colour, alpha) does otherwise. */
void blendRun (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept;

/** The same a pixel at a time, as JUCE does it. */
void blendRunPlain (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept;

using JuceLinear = juce::RenderingHelpers::EdgeTableFillers::Gradient<juce::PixelARGB,
                                                                      juce::RenderingHelpers::GradientPixelIterators::Linear>;

/** JUCE's linear gradient filler for an ARGB image of pixel stride 4, its
    runs blended by blendRun. */
struct Linear : JuceLinear
{
    Linear (const juce::Image::BitmapData& image, const juce::ColourGradient& gradient, const juce::AffineTransform& transform,
            const juce::PixelARGB* colours, int numColours)
        : JuceLinear (image, gradient, transform, colours, numColours), destData (image)
    {
        jassert (image.pixelStride == 4);
    }

    void setEdgeTableYPos (int y) noexcept
    {
        JuceLinear::setEdgeTableYPos (y);
        row = reinterpret_cast<juce::PixelARGB*> (destData.getLinePointer (y));
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        // A vertical gradient's row is one colour, looked up in setY.
        const auto lookup = vertical ? Lookup { &linePix, 0, 0, 0 } : Lookup { lookupTable, numEntries, scale, start };
        blendRun (row + x, x, width, alphaLevel, lookup);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept
    {
        handleEdgeTableLine (x, width, 255);
    }

private:
    const juce::Image::BitmapData& destData;
    juce::PixelARGB* row = nullptr;
};

} // namespace runfill

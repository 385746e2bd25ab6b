#pragma once

// Drawing an image at (0, 0) under the editor's zoom with exactly the bytes
// that juce::Graphics::drawImageAt gives on JUCE's software renderer.
//
// The panel is scaled as a whole, so the screen's picture reaches the window
// through a scale and a fractional translation, resampled bilinearly by JUCE.
// Here the long runs of fully covered pixels inside the image are resampled
// with JUCE's own interpolation arithmetic, from rows of horizontal sums that
// the next window row reading the same image row uses again. Everything else
// (partly covered pixels, rows along the image's top and bottom edges,
// translucent fills) goes to JUCE's own filler within the same walk over
// JUCE's own edge table, so the spans split exactly where JUCE splits them.
//
// Any other case (another kind of context, a rotation or shear, a plain
// translation, a target or image that is not ARGB, low resampling quality)
// goes to drawImageAt itself.
//
// The JUCE 7.0.5 internals this relies on, all in ZoomedBlit.cpp and guarded
// by tests/ZoomedBlitTest.cpp:
// - the software renderer's current saved state (clip region, transform,
//   fill, resampling quality, target image), reached through its protected
//   state stack;
// - SavedStateBase::renderImage: its choice between a blit and a transformed
//   fill, and its clip of the region to the image's transformed rectangle;
// - EdgeTableFillers::TransformedImageFill, used as it is for what is not
//   done here, and copied for what is: its span interpolator (the 0.5 and
//   -128 offsets, the Bresenham steps over a span), its four- and two-pixel
//   averages and the ARGB blend.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

class ZoomedBlit
{
public:
    ZoomedBlit();
    ~ZoomedBlit();

    /** Draws the image as g.drawImageAt (image, 0, 0) does, byte for byte.
        True when the resampling was done here, false when it went to JUCE. */
    bool draw (juce::Graphics& g, const juce::Image& image);

private:
    friend struct ZoomedBlitRows;
    struct Span;

    enum class Route { juce, here };
    Route drawHere (juce::Graphics& g, const juce::Image& image);

    /** The table of one span (a window row's run as JUCE's filler gets it),
        made once and kept while spans of that place and length come by. */
    Span* spanFor (int x, int width, int firstHiRes, int lastHiRes, int maxX);

    std::vector<Span> spans;
    std::uint64_t uses = 0;

    JUCE_DECLARE_NON_COPYABLE (ZoomedBlit)
};

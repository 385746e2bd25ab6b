#pragma once

// Filling the beam's rectangles into the phosphor image with exactly the bytes
// that juce::Graphics::fillRect (Rectangle<float>) gives on a software ARGB
// image without a clip of its own: the same anti-aliased edges (JUCE's own
// edge arithmetic), the same premultiplied blend, pixel for pixel. Done here
// because the beam fills about two thousand small rectangles a frame, and the
// three rectangles of one column go through together, eight pixels at a time.

#include <juce_graphics/juce_graphics.h>

namespace beamfill
{

/** One rectangle of a solid colour, ordinarily blended. */
void fillRect (const juce::Image::BitmapData& image, juce::Rectangle<float> area, juce::PixelARGB colour) noexcept;

/** The three rectangles of one beam column, drawn in order. */
struct Column
{
    juce::Rectangle<float> areas[3];
    juce::PixelARGB colours[3];
};

/** Fills a column's three rectangles in order; they must lie within a few pixels of column x. */
void fillColumn (const juce::Image::BitmapData& image, int x, const Column& column) noexcept;

} // namespace beamfill

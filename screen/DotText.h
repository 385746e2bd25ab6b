#pragma once

#include <juce_graphics/juce_graphics.h>

/** One character of the screen's 5 x 7 dot-matrix lettering: seven rows from
    the top, "#" a dot and a blank none, leftmost column first. */
struct DotGlyph
{
    char character;
    const char* rows[7];
};

/** A to Z, 0 to 9, then . , ' - + / : ! ? */
extern const DotGlyph dotGlyphs[45];

/** Letters text in the dot-matrix font with the colour already set in g. (x, y)
    is the top left of the first character cell and dot the side of one dot;
    every character, drawn or not, takes a cell six dots wide. */
void drawDotText (juce::Graphics& g, const juce::String& text, float x, float y, float dot);

/** drawDotText through a Graphics context on the whole of image with no
    transform, for a cell corner and dot side in whole pixels and an opaque
    colour: each dot's square, cut to the image, set to the colour. */
void drawDotTextOnRaster (const juce::Image::BitmapData& image, juce::StringRef text, int x, int y, int dot,
                          juce::PixelARGB colour);

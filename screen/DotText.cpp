/*
 * Draws text in a 5 x 7 dot-matrix lettering, either as rectangles through a juce::Graphics
 * context or by writing opaque pixels straight into an ARGB bitmap. Both functions go through
 * forEachDot, which turns each character into the dot positions of its glyph, so both place dots
 * on the same grid of six-dot-wide cells and differ only in how a dot's square reaches the pixels.
 */
#include "DotText.h"

#include <algorithm>

// forEachDot finds a glyph by a linear scan in which the first matching entry wins, and it reads
// columns 0 to 4 of all seven row strings, so each string must be five characters long.
const DotGlyph dotGlyphs[45] = {
    { 'A', { " ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
    { 'B', { "#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### " } },
    { 'C', { " ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### " } },
    { 'D', { "#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### " } },
    { 'E', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####" } },
    { 'F', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    " } },
    { 'G', { " ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####" } },
    { 'H', { "#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
    { 'I', { " ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### " } },
    { 'J', { "  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  " } },
    { 'K', { "#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #" } },
    { 'L', { "#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####" } },
    { 'M', { "#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #" } },
    { 'N', { "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #" } },
    { 'O', { " ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
    { 'P', { "#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    " } },
    { 'Q', { " ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #" } },
    { 'R', { "#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #" } },
    { 'S', { " ####", "#    ", "#    ", " ### ", "    #", "    #", "#### " } },
    { 'T', { "#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  " } },
    { 'U', { "#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
    { 'V', { "#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  " } },
    { 'W', { "#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # " } },
    { 'X', { "#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #" } },
    { 'Y', { "#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  " } },
    { 'Z', { "#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####" } },
    { '0', { " ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### " } },
    { '1', { "  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### " } },
    { '2', { " ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####" } },
    { '3', { "#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### " } },
    { '4', { "   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # " } },
    { '5', { "#####", "#    ", "#### ", "    #", "    #", "#   #", " ### " } },
    { '6', { "  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### " } },
    { '7', { "#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   " } },
    { '8', { " ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### " } },
    { '9', { " ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  " } },
    { '.', { "     ", "     ", "     ", "     ", "     ", " ##  ", " ##  " } },
    { ',', { "     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   " } },
    { '\'', { " ##  ", "  #  ", " #   ", "     ", "     ", "     ", "     " } },
    { '-', { "     ", "     ", "     ", "#####", "     ", "     ", "     " } },
    { '+', { "     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     " } },
    { '/', { "     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     " } },
    { ':', { "     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     " } },
    { '!', { "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  " } },
    { '?', { " ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  " } },
};

namespace
{
// Calls dotAt (column, row) for each dot of text's characters, upper-cased,
// column counted from the first cell's left, six to a cell.
template <typename DotAt>
void forEachDot (juce::StringRef text, DotAt&& dotAt)
{
    // Every character advances the cell, including those with no glyph such as a space, so an
    // unknown character leaves an empty cell instead of closing up the gap.
    int cell = 0;

    for (auto p = text.text; ! p.isEmpty(); ++cell)
    {
        // Upper-casing lets lower-case letters find the capital glyphs; a character not in the
        // table produces no dots.
        const auto c = juce::CharacterFunctions::toUpperCase (p.getAndAdvance());

        for (const auto& glyph : dotGlyphs)
        {
            // Going through unsigned char keeps a table byte above 127 from turning negative
            // before it is compared with the wide character.
            if ((juce::juce_wchar) (unsigned char) glyph.character != c)
                continue;

            // Dots are reported row by row, left to right, with the cell's offset included: a dot
            // in glyph column 4 of the third character (cell 2) is reported at column 16.
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 5; ++col)
                    if (glyph.rows[r][col] == '#')
                        dotAt (6 * cell + col, r);

            break;
        }
    }
}
} // namespace

void drawDotText (juce::Graphics& g, const juce::String& text, float x, float y, float dot)
{
    // Each cell's left edge stepped along as a float, as the letters have always been placed.
    float cellX = x;
    // The cell that cellX stands at; dots arrive in cell order, so it only moves forward.
    int lastCell = 0;

    forEachDot (text, [&] (int column, int row)
    {
        // This catches cellX up across cells that drew nothing: with dot 2, a dot in cell 3
        // arriving after cell 0 adds 12 three times.
        for (; lastCell < column / 6; ++lastCell)
            cellX += 6.0f * dot;

        g.fillRect (juce::Rectangle<float> (cellX + (float) (column % 6) * dot, y + (float) row * dot, dot, dot));
    });
}

void drawDotTextOnRaster (const juce::Image::BitmapData& image, juce::StringRef text, int x, int y, int dot,
                          juce::PixelARGB colour)
{
    // Filling with std::fill gives the same result as painting only for an opaque colour on ARGB
    // pixels, which this assert checks in debug builds.
    jassert (colour.getAlpha() == 255 && image.pixelFormat == juce::Image::ARGB);
    const juce::Rectangle<int> bounds (image.width, image.height);

    forEachDot (text, [&] (int column, int row)
    {
        // Placement uses whole pixels: with dot 3, a dot at column 7, row 2 covers x + 21 up to x
        // + 24 and y + 6 up to y + 9. The square is cut to the image, so the part off the edge is
        // never written.
        const auto square = juce::Rectangle<int> (x + column * dot, y + row * dot, dot, dot).getIntersection (bounds);

        for (int py = square.getY(); py < square.getBottom(); ++py)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (image.getLinePointer (py));
            std::fill (line + square.getX(), line + square.getRight(), colour);
        }
    });
}

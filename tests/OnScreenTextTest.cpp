/*
 * Tests the dot-matrix text drawer and the screen's on-screen texts. The DotText tests check the
 * glyph table against a 5 × 7 font spelt out here and check pixel-exact drawing at whole-pixel
 * positions, cell spacing, case folding and blanks. They also check that drawDotTextOnRaster
 * writes the same pixels as drawDotText through juce::Graphics. The OnScreenText tests set a
 * ScreenRig probe's state and render drawOsd onto black, then check places, fading and blinking.
 * They compare each frame with plainOsd, a reference built from the drawing rules, and check that
 * osdShows agrees with whether any pixel was drawn.
 */
#include "ScreenTestSupport.h"

#include "screen/DotText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Returns a 200 × 24 image, cleared to transparent, with the text in opaque white; the defaults
// put the first dot at (2, 2) with 2-pixel dots.
juce::Image lettered (const juce::String& text, float x = 2.0f, float y = 2.0f, float dot = 2.0f)
{
    juce::Image image (juce::Image::ARGB, 200, 24, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    drawDotText (g, text, x, y, dot);
    return image;
}

// Walks only a's width and height, so it is used on images of one size; it stops at the first
// differing pixel.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Counts pixels in the area whose brightness, scaled to 0–255, exceeds the threshold; with
// threshold 0 any pixel with brightness above zero counts, and transparent black never does.
int inkedPixels (const juce::Image& image, juce::Rectangle<int> area, int threshold = 8)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() * 255.0f > (float) threshold ? 1 : 0;
    return n;
}

/** The screen's texts of one frame, drawn on a black raster. */
juce::Image osdFrame (screentest::ScreenRig& rig)
{
    // Cleared to opaque black so expected colours can be written as black.overlaidWith (…), as the
    // halo check does.
    juce::Image image (juce::Image::ARGB, 640, 480, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::black);
    juce::Graphics g (image);
    rig.probe->drawOsd (g);
    return image;
}
} // namespace

TEST (DotText, TableIsTheFontDotForDot)
{
    // The font as it is drawn: "#" a dot, "." none.
    struct Glyph { char character; const char* rows[7]; };

    // 45 entries: 26 letters, 10 digits and 9 punctuation marks, in the order dotGlyphs must keep.
    const Glyph font[45] {
        { 'A', { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
        { 'B', { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." } },
        { 'C', { ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###." } },
        { 'D', { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." } },
        { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
        { 'F', { "#####", "#....", "#....", "####.", "#....", "#....", "#...." } },
        { 'G', { ".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####" } },
        { 'H', { "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
        { 'I', { ".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###." } },
        { 'J', { "..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.." } },
        { 'K', { "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#" } },
        { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
        { 'M', { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" } },
        { 'N', { "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#" } },
        { 'O', { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
        { 'P', { "####.", "#...#", "#...#", "####.", "#....", "#....", "#...." } },
        { 'Q', { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" } },
        { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
        { 'S', { ".####", "#....", "#....", ".###.", "....#", "....#", "####." } },
        { 'T', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." } },
        { 'U', { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
        { 'V', { "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.." } },
        { 'W', { "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#." } },
        { 'X', { "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#" } },
        { 'Y', { "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.." } },
        { 'Z', { "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####" } },
        { '0', { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." } },
        { '1', { "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###." } },
        { '2', { ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####" } },
        { '3', { "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###." } },
        { '4', { "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#." } },
        { '5', { "#####", "#....", "####.", "....#", "....#", "#...#", ".###." } },
        { '6', { "..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###." } },
        { '7', { "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..." } },
        { '8', { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." } },
        { '9', { ".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.." } },
        { '.', { ".....", ".....", ".....", ".....", ".....", ".##..", ".##.." } },
        { ',', { ".....", ".....", ".....", ".....", ".##..", "..#..", ".#..." } },
        { '\'', { ".##..", "..#..", ".#...", ".....", ".....", ".....", "....." } },
        { '-', { ".....", ".....", ".....", "#####", ".....", ".....", "....." } },
        { '+', { ".....", "..#..", "..#..", "#####", "..#..", "..#..", "....." } },
        { '/', { ".....", "....#", "...#.", "..#..", ".#...", "#....", "....." } },
        { ':', { ".....", ".##..", ".##..", ".....", ".##..", ".##..", "....." } },
        { '!', { "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.." } },
        { '?', { ".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.." } },
    };

    // The stored table marks an unlit dot with a space, where the table above uses '.'.
    for (int i = 0; i < 45; ++i)
    {
        EXPECT_EQ (dotGlyphs[i].character, font[i].character) << "entry " << i;

        for (int r = 0; r < 7; ++r)
        {
            const auto* stored = dotGlyphs[i].rows[r];
            // ASSERT stops the test here, so the column loop never indexes past a short row.
            ASSERT_EQ (std::strlen (stored), 5u) << font[i].character << " row " << r;

            for (int c = 0; c < 5; ++c)
                EXPECT_EQ (stored[c], font[i].rows[r][c] == '#' ? '#' : ' ')
                    << font[i].character << " row " << r << " column " << c;
        }
    }

    // Drawn at dot 2 on whole pixels, each character lights exactly its dots.
    for (const auto& glyph : font)
    {
        // At dot 2 from (1, 1) a glyph covers x 1 to 10 and y 1 to 14, leaving a blank border on
        // every side inside 12 × 16.
        juce::Image image (juce::Image::ARGB, 12, 16, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            // The cast through unsigned char keeps a char above 127 from becoming a negative code
            // point.
            drawDotText (g, juce::String::charToString ((juce::juce_wchar) (unsigned char) glyph.character), 1.0f, 1.0f, 2.0f);
        }

        int wrong = 0;

        for (int y = 0; y < 16; ++y)
        {
            for (int x = 0; x < 12; ++x)
            {
                // x 1 and 2 map to column 0 and x 9 and 10 to column 4; x 0 also gives 0 because
                // the division truncates toward zero, hence the x >= 1 guard.
                const auto c = (x - 1) / 2, r = (y - 1) / 2;
                const auto dot = x >= 1 && y >= 1 && c < 5 && r < 7 && glyph.rows[r][c] == '#';
                // Pixels must be exactly opaque white or untouched, with no antialiased edges.
                wrong += image.getPixelAt (x, y) != (dot ? juce::Colours::white : juce::Colours::transparentBlack) ? 1 : 0;
            }
        }

        EXPECT_EQ (wrong, 0) << glyph.character;
    }
}

TEST (DotText, CellsCaseAndMissingCharacters)
{
    // Lower case draws as upper case; blanks and characters outside the table
    // leave an empty cell six dots wide.
    EXPECT_TRUE (sameImage (lettered ("ch 3"), lettered ("CH 3")));
    EXPECT_TRUE (sameImage (lettered ("A_B"), lettered ("A B")));
    EXPECT_TRUE (sameImage (lettered ("%A"), lettered (" A")));
    // An empty string draws nothing at all.
    EXPECT_EQ (inkedPixels (lettered (""), { 0, 0, 200, 24 }), 0);
    // Blanks and missing characters both draw nothing.
    EXPECT_EQ (inkedPixels (lettered ("  _%"), { 0, 0, 200, 24 }), 0);

    // "A" at dot 2 from x 2: five columns of dots end at 12; the next cell starts at 14.
    const auto a = lettered ("AA");
    EXPECT_GT (inkedPixels (a, { 2, 2, 10, 14 }), 0);
    EXPECT_EQ (inkedPixels (a, { 12, 0, 2, 24 }), 0);
    EXPECT_EQ (a.getPixelAt (2, 10), juce::Colours::white);   // left leg of the first A
    EXPECT_EQ (a.getPixelAt (14, 10), juce::Colours::white);  // left leg of the second
}

TEST (DotText, RasterFormHasTheGraphicsFormsBytes)
{
    // Every glyph, lower case, missing characters and a long line; cells that
    // start off the image or run off any side of it; dots one to four wide,
    // over pixels of any colour.
    juce::String everyGlyph;

    // A string of every character in the table, in table order.
    for (const auto& glyph : dotGlyphs)
        everyGlyph << juce::String::charToString ((juce::juce_wchar) (unsigned char) glyph.character);

    struct Case
    {
        juce::String text;
        int x, y, dot;
    };

    const Case cases[] {
        { everyGlyph, 2, 3, 1 },
        { everyGlyph, -40, 30, 2 },
        { "sorry for the interruption", 5, 40, 3 },
        { "A_B%C\u00e9~?", 100, 100, 4 },
        { "EDGE", 180, 110, 3 },
        { "TOP", 30, -10, 2 },
        { "OFF", -100, 50, 2 },
        { "", 10, 10, 2 },
    };

    // Fixed seed, so the colours are the same on every run.
    juce::Random r (5);

    for (const auto& c : cases)
    {
        auto theirs = screentest::newRaster (200, 120);
        screentest::fillRandom (theirs, c.x, c.dot % 2 == 0);
        // Both forms start from the same random background, so any difference comes from the text.
        auto mine = theirs.createCopy();
        // Forced opaque, so the result does not depend on blending.
        const auto colour = juce::Colour ((juce::uint32) r.nextInt()).withAlpha ((juce::uint8) 255);

        {
            juce::Graphics g (theirs);
            g.setColour (colour);
            drawDotText (g, c.text, (float) c.x, (float) c.y, (float) c.dot);
        }

        {
            const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);
            // The raster form takes whole-pixel positions and a packed ARGB pixel, and draws
            // straight into the bitmap.
            drawDotTextOnRaster (data, c.text, c.x, c.y, c.dot, colour.getPixelARGB());
        }

        EXPECT_EQ (screentest::differingPixels (mine, theirs), 0) << c.text << " at " << c.x << ", " << c.y;
    }
}

TEST (OnScreenText, ChannelTextIsRightAlignedAtTheTopAndFades)
{
    screentest::ScreenRig rig;
    auto& probe = *rig.probe;
    probe.powerDirection = 0;
    probe.osdCountdown = 1.0;
    probe.channel = 0;
    probe.pictureChannel = false;

    const auto frame = osdFrame (rig);

    // "CH 1" at dot 3.6: 529.2 to 612, rows 26 to 51.2, halo 1.5 around it.
    EXPECT_GT (inkedPixels (frame, { 529, 30, 4, 18 }), 0);
    // The bounds leave room for the 1.5-pixel halo: 529.2 − 1.5 = 527.7 on the left and 612 + 1.5
    // = 613.5 on the right.
    EXPECT_EQ (inkedPixels (frame, { 0, 0, 527, 480 }), 0);
    EXPECT_EQ (inkedPixels (frame, { 614, 0, 26, 480 }), 0);
    // 51.2 + 1.5 = 52.7 lies above row 54, and 26 − 1.5 = 24.5 lies below row 24.
    EXPECT_EQ (inkedPixels (frame, { 0, 54, 640, 426 }), 0);
    EXPECT_EQ (inkedPixels (frame, { 0, 0, 640, 24 }), 0);

    // Full strength until the last third of a second, then fading out.
    probe.osdCountdown = 0.34;
    // Opacity is min (countdown × 3, 1); 0.34 × 3 = 1.02 clamps to 1, so this frame matches the
    // one at 1.0.
    EXPECT_TRUE (sameImage (osdFrame (rig), frame));

    // (531, 34) lies in the first dot column (529.2 to 532.8) of the third row (33.2 to 36.8) of
    // "C", which is lit there.
    const auto green = [&] (double countdown) { probe.osdCountdown = countdown; return osdFrame (rig).getPixelAt (531, 34).getGreen(); };
    EXPECT_GT (green (1.0), green (0.2));
    EXPECT_GT (green (0.2), green (0.1));
    EXPECT_GT (green (0.1), 0);
    // At a countdown of 0 the text does not draw at all.
    EXPECT_EQ (green (0.0), 0);

    // The test card's channel reads "CH U", in pale.
    probe.osdCountdown = 1.0;
    probe.pictureChannel = true;
    const auto card = osdFrame (rig);
    // With the test card showing, the text is opaque pale at full strength.
    EXPECT_EQ (card.getPixelAt (531, 34), juce::Colour (0xffdbf2ff));
}

TEST (OnScreenText, HoldBlinksAndReadoutSitsBottomLeft)
{
    screentest::ScreenRig rig;
    auto& probe = *rig.probe;
    probe.powerDirection = 0;
    probe.osdCountdown = 0.0;
    probe.holdActive = true;
    probe.pictureChannel = false;

    // HOLD at dot 2.6 from x 552.2 is 4 × 6 × 2.6 − 2.6 = 59.8 wide, ending at 612; both texts are
    // 18.2 high from 435.8, and the areas add room for the halo.
    const juce::Rectangle<int> holdArea (550, 434, 64, 22), readoutArea (26, 434, 200, 22);

    // HOLD shows while the fractional part of time is below 0.7: 0.69 shows, 0.71 does not, and
    // 5.3 (fraction 0.3) shows again.
    const struct { double time; bool shown; } blink[] = { { 0.0, true }, { 0.69, true }, { 0.71, false }, { 0.99, false }, { 5.3, true } };
    for (const auto& b : blink)
    {
        probe.time = b.time;
        EXPECT_EQ (inkedPixels (osdFrame (rig), holdArea) > 0, b.shown) << "time " << b.time;
    }

    probe.time = 0.0;
    probe.pictureChannel = true;
    EXPECT_EQ (inkedPixels (osdFrame (rig), holdArea), 0) << "HOLD shows on the test card";

    probe.pictureChannel = false;
    probe.holdActive = false;
    rig.tube->showMessage ("Sweep 20 ms/div, roll");
    const auto withReadout = osdFrame (rig);
    EXPECT_GT (inkedPixels (withReadout, readoutArea), 0);
    // The channel countdown is 0, so nothing may appear above the bottom row of text.
    EXPECT_EQ (inkedPixels (withReadout, { 0, 0, 640, 430 }), 0);

    // Turning off: nothing, whatever the countdowns say.
    probe.powerDirection = -1;
    probe.osdCountdown = 2.0;
    probe.holdActive = true;
    EXPECT_EQ (inkedPixels (osdFrame (rig), { 0, 0, 640, 480 }), 0);
}

namespace
{
/** What the screen's texts depend on in one frame. */
struct OsdCase
{
    const char* what;
    // Defaults give channel 1, no hold and no card, both texts at full strength, and power steady.
    int channel = 0;
    bool picture = false;
    bool hold = false;
    double time = 0.2;
    double osdCountdown = 1.0;
    double messageCountdown = 1.0;
    int powerDirection = 0;
};

/** The texts of one frame on black, placed and coloured from their rules: each
    a faint copy at 28 % of its opacity spread 1.5 pixels four ways, then the
    text itself. */
juce::Image plainOsd (const OsdCase& c, const juce::String& message)
{
    juce::Image image (juce::Image::ARGB, 640, 480, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::black);

    // Turning off draws nothing, whatever the other fields say.
    if (c.powerDirection < 0)
        return image;

    juce::Graphics g (image);
    const juce::Colour pale (0xffdbf2ff);

    auto outlined = [&g] (const juce::String& text, float x, float y, float dot, juce::Colour colour, float alpha)
    {
        // With the four halo copies overlapping in places, their opacity builds up there beyond
        // 0.28 × alpha.
        g.setColour (colour.withAlpha (alpha * 0.28f));

        for (const auto& [dx, dy] : { std::pair { -1.5f, 0.0f }, { 1.5f, 0.0f }, { 0.0f, -1.5f }, { 0.0f, 1.5f } })
            drawDotText (g, text, x + dx, y + dy, dot);

        g.setColour (colour.withAlpha (alpha));
        drawDotText (g, text, x, y, dot);
    };

    if (c.osdCountdown > 0.0)
    {
        // Channels are numbered from 1 on screen.
        const auto text = c.picture ? juce::String ("CH U") : "CH " + juce::String (c.channel + 1);
        // Right-aligned to 612: n characters span n cells of six dots less the trailing blank dot,
        // so "CH 1" is 4 × 6 × 3.6 − 3.6 = 82.8 wide and starts at 529.2. A countdown of 0.1 gives
        // alpha 0.3 and a halo of 0.084.
        outlined (text, 612.0f - ((float) text.length() * 6.0f * 3.6f - 3.6f), 26.0f, 3.6f,
                  c.picture ? pale : screentest::traceColour (c.channel, c.time, 0.9f), (float) std::min (c.osdCountdown * 3.0, 1.0));
    }

    // HOLD blinks for 0.7 of each second and never shows on the test card.
    if (c.hold && ! c.picture && std::fmod (c.time, 1.0) < 0.7)
        outlined ("HOLD", 552.2f, 435.8f, 2.6f, screentest::traceColour (c.channel, c.time, 0.9f), 1.0f);

    if (c.messageCountdown > 0.0)
        outlined (message, 28.0f, 435.8f, 2.6f, c.picture ? pale : screentest::traceColour (c.channel, c.time, 0.1f),
                  (float) std::min (c.messageCountdown * 3.0, 1.0));

    return image;
}
} // namespace

TEST (OnScreenText, TextsTakeTheirColoursOpacitiesAndPlaces)
{
    const OsdCase cases[] {
        { .what = "channel 1, all three texts", .channel = 0, .hold = true },
        { .what = "channel 2 fading: text at 0.3, halo at 0.084", .channel = 1, .hold = true, .osdCountdown = 0.1, .messageCountdown = 0.2 },
        { .what = "channel 3", .channel = 2, .hold = true },
        { .what = "channel 4, hold in its dark 0.3 s", .channel = 3, .hold = true, .time = 4.8 },
        { .what = "channel 5", .channel = 4, .hold = true },
        { .what = "rainbow: texts at 0.9, 0.9 and 0.1 along the trace", .channel = 5, .hold = true, .time = 3.0 },
        { .what = "rainbow later", .channel = 5, .hold = true, .time = 7.45 },
        { .what = "rainbow after ten days", .channel = 5, .hold = true, .time = 864000.25 },
        { .what = "test card: pale, no hold", .channel = 3, .picture = true, .hold = true },
        { .what = "turning on", .channel = 2, .hold = true, .powerDirection = 1 },
        { .what = "turning off: nothing", .channel = 2, .hold = true, .powerDirection = -1 },
        { .what = "readout alone", .channel = 1, .osdCountdown = 0.0 },
    };

    const juce::String message ("Focus 5, sharp");
    screentest::ScreenRig rig;
    auto& p = *rig.probe;

    // One rig is reused, with every probe field the frame depends on set again on each pass.
    for (const auto& c : cases)
    {
        p.channel = c.channel;
        p.pictureChannel = c.picture;
        p.holdActive = c.hold;
        p.time = c.time;
        p.osdCountdown = c.osdCountdown;
        p.message = message;
        p.messageCountdown = c.messageCountdown;
        p.powerDirection = c.powerDirection;

        // Power direction 1 draws the same as 0 here, as plainOsd only tests for a negative
        // direction.
        const auto drawn = osdFrame (rig);
        EXPECT_TRUE (sameImage (drawn, plainOsd (c, message))) << c.what;
    }

    // The halo alone, as a pixel: left of "CH 1"'s first dot column (x 529.2),
    // where only the copy moved 1.5 pixels left covers it, at alpha 0.28 (byte 71).
    p.channel = 0;
    p.pictureChannel = false;
    p.powerDirection = 0;
    p.osdCountdown = 1.0;
    // The expected channel-1 colour, written as a literal.
    const auto green = juce::Colour (0xff40ff7a);
    // 0.28 × 255 = 71.4, stored as byte 71.
    EXPECT_EQ (osdFrame (rig).getPixelAt (528, 45), juce::Colours::black.overlaidWith (green.withAlpha ((juce::uint8) 71)));
}

TEST (OnScreenText, AFrameMakesNoContextForTextsOnlyWhenItHasNone)
{
    // The frame loop makes a context for the texts only when osdShows says
    // they draw: it must say so whenever any of them leaves a pixel.
    screentest::ScreenRig rig;
    auto& probe = *rig.probe;
    rig.tube->showMessage ("Sweep 20 ms/div, roll");
    int shown = 0, cases = 0;

    // 3 × 2 × 2 × 2 × 2 × 2 = 96 combinations of the states the texts depend on.
    for (const auto direction : { -1, 0, 1 })
        for (const auto countdown : { 0.0, 0.5 })
            for (const auto message : { 0.0, 0.5 })
                for (const auto hold : { false, true })
                    for (const auto picture : { false, true })
                        for (const auto time : { 0.2, 0.8 })
                        {
                            probe.powerDirection = direction;
                            probe.osdCountdown = countdown;
                            probe.messageCountdown = message;
                            probe.holdActive = hold;
                            probe.pictureChannel = picture;
                            probe.time = time;

                            // Threshold 0, so even the faintest halo pixel counts as drawn.
                            const auto drawn = inkedPixels (osdFrame (rig), { 0, 0, 640, 480 }, 0) > 0;
                            EXPECT_EQ (probe.osdShows(), drawn)
                                << "power " << direction << ", channel text " << countdown << ", message " << message
                                << ", hold " << hold << ", card " << picture << ", time " << time;
                            shown += drawn ? 1 : 0;
                            ++cases;
                        }

    // Both answers came up.
    EXPECT_GT (shown, 0);
    // Some cases draw nothing and some draw, so both branches of osdShows were tested.
    EXPECT_LT (shown, cases);
}

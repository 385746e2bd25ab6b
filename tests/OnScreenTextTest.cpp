#include "ScreenTestSupport.h"

#include "screen/DotText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::Image lettered (const juce::String& text, float x = 2.0f, float y = 2.0f, float dot = 2.0f)
{
    juce::Image image (juce::Image::ARGB, 200, 24, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    drawDotText (g, text, x, y, dot);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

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
    juce::Image image (juce::Image::ARGB, 640, 480, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::black);
    juce::Graphics g (image);
    rig.probe->drawOsd (g);
    return image;
}
} // namespace

TEST (DotText, TableHoldsFortyFiveGlyphsInOrder)
{
    const juce::String order = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,'-+/:!?";
    ASSERT_EQ (order.length(), 45);

    for (int i = 0; i < 45; ++i)
    {
        EXPECT_EQ ((juce::juce_wchar) dotGlyphs[i].character, order[i]) << i;

        for (const auto* row : dotGlyphs[i].rows)
        {
            ASSERT_EQ (std::strlen (row), 5u) << dotGlyphs[i].character;
            EXPECT_EQ (std::strspn (row, "# "), 5u) << dotGlyphs[i].character;
        }
    }

    // A few rows where a slip would show: the 0's slash, the Q's tail, the 4's bar.
    EXPECT_STREQ (dotGlyphs[26].rows[3], "# # #");
    EXPECT_STREQ (dotGlyphs[16].rows[6], " ## #");
    EXPECT_STREQ (dotGlyphs[30].rows[4], "#####");
}

TEST (DotText, CellsCaseAndMissingCharacters)
{
    // Lower case draws as upper case; blanks and characters outside the table
    // leave an empty cell six dots wide.
    EXPECT_TRUE (sameImage (lettered ("ch 3"), lettered ("CH 3")));
    EXPECT_TRUE (sameImage (lettered ("A_B"), lettered ("A B")));
    EXPECT_TRUE (sameImage (lettered ("%A"), lettered (" A")));
    EXPECT_EQ (inkedPixels (lettered (""), { 0, 0, 200, 24 }), 0);
    EXPECT_EQ (inkedPixels (lettered ("  _%"), { 0, 0, 200, 24 }), 0);

    // "A" at dot 2 from x 2: five columns of dots end at 12; the next cell starts at 14.
    const auto a = lettered ("AA");
    EXPECT_GT (inkedPixels (a, { 2, 2, 10, 14 }), 0);
    EXPECT_EQ (inkedPixels (a, { 12, 0, 2, 24 }), 0);
    EXPECT_EQ (a.getPixelAt (2, 10), juce::Colours::white);   // left leg of the first A
    EXPECT_EQ (a.getPixelAt (14, 10), juce::Colours::white);  // left leg of the second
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
    EXPECT_EQ (inkedPixels (frame, { 0, 0, 527, 480 }), 0);
    EXPECT_EQ (inkedPixels (frame, { 614, 0, 26, 480 }), 0);
    EXPECT_EQ (inkedPixels (frame, { 0, 54, 640, 426 }), 0);
    EXPECT_EQ (inkedPixels (frame, { 0, 0, 640, 24 }), 0);

    // Full strength until the last third of a second, then fading out.
    probe.osdCountdown = 0.34;
    EXPECT_TRUE (sameImage (osdFrame (rig), frame));

    const auto green = [&] (double countdown) { probe.osdCountdown = countdown; return osdFrame (rig).getPixelAt (531, 34).getGreen(); };
    EXPECT_GT (green (1.0), green (0.2));
    EXPECT_GT (green (0.2), green (0.1));
    EXPECT_GT (green (0.1), 0);
    EXPECT_EQ (green (0.0), 0);

    // The test card's channel reads "CH U", in pale.
    probe.osdCountdown = 1.0;
    probe.pictureChannel = true;
    const auto card = osdFrame (rig);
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

    const juce::Rectangle<int> holdArea (550, 434, 64, 22), readoutArea (26, 434, 200, 22);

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
    EXPECT_EQ (inkedPixels (withReadout, { 0, 0, 640, 430 }), 0);

    // Turning off: nothing, whatever the countdowns say.
    probe.powerDirection = -1;
    probe.osdCountdown = 2.0;
    probe.holdActive = true;
    EXPECT_EQ (inkedPixels (osdFrame (rig), { 0, 0, 640, 480 }), 0);
}

/*
 * Checks the wordmark SVG embedded in BrandResources. parseWordmark turns those bytes into a
 * Drawable, and render draws it centred into a clear ARGB image, also writing a PNG when
 * KOLVANTIRE_PICTURES is set. alphaAt then reads pixels at view-box coordinates. The tests check
 * the parsed paths, whether chosen points are inked, and how much of a small rendering is covered.
 */
#include "tests/PictureOutput.h"

#include <BrandResources.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<juce::Drawable> parseWordmark()
{
    const auto text = juce::String::fromUTF8 (BrandResources::zorvathblockwordmark_svg,
                                              BrandResources::zorvathblockwordmark_svgSize);
    return juce::Drawable::createFromSVG (*juce::parseXML (text));
}

/** The wordmark drawn into a clear image of the given size, as the panel does;
    also left in the pictures folder when KOLVANTIRE_PICTURES is set. */
juce::Image render (int width, int height)
{
    // The final true clears the image, so any pixel not drawn keeps alpha 0.
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The Graphics object lives in an inner block, so it is gone before the image is saved or
        // returned.
        juce::Graphics g (image);
        parseWordmark()->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }

    if (std::getenv ("KOLVANTIRE_PICTURES") != nullptr)
    {
        EXPECT_TRUE (writePng (image, "wordmark-" + juce::String (width)));
    }

    return image;
}

int alphaAt (const juce::Image& image, double x, double y)
{
    // The scale maps view-box units to pixels through the width of 782.48. At width 782 it is
    // about 0.99939, so x 361.5 becomes about 361.28, which rounds to pixel 361.
    const auto scale = image.getWidth() / 782.48;
    return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)).getAlpha();
}
}

// The bounds must span the whole 782.48 by 181.44 view box to within half a unit. The count lambda
// walks the component tree recursively and requires exactly two black paths. Both must use
// even-odd filling, which turns the cut letters into holes.
TEST (Wordmark, ParsesIntoTwoPathsOverTheWholeViewBox)
{
    const auto drawable = parseWordmark();
    ASSERT_NE (drawable, nullptr);

    const auto bounds = drawable->getDrawableBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getY(), 0.0f, 0.5f);
    EXPECT_NEAR (bounds.getRight(), 782.48f, 0.5f);
    EXPECT_NEAR (bounds.getBottom(), 181.44f, 0.5f);

    int paths = 0;
    std::function<void (juce::Component&)> count = [&] (juce::Component& c)
    {
        if (auto* path = dynamic_cast<juce::DrawablePath*> (&c))
        {
            ++paths;
            EXPECT_FALSE (path->getPath().isUsingNonZeroWinding());
            EXPECT_EQ (path->getFill().colour, juce::Colours::black);
        }

        for (auto* child : c.getChildren())
            count (*child);
    };
    count (*drawable);
    EXPECT_EQ (paths, 2);
}

TEST (Wordmark, BlockWithCutOutLettersAndAWordBesideIt)
{
    // The image is close to the view box's own size, so each probe lands within a pixel of its
    // coordinates.
    const auto image = render (782, 181);

    // Points in view-box units: solid block edge, holes of the cut letters,
    // the gap, the word's strokes and its counters.
    const struct { double x, y; bool ink; const char* where; } probes[] =
    {
        { 8.0, 90.0, true, "block, left margin" },
        { 90.7, 20.0, true, "block, above the letters" },
        { 90.7, 165.0, true, "block, below the letters" },
        { 1.0, 1.0, false, "outside the rounded corner" },
        { 55.0, 52.0, false, "Z cut, top bar" },
        { 55.0, 129.0, false, "Z cut, bottom bar" },
        { 126.4, 55.0, true, "between the arms of the V cut" },
        { 126.4, 120.0, false, "V cut, its point" },
        { 210.0, 90.0, false, "gap between block and word" },
        { 256.0, 70.0, true, "top bar of the z" },
        { 256.0, 95.0, false, "left of the z's diagonal" },
        { 361.5, 104.0, false, "counter of the o" },
        { 336.0, 104.0, true, "left stroke of the o" },
        { 700.0, 20.0, false, "above the ascenders" },
        { 775.0, 104.0, true, "right leg of the h" },
    };

    // A point counts as ink only above alpha 200, which keeps anti-aliased edges from deciding the
    // result.
    for (const auto& p : probes)
        EXPECT_EQ (alphaAt (image, p.x, p.y) > 200, p.ink) << p.where << ", alpha " << alphaAt (image, p.x, p.y);
}

TEST (Wordmark, StaysLegibleAtThePanelsLogoSize)
{
    const auto image = render (164, 38);

    // Of the 6232 pixels, integer division puts the bounds at 1246 (a fifth) and 4674 (three
    // quarters). A pixel counts as inked above alpha 128.
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    // Block and word together cover a good part, but far from all, of the image.
    EXPECT_GT (inked, 164 * 38 / 5);
    EXPECT_LT (inked, 164 * 38 * 3 / 4);
}

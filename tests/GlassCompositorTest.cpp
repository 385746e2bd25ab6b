/*
 * Tests the glass compositor from several sides. The tube's screen map puts each output pixel on
 * bezel (-2), glass (-1) or a raster index, and the tests check its counts, shading and highlight.
 * They also check the 160 x 120 halo built from 4 x 4 raster cells, and the colour fringe that
 * comes with soft focus. Further tests cover the backdrop shown in the bezel and output sizes of
 * any kind. The remaining tests require byte-for-byte agreement between three forms: the tube's
 * output, the planned form from `compositeRows`, and the scalar `compositeRowsScalar`, both
 * checked against the `reference` code. Made-up tables push the plan into its edge cases: far
 * steps, third runs and lane patterns past what a record names.
 */
#include "tests/ScreenTestSupport.h"
#include "screen/CompositePlan.h"
#include "screen/GlassOps.h"
#include "tests/ScreenMapReference.h"
#include "tests/ScreenReference.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
// The output pixel that shows raster pixel (column, row), searched in the map.
juce::Point<int> outputShowing (TubeProbe& p, int column, int row)
{
    // The map is row-major over the output image, so entry i sits at (i % w, i / w).
    const auto w = p.outputImage.getWidth();
    // The raster is 640 wide, so column 320 of row 240 is stored as 240 * 640 + 320 = 153920.
    const auto target = row * 640 + column;

    // A linear search that returns the first match, so if several output pixels show one raster
    // pixel, the lowest index wins.
    for (size_t i = 0; i < p.screenMap.size(); ++i)
        if (p.screenMap[i] == target)
            return { (int) i % w, (int) i / w };

    // (-1, -1) means no output pixel shows that raster pixel; callers assert x >= 0 before using
    // the result.
    return { -1, -1 };
}

// Two w x h outputs of the tables: through their plan (with AVX2 where the
// processor has it) and one pixel at a time.
std::pair<juce::Image, juce::Image> viaPlanAndScalar (const juce::Image& raster, const float* glow, const glass::Tables& tables,
                                                      const glass::CompositeSettings& settings, int w, int h)
{
    // Both images start fresh at w x h, so neither pass can see the other's writes.
    std::pair images { newRaster (w, h), newRaster (w, h) };
    const juce::Image::BitmapData in (raster, juce::Image::BitmapData::readOnly);

    {
        // Each writable view lives in its own scope, so it is gone before the next pass runs and
        // before the images are returned.
        const juce::Image::BitmapData out (images.first, juce::Image::BitmapData::writeOnly);
        glass::compositeRows (in.data, in.lineStride, glow, tables, settings, out.data, out.lineStride, w, h);
    }

    {
        const juce::Image::BitmapData out (images.second, juce::Image::BitmapData::writeOnly);
        glass::compositeRowsScalar (in.data, in.lineStride, glow, tables, settings, out.data, out.lineStride, w, h);
    }

    return images;
}

// Zero means the two forms gave identical bytes for every pixel.
int planDiffersFromScalar (const juce::Image& raster, const float* glow, const glass::Tables& tables,
                           const glass::CompositeSettings& settings, int w, int h)
{
    const auto [viaPlan, scalar] = viaPlanAndScalar (raster, glow, tables, settings, w, h);
    return differingPixels (viaPlan, scalar);
}

/** Screen-map tables made up by a test (w x h, every pixel's values its own),
    with their plan once built. */
struct MadeUpTables
{
    // All four tables get w * h value-initialised entries (zeros); the test fills them before
    // calling buildPlan.
    MadeUpTables (int width, int height)
        : w (width), h (height), map ((size_t) (w * h)), cells ((size_t) (w * h)),
          shading ((size_t) (w * h)), highlight ((size_t) (w * h), 0.0f) {}

    // Call this only after the vectors are filled and sized for good: the tables keep raw pointers
    // into them, and the plan is built from what they hold at this moment.
    void buildPlan()
    {
        tables.screenMap = map.data();
        tables.glowCellMap = cells.data();
        tables.shading = shading.data();
        tables.highlight = highlight.data();
        tables.plan = &plan;
        plan.build (tables, w, h);
    }

    int w, h;
    std::vector<int> map, cells;
    std::vector<float> shading, highlight;
    // The tables point at this plan and at the vectors above, so a copy of the struct would still
    // point into the original's storage.
    glass::CompositePlan plan;
    glass::Tables tables;
};

/** 160 x 120 glow cells of random values up to 255. */
std::vector<float> randomGlow (juce::Random& random)
{
    // 57600 = 160 * 120 cells times three channels.
    std::vector<float> glow (57600);

    for (auto& v : glow)
        v = random.nextFloat() * 255.0f;

    return glow;
}

// Bits 16-23 of a packed ARGB pixel are red, 8-15 green and 0-7 blue.
int red (std::uint32_t argb) { return (int) (argb >> 16) & 0xff; }
int green (std::uint32_t argb) { return (int) (argb >> 8) & 0xff; }
int blue (std::uint32_t argb) { return (int) argb & 0xff; }
} // namespace

TEST (GlassCompositor, ScreenMapOfThePanelsScreen)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    // 644 * 483 = 311052 output pixels.
    ASSERT_EQ (p.screenMap.size(), (size_t) 644 * 483);

    // The panel's figures hold for the tube's tables and for the plain ones the other tests compare them with.
    const auto plain = reference::screenMap (644, 483);

    // The fields are references, so each row names the tube's or the reference's vectors without
    // copying them.
    struct Tables { const char* name; const std::vector<int>& map; const std::vector<int>& cells; const std::vector<float>& shading; };

    for (const auto& t : { Tables { "tube", p.screenMap, p.glowCellMap, p.glassShading },
                           Tables { "plain", plain.screenMap, plain.glowCellMap, plain.shading } })
    {
        SCOPED_TRACE (t.name);
        int bezel = 0, glassCount = 0, raster = 0;

        // The three counts must add up to the whole output: 668 + 19588 + 290796 = 311052.
        for (const auto m : t.map)
            (m == -2 ? bezel : m == -1 ? glassCount : raster)++;

        EXPECT_EQ (bezel, 668);
        EXPECT_EQ (glassCount, 19588);
        EXPECT_EQ (raster, 290796);

        auto at = [&] (int x, int y) { return (size_t) y * 644 + (size_t) x; };

        EXPECT_EQ (t.map[at (0, 0)], -2);
        EXPECT_EQ (t.map[at (20, 20)], -1);
        // Column 0 at output row 241 shows 153600 = 240 * 640, the first pixel of raster row 240.
        EXPECT_EQ (t.map[at (0, 241)], 153600);
        EXPECT_EQ (t.map[at (322, 241)], 240 * 640 + 320);
        EXPECT_NEAR (t.shading[at (322, 241)], 0.8f, 0.005f);
        EXPECT_EQ (t.map[at (322, 0)], 320);
        // Raster (320, 240) falls in cell (80, 60), which is 60 * 160 + 80 = 9680.
        EXPECT_EQ (t.cells[at (322, 241)], 60 * 160 + 80);
    }

    // Only the tube's tables get these per-pixel checks.
    for (size_t i = 0; i < p.screenMap.size(); ++i)
    {
        const auto m = p.screenMap[i];

        if (m >= 0)
        {
            ASSERT_LT (m, 307200);
            // Each cell covers 4 x 4 raster pixels, e.g. m = 153920 gives row 240 / 4 = 60 and
            // column 320 / 4 = 80, so cell 9680.
            ASSERT_EQ (p.glowCellMap[i], (m / 640 / 4) * 160 + (m % 640) / 4);
        }
        else
        {
            // Pixels that show no raster pixel all point at cell 0.
            ASSERT_EQ (p.glowCellMap[i], 0);
        }

        if (m == -2)
        {
            // On the bezel, shading plus highlight must come to exactly zero.
            ASSERT_EQ (p.glassShading[i] + p.glassHighlight[i], 0.0f);
        }

        ASSERT_GE (p.glassHighlight[i], 0.0f);
        // The highlight stays within 0 to 0.09 * 255 = 22.95.
        ASSERT_LE (p.glassHighlight[i], 0.09f * 255.0f);
    }
}

TEST (GlassCompositor, OddRowsAreDarkerOnlyOnTheRaster)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    for (int y = 100; y < 380; ++y)
    {
        for (int x = 200; x < 440; x += 40)
        {
            const auto i = (size_t) y * 644 + (size_t) x;
            // Each pixel is compared with the one an output row above it (644 entries back). Odd
            // rows come out 0.8 times their neighbour and even rows 1.25 = 1 / 0.8 times, so the
            // rows alternate by one factor.
            const auto ratio = p.glassShading[i] / p.glassShading[i - 644];
            EXPECT_NEAR (ratio, (y & 1) ? 0.8f : 1.25f, 0.01f) << x << " " << y;
        }
    }

    // Glass between the raster's cut corner and the bezel: the vignette alone, no row difference.
    const auto a = p.glassShading[(size_t) 20 * 644 + 20];
    // (20, 20) is glass per the map test, and its two rows may differ only by the slow vignette.
    const auto b = p.glassShading[(size_t) 21 * 644 + 20];
    EXPECT_NEAR (a / b, 1.0f, 0.01f);
}

TEST (GlassCompositor, BlackRasterShowsTheTubesBlackLevel)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::black);
    // The halo is rebuilt from the black raster, so every cell holds zero.
    p.updateGlow();

    // With a black raster and zero halo, brightness has nothing to scale, so all three values must
    // give the same bytes.
    for (const auto brightness : { 1.0f, 0.3f, 0.0f })
    {
        p.compositeOutput (brightness);

        for (size_t i = 0; i < p.screenMap.size(); ++i)
        {
            if (p.screenMap[i] < 0)
                continue;

            const auto h = p.glassHighlight[i];
            const auto px = pixelAt (p.outputImage, (int) i % 644, (int) i / 644);
            // The base levels 2.5, 5 and 4.5 plus the highlight are truncated by the cast: with h
            // = 0 that gives 2, 5 and 4, i.e. 0xff020504.
            ASSERT_EQ (px, 0xff000000u | ((std::uint32_t) (2.5f + h) << 16) | ((std::uint32_t) (5.0f + h) << 8)
                               | (std::uint32_t) (4.5f + h)) << i;
        }

        EXPECT_EQ (pixelAt (p.outputImage, 322, 400), 0xff020504u);   // no highlight there
    }
}

TEST (GlassCompositor, UniformRasterGivesAUniformHalo)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    // The colour is red 0x40, green 0xa0 and blue 0xe0.
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colour (0xff40a0e0));
    p.updateGlow();

    // 19200 = 160 * 120 cells of three floats; the buffer stores blue first (0xe0 at +0) and red
    // last.
    for (int cell = 0; cell < 19200; ++cell)
    {
        ASSERT_NEAR (p.glowBuffer[(size_t) cell * 3 + 0], (float) 0xe0, 0.01f);
        ASSERT_NEAR (p.glowBuffer[(size_t) cell * 3 + 1], (float) 0xa0, 0.01f);
        ASSERT_NEAR (p.glowBuffer[(size_t) cell * 3 + 2], (float) 0x40, 0.01f);
    }
}

TEST (GlassCompositor, HaloSpreadsABrightPixelOverNineCellsEachWay)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::black);
    // 322 / 4 = 80 and 242 / 4 = 60.
    setPixel (p.screenImage, 322, 242, 0xffffffff);   // cell (80, 60)
    p.updateGlow();

    // Offset +1 in each cell is green, which the white pixel fills like the other two channels.
    auto glowAt = [&] (int c, int r) { return p.glowBuffer[(size_t) (r * 160 + c) * 3 + 1]; };

    // 255 / 16 per cell, spread by two 5-wide boxes each way: 9 x 9 cells, total kept.
    float total = 0.0f;

    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 160; ++c)
            total += glowAt (c, r);

    // The pixel's 255 is averaged over its cell's 16 pixels (15.9375), and the blur moves that
    // amount around without adding or losing any.
    EXPECT_NEAR (total, 255.0f / 16.0f, 0.01f);
    // Two 5-wide boxes reach 4 cells each way, so (84, 64) is the farthest corner still lit.
    EXPECT_GT (glowAt (84, 64), 0.0f);
    // Five cells away is just outside that reach.
    EXPECT_NEAR (glowAt (85, 60), 0.0f, 1e-5f);
    EXPECT_NEAR (glowAt (80, 65), 0.0f, 1e-5f);
    // At the centre, two 5-wide boxes give 5 * 0.2 * 0.2 = 0.2 per axis, so 0.04 in all: 255 / 16
    // * 0.04 = 0.6375.
    EXPECT_NEAR (glowAt (80, 60), 255.0f / 16.0f * 0.2f * 0.2f * 5.0f * 0.2f * 5.0f * 0.2f, 1e-4f);
}

TEST (GlassCompositor, FringeAtSoftFocusOnly)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    // One white raster column on black: whoever reads it shows which way the channels are taken.
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::black);

    // A lit raster column 320 over all 480 rows.
    for (int y = 0; y < 480; ++y)
        setPixel (p.screenImage, 320, y, 0xffffffff);

    p.updateGlow();
    const auto left = outputShowing (p, 319, 240);
    const auto centre = outputShowing (p, 320, 240);
    const auto right = outputShowing (p, 321, 240);
    ASSERT_GE (left.x, 0);

    struct Case { float focus; bool fringe; };

    // These focus values match the cases in the GlowLevel test below: fringeOffset gives 1 at 0.5
    // and 0 at 4 / 7.
    for (const auto c : { Case { 3.0f / 7.0f, true }, Case { 0.5f, true }, Case { 4.0f / 7.0f, false } })
    {
        p.focusAmount = c.focus;
        p.compositeOutput (1.0f);

        const auto l = pixelAt (p.outputImage, left.x, left.y);
        const auto m = pixelAt (p.outputImage, centre.x, centre.y);
        const auto r = pixelAt (p.outputImage, right.x, right.y);

        // Green is read from the pixel itself at every focus.
        EXPECT_GT (green (m), 200) << c.focus;
        EXPECT_EQ (red (l) > 150, c.fringe) << c.focus;     // red comes from the pixel to the right
        EXPECT_EQ (blue (r) > 150, c.fringe) << c.focus;    // blue from the pixel to the left
        EXPECT_EQ (red (m) > 150, ! c.fringe) << c.focus;
        EXPECT_EQ (blue (m) > 150, ! c.fringe) << c.focus;
        // The lit column must not leak into the far channel of either neighbour.
        EXPECT_LT (blue (l), 60) << c.focus;
        EXPECT_LT (red (r), 60) << c.focus;
    }
}

TEST (GlassCompositor, FringeReadsStayInsideTheRasterAtItsEdges)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    // Focus 0 lies at the soft end, below the 3 / 7 and 1 / 2 at which the test above sees
    // fringing.
    p.focusAmount = 0.0f;

    // Only the first and the last raster columns are lit: red in the last, blue in the first.
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::black);

    for (int y = 0; y < 480; ++y)
    {
        // Red lights the last column and blue the first, so an edge read that strayed off the
        // raster would pick up black.
        setPixel (p.screenImage, 639, y, 0xffff0000);
        setPixel (p.screenImage, 0, y, 0xff0000ff);
    }

    p.updateGlow();
    p.compositeOutput (1.0f);

    // What a channel shows when its source byte is `source`.
    const auto level = glass::glowLevel (false, 0.0f, 4);

    // Rebuilds a channel's byte as shading * (level * halo + source) * stripe weight + base +
    // highlight, clamped. k counts blue 0, green 1, red 2 as in the halo buffer, while the stripe
    // weights count the other way.
    auto shown = [&] (juce::Point<int> at, int k, float source, float base)
    {
        const auto i = (size_t) at.y * 644 + (size_t) at.x;
        const auto glow = p.glowBuffer[(size_t) p.glowCellMap[i] * 3 + (size_t) k];
        const auto weight = glass::stripeWeights (at.x)[2 - k];
        return clampToByte (p.glassShading[i] * (level * glow + source) * weight + base + p.glassHighlight[i]);
    };

    const auto last = outputShowing (p, 639, 240);
    const auto first = outputShowing (p, 0, 240);
    ASSERT_GE (last.x, 0);
    ASSERT_GE (first.x, 0);

    // Red at the last column is read from column 639 itself, blue at the first from column 0.
    EXPECT_EQ (red (pixelAt (p.outputImage, last.x, last.y)), shown (last, 2, 255.0f, 2.5f));
    // Source 255 gives more than source 0, so the equality above proves column 639 itself was
    // read.
    EXPECT_GT (shown (last, 2, 255.0f, 2.5f), shown (last, 2, 0.0f, 2.5f));
    EXPECT_EQ (blue (pixelAt (p.outputImage, first.x, first.y)), shown (first, 0, 255.0f, 4.5f));
    EXPECT_GT (shown (first, 0, 255.0f, 4.5f), shown (first, 0, 0.0f, 4.5f));
}

TEST (GlassCompositor, GlowLevel)
{
    // Picture off at focus 1 and bright 0 gives 0.07; at focus 0 and bright 7 it gives 1.25; with
    // the picture channel on, 0.1.
    EXPECT_FLOAT_EQ (glass::glowLevel (false, 1.0f, 0), 0.2f * 0.35f);
    EXPECT_FLOAT_EQ (glass::glowLevel (false, 0.0f, 7), 1.25f);
    EXPECT_FLOAT_EQ (glass::glowLevel (true, 0.0f, 7), 0.1f);
    EXPECT_EQ (glass::fringeOffset (0.5f), 1);
    EXPECT_EQ (glass::fringeOffset (4.0f / 7.0f), 0);
}

TEST (GlassCompositor, BackdropShowsInTheBezelOnlyAtTheExactSize)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::black);
    p.updateGlow();

    auto backdrop = newRaster (644, 483);
    backdrop.clear (backdrop.getBounds(), juce::Colour (0xff334455));
    // The backdrop matches the output size exactly, so it is taken and turned into one colour per
    // output pixel.
    rig.tube->setBackdrop (backdrop);
    ASSERT_EQ (p.backdropColours.size(), (size_t) 644 * 483);
    EXPECT_EQ (p.backdropColours[0], 0xff334455u);
    // (0, 241) shows raster pixel 153600, so its entry holds the bare bezel colour, not the
    // backdrop.
    EXPECT_EQ (p.backdropColours[(size_t) 241 * 644], glass::bareBezel);   // not a bezel pixel

    p.compositeOutput (1.0f);
    EXPECT_EQ (pixelAt (p.outputImage, 0, 0), 0xff334455u);
    EXPECT_EQ (pixelAt (p.outputImage, 643, 482), 0xff334455u);

    // An RGB backdrop reads as opaque.
    auto rgbBackdrop = juce::Image (juce::Image::RGB, 644, 483, true, juce::SoftwareImageType());
    rgbBackdrop.clear (rgbBackdrop.getBounds(), juce::Colour (0xff102030));
    rig.tube->setBackdrop (rgbBackdrop);
    EXPECT_EQ (p.backdropColours[0], 0xff102030u);

    // One pixel short: no backdrop colours, the bezel shows the bare colour.
    rig.tube->setBackdrop (newRaster (643, 483));
    EXPECT_TRUE (p.backdropColours.empty());
    p.compositeOutput (1.0f);
    EXPECT_EQ (pixelAt (p.outputImage, 0, 0), glass::bareBezel);

    // Powered off: bezel from the backdrop, everything else opaque black.
    rig.tube->setBackdrop (backdrop);
    p.fillPoweredOff();
    EXPECT_EQ (pixelAt (p.outputImage, 0, 0), 0xff334455u);
    EXPECT_EQ (pixelAt (p.outputImage, 20, 20), 0xff000000u);
    EXPECT_EQ (pixelAt (p.outputImage, 322, 241), 0xff000000u);

    rig.tube->setBackdrop (juce::Image());
    p.fillPoweredOff();
    EXPECT_EQ (pixelAt (p.outputImage, 0, 0), 0xff000000u);
}

TEST (GlassCompositor, GlassShowsOnlyItsHighlight)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    p.screenImage.clear (p.screenImage.getBounds(), juce::Colours::white);
    p.updateGlow();
    p.compositeOutput (1.0f);

    for (size_t i = 0; i < p.screenMap.size(); ++i)
    {
        if (p.screenMap[i] != -1)
            continue;

        // Glass shows the same byte in all three channels: highlight times shading, clamped.
        const auto q = (std::uint32_t) clampToByte (p.glassHighlight[i] * p.glassShading[i]);
        ASSERT_EQ (pixelAt (p.outputImage, (int) i % 644, (int) i / 644), 0xff000000u | q << 16 | q << 8 | q);
    }
}

TEST (GlassCompositor, SizesOfAnyKind)
{
    ScreenRig rig;
    auto& p = *rig.probe;
    // A copy of a juce::Image shares the same pixel object, so comparing with it later shows
    // whether the image was replaced.
    const auto before = p.outputImage;
    const auto map = p.screenMap;

    // A zero size is ignored: the image and the map both stay as they were.
    rig.tube->setSize (0, 0);
    EXPECT_EQ (p.outputImage, before);   // the same image object: nothing was replaced
    EXPECT_EQ (p.screenMap, map);

    // Tiny, odd-sized and very long or tall outputs. Each must keep every map entry inside the
    // 307200 raster pixels, and the three calls must run.
    for (const auto size : { juce::Point<int> (1, 1), { 2, 2 }, { 59, 51 }, { 61, 53 }, { 1000, 3 }, { 3, 1000 } })
    {
        rig.tube->setSize (size.x, size.y);
        ASSERT_EQ (p.screenMap.size(), (size_t) size.x * (size_t) size.y);

        for (const auto m : p.screenMap)
            ASSERT_LT (m, 307200);

        p.updateGlow();
        p.compositeOutput (1.0f);
        p.fillPoweredOff();
    }

    // No output image yet: nothing to do.
    auto processor = std::make_unique<KolvantireProcessor>();
    // A tube that was never sized has no output image, so all three calls below must do nothing.
    Tube fresh (*processor);
    TubeProbe q (fresh);
    q.compositeOutput (1.0f);
    q.renderFrame();
    q.fillPoweredOff();
    EXPECT_TRUE (q.outputImage.isNull());
}

TEST (GlassCompositor, FastFormsGiveThePlainFormsBytes)
{
    struct Setting { float brightness; float focus; int bright; bool picture; };

    // Brightness above 1, below 0, far beyond a byte either way, and NaN all go through the
    // clamping.
    const Setting settings[] = {
        { 1.0f, 4.0f / 7.0f, 4, false }, { 0.985f, 0.0f, 7, false }, { 0.26f, 3.0f / 7.0f, 0, false },
        { 0.97f, 0.5f, 5, true }, { 3.0f, 1.0f, 7, false }, { -0.5f, 2.0f / 7.0f, 2, false },
        // Past what a byte holds either way, and no number at all.
        { 3.0e9f, 0.0f, 7, false }, { -3.0e9f, 0.0f, 7, false }, { std::numeric_limits<float>::quiet_NaN(), 0.0f, 3, false },
    };

    // The native 644 x 483, odd small sizes, a larger size and a tiny one.
    const juce::Point<int> sizes[] = { { 644, 483 }, { 61, 53 }, { 1030, 773 }, { 7, 5 } };
    int seed = 1;

    for (const auto size : sizes)
    {
        ScreenRig rig (true, size.x, size.y);
        auto& p = *rig.probe;
        auto backdrop = newRaster (size.x, size.y);
        fillRandom (backdrop, 99, true);

        // The plain side takes its tables and halo from the rules, not from the tube.
        const auto mapWithBackdrop = reference::screenMap (size.x, size.y, backdrop);
        const auto mapWithout = reference::screenMap (size.x, size.y);
        std::vector<float> glow (57600), glowScratch (57600);

        for (const auto& s : settings)
        {
            // The seed runs on across sizes. Even seeds use the backdrop, seeds not divisible by 3
            // change fillRandom's last argument, and every fourth seed adds a flat black block.
            ++seed;
            rig.tube->setBackdrop (seed % 2 == 0 ? backdrop : juce::Image());
            const auto& map = seed % 2 == 0 ? mapWithBackdrop : mapWithout;
            fillRandom (p.screenImage, seed, seed % 3 != 0);

            // A raster with large flat areas too, as a real trace gives.
            if (seed % 4 == 0)
                p.screenImage.clear ({ 100, 100, 300, 200 }, juce::Colours::black);

            p.updateGlow();
            // The reference halo is built from the same raster as the tube's, for the reference
            // composite.
            reference::updateGlow (p.screenImage, glow, glowScratch);
            p.focusAmount = s.focus;
            p.pictureChannel = s.picture;
            rig.set ("bright", (float) s.bright);

            auto expected = newRaster (size.x, size.y);
            reference::CompositeInputs in;
            in.screen = &p.screenImage;
            in.glow = &glow;
            in.screenMap = &map.screenMap;
            in.glowCellMap = &map.glowCellMap;
            in.shading = &map.shading;
            in.highlight = &map.highlight;
            in.backdropColours = &map.backdropColours;
            in.brightness = s.brightness;
            in.focusAmount = s.focus;
            in.bright = s.bright;
            in.pictureChannel = s.picture;
            reference::composite (in, expected);

            p.compositeOutput (s.brightness);
            EXPECT_EQ (differingPixels (p.outputImage, expected), 0) << size.x << " " << seed;

            // The one-pixel-at-a-time form, which processors without AVX2 run.
            const juce::Image::BitmapData screen (p.screenImage, juce::Image::BitmapData::readOnly);
            auto scalar = newRaster (size.x, size.y);
            const juce::Image::BitmapData out (scalar, juce::Image::BitmapData::writeOnly);

            // These tables carry no plan pointer, so only the scalar form is driven; an empty
            // backdrop is passed as null.
            glass::Tables tables;
            tables.screenMap = p.screenMap.data();
            tables.glowCellMap = p.glowCellMap.data();
            tables.shading = p.glassShading.data();
            tables.highlight = p.glassHighlight.data();
            tables.backdropColours = p.backdropColours.empty() ? nullptr : p.backdropColours.data();

            glass::CompositeSettings cs;
            cs.brightness = s.brightness;
            // Glow level and fringe come from the same setting the tube was given.
            cs.glowLevel = glass::glowLevel (s.picture, s.focus, s.bright);
            cs.fringe = glass::fringeOffset (s.focus);
            glass::compositeRowsScalar (screen.data, screen.lineStride, p.glowBuffer.data(), tables, cs,
                                        out.data, out.lineStride, size.x, size.y);
            EXPECT_EQ (differingPixels (scalar, expected), 0) << size.x << " " << seed;
        }
    }
}

TEST (GlassCompositor, GlowGivesThePlainFormsValues)
{
    ScreenRig rig;
    auto& p = *rig.probe;

    for (const auto seed : { 3, 4, 5 })
    {
        fillRandom (p.screenImage, seed, seed != 4);

        if (seed == 5)
            p.screenImage.clear ({ 0, 0, 640, 200 }, juce::Colours::black);

        std::vector<float> glow (57600), scratch (57600);
        reference::updateGlow (p.screenImage, glow, scratch);
        p.updateGlow();

        // memcmp compares bits, which is stricter than float equality: it also catches a sign of
        // zero or NaN bits that differ.
        EXPECT_EQ (std::memcmp (glow.data(), p.glowBuffer.data(), glow.size() * sizeof (float)), 0) << seed;
    }
}

TEST (GlassCompositor, PlanGivesThePlainFormsBytesWhereChannelsLeaveTheInts)
{
    // Eight lanes turn floats to ints without a limit, and a float at 2^31 or
    // more (or infinity) truncates to the same int as a negative: the plan must
    // see such frames coming and still give 255 there.
    ScreenRig rig;
    auto& p = *rig.probe;
    auto raster = newRaster();
    fillRandom (raster, 7, true);
    // The white block makes bright lanes reach the largest values that the cases below scale up.
    raster.clear ({ 200, 100, 240, 280 }, juce::Colours::white);

    glass::CompositePlan plan;
    glass::Tables tables;
    tables.screenMap = p.screenMap.data();
    tables.glowCellMap = p.glowCellMap.data();
    tables.shading = p.glassShading.data();
    tables.highlight = p.glassHighlight.data();
    tables.plan = &plan;
    // The plan is built over the tube's own 644 x 483 tables.
    plan.build (tables, 644, 483);

    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* what; float brightness, glowLevel; bool oneCell; float cell; };

    const Case cases[] = {
        { "bright lanes past 2^31", 1.0e7f, 1.0f, false, 0.0f },
        { "the brightest lanes just past 2^31", 5.0e6f, 1.0f, false, 0.0f },
        { "lanes below 2^31 but near it", 3.0e6f, 1.0f, false, 0.0f },
        { "large, every lane far below 2^31", 2.0e5f, 1.0f, false, 0.0f },
        { "negative past -2^31", -1.0e7f, 1.0f, false, 0.0f },
        { "a halo level past 2^31", 1.0f, 1.0e8f, false, 0.0f },
        { "a halo level below -2^31", 1.0f, -1.0e8f, false, 0.0f },
        { "one infinite halo cell", 1.0f, 1.0f, true, inf },
        { "one infinite halo cell at level 0 (NaN)", 1.0f, 0.0f, true, inf },
        { "one halo cell at -infinity", 1.0f, 1.0f, true, -inf },
        { "one NaN halo cell", 1.0f, 1.0f, true, nan },
        { "one NaN halo cell, bright lanes past 2^31", 1.0e7f, 1.0f, true, nan },
        { "one halo cell past 2^31", 1.0f, 1.0f, true, 3.0e9f },
    };

    std::vector<float> glow (57600);
    juce::Random random (11);

    for (const auto& c : cases)
        for (const auto fringe : { 0, 1 })
        {
            // The halo is refilled from the same generator each time, so every case and fringe
            // sees fresh values.
            for (auto& v : glow)
                v = random.nextFloat() * 255.0f;

            // A cell under the white block.
            if (c.oneCell)
                glow[(size_t) (40 * 160 + 55) * 3 + 1] = c.cell;

            glass::CompositeSettings settings;
            settings.brightness = c.brightness;
            settings.glowLevel = c.glowLevel;
            settings.fringe = fringe;
            EXPECT_EQ (planDiffersFromScalar (raster, glow.data(), tables, settings, 644, 483), 0) << c.what << ", fringe " << fringe;
        }
}

TEST (GlassCompositor, PlanDrawsGroupsItCannotRecordPixelByPixel)
{
    // Made-up tables, every pixel raster: each output row is one case, its
    // first group's lanes 4-7 a step away from lanes 0-3 in the raster (and
    // maybe one lane further away still, on a third run), its second group an
    // ordinary one. A step past what a record keeps must not wrap, and a lane
    // that fits neither run is drawn by itself.
    struct Case { const char* what; int step; bool secondReach; int thirdLane, thirdStep; bool thirdAt = false; };

    const Case cases[] = {
        { "one run further on", 8, false, -1, 0 },
        { "the largest step kept", 32767, false, -1, 0 },
        { "one past it", 32768, false, -1, 0 },
        { "the lowest step kept", -32768, false, -1, 0 },
        { "one below it", -32769, false, -1, 0 },
        { "far ahead", 200000, false, -1, 0 },
        { "far behind", -99000, false, -1, 0 },
        { "far ahead, a second reach of cells too", 200000, true, -1, 0 },
        { "one past the largest, a second reach too", 32768, true, -1, 0 },
        { "one below the lowest, a second reach too", -32769, true, -1, 0 },
        { "the last lane on a third raster row", 640, false, 7, 1280 },
        { "the first lane on a third raster row", 640, false, 0, -640 },
        { "a middle lane on a third raster row", 640, true, 5, 1280 },
        { "the last lane at the raster's last pixel", 640, false, 7, 307199, true },
        { "the first lane at the raster's first pixel", 640, false, 0, 0, true },
        { "two lanes on a third raster row", 640, false, 6, 1280 },
    };

    // 16 wide: two groups of eight lanes per row.
    constexpr int w = 16;
    // One output row per case, so the row number names the case.
    const int h = (int) std::size (cases);
    // Ordinary entries sit at base + y * 640 + x, away from both ends of the raster, so steps in
    // either direction stay valid.
    constexpr int base = 100000;
    MadeUpTables made (w, h);
    auto& map = made.map;
    juce::Random random (5);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) (y * w + x);
            const auto& c = cases[y];
            const auto far = x >= 4 && x < 8;
            // A third lane of 6 marks lanes 6 and 7 both, for the two-lane case.
            const auto third = x == c.thirdLane || (c.thirdLane == 6 && x == 7);
            // E.g. "one past it" (y = 2) at x = 5 gives 100000 + 1280 + 5 + 32768 = 134053.
            map[i] = base + y * 640 + x + (far ? c.step : 0);

            if (third)
                map[i] = c.thirdAt ? c.thirdStep : map[i] + c.thirdStep;
            // With a second reach, the far lanes also read cells 300 further on.
            made.cells[i] = 1000 + y * 160 + x + (far && cases[y].secondReach ? 300 : 0);
            made.shading[i] = random.nextFloat();
            // Highlight only on even rows; odd rows keep zero.
            made.highlight[i] = y % 2 == 0 ? random.nextFloat() * 20.0f : 0.0f;
        }

    made.buildPlan();

    auto raster = newRaster();
    fillRandom (raster, 3, true);
    const auto glow = randomGlow (random);

    for (const auto fringe : { 0, 1 })
    {
        glass::CompositeSettings settings;
        settings.glowLevel = 0.8f;
        settings.fringe = fringe;

        const auto [viaPlan, scalar] = viaPlanAndScalar (raster, glow.data(), made.tables, settings, w, h);

        for (int y = 0; y < h; ++y)
        {
            int differing = 0;

            // Counting per row lets a failure name its case.
            for (int x = 0; x < w; ++x)
                differing += pixelAt (viaPlan, x, y) != pixelAt (scalar, x, y) ? 1 : 0;

            EXPECT_EQ (differing, 0) << cases[y].what << ", fringe " << fringe;
        }
    }
}

TEST (GlassCompositor, PlanDrawsGroupsPastItsLanePatternsPixelByPixel)
{
    // Made-up tables whose groups of eight lanes each show a set of lane places
    // of its own, more than a record can name: those past the last it names go
    // pixel by pixel, with the plain form's bytes.
    constexpr int w = 64, h = 2100;
    MadeUpTables made (w, h);
    juce::Random random (9);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 8)
        {
            // Runs start between 1 and 307000, so with offsets up to 7 every index stays below
            // 307200.
            const auto run = 1 + random.nextInt (307000);
            const auto cell = random.nextInt (19000);

            for (int k = 0; k < 8; ++k)
            {
                const auto i = (size_t) (y * w + x + k);
                // Lane 0 sits at the run start and the others at random offsets 0-7, so each group
                // gets its own lane pattern.
                made.map[i] = run + (k == 0 ? 0 : random.nextInt (8));
                // Cells stay at most 19000 + 7, below the 19200 cells.
                made.cells[i] = cell + (k == 0 ? 0 : random.nextInt (8));
                made.shading[i] = random.nextFloat();
                // Only the first 100 rows carry a highlight.
                made.highlight[i] = y < 100 ? random.nextFloat() * 20.0f : 0.0f;
            }
        }

    made.buildPlan();
    // Without loose pixels, the fallback path this test is for would not run.
    EXPECT_GT (made.plan.loosePixels(), 0);   // the fixture goes past the patterns a record names

    auto raster = newRaster();
    fillRandom (raster, 4, true);
    const auto glow = randomGlow (random);

    for (const auto fringe : { 0, 1 })
    {
        glass::CompositeSettings settings;
        settings.glowLevel = 0.6f;
        settings.fringe = fringe;
        EXPECT_EQ (planDiffersFromScalar (raster, glow.data(), made.tables, settings, w, h), 0) << fringe;
    }
}

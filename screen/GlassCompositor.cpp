/*
 * Builds per-pixel tables that place each output pixel on the curved raster, then each frame
 * refreshes the glow and composites the raster through those tables into the output image.
 * buildScreenMap must run before any compositing. It sizes outputImage and the tables to the
 * component, copies backdrop colours for bezel pixels, and builds the composite plan from those
 * tables. updateGlow fills glowBuffer, summing the raster only when the caller has not already
 * done so, and then blurs it. compositeOutput then reads the raster, the blurred glow and the
 * tables together.
 */
#include "Tube.h"
#include "GlassOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// Sizes past this would only come from a broken layout; their tables would take gigabytes.
constexpr std::int64_t maxOutputPixels = 4096 * 4096;
constexpr int maxOutputSide = 16384;
} // namespace

void Tube::buildScreenMap()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Zero, negative or oversized layouts return early and keep the previous image and tables. The
    // product is taken in 64 bits, so a 16384 x 16384 layout cannot overflow int before it is
    // compared.
    if (w <= 0 || h <= 0 || w > maxOutputSide || h > maxOutputSide || (std::int64_t) w * h > maxOutputPixels)
        return;

    const auto total = (size_t) w * (size_t) h;

    outputImage = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    outputImage.clear (outputImage.getBounds());   // its pages mapped now rather than in the next frame
    // Every pixel starts as glass. The loop skips bezel pixels, so they keep a zero glow cell,
    // shading and highlight.
    screenMap.assign (total, glass::glassPixel);
    glowCellMap.assign (total, 0);
    glassShading.assign (total, 0.0f);
    glassHighlight.assign (total, 0.0f);

    for (int y = 0; y < h; ++y)
    {
        const auto rowOffset = (size_t) y * (size_t) w;

        for (int x = 0; x < w; ++x)
        {
            const auto pixel = glass::mapPixel (x, y, w, h);
            const auto i = rowOffset + (size_t) x;

            screenMap[i] = pixel.rasterIndex;

            if (pixel.rasterIndex == glass::bezelPixel)
                continue;

            glowCellMap[i] = pixel.glowCell;
            glassShading[i] = pixel.shading;
            glassHighlight[i] = pixel.highlight;
        }
    }

    backdropColours.clear();

    // Backdrop colours are kept only when the backdrop matches the output size exactly. Otherwise
    // the vector stays empty and compositeTables passes nullptr, so bezel pixels fall back to
    // bareBezel.
    if (backdropImage.isValid() && backdropImage.getWidth() == w && backdropImage.getHeight() == h)
    {
        backdropColours.assign (total, glass::bareBezel);
        const juce::Image::BitmapData backdrop (backdropImage, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (const auto i = (size_t) y * (size_t) w + (size_t) x; screenMap[i] == glass::bezelPixel)
                    backdropColours[i] = backdrop.getPixelColour (x, y).getARGB();
    }

    // The plan is built from pointers into the vectors reassigned above, so it is rebuilt each
    // time they are.
    compositePlan.build (compositeTables(), w, h);
}

void Tube::updateGlow (bool cellsSummed)
{
    // When veiling has already summed each 4-row block into glowBuffer, the full raster pass is
    // skipped. The blur below always runs, in place on glowBuffer, with glowScratch as its
    // temporary.
    if (! cellsSummed)
    {
        const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readOnly);
        glass::downsampleGlow (screen.data, screen.lineStride, glowBuffer.data());
    }

    glass::blurGlow (glowBuffer.data(), glowScratch.data());
}

void Tube::compositeOutput (float brightness)
{
    if (outputImage.isNull())
        return;

    glass::CompositeSettings settings;
    settings.brightness = brightness;
    // The brightness control is stepped to 0..7 here; glowLevel divides it by 7.
    settings.glowLevel = glass::glowLevel (pictureChannel, focusAmount, rawStep (processor->rawValues.bright, 0, 7));
    settings.fringe = glass::fringeOffset (focusAmount);

    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData output (outputImage, juce::Image::BitmapData::writeOnly);

    glass::compositeRows (screen.data, screen.lineStride, glowBuffer.data(), compositeTables(), settings,
                          output.data, output.lineStride, output.width, output.height);
}

glass::Tables Tube::compositeTables()
{
    glass::Tables tables;
    tables.screenMap = screenMap.data();
    tables.glowCellMap = glowCellMap.data();
    tables.shading = glassShading.data();
    tables.highlight = glassHighlight.data();
    // An empty backdrop becomes nullptr, which compositePixel tests before it reads backdrop
    // colours.
    tables.backdropColours = backdropColours.empty() ? nullptr : backdropColours.data();
    tables.plan = &compositePlan;
    return tables;
}

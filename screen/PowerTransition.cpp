// The power squeeze: the raster drawn shrunk about its centre, with a bright
// spot over it. The picture is what juce::Graphics::drawImageTransformed and a
// radial-gradient fillEllipse give on the software renderer, byte for byte,
// but without JUCE's general per-pixel fills, which cost several milliseconds
// a frame for a picture this size: the same edge tables (JUCE's own) decide
// the coverage and the calls, and these fills do the same integer and double
// arithmetic as JUCE's, a row at a time.

#include "Tube.h"
#include "EdgeScan.h"
#include "RasterOps.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define KOLVANTIRE_SPOT_LANES 1
#else
 #define KOLVANTIRE_SPOT_LANES 0
#endif

namespace
{
constexpr int rasterWidth = 640;
constexpr int rasterHeight = 480;
constexpr float centreX = 320.0f;
constexpr float centreY = 240.0f;

/** The coverage with which a fresh software context on the raster draws an
    image through a transform: JUCE clips its whole-raster table to the table of
    the image's transformed outline, which leaves that outline's table as it is
    (its points already lie inside the raster). */
void scanImageOutline (EdgeScan& scan, const juce::AffineTransform& t)
{
    const juce::Rectangle<int> bounds (0, 0, rasterWidth, rasterHeight);
    juce::Path outline;
    outline.addRectangle (bounds);
    scan.scan (bounds, outline, t);
}

/** Fills pixels x .. x + n - 1 of a row as JUCE's fills do, a span buffer at a
    time: colours (from, count) makes the span's colours, which are scaled by
    level / 256 (unless level is 256) and blended over the row. */
template <class Colours>
void drawSpans (std::uint32_t* row, std::uint32_t* span, int x, int n, int level, Colours&& colours) noexcept
{
    while (n > 0)
    {
        const auto count = std::min (n, rasterWidth);
        colours (x, count);

        if (level < 256)
            rasterops::scaleRow (span, count, level);

        rasterops::blendImageRow (span, row + x, count);
        x += count;
        n -= count;
    }
}

//==============================================================================
/** JUCE's transformed image fill at its default (medium) quality with an opaque
    colour, for an ARGB image onto an ARGB raster of the same size. */
struct SqueezedImageFill
{
    SqueezedImageFill (const juce::Image::BitmapData& d, const juce::Image::BitmapData& s, const juce::AffineTransform& t)
        : destination (d), source (s), inverse (t.inverted()), maxX (s.width - 1), maxY (s.height - 1)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        currentY = y;
        row = reinterpret_cast<std::uint32_t*> (destination.getLinePointer (y));
    }

    // The levels JUCE's image fill blends with: lines from 254 up count as whole.
    void handleEdgeTablePixel (int x, int level) noexcept        { draw (x, 1, level); }
    void handleEdgeTablePixelFull (int x) noexcept               { draw (x, 1, 256); }
    void handleEdgeTableLine (int x, int n, int level) noexcept  { draw (x, n, level < 0xfe ? level : 256); }
    void handleEdgeTableLineFull (int x, int n) noexcept         { draw (x, n, 256); }

private:
    /** JUCE's stepping of a span's source positions in 1/256 pixel. */
    struct Stepper
    {
        void set (int n1, int n2, int steps, int offset) noexcept
        {
            numSteps = steps;
            step = (n2 - n1) / numSteps;
            remainder = modulo = (n2 - n1) % numSteps;
            n = n1 + offset;

            if (modulo <= 0)
            {
                modulo += numSteps;
                remainder += numSteps;
                --step;
            }

            modulo -= numSteps;
        }

        void next() noexcept
        {
            modulo += remainder;
            n += step;

            if (modulo > 0)
            {
                modulo -= numSteps;
                ++n;
            }
        }

        int n = 0, numSteps = 1, step = 0, modulo = 0, remainder = 0;
    };

    void draw (int x, int n, int level) noexcept
    {
        drawSpans (row, span, x, n, level, [this] (int from, int count) { generate (from, count); });
    }

    const std::uint8_t* at (int x, int y) const noexcept { return source.getPixelPointer (x, y); }

    void generate (int x, int n) noexcept
    {
        auto x1 = (float) x + 0.5f, y1 = (float) currentY + 0.5f;
        auto x2 = x1 + (float) n, y2 = y1;
        inverse.transformPoints (x1, y1, x2, y2);

        Stepper sx, sy;
        sx.set ((int) (x1 * 256.0f), (int) (x2 * 256.0f), n, -128);
        sy.set ((int) (y1 * 256.0f), (int) (y2 * 256.0f), n, -128);

        // An unscaled width puts the span on whole source columns along one
        // source row position: two source rows mixed, a row at a time.
        if (sx.n == x * 256 && sy.step == -1 && sx.step == 255 && sx.remainder == sx.numSteps
            && sy.remainder == sy.numSteps && x + n <= source.width)
        {
            const auto loY = sy.n >> 8;

            if (loY >= 0 && loY < maxY)
                rasterops::mixRows (reinterpret_cast<const std::uint32_t*> (at (x, loY)),
                                    reinterpret_cast<const std::uint32_t*> (at (x, loY + 1)), span, n, sy.n & 255);
            else
                std::memcpy (span, at (x, std::clamp (loY, 0, maxY)), (size_t) n * 4);

            return;
        }

        for (int i = 0; i < n; ++i, sx.next(), sy.next())
            span[i] = sample (sx.n, sy.n);
    }

    /** One pixel as JUCE's generate makes it: four, two or one source pixels by position. */
    std::uint32_t sample (int hiX, int hiY) const noexcept
    {
        const auto loX = hiX >> 8, loY = hiY >> 8;
        const auto insideX = loX >= 0 && loX < maxX;
        const auto insideY = loY >= 0 && loY < maxY;

        if (insideX && insideY)
            return average (at (loX, loY), (std::uint32_t) (hiX & 255), (std::uint32_t) (hiY & 255));

        // At the picture's top or bottom edge two pixels across, at its sides two down.
        if (insideX)
            return averageOfTwo (at (loX, loY < 0 ? 0 : maxY), source.pixelStride, (std::uint32_t) (hiX & 255));

        if (insideY)
            return averageOfTwo (at (loX < 0 ? 0 : maxX, loY), source.lineStride, (std::uint32_t) (hiY & 255));

        std::uint32_t p;
        std::memcpy (&p, at (std::clamp (loX, 0, maxX), std::clamp (loY, 0, maxY)), 4);
        return p;
    }

    /** JUCE's four-pixel average, weights out of 65536. */
    std::uint32_t average (const std::uint8_t* p, std::uint32_t subX, std::uint32_t subY) const noexcept
    {
        const auto right = source.pixelStride;
        const auto below = source.lineStride;
        std::uint32_t result = 0;

        for (int k = 0; k < 4; ++k)
        {
            const auto c = (256u * 128u + (256 - subX) * (256 - subY) * p[k] + subX * (256 - subY) * p[right + k]
                            + subX * subY * p[right + below + k] + (256 - subX) * subY * p[below + k]) >> 16;
            result |= (c & 0xffu) << (8 * k);
        }

        return result;
    }

    /** JUCE's two-pixel average towards the pixel that many bytes on, weights out of 256. */
    static std::uint32_t averageOfTwo (const std::uint8_t* p, int towards, std::uint32_t sub) noexcept
    {
        std::uint32_t result = 0;

        for (int k = 0; k < 4; ++k)
            result |= (((128u + (256 - sub) * p[k] + sub * p[towards + k]) >> 8) & 0xffu) << (8 * k);

        return result;
    }

    const juce::Image::BitmapData& destination;
    const juce::Image::BitmapData& source;
    const juce::AffineTransform inverse;
    const int maxX, maxY;
    int currentY = 0;
    std::uint32_t* row = nullptr;
    alignas (16) std::uint32_t span[rasterWidth];
};

//==============================================================================
/** JUCE's fill of a transformed radial gradient: the same doubles per pixel,
    two pixels at a time, looked up in JUCE's own colour table. */
struct SpotFill
{
    SpotFill (const juce::Image::BitmapData& d, const juce::ColourGradient& gradient, const juce::AffineTransform& t,
              const juce::PixelARGB* colours, int numColours)
        : destination (d), table (colours), last (numColours - 1),
          gx1 (gradient.point1.x), gy1 (gradient.point1.y), inverse (t.inverted())
    {
        const auto diff = gradient.point1 - gradient.point2;
        maxDist = diff.x * diff.x + diff.y * diff.y;
        invScale = last / std::sqrt (maxDist);
        tM10 = inverse.mat10;
        tM00 = inverse.mat00;
    }

    void setEdgeTableYPos (int y) noexcept
    {
        row = reinterpret_cast<std::uint32_t*> (destination.getLinePointer (y));
        const auto floatY = (float) y;
        lineYM01 = inverse.mat01 * floatY + inverse.mat02 - gx1;
        lineYM11 = inverse.mat11 * floatY + inverse.mat12 - gy1;
    }

    // The gradient fill's levels: only 255 counts as whole in a line.
    void handleEdgeTablePixel (int x, int level) noexcept        { draw (x, 1, level); }
    void handleEdgeTablePixelFull (int x) noexcept               { draw (x, 1, 256); }
    void handleEdgeTableLine (int x, int n, int level) noexcept  { draw (x, n, level < 0xff ? level : 256); }
    void handleEdgeTableLineFull (int x, int n) noexcept         { draw (x, n, 256); }

private:
    void draw (int x, int n, int level) noexcept
    {
        drawSpans (row, span, x, n, level, [this] (int from, int count) { colours (from, count); });
    }

    int indexFor (double distanceSquared) const noexcept
    {
        return distanceSquared >= maxDist ? last : std::min (last, juce::roundToInt (std::sqrt (distanceSquared) * invScale));
    }

    void colours (int x, int n) noexcept
    {
        // Rows across the middle of an upright spot are symmetric about the
        // raster's centre line, exactly: column 639 - c lies as far out as c.
        const auto mirrored = tM10 == 0.0 && tM00 == 1.0 && lineYM01 == -319.5;
        const auto half = mirrored ? std::clamp (rasterWidth / 2 - x, 0, n) : n;

        computeColours (x, half);

        for (int i = half; i < n; ++i)
        {
            const auto twin = rasterWidth - 1 - (x + i) - x;

            if (twin >= 0 && twin < half)
                span[i] = span[twin];
            else
                computeColours (x + i, 1, i);
        }
    }

    /** Colours of pixels x .. x + n - 1 into the span from position at. */
    void computeColours (int x, int n, int at = 0) noexcept
    {
        auto* out = span + at;
        int i = 0;

       #if KOLVANTIRE_SPOT_LANES
        const int vectorEnd = vectorlevel::sse2End (n);
        const auto m10 = _mm_set1_pd (tM10), m00 = _mm_set1_pd (tM00);
        const auto y11 = _mm_set1_pd (lineYM11), y01 = _mm_set1_pd (lineYM01);
        const auto limit = _mm_set1_pd (maxDist), scale = _mm_set1_pd (invScale);
        const auto magic = _mm_set1_pd (6755399441055744.0);   // JUCE's roundToInt

        for (; i + 2 <= vectorEnd; i += 2)
        {
            const auto px = _mm_set_pd ((double) (x + i + 1), (double) (x + i));
            const auto dy = _mm_add_pd (_mm_mul_pd (m10, px), y11);
            const auto dx = _mm_add_pd (_mm_mul_pd (m00, px), y01);
            const auto d = _mm_add_pd (_mm_mul_pd (dx, dx), _mm_mul_pd (dy, dy));
            const auto rounded = _mm_castpd_si128 (_mm_add_pd (_mm_mul_pd (_mm_sqrt_pd (d), scale), magic));
            const auto outside = _mm_movemask_pd (_mm_cmpge_pd (d, limit));

            const auto i0 = (outside & 1) != 0 ? last : std::min (last, _mm_cvtsi128_si32 (rounded));
            const auto i1 = (outside & 2) != 0 ? last : std::min (last, _mm_cvtsi128_si32 (_mm_shuffle_epi32 (rounded, 2)));
            out[i] = table[i0].getNativeARGB();
            out[i + 1] = table[i1].getNativeARGB();
        }
       #endif

        for (; i < n; ++i)
        {
            double px = x + i;
            const auto dy = tM10 * px + lineYM11;
            px = tM00 * px + lineYM01;
            out[i] = table[indexFor (px * px + dy * dy)].getNativeARGB();
        }
    }

    const juce::Image::BitmapData& destination;
    const juce::PixelARGB* table;
    const int last;
    const double gx1, gy1;
    const juce::AffineTransform inverse;
    double maxDist = 0.0, invScale = 0.0, tM10 = 0.0, tM00 = 0.0, lineYM01 = 0.0, lineYM11 = 0.0;
    std::uint32_t* row = nullptr;
    alignas (16) std::uint32_t span[rasterWidth];
};

/** Would JUCE draw the image with this transform as a plain whole-pixel blit? */
bool drawnAsBlit (const juce::AffineTransform& t) noexcept
{
    return std::abs (t.mat01) < 0.002f && std::abs (t.mat10) < 0.002f
        && std::abs (t.mat00 - 1.0f) < 0.002f && std::abs (t.mat11 - 1.0f) < 0.002f;
}
} // namespace

void Tube::drawPowerTransition (float hScale, float vScale, float brightness)
{
    copyImagePixels (screenImage, scratchImage);

    // As the context would take it: the user transform moved to the context's origin.
    const auto squeeze = juce::AffineTransform::scale (hScale, vScale, centreX, centreY).translated (0.0f, 0.0f);

    {
        const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData copy (scratchImage, juce::Image::BitmapData::readOnly);
        auto line = [&screen] (int y) { return reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y)); };

        // Nearly unscaled, JUCE blits the picture at a rounded whole-pixel
        // offset, unless the offset has a sizeable fraction.
        const auto tx = (int) (squeeze.getTranslationX() * 256.0f);
        const auto ty = (int) (squeeze.getTranslationY() * 256.0f);

        if (drawnAsBlit (squeeze) && ((tx | ty) & 224) == 0)
        {
            const auto dx = (tx + 128) >> 8, dy = (ty + 128) >> 8;

            // Over the black fill a blitted pixel keeps its colour bytes and becomes opaque.
            for (int y = 0; y < rasterHeight; ++y)
            {
                if (y - dy >= 0 && y - dy < rasterHeight)
                    rasterops::bandRow (reinterpret_cast<const std::uint32_t*> (copy.getLinePointer (y - dy)), line (y),
                                        rasterWidth, dx, 256, 256);
                else
                    std::fill (line (y), line (y) + rasterWidth, 0xff000000u);
            }
        }
        else
        {
            for (int y = 0; y < rasterHeight; ++y)
                std::fill (line (y), line (y) + rasterWidth, 0xff000000u);

            // A collapsed picture (a scale of 0) draws nothing, as in JUCE.
            if (! squeeze.isSingularity())
            {
                scanImageOutline (edgeScan, squeeze);
                SqueezedImageFill fill (screen, copy, squeeze);
                edgeScan.iterate (fill);
            }
        }
    }

    if (! (brightness > 0.0f))
        return;

    // The spot: a round radial gradient squeezed into an ellipse a little
    // larger than what is left of the picture, drawn as a context with that
    // gradient as its fill and the squeeze as its transform would draw it.
    const auto rx = hScale * (float) rasterWidth * 0.5f + 5.0f;
    const auto ry = vScale * (float) rasterHeight * 0.5f + 5.0f;

    juce::ColourGradient gradient (juce::Colour::fromFloatRGBA (0.95f, 1.0f, 0.97f, brightness), centreX, centreY,
                                   juce::Colour (0x00ffffffu), centreX + rx, centreY, true);
    gradient.multiplyOpacity (1.0f);

    const auto context = juce::AffineTransform::scale (1.0f, ry / rx, 0.0f, centreY).translated (0.0f, 0.0f);
    const auto fillTransform = juce::AffineTransform().followedBy (context).translated (-0.5f, -0.5f);

    juce::Path ellipse;
    ellipse.addEllipse (centreX - rx, centreY - rx, 2.0f * rx, 2.0f * rx);

    const juce::Rectangle<int> clip (0, 0, rasterWidth, rasterHeight);
    const auto shapeTransform = juce::AffineTransform().followedBy (context);

    if (! ellipse.getBoundsTransformed (shapeTransform).getSmallestIntegerContainer().intersects (clip)
        || fillTransform.isOnlyTranslation() || fillTransform.isSingularity())
    {
        // Degenerate spots (no height, or none to the raster) are left to JUCE itself.
        juce::Graphics g (screenImage);
        g.setGradientFill (gradient);
        g.addTransform (context);
        g.fillEllipse (centreX - rx, centreY - rx, 2.0f * rx, 2.0f * rx);
        return;
    }

    edgeScan.scan (clip, ellipse, shapeTransform);

    // JUCE sizes its colour table from the gradient's length on screen; it never passes 256 entries here.
    juce::PixelARGB colours[256];
    const auto length = gradient.point1.transformedBy (fillTransform).getDistanceFrom (gradient.point2.transformedBy (fillTransform));
    const auto entries = juce::jlimit (1, 256, 3 * (int) length);
    gradient.createLookupTable (colours, entries);

    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);
    SpotFill fill (screen, gradient, fillTransform, colours, entries);
    edgeScan.iterate (fill);
}

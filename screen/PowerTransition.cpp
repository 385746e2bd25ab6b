// The power squeeze: the raster drawn shrunk about its centre, with a bright
// spot over it. The picture is what juce::Graphics::drawImageTransformed and a
// radial-gradient fillEllipse give on the software renderer, byte for byte,
// but without JUCE's general per-pixel fills, which cost several milliseconds
// a frame for a picture this size: JUCE's edge-table scan (copied in EdgeScan,
// into storage allocated once) decides the coverage and the calls, and these
// fills do the same integer and double arithmetic as JUCE's, a row at a time.

#include "Tube.h"
#include "FramePipeline.h"
#include "EdgeScan.h"
#include "GlassOps.h"
#include "PixelOps.h"
#include "RasterOps.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define KOLVANTIRE_SPOT_LANES 1
#else
 #define KOLVANTIRE_SPOT_LANES 0
#endif

#if KOLVANTIRE_SPOT_LANES && defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_SPOT_AVX2 1
#else
 #define KOLVANTIRE_SPOT_AVX2 0
#endif

namespace
{
constexpr int rasterWidth = 640;
constexpr int rasterHeight = 480;
constexpr float centreX = 320.0f;
constexpr float centreY = 240.0f;
constexpr std::uint32_t opaqueBlack = 0xff000000u;

// Rows squeezed and then spotted together: a band of the raster and of the
// rows its picture comes from stays in the cache between the two fills.
constexpr int bandRows = 8;
static_assert (bandRows % 4 == 0, "a band's rows make whole rows of glow cells");

/** The coverage with which a fresh software context on the raster draws an
    image through a transform: JUCE clips its whole-raster table to the table of
    the image's transformed outline, which leaves that outline's table as it is
    (its points already lie inside the raster). */
void scanImageOutline (EdgeScan& scan, juce::Path& outline, const juce::AffineTransform& t)
{
    const juce::Rectangle<int> bounds (0, 0, rasterWidth, rasterHeight);
    outline.clear();
    outline.addRectangle (bounds);
    scan.scan (bounds, outline, t);
}

//==============================================================================
/** JUCE's transformed image fill at its default (medium) quality with an opaque
    colour, for an ARGB image onto an ARGB raster of the same size. */
struct SqueezedImageFill
{
    SqueezedImageFill (const juce::Image::BitmapData& d, const juce::Image::BitmapData& s, const juce::AffineTransform& t)
        : destination (d), source (s), inverse (t.inverted()), maxX (s.width - 1), maxY (s.height - 1),
          // A squeeze of the height alone keeps every pixel on its own column
          // and a row's pixels on one source row position, so a row's runs
          // give the same pixels drawn one by one or joined.
          unitWidth (inverse.mat00 == 1.0f && inverse.mat01 == 0.0f && inverse.mat02 == 0.0f && inverse.mat10 == 0.0f)
    {
    }

    // The fill draws over a black raster, as JUCE draws over its context's
    // black fill; here the raster is blackened only where nothing is drawn:
    // the rows without any coverage and each row's pixels before, between and
    // after its runs (which come from left to right).
    void setEdgeTableYPos (int y) noexcept
    {
        finishRow();

        while (nextRow < y)
            blacken (nextRow++, 0, rasterWidth);

        currentY = y;
        nextRow = y + 1;
        row = reinterpret_cast<std::uint32_t*> (destination.getLinePointer (y));
        drawnTo = 0;
        rowSourceKnown = false;
    }

    /** After the last run above row end: the rest of the last row and the rows below it, up to end. */
    void completeRowsBefore (int end) noexcept
    {
        finishRow();

        while (nextRow < end)
            blacken (nextRow++, 0, rasterWidth);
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

    /** Every pixel drawn here lies on the black fill, and JUCE's blend of a
        pixel over opaque black keeps its colour bytes and makes it opaque: so
        each is written as its colour bytes times level / 256 (whole from 256
        up) with alpha 255. */
    void draw (int x, int n, int level) noexcept
    {
        if (x > drawnTo)
            pixelops::fillRow (row + drawnTo, x - drawnTo, opaqueBlack);

        // No run is wider than the raster.
        n = std::min (n, rasterWidth);
        drawnTo = std::max (drawnTo, x + n);

        if (! unitWidth)
        {
            drawRun (x, n, level);
            return;
        }

        // Runs that meet at the same level are drawn as one.
        if (joined.n > 0 && joined.x + joined.n == x && joined.level == level)
        {
            joined.n += n;
            return;
        }

        drawJoined();
        joined = { x, n, level };
    }

    void drawJoined() noexcept
    {
        if (joined.n > 0)
            drawOnColumns (joined.x, joined.n, joined.level, unitWidthSourceY());

        joined.n = 0;
    }

    void blacken (int y, int from, int to) noexcept
    {
        auto* line = reinterpret_cast<std::uint32_t*> (destination.getLinePointer (y));
        pixelops::fillRow (line + from, to - from, opaqueBlack);
    }

    void finishRow() noexcept
    {
        drawJoined();

        if (row != nullptr && drawnTo < rasterWidth)
            pixelops::fillRow (row + drawnTo, rasterWidth - drawnTo, opaqueBlack);

        row = nullptr;
    }

    const std::uint8_t* at (int x, int y) const noexcept { return source.getPixelPointer (x, y); }

    void drawRun (int x, int n, int level) noexcept
    {
        auto x1 = (float) x + 0.5f, y1 = (float) currentY + 0.5f;
        auto x2 = x1 + (float) n, y2 = y1;
        inverse.transformPoints (x1, y1, x2, y2);

        Stepper sx, sy;
        sx.set ((int) (x1 * 256.0f), (int) (x2 * 256.0f), n, -128);
        sy.set ((int) (y1 * 256.0f), (int) (y2 * 256.0f), n, -128);

        // An unscaled width puts the span on whole source columns along one source row position.
        if (sx.n == x * 256 && sy.step == -1 && sx.step == 255 && sx.remainder == sx.numSteps
            && sy.remainder == sy.numSteps && x + n <= source.width)
        {
            drawOnColumns (x, n, level, sy.n);
            return;
        }

        for (int i = 0; i < n; ++i, sx.next(), sy.next())
            span[i] = sample (sx.n, sy.n);

        rasterops::bandRow (span, row + x, n, 0, level, level);
    }

    /** A span on whole source columns along source row position sourceY (in
        1/256 pixel): two source rows mixed, a row at a time. */
    void drawOnColumns (int x, int n, int level, int sourceY) noexcept
    {
        const auto loY = sourceY >> 8;
        auto* out = row + x;
        auto sourceRow = [this, x] (int y) { return reinterpret_cast<const std::uint32_t*> (at (x, y)); };

        // Above the top or below the bottom row, that row alone.
        if (loY < 0 || loY >= maxY)
            rasterops::bandRow (sourceRow (std::clamp (loY, 0, maxY)), out, n, 0, level, level);
        else if (n == 1)
            *out = rasterops::scaledOpaque (rasterops::mixPixel (*sourceRow (loY), *sourceRow (loY + 1), (std::uint32_t) (sourceY & 255)),
                                            (std::uint32_t) level);
        else if (level >= 256)
            rasterops::mixRowsOpaque (sourceRow (loY), sourceRow (loY + 1), out, n, sourceY & 255);
        else
        {
            rasterops::mixRows (sourceRow (loY), sourceRow (loY + 1), span, n, sourceY & 255);
            rasterops::bandRow (span, out, n, 0, level, level);
        }
    }

    /** The source row position drawRun steps every span of the current row
        along when the squeeze keeps the width: the row's own, from any column. */
    int unitWidthSourceY() noexcept
    {
        if (! rowSourceKnown)
        {
            auto x1 = 0.5f, y1 = (float) currentY + 0.5f;
            inverse.transformPoint (x1, y1);
            rowSourceY = (int) (y1 * 256.0f) - 128;
            rowSourceKnown = true;
        }

        return rowSourceY;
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
        std::uint32_t a, b;
        std::memcpy (&a, p, 4);
        std::memcpy (&b, p + towards, 4);
        return rasterops::mixPixel (a, b, sub);
    }

    const juce::Image::BitmapData& destination;
    const juce::Image::BitmapData& source;
    const juce::AffineTransform inverse;
    const int maxX, maxY;
    const bool unitWidth;
    struct Run
    {
        int x, n, level;
    } joined { 0, 0, 0 };
    int currentY = 0, nextRow = 0, drawnTo = 0, rowSourceY = 0;
    bool rowSourceKnown = false;
    std::uint32_t* row = nullptr;
    alignas (16) std::uint32_t span[rasterWidth];
};

//==============================================================================
/** What a row of the spot's gradient needs to find a pixel's colour. */
struct GradientRow
{
    double m10, m00, y11, y01, maxDist, invScale;
    int last;
    const juce::PixelARGB* table;
};

#if KOLVANTIRE_SPOT_AVX2
/** Colours of pixels x .. x + n - 1, four at a time, with the doubles of the
    per-pixel form; returns how many it did. */
__attribute__ ((target ("avx2")))
int gradientColoursAvx2 (const GradientRow& r, int x, int n, std::uint32_t* out) noexcept
{
    const auto m10 = _mm256_set1_pd (r.m10), m00 = _mm256_set1_pd (r.m00);
    const auto y11 = _mm256_set1_pd (r.y11), y01 = _mm256_set1_pd (r.y01);
    const auto limit = _mm256_set1_pd (r.maxDist), scale = _mm256_set1_pd (r.invScale);
    const auto magic = _mm256_set1_pd (6755399441055744.0);   // JUCE's roundToInt
    const auto steps = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);
    const auto lowHalves = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
    const auto last = _mm_set1_epi32 (r.last);
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto px = _mm256_add_pd (_mm256_set1_pd ((double) (x + i)), steps);
        const auto dy = _mm256_add_pd (_mm256_mul_pd (m10, px), y11);
        const auto dx = _mm256_add_pd (_mm256_mul_pd (m00, px), y01);
        const auto d = _mm256_add_pd (_mm256_mul_pd (dx, dx), _mm256_mul_pd (dy, dy));
        const auto rounded = _mm256_castpd_si256 (_mm256_add_pd (_mm256_mul_pd (_mm256_sqrt_pd (d), scale), magic));
        const auto outside = _mm256_castpd_si256 (_mm256_cmp_pd (d, limit, _CMP_GE_OQ));

        // The low 32 bits of each lane hold the rounded index, as roundToInt reads them.
        auto index = _mm_min_epi32 (_mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (rounded, lowHalves)), last);
        index = _mm_blendv_epi8 (index, last, _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (outside, lowHalves)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i),
                          _mm_i32gather_epi32 (reinterpret_cast<const int*> (r.table), index, 4));
    }

    return i;
}

/** gradientColoursAvx2 for an upright gradient of unit width (m10 0, m00 1):
    there a pixel's dy is the row's y11 and its dx is px + y01, exactly, so
    its distance squared is dx * dx + y11 * y11 with the row's one product.
    An outside lane's index becomes last as a double, before the indices are
    taken out. With a mirror, the colours go there too, reversed (mirror[-i] = out[i]). */
__attribute__ ((target ("avx2")))
int uprightGradientColoursAvx2 (const GradientRow& r, int x, int n, std::uint32_t* out, std::uint32_t* mirror) noexcept
{
    const auto dy2 = _mm256_set1_pd (r.y11 * r.y11), y01 = _mm256_set1_pd (r.y01);
    const auto limit = _mm256_set1_pd (r.maxDist), scale = _mm256_set1_pd (r.invScale);
    const auto magic = _mm256_set1_pd (6755399441055744.0);   // JUCE's roundToInt
    const auto lastRounded = _mm256_set1_pd (6755399441055744.0 + (double) r.last);
    const auto four = _mm256_set1_pd (4.0);
    const auto lowHalves = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
    const auto last = _mm_set1_epi32 (r.last);
    auto px = _mm256_add_pd (_mm256_set1_pd ((double) x), _mm256_set_pd (3.0, 2.0, 1.0, 0.0));
    int i = 0;

    for (; i + 4 <= n; i += 4, px = _mm256_add_pd (px, four))
    {
        const auto dx = _mm256_add_pd (px, y01);
        const auto d = _mm256_add_pd (_mm256_mul_pd (dx, dx), dy2);
        const auto rounded = _mm256_blendv_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_sqrt_pd (d), scale), magic), lastRounded,
                                               _mm256_cmp_pd (d, limit, _CMP_GE_OQ));

        // The low 32 bits of each lane hold the rounded index, as roundToInt reads them.
        const auto index = _mm_min_epi32 (_mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (rounded), lowHalves)), last);
        const auto colours = _mm_i32gather_epi32 (reinterpret_cast<const int*> (r.table), index, 4);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), colours);

        if (mirror != nullptr)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (mirror - i - 3), _mm_shuffle_epi32 (colours, 0x1b));
    }

    return i;
}
#endif

//==============================================================================
/** JUCE's fill of a transformed radial gradient: the same doubles per pixel,
    several pixels at a time, looked up in JUCE's own colour table. */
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

        // An upright spot's rows are symmetric about the raster's centre line,
        // exactly: column 639 - c lies as far out as c, so each distance's
        // colour is worked out once a row, from the right half.
        mirrored = tM10 == 0.0 && tM00 == 1.0 && lineYM01 == -319.5;
        distancesDone = 0;
    }

    // The gradient fill's levels: only 255 counts as whole in a line.
    void handleEdgeTablePixel (int x, int level) noexcept        { draw (x, 1, level); }
    void handleEdgeTablePixelFull (int x) noexcept               { draw (x, 1, 256); }
    void handleEdgeTableLine (int x, int n, int level) noexcept  { draw (x, n, level < 0xff ? level : 256); }
    void handleEdgeTableLineFull (int x, int n) noexcept         { draw (x, n, 256); }

private:
    static constexpr int centreColumn = rasterWidth / 2;

    /** Blends colours over the row from x on, scaled by level / 256 first unless level is 256. */
    void blend (const std::uint32_t* colours, int x, int n, int level) noexcept
    {
        // The spot's edges come a pixel at a time: one pixel is not worth a row loop.
        if (n == 1)
        {
            row[x] = pixelops::blendPixel (row[x], level < 256 ? pixelops::scalePixel (colours[0], (std::uint32_t) level) : colours[0]);
            return;
        }

        if (level < 256)
        {
            if (colours != span)
                std::copy (colours, colours + n, span);

            rasterops::scaleRow (span, n, level);
            colours = span;
        }

        rasterops::blendImageRow (colours, row + x, n);
    }

    void draw (int x, int n, int level) noexcept
    {
        // No run is wider than the raster.
        n = std::min (n, rasterWidth);

        if (! mirrored)
        {
            computeColours (x, n, span);
            blend (span, x, n, level);
            return;
        }

        // Distance d from the centre line is column 320 + d on the right and
        // 319 - d on the left: each distance's colour is put in both columns.
        const auto needed = std::min (std::max (centreColumn - x, x + n - centreColumn), centreColumn);

        if (needed > distancesDone)
        {
            computeColours (centreColumn + distancesDone, needed - distancesDone, rowColours + centreColumn + distancesDone,
                            rowColours + centreColumn - 1 - distancesDone);
            distancesDone = needed;
        }

        blend (rowColours + x, x, n, level);
    }

    int indexFor (double distanceSquared) const noexcept
    {
        return distanceSquared >= maxDist ? last : std::min (last, juce::roundToInt (std::sqrt (distanceSquared) * invScale));
    }

    /** Colours of pixels x .. x + n - 1 of the current row into out, and
        when mirror is given, in reverse order from there down as well
        (mirror[-i] = out[i]). */
    void computeColours (int x, int n, std::uint32_t* out, std::uint32_t* mirror = nullptr) noexcept
    {
        int i = 0;
        int reversed = 0;

       #if KOLVANTIRE_SPOT_AVX2
        if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        {
            const GradientRow r { tM10, tM00, lineYM11, lineYM01, maxDist, invScale, last, table };

            if (tM10 == 0.0 && tM00 == 1.0)
                reversed = i = uprightGradientColoursAvx2 (r, x, n, out, mirror);
            else
                i = gradientColoursAvx2 (r, x, n, out);
        }
       #endif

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

        if (mirror != nullptr)
            for (int k = reversed; k < n; ++k)
                mirror[-k] = out[k];
    }

    const juce::Image::BitmapData& destination;
    const juce::PixelARGB* table;
    const int last;
    const double gx1, gy1;
    const juce::AffineTransform inverse;
    double maxDist = 0.0, invScale = 0.0, tM10 = 0.0, tM00 = 0.0, lineYM01 = 0.0, lineYM11 = 0.0;
    std::uint32_t* row = nullptr;
    bool mirrored = false;
    int distancesDone = 0;
    alignas (16) std::uint32_t span[rasterWidth];
    alignas (16) std::uint32_t rowColours[rasterWidth];   // of a mirrored row, the columns worked out so far
};

/** Would JUCE draw the image with this transform as a plain whole-pixel blit? */
bool drawnAsBlit (const juce::AffineTransform& t) noexcept
{
    return std::abs (t.mat01) < 0.002f && std::abs (t.mat10) < 0.002f
        && std::abs (t.mat00 - 1.0f) < 0.002f && std::abs (t.mat11 - 1.0f) < 0.002f;
}

/** The squeeze drawPowerTransition draws the picture through. */
juce::AffineTransform squeezeFor (float hScale, float vScale) noexcept
{
    // As the context would take it: the user transform moved to the context's origin.
    return juce::AffineTransform::scale (hScale, vScale, centreX, centreY).translated (0.0f, 0.0f);
}
} // namespace

bool markSqueezeSourceRows (float hScale, float vScale, bool* rows, int height) noexcept
{
    const auto squeeze = squeezeFor (hScale, vScale);

    // A blit reads rows shifted by a whole offset, a singular squeeze none;
    // a squeeze that turns rows into columns is not one the ramps make.
    if (height != rasterHeight || drawnAsBlit (squeeze) || squeeze.isSingularity() || squeeze.mat01 != 0.0f
        || squeeze.mat10 != 0.0f)
        return false;

    std::fill (rows, rows + height, false);

    // The rows the picture's outline can cover, a row over at each end; each
    // reads the two source rows about its centre's position, as
    // SqueezedImageFill steps it (the same for every column, the squeeze
    // keeping rows level), clamped to the picture.
    const auto inverse = squeeze.inverted();
    const auto outline = juce::Rectangle<float> (0.0f, 0.0f, (float) rasterWidth, (float) rasterHeight).transformedBy (squeeze);
    const auto first = std::max ((int) std::floor (outline.getY()) - 1, 0);
    const auto end = std::min ((int) std::ceil (outline.getBottom()) + 1, height);

    for (int y = first; y < end; ++y)
    {
        auto x = 0.5f, sourceY = (float) y + 0.5f;
        inverse.transformPoint (x, sourceY);

        // Positions beyond int's range read the first or last row.
        const auto position = std::clamp (sourceY * 256.0f, -65536.0f, (float) (height + 1) * 256.0f);
        const auto loY = ((int) position - 128) >> 8;

        for (int r = loY - 1; r <= loY + 2; ++r)
            rows[std::clamp (r, 0, height - 1)] = true;
    }

    return true;
}

bool Tube::drawPowerTransition (float hScale, float vScale, float brightness)
{
    // Every pixel of the raster is written anew below, so rather than copied
    // the picture moves: the scratch image takes it, which leaves there what
    // the copy would have left, and the raster takes the scratch image's pixels.
    std::swap (screenImage, scratchImage);

    const auto squeeze = squeezeFor (hScale, vScale);

    // The spot: a round radial gradient squeezed into an ellipse a little
    // larger than what is left of the picture, drawn as a context with that
    // gradient as its fill and the squeeze as its transform would draw it.
    const auto spotShown = brightness > 0.0f;
    const auto rx = hScale * (float) rasterWidth * 0.5f + 5.0f;
    const auto ry = vScale * (float) rasterHeight * 0.5f + 5.0f;

    const auto context = juce::AffineTransform::scale (1.0f, ry / rx, 0.0f, centreY).translated (0.0f, 0.0f);
    const auto fillTransform = juce::AffineTransform().followedBy (context).translated (-0.5f, -0.5f);
    const juce::Rectangle<int> clip (0, 0, rasterWidth, rasterHeight);
    const auto shapeTransform = juce::AffineTransform().followedBy (context);

    // Set only when there is a spot to draw.
    auto& gradient = spotGradient;
    auto& ellipse = spotEllipse;
    ellipse.clear();

    if (spotShown)
    {
        setTwoStopGradient (gradient, juce::Colour::fromFloatRGBA (0.95f, 1.0f, 0.97f, brightness), { centreX, centreY },
                            juce::Colour (0x00ffffffu), { centreX + rx, centreY }, true);
        gradient.multiplyOpacity (1.0f);
        ellipse.addEllipse (centreX - rx, centreY - rx, 2.0f * rx, 2.0f * rx);
    }

    // Degenerate spots (no height, or none to the raster) are left to JUCE itself.
    const auto spotByJuce = spotShown
                         && (! ellipse.getBoundsTransformed (shapeTransform).getSmallestIntegerContainer().intersects (clip)
                             || fillTransform.isOnlyTranslation() || fillTransform.isSingularity());

    // JUCE sizes its colour table from the gradient's length on screen; it never passes 256 entries here.
    juce::PixelARGB colours[256];
    auto entries = 1;

    if (spotShown && ! spotByJuce)
    {
        spotScan.scan (clip, ellipse, shapeTransform);

        const auto length = gradient.point1.transformedBy (fillTransform).getDistanceFrom (gradient.point2.transformedBy (fillTransform));
        entries = juce::jlimit (1, 256, 3 * (int) length);
        gradient.createLookupTable (colours, entries);
    }

    auto sumGlowCells = false;

    {
        const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData copy (scratchImage, juce::Image::BitmapData::readOnly);
        auto line = [&screen] (int y) { return reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y)); };

        // Nearly unscaled, JUCE blits the picture at a rounded whole-pixel
        // offset, unless the offset has a sizeable fraction.
        const auto tx = (int) (squeeze.getTranslationX() * 256.0f);
        const auto ty = (int) (squeeze.getTranslationY() * 256.0f);
        const auto blit = drawnAsBlit (squeeze) && ((tx | ty) & 224) == 0;
        const auto dx = (tx + 128) >> 8, dy = (ty + 128) >> 8;

        SqueezedImageFill squeezeFill (screen, copy, squeeze);

        // A collapsed picture (a scale of 0) draws nothing, as in JUCE.
        const auto squeezed = ! blit && ! squeeze.isSingularity();

        if (squeezed)
            scanImageOutline (edgeScan, squeezeOutline, squeeze);

        std::optional<SpotFill> spotFill;

        if (spotShown && ! spotByJuce)
            spotFill.emplace (screen, gradient, fillTransform, colours, entries);

        // The glow's cells summed from each band's finished rows, unless JUCE
        // draws the spot over all of them afterwards.
        sumGlowCells = ! spotByJuce && glowSized (screen);

        // The raster in bands of rows: each band squeezed, then its spot drawn
        // over it while its rows are still in the cache. Each fill draws a row
        // from its own table row alone, so the pixels are those of the whole
        // squeeze followed by the whole spot.
        for (int band = 0; band < rasterHeight; band += bandRows)
        {
            const auto end = std::min (band + bandRows, rasterHeight);

            if (blit)
            {
                // Over the black fill a blitted pixel keeps its colour bytes and becomes opaque.
                for (int y = band; y < end; ++y)
                {
                    if (y - dy >= 0 && y - dy < rasterHeight)
                        rasterops::bandRow (reinterpret_cast<const std::uint32_t*> (copy.getLinePointer (y - dy)), line (y),
                                            rasterWidth, dx, 256, 256);
                    else
                        pixelops::fillRow (line (y), rasterWidth, opaqueBlack);
                }
            }
            else
            {
                if (squeezed)
                    edgeScan.iterateRows (squeezeFill, band, end);

                squeezeFill.completeRowsBefore (end);
            }

            if (spotFill)
                spotScan.iterateRows (*spotFill, band, end);

            if (sumGlowCells)
                for (int y = band; y < end; ++y)
                    sumGlowCellsEndingAt (screen, y);
        }
    }

    if (spotByJuce)
    {
        juce::Graphics g (screenImage);
        g.setGradientFill (gradient);
        g.addTransform (context);
        g.fillEllipse (centreX - rx, centreY - rx, 2.0f * rx, 2.0f * rx);
    }

    return sumGlowCells;
}

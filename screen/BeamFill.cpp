#include "BeamFill.h"
#include "PixelOps.h"
#include "VectorLevel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined (__SSE2__)
 #include <immintrin.h>
 #define KOLVANTIRE_BEAM_LANES 1
#else
 #define KOLVANTIRE_BEAM_LANES 0
#endif

#if KOLVANTIRE_BEAM_LANES && defined (__x86_64__) && defined (__GNUC__)
 #define KOLVANTIRE_BEAM_AVX2 1
#else
 #define KOLVANTIRE_BEAM_AVX2 0
#endif

namespace beamfill
{

namespace
{
using Coverage = juce::RenderingHelpers::FloatRectangleRasterisingInfo;

// The walk over a float rectangle's edges and inside that JUCE's software
// renderer makes for a rectangle clipped to one clip rectangle (here the whole
// image), calling the same five kinds of operation.
template <class Renderer>
void walk (const Coverage& f, int clipRight, int clipBottom, Renderer& r)
{
    constexpr int clipLeft = 0, clipTop = 0;

    if (! (f.totalBottom > clipTop && f.totalTop < clipBottom && f.totalRight > clipLeft && f.totalLeft < clipRight))
        return;

    if (f.isOnePixelWide())
    {
        if (f.topAlpha != 0 && f.totalTop >= clipTop)
        {
            r.setRow (f.totalTop);
            r.pixel (f.left, f.topAlpha);
        }

        const auto y1 = std::max (clipTop, f.top);
        const auto y2 = std::min (f.bottom, clipBottom);

        if (y2 - y1 > 0)
            r.rectangle (f.left, y1, 1, y2 - y1, 255);

        if (f.bottomAlpha != 0 && f.bottom < clipBottom)
        {
            r.setRow (f.bottom);
            r.pixel (f.left, f.bottomAlpha);
        }

        return;
    }

    const auto clippedLeft = std::max (f.left, clipLeft);
    const auto clippedWidth = std::min (f.right, clipRight) - clippedLeft;
    const auto doLeftAlpha = f.leftAlpha != 0 && f.totalLeft >= clipLeft;
    const auto doRightAlpha = f.rightAlpha != 0 && f.right < clipRight;

    if (f.topAlpha != 0 && f.totalTop >= clipTop)
    {
        r.setRow (f.totalTop);
        if (doLeftAlpha)        r.pixel (f.totalLeft, f.getTopLeftCornerAlpha());
        if (clippedWidth > 0)   r.line (clippedLeft, clippedWidth, f.topAlpha);
        if (doRightAlpha)       r.pixel (f.right, f.getTopRightCornerAlpha());
    }

    const auto y1 = std::max (clipTop, f.top);
    const auto y2 = std::min (f.bottom, clipBottom);
    const auto h = y2 - y1;

    if (h == 1)
    {
        r.setRow (y1);
        if (doLeftAlpha)        r.pixel (f.totalLeft, f.leftAlpha);
        if (clippedWidth > 0)   r.line (clippedLeft, clippedWidth, 255);
        if (doRightAlpha)       r.pixel (f.right, f.rightAlpha);
    }
    else if (h > 1)
    {
        if (doLeftAlpha)        r.rectangle (f.totalLeft, y1, 1, h, f.leftAlpha);
        if (clippedWidth > 0)   r.rectangle (clippedLeft, y1, clippedWidth, h, 255);
        if (doRightAlpha)       r.rectangle (f.right, y1, 1, h, f.rightAlpha);
    }

    if (f.bottomAlpha != 0 && f.bottom < clipBottom)
    {
        r.setRow (f.bottom);
        if (doLeftAlpha)        r.pixel (f.totalLeft, f.getBottomLeftCornerAlpha());
        if (clippedWidth > 0)   r.line (clippedLeft, clippedWidth, f.bottomAlpha);
        if (doRightAlpha)       r.pixel (f.right, f.getBottomRightCornerAlpha());
    }
}

// A single anti-aliased pixel blends the colour scaled by its coverage; whole
// lines and rectangles first scale the colour by (coverage + 1) / 256.
juce::PixelARGB scaledForPixel (juce::PixelARGB colour, int alpha) noexcept
{
    juce::PixelARGB p (0, 0, 0, 0);
    p.blend (colour, (juce::uint32) alpha);   // onto transparent black: the scaled colour itself
    return p;
}

juce::PixelARGB scaledForLine (juce::PixelARGB colour, int alpha) noexcept
{
    colour.multiplyAlpha (alpha);
    return colour;
}

// Blends straight into the image, one pixel at a time.
struct PixelRenderer
{
    const juce::Image::BitmapData& image;
    juce::PixelARGB colour;
    juce::PixelARGB* row = nullptr;

    juce::PixelARGB* at (int x, int y) const noexcept
    {
        return reinterpret_cast<juce::PixelARGB*> (image.getPixelPointer (x, y));
    }

    void setRow (int y) noexcept                       { row = at (0, y); }
    void pixel (int x, int alpha) noexcept             { row[x].blend (colour, (juce::uint32) alpha); }

    // Runs of pixels go through the row blend: an opaque colour replaces, any other blends.
    void line (int x, int w, int alpha) noexcept
    {
        pixelops::blendRow (reinterpret_cast<std::uint32_t*> (reinterpret_cast<std::uint8_t*> (row) + x * 4), w,
                            scaledForLine (colour, alpha).getNativeARGB());
    }

    void rectangle (int x, int y, int w, int h, int alpha) noexcept
    {
        const auto p = scaledForLine (colour, alpha).getNativeARGB();
        for (int j = 0; j < h; ++j)
            pixelops::blendRow (reinterpret_cast<std::uint32_t*> (image.getPixelPointer (x, y + j)), w, p);
    }
};

#if KOLVANTIRE_BEAM_LANES
constexpr int laneCount = 8;

// What one rectangle does to eight neighbouring pixels of a row: every byte b
// becomes min (255, source + ((b * keep) >> 8)). Untouched pixels have
// source 0 and keep 256, which leaves them as they are. The 16-bit factors are
// kept in the order in which bytes widen to 16 bits: pixels 0, 1, 4, 5 (low
// halves) and 2, 3, 6, 7 (high halves).
struct Lanes
{
    alignas (32) std::uint8_t source[laneCount * 4];
    alignas (32) std::uint16_t keepLow[16];
    alignas (32) std::uint16_t keepHigh[16];

    void clear() noexcept
    {
        static const Lanes untouched = []
        {
            Lanes l;
            std::fill (std::begin (l.source), std::end (l.source), (std::uint8_t) 0);
            std::fill (std::begin (l.keepLow), std::end (l.keepLow), (std::uint16_t) 256);
            std::fill (std::begin (l.keepHigh), std::end (l.keepHigh), (std::uint16_t) 256);
            return l;
        }();

        *this = untouched;
    }

    void set (int lane, juce::PixelARGB p) noexcept
    {
        const auto argb = p.getNativeARGB();
        std::memcpy (source + lane * 4, &argb, 4);

        const auto keep = (std::uint16_t) (256 - p.getAlpha());
        const std::uint16_t four[4] = { keep, keep, keep, keep };
        std::memcpy (((lane & 2) == 0 ? keepLow : keepHigh) + ((lane & 4) != 0 ? 8 : 0) + (lane & 1) * 4, four, sizeof (four));
    }
};

// Rows with the same effect, as a run: a rectangle has at most a top row, a
// run of inside rows and a bottom row.
struct Run
{
    int start = 0, end = 0;
    Lanes lanes;
};

// Records what a rectangle's walk would do, as runs of lanes.
struct Planner
{
    Planner (int first, juce::PixelARGB c) noexcept : firstLane (first), colour (c) {}

    int firstLane;
    juce::PixelARGB colour;
    Run runs[3];
    int runCount = 0;
    Run* current = nullptr;
    bool fits = true;

    Run* runFor (int start, int end) noexcept
    {
        for (int i = 0; i < runCount; ++i)
            if (runs[i].start == start && runs[i].end == end)
                return runs + i;

        if (runCount == 3)
        {
            fits = false;
            return nullptr;
        }

        auto* run = runs + runCount++;
        run->start = start;
        run->end = end;
        run->lanes.clear();
        return run;
    }

    void put (Run* run, int x, int w, juce::PixelARGB p) noexcept
    {
        if (run == nullptr || x < firstLane || x + w > firstLane + laneCount)
        {
            fits = false;
            return;
        }

        for (int i = 0; i < w; ++i)
            run->lanes.set (x - firstLane + i, p);
    }

    void setRow (int y) noexcept                                  { current = runFor (y, y + 1); }
    void pixel (int x, int alpha) noexcept                        { put (current, x, 1, scaledForPixel (colour, alpha)); }
    void line (int x, int w, int alpha) noexcept                  { put (current, x, w, scaledForLine (colour, alpha)); }
    void rectangle (int x, int y, int w, int h, int alpha) noexcept { put (runFor (y, y + h), x, w, scaledForLine (colour, alpha)); }
};

inline __m128i blendFour (__m128i pixels, const std::uint8_t* source, const std::uint16_t* keepLow,
                          const std::uint16_t* keepHigh) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto lo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (pixels, zero),
                                                     _mm_load_si128 (reinterpret_cast<const __m128i*> (keepLow))), 8);
    const auto hi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (pixels, zero),
                                                     _mm_load_si128 (reinterpret_cast<const __m128i*> (keepHigh))), 8);
    return _mm_adds_epu8 (_mm_packus_epi16 (lo, hi), _mm_load_si128 (reinterpret_cast<const __m128i*> (source)));
}

// Rows first .. first + count - 1 of eight pixels starting at p, each through the given rectangles in order.
void blendRows (std::uint8_t* p, int lineStride, int count, const Lanes* const* lanes, int lanesCount) noexcept
{
    for (int row = 0; row < count; ++row, p += lineStride)
    {
        auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 16));

        for (int k = 0; k < lanesCount; ++k)
        {
            const auto& l = *lanes[k];
            a = blendFour (a, l.source, l.keepLow, l.keepHigh);
            b = blendFour (b, l.source + 16, l.keepLow + 8, l.keepHigh + 8);
        }

        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), a);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p + 16), b);
    }
}

#if KOLVANTIRE_BEAM_AVX2
__attribute__ ((target ("avx2")))
void blendRowsAvx2 (std::uint8_t* p, int lineStride, int count, const Lanes* const* lanes, int lanesCount) noexcept
{
    const auto zero = _mm256_setzero_si256();

    for (int row = 0; row < count; ++row, p += lineStride)
    {
        auto v = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));

        for (int k = 0; k < lanesCount; ++k)
        {
            const auto& l = *lanes[k];
            const auto lo = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (v, zero),
                                                                   _mm256_load_si256 (reinterpret_cast<const __m256i*> (l.keepLow))), 8);
            const auto hi = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (v, zero),
                                                                   _mm256_load_si256 (reinterpret_cast<const __m256i*> (l.keepHigh))), 8);
            v = _mm256_adds_epu8 (_mm256_packus_epi16 (lo, hi), _mm256_load_si256 (reinterpret_cast<const __m256i*> (l.source)));
        }

        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), v);
    }
}
#endif

using RowBlender = void (*) (std::uint8_t*, int, int, const Lanes* const*, int) noexcept;

RowBlender rowBlender() noexcept
{
   #if KOLVANTIRE_BEAM_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return blendRowsAvx2;
   #endif
    return blendRows;
}
#endif
} // namespace

void fillRect (const juce::Image::BitmapData& image, juce::Rectangle<float> area, juce::PixelARGB colour) noexcept
{
    PixelRenderer renderer { image, colour };
    walk (Coverage (area), image.width, image.height, renderer);
}

void fillColumn (const juce::Image::BitmapData& image, int x, const Column& column) noexcept
{
   #if KOLVANTIRE_BEAM_LANES
    const auto firstLane = x - 2;

    if (firstLane >= 0 && firstLane + laneCount <= image.width && image.pixelStride == 4
        && vectorlevel::atLeast (vectorlevel::Level::sse2))
    {
        Planner plans[3] { { firstLane, column.colours[0] }, { firstLane, column.colours[1] }, { firstLane, column.colours[2] } };
        bool fits = true;

        for (int k = 0; k < 3; ++k)
        {
            walk (Coverage (column.areas[k]), image.width, image.height, plans[k]);
            fits = fits && plans[k].fits;
        }

        if (fits)
        {
            // Rows where the same rectangles apply in the same way form segments.
            int edges[18];
            int edgeCount = 0;

            for (const auto& plan : plans)
                for (int i = 0; i < plan.runCount; ++i)
                {
                    edges[edgeCount++] = plan.runs[i].start;
                    edges[edgeCount++] = plan.runs[i].end;
                }

            std::sort (edges, edges + edgeCount);
            const auto blend = rowBlender();

            for (int e = 0; e + 1 < edgeCount; ++e)
            {
                const auto from = edges[e], to = edges[e + 1];

                if (from == to)
                    continue;

                const Lanes* active[3];
                int activeCount = 0;

                for (const auto& plan : plans)
                    for (int i = 0; i < plan.runCount; ++i)
                        if (from >= plan.runs[i].start && from < plan.runs[i].end)
                            active[activeCount++] = &plan.runs[i].lanes;

                if (activeCount > 0)
                    blend (image.getPixelPointer (firstLane, from), image.lineStride, to - from, active, activeCount);
            }

            return;
        }
    }
   #else
    juce::ignoreUnused (x);
   #endif

    for (int k = 0; k < 3; ++k)
        fillRect (image, column.areas[k], column.colours[k]);
}


//==============================================================================
namespace
{
// Records what a rectangle's walk does, as up to three runs of rows (its top
// row, its inside, its bottom row), each with a colour for every pixel within
// reach of the column. Fails for a pixel out of reach.
template <class Run, int reach>
struct RunRecorder
{
    Run* runs;            // room for three
    int count = 0;
    int column, rect;
    juce::PixelARGB colour;
    Run* current = nullptr;
    bool fits = true;
    bool clear = false;   // a colour of alpha 0 that still adds something

    Run* runFor (int top, int bottom) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (runs[i].top == top && runs[i].bottom == bottom)
                return runs + i;

        if (count == 3)
        {
            fits = false;
            return nullptr;
        }

        // Field by field: a whole new Run built on the stack and copied in
        // costs loads that straddle the stores just made.
        auto* run = runs + count++;
        run->top = (std::int16_t) top;
        run->bottom = (std::int16_t) bottom;
        run->column = (std::int16_t) column;
        run->rect = (std::int16_t) rect;
        run->first = 2 * reach + 1;
        run->last = -1;
        std::fill (std::begin (run->colours), std::end (run->colours), 0u);
        run->lanes = 0;
        run->followsOn = false;
        return run;
    }

    void put (Run* run, int x, int w, juce::PixelARGB p) noexcept
    {
        const auto first = x - (column - reach);

        if (run == nullptr || first < 0 || first + w > 2 * reach + 1)
        {
            fits = false;
            return;
        }

        const auto argb = p.getNativeARGB();

        if (argb == 0)
            return;   // blending nothing leaves the pixel as it is

        clear = clear || (argb >> 24) == 0;

        for (int i = first; i < first + w; ++i)
            run->colours[i] = argb;

        run->lanes = (std::uint16_t) (run->lanes | (((1u << w) - 1) << first));

        run->first = (std::int16_t) std::min ((int) run->first, first);
        run->last = (std::int16_t) std::max ((int) run->last, first + w - 1);
    }

    void setRow (int y) noexcept                                    { current = runFor (y, y + 1); }
    void pixel (int x, int alpha) noexcept                          { put (current, x, 1, scaledForPixel (colour, alpha)); }
    void line (int x, int w, int alpha) noexcept                    { put (current, x, w, scaledForLine (colour, alpha)); }
    void rectangle (int x, int y, int w, int h, int alpha) noexcept { put (runFor (y, y + h), x, w, scaledForLine (colour, alpha)); }
};

// A pixel's blends in 16-bit lanes: every byte b becomes min ((b * keep) >> 8) + a, 255),
// with keep = 256 - alpha and the colour byte a held as a << 8. b * keep never
// exceeds 65280, and adding a << 8 with saturation passes 65535 exactly when the
// byte would pass 255, so shifting back down gives the clamped byte.
//
// A strip holds, per slot, the factors of its eight pixels (four bytes each)
// and of padPixels pixels either side, followed by their shifted colour bytes.
constexpr int padPixels = 6;
constexpr int addsAt = 4 * (8 + 2 * padPixels);   // from a pixel's factors to its colour bytes
constexpr int slotValues = 2 * addsAt;
constexpr int stripAt = 4 * padPixels;            // the strip's first pixel within a slot

// Four pixels' blends packed one after another (see blendPackedRows): 16 factors, 16 colour bytes.
constexpr int packedValues = 32;

inline std::uint32_t blendPlain (std::uint32_t pixel, const std::uint16_t* keep, const std::uint16_t* add) noexcept
{
    std::uint32_t result = 0;

    for (int k = 0; k < 4; ++k)
    {
        const auto b = (pixel >> (8 * k)) & 0xffu;
        result |= std::min (((b * keep[k]) >> 8) + (std::uint32_t) (add[k] >> 8), 255u) << (8 * k);
    }

    return result;
}

// What drawing a strip's rows with one set of blends needs.
struct StripBlends
{
    const std::uint16_t* wash;     // one slot's values, alike for every pixel; null: no wash
    const std::uint16_t* strip;    // the strip's first pixel in its first slot
    std::uint32_t slots;           // a bit for each slot to blend, in order from the lowest
};

// Rows 0 .. rows-1 of n pixels (at most eight) starting at p, one pixel at a
// time: the form without vector lanes, and the strip of a width's last pixels.
void blendStripPlain (std::uint8_t* p, int lineStride, int rows, int n, const StripBlends& b) noexcept
{
    for (int y = 0; y < rows; ++y, p += lineStride)
    {
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t v;
            std::memcpy (&v, p + 4 * i, 4);

            if (b.wash != nullptr)
                v = blendPlain (v, b.wash, b.wash + addsAt);

            for (auto m = b.slots; m != 0; m &= m - 1)
            {
                const auto* values = b.strip + __builtin_ctz (m) * slotValues;
                v = blendPlain (v, values + 4 * i, values + addsAt + 4 * i);
            }

            std::memcpy (p + 4 * i, &v, 4);
        }
    }
}

#if KOLVANTIRE_BEAM_LANES
inline __m128i blendLanes (__m128i v, __m128i keep, __m128i add) noexcept
{
    return _mm_srli_epi16 (_mm_adds_epu16 (_mm_mullo_epi16 (v, keep), add), 8);
}

inline __m128i load128 (const std::uint16_t* p) noexcept
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
}

void blendStripSse2 (std::uint8_t* p, int lineStride, int rows, int n, const StripBlends& b) noexcept
{
    if (n < 8)
        return blendStripPlain (p, lineStride, rows, n, b);

    const auto zero = _mm_setzero_si128();

    for (int y = 0; y < rows; ++y, p += lineStride)
    {
        const auto first = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        const auto second = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 16));

        // Two pixels per register, each byte in a 16-bit lane, in pixel order.
        __m128i v[4] = { _mm_unpacklo_epi8 (first, zero), _mm_unpackhi_epi8 (first, zero),
                         _mm_unpacklo_epi8 (second, zero), _mm_unpackhi_epi8 (second, zero) };

        if (b.wash != nullptr)
            for (auto& lanes : v)
                lanes = blendLanes (lanes, load128 (b.wash), load128 (b.wash + addsAt));

        for (auto m = b.slots; m != 0; m &= m - 1)
        {
            const auto* values = b.strip + __builtin_ctz (m) * slotValues;

            for (int i = 0; i < 4; ++i)
                v[i] = blendLanes (v[i], load128 (values + 8 * i), load128 (values + addsAt + 8 * i));
        }

        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_packus_epi16 (v[0], v[1]));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p + 16), _mm_packus_epi16 (v[2], v[3]));
    }
}
#endif

#if KOLVANTIRE_BEAM_AVX2
__attribute__ ((target ("avx2"))) inline __m256i blendLanesAvx2 (__m256i v, __m256i keep, __m256i add) noexcept
{
    return _mm256_srli_epi16 (_mm256_adds_epu16 (_mm256_mullo_epi16 (v, keep), add), 8);
}

// blendLanesAvx2's three instructions on v's own register. Written with the
// intrinsics, the slot loop below leaves each row's result in a new register
// and copies it back (GCC 12), spilling some: about a fifth more instructions.
__attribute__ ((target ("avx2"))) inline void blendInPlaceAvx2 (__m256i& v, __m256i keep, __m256i add) noexcept
{
    asm ("vpmullw %1, %0, %0\n\t"
         "vpaddusw %2, %0, %0\n\t"
         "vpsrlw $8, %0, %0"
         : "+x" (v)
         : "x" (keep), "x" (add));
}

__attribute__ ((target ("avx2"))) inline __m256i load256 (const std::uint16_t* p) noexcept
{
    return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p));
}

// Pixels 0..3 and 4..7, each byte in a 16-bit lane, in pixel order.
__attribute__ ((target ("avx2"))) inline void loadPixels (const std::uint8_t* p, __m256i& low, __m256i& high) noexcept
{
    low = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));
    high = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 16)));
}

// packus interleaves the two halves by 128-bit lane; put the pixels back in order.
__attribute__ ((target ("avx2"))) inline void storePixels (std::uint8_t* p, __m256i low, __m256i high) noexcept
{
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), _mm256_permute4x64_epi64 (_mm256_packus_epi16 (low, high), 0xd8));
}

// Rows of eight pixels through the same blends, `Rows` of them side by side:
// each blend depends on the one before, so more rows give the processor more
// independent chains to interleave.
template <std::size_t Rows>
__attribute__ ((target ("avx2"))) inline void blendRowsAvx2 (std::uint8_t* p, int lineStride, const StripBlends& b) noexcept
{
    __m256i low[Rows], high[Rows];

    for (std::size_t r = 0; r < Rows; ++r)
        loadPixels (p + (int) r * lineStride, low[r], high[r]);

    if (b.wash != nullptr)
    {
        const auto keep = load256 (b.wash), add = load256 (b.wash + addsAt);

        for (std::size_t r = 0; r < Rows; ++r)
        {
            low[r] = blendLanesAvx2 (low[r], keep, add);
            high[r] = blendLanesAvx2 (high[r], keep, add);
        }
    }

    for (auto m = b.slots; m != 0; m &= m - 1)
    {
        const auto* values = b.strip + __builtin_ctz (m) * slotValues;
        const auto keep0 = load256 (values), keep1 = load256 (values + 16);
        const auto add0 = load256 (values + addsAt), add1 = load256 (values + addsAt + 16);

        for (std::size_t r = 0; r < Rows; ++r)
        {
            blendInPlaceAvx2 (low[r], keep0, add0);
            blendInPlaceAvx2 (high[r], keep1, add1);
        }
    }

    for (std::size_t r = 0; r < Rows; ++r)
        storePixels (p + (int) r * lineStride, low[r], high[r]);
}

__attribute__ ((target ("avx2")))
void blendStripAvx2 (std::uint8_t* p, int lineStride, int rows, int n, const StripBlends& b) noexcept
{
    if (n < 8)
        return blendStripPlain (p, lineStride, rows, n, b);

    int y = 0;

    for (; y + 4 <= rows; y += 4, p += 4 * lineStride)
        blendRowsAvx2<4> (p, lineStride, b);

    if (y + 2 <= rows)
    {
        blendRowsAvx2<2> (p, lineStride, b);
        y += 2;
        p += 2 * lineStride;
    }

    if (y < rows)
        blendRowsAvx2<1> (p, lineStride, b);
}
#endif

#if KOLVANTIRE_BEAM_AVX2
// Four pixels of a strip through blends packed for them: each pixel's own
// blends in order, one after another, so that a pixel with fewer blends than
// its neighbours has gaps (no blend: factor 256, colour 0) only at the end.
// The first `whole` packed blends have no gaps and hold, per 16-bit lane,
// keep << 8 and the colour byte a: the high half of b * (keep << 8) is
// (b * keep) >> 8, and a byte-saturating add clamps at 255, so two
// instructions give min ((b * keep) >> 8 + a, 255). keep << 8 fits 16 bits
// for every real blend (alpha at least 1), not for a gap's 256: the `gapped`
// blends that follow hold keep and a << 8 as the strips do.

template <std::size_t Rows>
__attribute__ ((target ("avx2"))) inline void blendPackedRows (std::uint8_t* p, int lineStride, const std::uint16_t* packed,
                                                              int whole, int gapped) noexcept
{
    __m256i v[Rows];

    for (std::size_t r = 0; r < Rows; ++r)
        v[r] = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + (int) r * lineStride)));

    for (int s = 0; s < whole; ++s, packed += packedValues)
    {
        const auto keep = load256 (packed), add = load256 (packed + 16);

        for (std::size_t r = 0; r < Rows; ++r)
            v[r] = _mm256_adds_epu8 (_mm256_mulhi_epu16 (v[r], keep), add);
    }

    for (int s = 0; s < gapped; ++s, packed += packedValues)
    {
        const auto keep = load256 (packed), add = load256 (packed + 16);

        for (std::size_t r = 0; r < Rows; ++r)
            blendInPlaceAvx2 (v[r], keep, add);
    }

    for (std::size_t r = 0; r < Rows; ++r)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p + (int) r * lineStride),
                          _mm_packus_epi16 (_mm256_castsi256_si128 (v[r]), _mm256_extracti128_si256 (v[r], 1)));
}

__attribute__ ((target ("avx2")))
void blendPackedAvx2 (std::uint8_t* p, int lineStride, int rows, const std::uint16_t* packed, int whole, int gapped) noexcept
{
    int y = 0;

    for (; y + 8 <= rows; y += 8, p += 8 * lineStride)
        blendPackedRows<8> (p, lineStride, packed, whole, gapped);

    if (y + 4 <= rows)
    {
        blendPackedRows<4> (p, lineStride, packed, whole, gapped);
        y += 4;
        p += 4 * lineStride;
    }

    if (y + 2 <= rows)
    {
        blendPackedRows<2> (p, lineStride, packed, whole, gapped);
        y += 2;
        p += 2 * lineStride;
    }

    if (y < rows)
        blendPackedRows<1> (p, lineStride, packed, whole, gapped);
}
#endif

using StripBlender = void (*) (std::uint8_t*, int, int, int, const StripBlends&) noexcept;

StripBlender stripBlender() noexcept
{
   #if KOLVANTIRE_BEAM_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return blendStripAvx2;
   #endif
   #if KOLVANTIRE_BEAM_LANES
    if (vectorlevel::atLeast (vectorlevel::Level::sse2))
        return blendStripSse2;
   #endif
    return blendStripPlain;
}
} // namespace

Sweep::Sweep (int w, int h)
    : width (std::max (w, 1)),
      height (std::max (h, 1)),
      stripCount ((width + 7) / 8),
      rowWords ((height + 1 + 63) / 64),
      columns ((size_t) width),
      runs ((size_t) width * 9),
      events ((size_t) width * 36),
      firstEvent ((size_t) stripCount * (size_t) (height + 1), none),
      eventRows ((size_t) stripCount * (size_t) rowWords, 0),
      blends ((size_t) (slotCount + 1) * slotValues),   // and a slot that never blends, past the last
      packed ((size_t) 2 * (slotCount + 1) * packedValues)
{
    static_assert (slotCount <= 32, "one bit per slot");
    static_assert (padPixels == 2 * reach, "a rectangle's pixels reach this far outside the strip");

    // No blend anywhere: factor 256, colour 0.
    for (size_t i = 0; i < blends.size(); ++i)
        blends[i] = (std::uint16_t) (i % slotValues < addsAt ? 256 : 0);
}

bool Sweep::fitsIndices() const noexcept
{
    return runs.size() < none && events.size() < none && height < 0x7fff && width < 0x7fff;
}

std::int64_t Sweep::coveredRows (int imageHeight) const noexcept
{
    std::int64_t rows = 0;

    for (const auto& column : columns)
        for (const auto& area : column.areas)
            rows += (std::int64_t) juce::jlimit (0.0f, (float) imageHeight, area.getBottom())
                  - (std::int64_t) juce::jlimit (0.0f, (float) imageHeight, area.getY());

    return rows;
}

bool Sweep::plan (int imageHeight) noexcept
{
    runCount = 0;
    packable = true;

    for (int x = 0; x < width; ++x)
    {
        for (int k = 0; k < 3; ++k)
        {
            RunRecorder<Run, reach> recorder { runs.data() + runCount, 0, x, k, columns[(size_t) x].colours[k] };
            walk (Coverage (columns[(size_t) x].areas[k]), width, imageHeight, recorder);

            if (! recorder.fits)
                return false;

            packable = packable && ! recorder.clear;

            auto* previous = static_cast<Run*> (nullptr);

            for (int i = 0; i < recorder.count; ++i)
            {
                const auto& run = recorder.runs[i];

                if (run.first > run.last)
                    continue;   // blends nothing

                auto& kept = runs[(size_t) runCount++];

                if (&kept != &run)
                    kept = run;    // never ahead of where the recorder wrote

                kept.followsOn = previous != nullptr && previous->bottom == kept.top;
                previous = &kept;
            }
        }
    }

    return true;
}

void Sweep::listEvents() noexcept
{
    // The arrays and the count held in locals: the compiler need not load
    // them again after each store into the lists.
    const auto* const runData = runs.data();
    auto* const eventData = events.data();
    auto* const heads = firstEvent.data();
    auto* const bits = eventRows.data();
    const auto stripRows = (size_t) (height + 1), stripWords = (size_t) rowWords;
    const auto lastPixel = width - 1;
    int count = 0;

    // A rectangle's runs follow one another down its rows (top row, inside,
    // bottom row): where one takes over from the last, the slots it shares
    // with it just change their blend. Within a strip's row the events of
    // different rectangles touch different slots, so their order is free.
    auto add = [&] (int r, EventKind kind, int row)
    {
        const auto& run = runData[r];
        const auto first = std::max (run.column - reach + run.first, 0) / 8;
        const auto last = std::min (run.column - reach + run.last, lastPixel) / 8;

        // Taking over touches the last run's pixels too.
        const auto& before = kind == takeOver ? runData[r - 1] : run;
        const auto from = std::min (first, std::max (before.column - reach + before.first, 0) / 8);
        const auto to = std::max (last, std::min (before.column - reach + before.last, lastPixel) / 8);

        // The row's head and bit word in each strip, a strip's rows apart.
        auto* head = heads + (size_t) from * stripRows + (size_t) row;
        auto* word = bits + (size_t) from * stripWords + ((unsigned) row >> 6);
        const auto bit = std::uint64_t (1) << ((unsigned) row & 63u);

        for (int strip = from; strip <= to; ++strip, head += stripRows, word += stripWords)
        {
            eventData[count] = { (Index) r, kind, *head };
            *head = (Index) count++;
            *word |= bit;
        }
    };

    for (int r = 0; r < runCount; ++r)
    {
        const auto& run = runData[r];
        add (r, run.followsOn ? takeOver : start, run.top);

        if (r + 1 == runCount || ! runData[r + 1].followsOn)
            add (r, end, run.bottom);
    }

    eventCount = count;
}

namespace
{
// A blend's factors and shifted colour bytes for one pixel, as the strips hold them.
inline void setBlend (std::uint16_t* pixel, std::uint32_t colour) noexcept
{
    const auto keeps = (std::uint64_t) (256 - (colour >> 24)) * 0x0001000100010001ull;
    std::memcpy (pixel, &keeps, 8);

   #if KOLVANTIRE_BEAM_LANES
    // Zero bytes below the colour bytes: each one shifted up by 8 in its 16-bit lane.
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (pixel + addsAt), _mm_unpacklo_epi8 (_mm_setzero_si128(), _mm_cvtsi32_si128 ((int) colour)));
   #else
    const auto adds = ((std::uint64_t) (colour & 0xffu) << 8) | ((std::uint64_t) (colour & 0xff00u) << 16)
                    | ((std::uint64_t) (colour & 0xff0000u) << 24) | ((std::uint64_t) (colour & 0xff000000u) << 32);
    std::memcpy (pixel + addsAt, &adds, 8);
   #endif
}

} // namespace

inline void Sweep::applyEvent (int strip, const Event& event, StripState& state) noexcept
{
    // A run's pixels take its colours, no blend where it has none; an ending
    // run's pixels go back to no blend. The same for every pixel within reach,
    // whatever the strip's bounds: those outside it land in the padding.
    const auto& run = runs[(size_t) event.run];
    const auto keep = event.kind == end ? 0u : ~0u;
    const auto column = run.column - strip * 8 + reach;   // among the strip's columns
    const auto rect = 3 * column + run.rect;

    // Along the pixels the slot steps back one column's worth, the pixel on by one.
    auto* pixel = blends.data() + slotOf (0, run.rect) * slotValues + stripAt + (column - 2 * reach) * 4;
    constexpr auto step = 4 - 3 * slotValues;

   #if KOLVANTIRE_BEAM_LANES
    // Four pixels at a time: each one's factors and colour bytes go to a slot of their own.
    const auto zero = _mm_setzero_si128();

    for (int j = 0; j < span; j += 4)
    {
        const auto colours = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (run.colours + j)),
                                            _mm_set1_epi32 ((int) keep));
        const auto factor = _mm_sub_epi32 (_mm_set1_epi32 (256), _mm_srli_epi32 (colours, 24));
        const auto factors = _mm_or_si128 (factor, _mm_slli_epi32 (factor, 16));
        const __m128i keeps[2] = { _mm_unpacklo_epi32 (factors, factors), _mm_unpackhi_epi32 (factors, factors) };
        const __m128i adds[2] = { _mm_unpacklo_epi8 (zero, colours), _mm_unpackhi_epi8 (zero, colours) };

        for (int i = 0; i < 4 && j + i < span; ++i, pixel += step)
        {
            const auto k = (i & 1) == 0 ? keeps[i / 2] : _mm_unpackhi_epi64 (keeps[i / 2], keeps[i / 2]);
            const auto a = (i & 1) == 0 ? adds[i / 2] : _mm_unpackhi_epi64 (adds[i / 2], adds[i / 2]);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (pixel), k);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (pixel + addsAt), a);
        }
    }
   #else
    for (int j = 0; j < span; ++j, pixel += step)
        setBlend (pixel, run.colours[j] & keep);
   #endif

    const auto lanes = (((unsigned) run.lanes << column) >> (2 * reach)) & 0xffu & keep;
    state.changed |= state.lanes[rect] | lanes;
    state.lanes[rect] = (std::uint8_t) lanes;

    // The rectangle's slot bit for every pixel it reaches, set where it blends.
    static constexpr auto slotBits = []
    {
        std::array<std::array<std::uint32_t, 8>, stripRects> bits {};

        for (int r = 0; r < stripRects; ++r)
            for (int i = 0; i < 8; ++i)
                if (r - 3 * i >= 0 && r - 3 * i < slotCount)
                    bits[(size_t) r][(size_t) i] = 1u << (r - 3 * i);

        return bits;
    }();

    const auto& bits = slotBits[(size_t) rect];

   #if KOLVANTIRE_BEAM_LANES
    const auto all = _mm_set1_epi32 ((int) lanes);

    for (int i = 0; i < 8; i += 4)
    {
        const auto pick = _mm_setr_epi32 (1 << i, 2 << i, 4 << i, 8 << i);
        const auto set = _mm_cmpeq_epi32 (_mm_and_si128 (all, pick), pick);
        const auto bit = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bits.data() + i));
        auto* own = reinterpret_cast<__m128i*> (state.pixelSlots + i);
        _mm_store_si128 (own, _mm_or_si128 (_mm_andnot_si128 (bit, _mm_load_si128 (own)), _mm_and_si128 (bit, set)));
    }
   #else
    for (int i = 0; i < 8; ++i)
        state.pixelSlots[i] = (state.pixelSlots[i] & ~bits[(size_t) i]) | (bits[(size_t) i] & (0u - ((lanes >> i) & 1u)));
   #endif
}

#if KOLVANTIRE_BEAM_AVX2
__attribute__ ((target ("avx2,popcnt,bmi")))
#endif
void Sweep::packHalf (const std::uint16_t* strip, StripState& state, int half, const std::uint16_t* wash) noexcept
{
   #if KOLVANTIRE_BEAM_AVX2
    auto* out = packed.data() + half * (slotCount + 1) * packedValues;
    auto lead = 0;

    if (wash != nullptr)
    {
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out), load256 (wash));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + 16), load256 (wash + 16));
        lead = 1;
    }

    const auto* own = state.pixelSlots + half * 4;
    int fewest = slotCount, most = 0;

    for (int j = 0; j < 4; ++j)
    {
        const auto c = __builtin_popcount (own[j]);
        fewest = std::min (fewest, c);
        most = std::max (most, c);
    }

    // Row by row, each pixel's next blend as the strip holds it; a pixel
    // that has had all of its own takes the slot past the last, which never
    // blends (factor 256, colour 0). The rows that every pixel has blends in
    // go into the two-instruction form.
    std::uint32_t left[4];
    const std::uint16_t* from[4];

    for (int j = 0; j < 4; ++j)
    {
        left[j] = own[j] | (1u << slotCount);
        from[j] = strip + (half * 4 + j) * 4;   // the pixel in the first slot
    }

    for (int r = 0; r < most; ++r)
    {
        auto* to = out + (lead + r) * packedValues;
        const auto shift = r < fewest ? 8 : 0;

        for (int j = 0; j < 4; ++j)
        {
            const auto* values = from[j] + __builtin_ctz (left[j]) * slotValues;
            left[j] = (left[j] & (left[j] - 1)) | (1u << slotCount);

            std::uint64_t keeps, adds;
            std::memcpy (&keeps, values, 8);
            std::memcpy (&adds, values + addsAt, 8);
            keeps <<= shift;   // each factor below 256, so no lane spills into the next
            adds >>= shift;    // each lane's low byte is 0
            std::memcpy (to + 4 * j, &keeps, 8);
            std::memcpy (to + 16 + 4 * j, &adds, 8);
        }
    }

    state.changed &= ~(0xfu << (4 * half));
    state.packedWhole[half] = lead + fewest;
    state.packedCount[half] = lead + most;
   #else
    juce::ignoreUnused (strip, state, half, wash);
   #endif
}

void Sweep::drawStrips (const juce::Image::BitmapData& image, int washAlpha) noexcept
{
    const auto blendStrip = stripBlender();

    std::uint16_t wash[slotValues];

    for (int i = 0; i < 32; ++i)
    {
        wash[i] = (std::uint16_t) (256 - washAlpha);
        wash[addsAt + i] = (std::uint16_t) (i % 4 == 3 ? washAlpha << 8 : 0);
    }

   #if KOLVANTIRE_BEAM_AVX2
    const auto packs = packable && vectorlevel::atLeast (vectorlevel::Level::avx2);
    alignas (32) std::uint16_t packedWash[packedValues];

    for (int i = 0; i < 16; ++i)
    {
        packedWash[i] = (std::uint16_t) ((256 - washAlpha) << 8);
        packedWash[16 + i] = (std::uint16_t) (i % 4 == 3 ? washAlpha : 0);
    }
   #endif

    for (int strip = 0; strip < stripCount; ++strip)
    {
        StripState state;

        StripBlends b { washAlpha > 0 ? wash : nullptr, blends.data() + stripAt, 0 };

        auto* heads = firstEvent.data() + (size_t) strip * (size_t) (height + 1);
        auto* rowBits = eventRows.data() + (size_t) strip * (size_t) rowWords;
        const auto n = std::min (8, width - strip * 8);

        // The next row from y on with events, or past the last row.
        auto nextEventRow = [&] (int y)
        {
            for (auto word = y / 64; word < rowWords; ++word)
            {
                const auto bits = rowBits[word] & (~std::uint64_t (0) << (word == y / 64 ? y % 64 : 0));

                if (bits != 0)
                    return word * 64 + __builtin_ctzll (bits);
            }

            return height + 1;
        };

        auto applyRow = [&] (int y)
        {
            for (auto e = std::exchange (heads[y], none); e != none; e = events[(size_t) e].next)
                applyEvent (strip, events[(size_t) e], state);
        };

        for (int y = 0; y < height;)
        {
            applyRow (y);

            // Until the next event the strip's blends stay as they are.
            const auto next = std::min (nextEventRow (y + 1), height);

           #if KOLVANTIRE_BEAM_AVX2
            if (packs && n == 8 && next - y >= packedRows)
            {
                // Enough rows to pay for packing each half's blends pixel by pixel.
                for (int half = 0; half < 2; ++half)
                {
                    if ((state.changed >> (4 * half)) & 0xfu)
                        packHalf (b.strip, state, half, washAlpha > 0 ? packedWash : nullptr);

                    const auto whole = state.packedWhole[half], count = state.packedCount[half];

                    if (count > 0)
                        blendPackedAvx2 (image.getPixelPointer (strip * 8 + half * 4, y), image.lineStride, next - y,
                                         packed.data() + half * (slotCount + 1) * packedValues, whole, count - whole);
                }

                y = next;
                continue;
            }
           #endif

            b.slots = 0;

            for (const auto own : state.pixelSlots)
                b.slots |= own;

            if (b.slots != 0 || b.wash != nullptr)
                blendStrip (image.getPixelPointer (strip * 8, y), image.lineStride, next - y, n, b);

            y = next;
        }

        // Runs that reach the last row end after it: the strip goes back to no blend.
        applyRow (height);
        std::fill (rowBits, rowBits + rowWords, 0);
    }
}

Sweep::Form Sweep::draw (const juce::Image::BitmapData& image, int washAlpha) noexcept
{
    washAlpha = std::clamp (washAlpha, 0, 255);

    // Strips pay for every row of the image; a thin trace costs less column by column.
    if (image.width == width && image.height == height && image.pixelStride == 4 && fitsIndices()
        && coveredRows (image.height) * 4 >= (std::int64_t) width * height && plan (image.height))
    {
        listEvents();
        drawStrips (image, washAlpha);
        return Form::strips;
    }

    for (int y = 0; y < image.height; ++y)
        pixelops::fadeRow (reinterpret_cast<std::uint32_t*> (image.getLinePointer (y)), image.width, washAlpha);

    for (int x = 0; x < std::min (width, image.width); ++x)
        fillColumn (image, x, columns[(size_t) x]);

    return Form::columns;
}

} // namespace beamfill

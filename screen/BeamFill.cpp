#include "BeamFill.h"
#include "PixelOps.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <immintrin.h>
 #define KOLVANTIRE_BEAM_LANES 1
#else
 #define KOLVANTIRE_BEAM_LANES 0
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

#if defined (__x86_64__) && defined (__GNUC__)
 #define KOLVANTIRE_BEAM_AVX2 1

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
#else
 #define KOLVANTIRE_BEAM_AVX2 0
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

} // namespace beamfill

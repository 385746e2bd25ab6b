#include "CompositePlan.h"
#include "GlassOps.h"

#include <algorithm>
#include <cstring>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_PLAN_AVX2 1
#else
 #define KOLVANTIRE_PLAN_AVX2 0
#endif

namespace glass
{

namespace
{
constexpr int cellCount = glowColumns * glowRows;
constexpr int rasterPixels = rasterWidth * rasterHeight;
constexpr int planeSize = cellCount + 8;
constexpr std::uint32_t runBits = 0x7ffff;   // a group's raster indexes, below its lane bits

int rowOf (int m) noexcept      { return m / rasterWidth; }
int columnOf (int m) noexcept   { return m % rasterWidth; }
int cellOf (int m) noexcept     { return (rowOf (m) / 4) * glowColumns + columnOf (m) / 4; }
} // namespace

CompositePlan::CompositePlan()
    : scaledGlow ((size_t) planeSize * 3, 0.0f)
{
}

void CompositePlan::build (const Tables& t, int w, int h)
{
    width = w;
    height = h;
    loose = 0;
    rows.assign ((size_t) std::max (h, 0), Row());
    finishedPixels.clear();
    groups.clear();

    // Bezel and glass pixels do not depend on the frame: worked out with any raster.
    const std::uint32_t blackPixel = 0xff000000u;
    const CompositeSettings none;

    for (int y = 0; y < h; ++y)
    {
        auto& row = rows[(size_t) y];
        const auto* map = t.screenMap + (size_t) y * (size_t) w;
        const auto rowOffset = (size_t) y * (size_t) w;

        int begin = 0;

        while (begin < w && map[begin] < 0)
            ++begin;

        int end = begin;

        while (end < w && map[end] >= 0)
            ++end;

        auto rest = end;

        while (rest < w && map[rest] < 0)
            ++rest;

        // Anything but glass, raster, glass: pixel by pixel.
        row.byPixel = rest < w || (end > begin && end - begin < 8);

        if (row.byPixel)
            continue;

        if (begin == end)
            begin = end = w;

        row.rasterBegin = begin;
        row.rasterEnd = end;
        row.finished = (int) finishedPixels.size();

        for (int x = 0; x < w; ++x)
            if (x < begin || x >= end)
                finishedPixels.push_back (compositePixel (reinterpret_cast<const std::uint8_t*> (&blackPixel), 0, scaledGlow.data(),
                                                          t, none, rowOffset + (size_t) x, x));

        // Adding a highlight of 0 leaves a channel as it is.
        row.highlightBegin = end;
        row.highlightEnd = begin;

        for (int x = begin; x < end; ++x)
            if (t.highlight[rowOffset + (size_t) x] != 0.0f)
            {
                row.highlightBegin = std::min (row.highlightBegin, x);
                row.highlightEnd = x + 1;
            }

        row.firstGroup = (int) groups.size();

        for (int x = begin; x < end; x += 8)
        {
            // The last group ends with the row's raster pixels.
            const auto* m = map + std::min (x, end - 8);

            const auto first = m[0];
            auto second = -1;
            std::uint32_t indexes = 0, secondLanes = 0, firstColumn = 0, lastColumn = 0;
            bool byPixel = false;

            for (int k = 0; k < 8; ++k)
            {
                auto inRun = [&] (int run) { return rowOf (m[k]) == rowOf (run) && m[k] >= run && m[k] - run < 8; };

                if (second < 0 && ! inRun (first))
                    second = m[k];

                const auto isSecond = ! inRun (first);
                byPixel = byPixel || (isSecond && ! inRun (second));

                indexes |= (std::uint32_t) ((m[k] - (isSecond ? second : first)) & 7) << (3 * k);
                secondLanes |= (isSecond ? 1u : 0u) << k;
                firstColumn |= (columnOf (m[k]) == 0 ? 1u : 0u) << k;
                lastColumn |= (columnOf (m[k]) == rasterWidth - 1 ? 1u : 0u) << k;
            }

            if (second < 0)
                second = first;

            // The fringe reads one pixel either side of each run.
            for (const auto run : { first, second })
                byPixel = byPixel || run < 1 || run + 9 > rasterPixels;

            Group g;
            g.first = (std::uint32_t) first | firstColumn << 19 | (byPixel ? 1u : 0u) << 27;
            g.second = (std::uint32_t) second | lastColumn << 19;
            g.lanes = indexes | secondLanes << 24;
            g.firstCell = (std::uint16_t) cellOf (first);
            g.secondCell = (std::uint16_t) cellOf (second);
            loose += byPixel ? 1 : 0;
            groups.push_back (g);
        }

        row.groupCount = (int) groups.size() - row.firstGroup;
    }

    // Groups past the last that a frame only looks at to prefetch.
    groups.resize (groups.size() + prefetchDistance);
}

bool CompositePlan::covers (int w, int h, int rasterStride) const noexcept
{
    return w == width && h == height && (int) rows.size() == h && rasterStride == rasterWidth * 4;
}

#if KOLVANTIRE_PLAN_AVX2
namespace
{
// clampToByte on eight lanes, but for negatives: limited to 255 first (NaN stays
// NaN and truncates to INT_MIN), then truncated. Packing with saturation takes
// negatives to 0 (see packPixels).
__attribute__ ((target ("avx2"))) inline __m256i toBytesUnlessNegative (__m256 v) noexcept
{
    return _mm256_cvttps_epi32 (_mm256_min_ps (_mm256_set1_ps (255.0f), v));
}

// Opaque pixels from each lane's red, green and blue, at most 255 and maybe
// negative: the packs saturate them to bytes (negatives to 0), leaving each
// 128-bit half holding its four blues, greens, reds and alphas in turn, which
// the shuffle interleaves into pixels.
__attribute__ ((target ("avx2"))) inline __m256i packPixels (__m256i r, __m256i g, __m256i b) noexcept
{
    const auto blueGreen = _mm256_packs_epi32 (b, g);
    const auto redAlpha = _mm256_packs_epi32 (r, _mm256_set1_epi32 (255));
    const auto bytes = _mm256_packus_epi16 (blueGreen, redAlpha);
    const auto order = _mm256_setr_epi8 (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                         0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8 (bytes, order);
}

__attribute__ ((target ("avx2"))) inline __m256i laneMask (std::uint32_t bits) noexcept
{
    const auto lanes = _mm256_setr_epi32 (1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_set1_epi32 ((int) bits), lanes), lanes);
}

__attribute__ ((target ("avx2"))) inline __m256i pixelsAt (const std::uint8_t* raster, int m, int shift, __m256i index) noexcept
{
    return _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (raster + m * 4 + shift)), index);
}

// The scaled halo of eight lanes of a run, whose lanes lie `cells` on from the run's cell.
__attribute__ ((target ("avx2"))) inline __m256 haloAt (const float* plane, int cell, __m256i cells) noexcept
{
    return _mm256_permutevar8x32_ps (_mm256_loadu_ps (plane + cell), cells);
}

// Lane columns run on from the run's column, within one raster row, so their
// cells run on from the run's cell: the run's column within its cell (a raster
// row holds whole cells) plus the index, over four.
__attribute__ ((target ("avx2"))) inline __m256i cellsOf (int m, __m256i index) noexcept
{
    return _mm256_srli_epi32 (_mm256_add_epi32 (index, _mm256_set1_epi32 (m & 3)), 2);
}

// level * glow, each colour of the interleaved cells into a plane of its own:
// eight cells' 24 values loaded as three vectors, and each colour's eight taken
// from the three by blends and put in order.
static_assert (cellCount % 8 == 0, "whole vectors of cells");

__attribute__ ((target ("avx2"))) void scaleGlow (const float* glow, float level, float* planes) noexcept
{
    const auto factor = _mm256_set1_ps (level);
    const auto blueOrder = _mm256_setr_epi32 (0, 3, 6, 1, 4, 7, 2, 5);
    const auto greenOrder = _mm256_setr_epi32 (1, 4, 7, 2, 5, 0, 3, 6);
    const auto redOrder = _mm256_setr_epi32 (2, 5, 0, 3, 6, 1, 4, 7);

    for (int cell = 0; cell < cellCount; cell += 8)
    {
        const auto a = _mm256_loadu_ps (glow + cell * 3);
        const auto b = _mm256_loadu_ps (glow + cell * 3 + 8);
        const auto c = _mm256_loadu_ps (glow + cell * 3 + 16);

        const auto blue = _mm256_blend_ps (_mm256_blend_ps (a, b, 0x92), c, 0x24);
        const auto green = _mm256_blend_ps (_mm256_blend_ps (a, b, 0x24), c, 0x49);
        const auto red = _mm256_blend_ps (_mm256_blend_ps (a, b, 0x49), c, 0x92);

        _mm256_storeu_ps (planes + cell, _mm256_mul_ps (factor, _mm256_permutevar8x32_ps (blue, blueOrder)));
        _mm256_storeu_ps (planes + planeSize + cell, _mm256_mul_ps (factor, _mm256_permutevar8x32_ps (green, greenOrder)));
        _mm256_storeu_ps (planes + 2 * planeSize + cell, _mm256_mul_ps (factor, _mm256_permutevar8x32_ps (red, redOrder)));
    }
}

} // namespace

// What a frame's groups share, in registers.
struct CompositeKernel
{
    const std::uint8_t* raster;
    const float* planes;
    __m256 brightness;
    __m256 stripes[3][3];   // [x mod 3 of the first lane][red, green, blue]

    // Each pixel's red, green or blue byte moved to the bottom of its lane.
    __m256i redBytes, greenBytes, blueBytes;
    __m256i indexShifts;

    __attribute__ ((target ("avx2"))) void setUp() noexcept
    {
        blueBytes = _mm256_setr_epi8 (0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1,
                                      0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
        greenBytes = _mm256_add_epi32 (blueBytes, _mm256_set1_epi32 (1));   // -1 stays negative: the lane stays 0
        redBytes = _mm256_add_epi32 (blueBytes, _mm256_set1_epi32 (2));
        indexShifts = _mm256_setr_epi32 (0, 3, 6, 9, 12, 15, 18, 21);
    }

    // s * (halo + source) * stripe + black level, then + highlight, in that order, as bytes.
    __attribute__ ((target ("avx2"))) static __m256i channel (__m256 s, __m256 halo, __m256i byte, __m256 stripe, float blackLevel, const float* highlight) noexcept
    {
        auto v = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (s, _mm256_add_ps (halo, _mm256_cvtepi32_ps (byte))), stripe),
                                _mm256_set1_ps (blackLevel));

        if (highlight != nullptr)
            v = _mm256_add_ps (v, _mm256_loadu_ps (highlight));

        return toBytesUnlessNegative (v);
    }

    template <bool fringe>
    __attribute__ ((target ("avx2"), always_inline)) inline void group (const float* shading, const float* highlight, const __m256* stripe,
                                                                        std::uint32_t first, std::uint32_t second, std::uint32_t lanes,
                                                                        int cell, int cell2, std::uint32_t* out) const noexcept
    {
        const auto index = _mm256_and_si256 (_mm256_srlv_epi32 (_mm256_set1_epi32 ((int) lanes), indexShifts), _mm256_set1_epi32 (7));
        const auto secondLanes = lanes >> 24;
        const auto run = (int) (first & runBits), run2 = (int) (second & runBits);

        auto centre = pixelsAt (raster, run, 0, index);
        const auto cells = cellsOf (run, index);
        auto blue = haloAt (planes, cell, cells);
        auto green = haloAt (planes + planeSize, cell, cells);
        auto red = haloAt (planes + 2 * planeSize, cell, cells);
        __m256i right = centre, left = centre;

        if constexpr (fringe)
        {
            right = pixelsAt (raster, run, 4, index);
            left = pixelsAt (raster, run, -4, index);
        }

        if (secondLanes != 0)
        {
            const auto mask = laneMask (secondLanes);
            const auto maskPs = _mm256_castsi256_ps (mask);
            const auto cells2 = cellsOf (run2, index);
            centre = _mm256_blendv_epi8 (centre, pixelsAt (raster, run2, 0, index), mask);
            blue = _mm256_blendv_ps (blue, haloAt (planes, cell2, cells2), maskPs);
            green = _mm256_blendv_ps (green, haloAt (planes + planeSize, cell2, cells2), maskPs);
            red = _mm256_blendv_ps (red, haloAt (planes + 2 * planeSize, cell2, cells2), maskPs);

            if constexpr (fringe)
            {
                right = _mm256_blendv_epi8 (right, pixelsAt (raster, run2, 4, index), mask);
                left = _mm256_blendv_epi8 (left, pixelsAt (raster, run2, -4, index), mask);
            }
            else
            {
                right = left = centre;
            }
        }

        // The fringe never reads past the raster's first and last columns.
        if constexpr (fringe)
        {
            if (((first | second) >> 19 & 0xff) != 0)
            {
                left = _mm256_blendv_epi8 (left, centre, laneMask ((first >> 19) & 0xff));
                right = _mm256_blendv_epi8 (right, centre, laneMask ((second >> 19) & 0xff));
            }
        }

        const auto s = _mm256_mul_ps (brightness, _mm256_loadu_ps (shading));

        const auto r = channel (s, red, _mm256_shuffle_epi8 (right, redBytes), stripe[0], 2.5f, highlight);
        const auto g = channel (s, green, _mm256_shuffle_epi8 (centre, greenBytes), stripe[1], 5.0f, highlight);
        const auto b = channel (s, blue, _mm256_shuffle_epi8 (left, blueBytes), stripe[2], 4.5f, highlight);

        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out), packPixels (r, g, b));
    }
};
#endif

#if KOLVANTIRE_PLAN_AVX2
struct CompositeGroups
{
    template <bool fringe>
    __attribute__ ((target ("avx2"))) static void draw (const CompositePlan& plan, const CompositeKernel& kernel, const std::uint8_t* raster,
                                                        const float* glow, const Tables& t, const CompositeSettings& settings,
                                                        std::uint8_t* output, int outputStride) noexcept
    {
        const auto width = plan.width, height = plan.height;
        const auto& rows = plan.rows;
        const auto& groups = plan.groups;
        const auto& finishedPixels = plan.finishedPixels;
        constexpr auto prefetchDistance = CompositePlan::prefetchDistance;

        for (int y = 0; y < height; ++y)
        {
            const auto& row = rows[(size_t) y];
            auto* out = reinterpret_cast<std::uint32_t*> (output + (size_t) y * (size_t) outputStride);
            const auto rowOffset = (size_t) y * (size_t) width;

            if (row.byPixel)
            {
                for (int x = 0; x < width; ++x)
                    out[x] = compositePixel (raster, rasterWidth * 4, glow, t, settings, rowOffset + (size_t) x, x);

                continue;
            }

            const auto* finished = finishedPixels.data() + row.finished;
            std::memcpy (out, finished, (size_t) row.rasterBegin * 4);
            std::memcpy (out + row.rasterEnd, finished + row.rasterBegin, (size_t) (width - row.rasterEnd) * 4);

            const auto* shading = t.shading + rowOffset;
            const auto* highlight = t.highlight + rowOffset;
            const auto* g = groups.data() + row.firstGroup;
            const auto last = row.groupCount - 1;
            auto x = row.rasterBegin;
            auto phase = x % 3;

            for (int k = 0; k <= last; ++k, ++g)
            {
                if (k == last)
                {
                    x = row.rasterEnd - 8;
                    phase = x % 3;
                }

                // The raster a few groups on, fetched while these are worked out.
                _mm_prefetch (reinterpret_cast<const char*> (raster + (g[prefetchDistance].first & runBits) * 4), _MM_HINT_T0);

                if ((g->first >> 27) != 0)
                {
                    for (int i = x; i < x + 8; ++i)
                        out[i] = compositePixel (raster, rasterWidth * 4, glow, t, settings, rowOffset + (size_t) i, i);
                }
                else
                {
                    const auto lit = x < row.highlightEnd && x + 8 > row.highlightBegin;
                    kernel.group<fringe> (shading + x, lit ? highlight + x : nullptr, kernel.stripes[phase], g->first, g->second,
                                          g->lanes, g->firstCell, g->secondCell, out + x);
                }

                x += 8;
                phase = phase == 0 ? 2 : phase - 1;   // (phase + 8) mod 3
            }
        }
    }
};
#endif

#if KOLVANTIRE_PLAN_AVX2
__attribute__ ((target ("avx2")))
#endif
void CompositePlan::composite (const std::uint8_t* raster, const float* glow, const Tables& t,
                               const CompositeSettings& settings, std::uint8_t* output, int outputStride) noexcept
{
   #if KOLVANTIRE_PLAN_AVX2
    // The halo times its level, as each pixel would multiply it.
    auto* planes = scaledGlow.data();

    scaleGlow (glow, settings.glowLevel, planes);

    CompositeKernel kernel;
    kernel.setUp();
    kernel.raster = raster;
    kernel.planes = planes;
    kernel.brightness = _mm256_set1_ps (settings.brightness);

    for (int phase = 0; phase < 3; ++phase)
        for (int k = 0; k < 3; ++k)
        {
            float lanes[8];

            for (int lane = 0; lane < 8; ++lane)
                lanes[lane] = stripeWeights (phase + lane)[k];

            kernel.stripes[phase][k] = _mm256_loadu_ps (lanes);
        }

    if (settings.fringe != 0)
        CompositeGroups::draw<true> (*this, kernel, raster, glow, t, settings, output, outputStride);
    else
        CompositeGroups::draw<false> (*this, kernel, raster, glow, t, settings, output, outputStride);
   #else
    compositeRowsScalar (raster, rasterWidth * 4, glow, t, settings, output, outputStride, width, height);
   #endif
}


} // namespace glass

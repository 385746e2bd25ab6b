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
}

bool CompositePlan::covers (int w, int h, int rasterStride) const noexcept
{
    return w == width && h == height && (int) rows.size() == h && rasterStride == rasterWidth * 4;
}

#if KOLVANTIRE_PLAN_AVX2
namespace
{
__attribute__ ((target ("avx2"))) inline __m256i toBytes (__m256 v) noexcept
{
    // clampToByte on eight lanes: limited to 255 first (NaN stays NaN and truncates to
    // INT_MIN), truncated, then negatives to 0.
    const auto limited = _mm256_min_ps (_mm256_set1_ps (255.0f), v);
    return _mm256_max_epi32 (_mm256_cvttps_epi32 (limited), _mm256_setzero_si256());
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

// s * (halo + source) * stripe + black level, then + highlight, in that order, as bytes.
__attribute__ ((target ("avx2"))) inline __m256i channel (__m256 s, __m256 halo, __m256i source, int shift, __m256 stripe,
                                                          __m256 blackLevel, const float* highlight) noexcept
{
    const auto byte = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (source, shift), _mm256_set1_epi32 (0xff)));
    auto v = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (s, _mm256_add_ps (halo, byte)), stripe), blackLevel);

    if (highlight != nullptr)
        v = _mm256_add_ps (v, _mm256_loadu_ps (highlight));

    return toBytes (v);
}

__attribute__ ((target ("avx2")))
void compositeGroup (const std::uint8_t* raster, const float* planes, int planeStride, const float* shading,
                     const float* highlight, float brightness, bool fringe, const __m256 (&stripes)[3],
                     int first, int second, std::uint32_t lanes, int cell, int cell2,
                     std::uint32_t firstColumn, std::uint32_t lastColumn, std::uint32_t* out) noexcept
{
    const auto index = _mm256_and_si256 (_mm256_srlv_epi32 (_mm256_set1_epi32 ((int) lanes), _mm256_setr_epi32 (0, 3, 6, 9, 12, 15, 18, 21)),
                                         _mm256_set1_epi32 (7));
    const auto secondLanes = lanes >> 24;

    auto centre = pixelsAt (raster, first, 0, index);
    const auto cells = cellsOf (first, index);
    auto blue = haloAt (planes, cell, cells);
    auto green = haloAt (planes + planeStride, cell, cells);
    auto red = haloAt (planes + 2 * planeStride, cell, cells);
    __m256i right = centre, left = centre;

    if (fringe)
    {
        right = pixelsAt (raster, first, 4, index);
        left = pixelsAt (raster, first, -4, index);
    }

    if (secondLanes != 0)
    {
        const auto mask = laneMask (secondLanes);
        const auto maskPs = _mm256_castsi256_ps (mask);
        const auto cells2 = cellsOf (second, index);
        centre = _mm256_blendv_epi8 (centre, pixelsAt (raster, second, 0, index), mask);
        blue = _mm256_blendv_ps (blue, haloAt (planes, cell2, cells2), maskPs);
        green = _mm256_blendv_ps (green, haloAt (planes + planeStride, cell2, cells2), maskPs);
        red = _mm256_blendv_ps (red, haloAt (planes + 2 * planeStride, cell2, cells2), maskPs);

        if (fringe)
        {
            right = _mm256_blendv_epi8 (right, pixelsAt (raster, second, 4, index), mask);
            left = _mm256_blendv_epi8 (left, pixelsAt (raster, second, -4, index), mask);
        }
        else
        {
            right = left = centre;
        }
    }

    // The fringe never reads past the raster's first and last columns.
    if (fringe && (firstColumn | lastColumn) != 0)
    {
        left = _mm256_blendv_epi8 (left, centre, laneMask (firstColumn));
        right = _mm256_blendv_epi8 (right, centre, laneMask (lastColumn));
    }

    const auto s = _mm256_mul_ps (_mm256_set1_ps (brightness), _mm256_loadu_ps (shading));

    const auto r = channel (s, red, right, 16, stripes[0], _mm256_set1_ps (2.5f), highlight);
    const auto g = channel (s, green, centre, 8, stripes[1], _mm256_set1_ps (5.0f), highlight);
    const auto b = channel (s, blue, left, 0, stripes[2], _mm256_set1_ps (4.5f), highlight);

    const auto packed = _mm256_or_si256 (_mm256_or_si256 (_mm256_set1_epi32 ((int) 0xff000000u), _mm256_slli_epi32 (r, 16)),
                                         _mm256_or_si256 (_mm256_slli_epi32 (g, 8), b));
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out), packed);
}
} // namespace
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

    for (int cell = 0; cell < cellCount; ++cell)
        for (int k = 0; k < 3; ++k)
            planes[k * planeSize + cell] = settings.glowLevel * glow[cell * 3 + k];

    __m256 stripes[3][3];   // [x mod 3 of the first lane][red, green, blue]

    for (int phase = 0; phase < 3; ++phase)
        for (int k = 0; k < 3; ++k)
        {
            float lanes[8];

            for (int lane = 0; lane < 8; ++lane)
                lanes[lane] = stripeWeights (phase + lane)[k];

            stripes[phase][k] = _mm256_loadu_ps (lanes);
        }

    const auto fringe = settings.fringe != 0;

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

        for (int k = 0; k < row.groupCount; ++k)
        {
            const auto& g = groups[(size_t) (row.firstGroup + k)];
            const auto x = k < row.groupCount - 1 ? row.rasterBegin + 8 * k : row.rasterEnd - 8;
            const auto first = (int) (g.first & Group::indexBits);
            const auto second = (int) (g.second & Group::indexBits);

            if ((g.first >> 27) != 0)
            {
                for (int i = x; i < x + 8; ++i)
                    out[i] = compositePixel (raster, rasterWidth * 4, glow, t, settings, rowOffset + (size_t) i, i);

                continue;
            }

            const auto i = rowOffset + (size_t) x;
            const auto lit = x < row.highlightEnd && x + 8 > row.highlightBegin;

            compositeGroup (raster, planes, planeSize, t.shading + i, lit ? t.highlight + i : nullptr, settings.brightness,
                            fringe, stripes[x % 3], first, second, g.lanes, g.firstCell, g.secondCell,
                            (g.first >> 19) & 0xff, (g.second >> 19) & 0xff, out + x);
        }
    }
   #else
    compositeRowsScalar (raster, rasterWidth * 4, glow, t, settings, output, outputStride, width, height);
   #endif
}

} // namespace glass

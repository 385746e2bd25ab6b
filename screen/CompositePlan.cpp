#include "CompositePlan.h"
#include "GlassOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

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
constexpr int stripeBytes = 3 * 32;   // one column phase's red, green and blue weights, a vector each

int columnOf (int m) noexcept   { return m % rasterWidth; }

// Eight lanes' places from one or two starts, each lane less than eight past
// its start; false if they do not fit. A start is the lowest of the values
// a little below the first lane it is for, so lanes a little left of that
// lane fit it too. The second is the first if no lane needs it.
bool placeLanes (const int* values, int& start, int& start2, int* place, bool* second) noexcept
{
    auto lowest = [values] (auto eligible, int& low)
    {
        const auto* anchor = std::find_if (values, values + 8, eligible);

        if (anchor == values + 8)
            return false;

        low = *anchor;

        for (int k = 0; k < 8; ++k)
            if (eligible (values[k]) && values[k] < low && (std::int64_t) *anchor - values[k] < 8)
                low = values[k];

        return true;
    };

    auto fits = [] (int v, int from) { return v >= from && (std::int64_t) v - from < 8; };

    // Most groups: every lane within eight of the first.
    if (std::all_of (values, values + 8, [&] (int v) { return fits (v, values[0]); }))
    {
        start = start2 = values[0];

        for (int k = 0; k < 8; ++k)
        {
            second[k] = false;
            place[k] = values[k] - start;
        }

        return true;
    }

    lowest ([] (int) { return true; }, start);

    if (! lowest ([&] (int v) { return ! fits (v, start); }, start2))
        start2 = start;

    for (int k = 0; k < 8; ++k)
    {
        second[k] = ! fits (values[k], start);

        if (second[k] && ! fits (values[k], start2))
            return false;

        place[k] = values[k] - (second[k] ? start2 : start);
    }

    return true;
}
} // namespace

CompositePlan::CompositePlan()
    : scaledGlow ((size_t) planeSize * 3, 0.0f)
{
}

void CompositePlan::build (const Tables& t, int w, int h)
{
    static_assert (rasterPixels + 8 <= 1 << runBits, "a run's raster index fits below its lane pattern");

    width = w;
    height = h;
    rows.assign ((size_t) std::max (h, 0), Row());
    finishedPixels.clear();
    oneRunGroups.clear();
    twoRunGroups.clear();
    anyGroups.clear();
    looseColumns.clear();
    lanePatterns.clear();
    stripeOffsets.resize ((size_t) std::max (w, 0));

    // The sizes of the tables' values, as the limit on what a channel can reach takes them (NaN as infinity).
    largestShading = largestHighlight = 0.0;

    for (size_t i = 0, n = (size_t) std::max (w, 0) * (size_t) std::max (h, 0); i < n; ++i)
    {
        for (auto [value, largest] : { std::pair { t.shading[i], &largestShading }, { t.highlight[i], &largestHighlight } })
            *largest = std::isnan (value) ? HUGE_VAL : std::max (*largest, std::abs ((double) value));
    }

    for (int x = 0; x < w; ++x)
        stripeOffsets[(size_t) x] = (std::uint8_t) (x % 3 * stripeBytes);

    // Bezel and glass pixels do not depend on the frame: worked out with any raster.
    const std::uint32_t blackPixel = 0xff000000u;
    const CompositeSettings none;

    // A row's groups of each shape, without highlight and with.
    std::vector<OneRun> oneRun[2];
    std::vector<TwoRuns> twoRuns[2];
    std::vector<AnyGroup> any[2];
    std::unordered_map<std::uint64_t, std::uint32_t> patternIndex;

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

        // Anything but glass, raster, glass, and columns past what a group keeps: pixel by pixel.
        row.byPixel = rest < w || (end > begin && end - begin < 8) || w > 0xffff;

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
        auto highlightBegin = end, highlightEnd = begin;

        for (int x = begin; x < end; ++x)
            if (t.highlight[rowOffset + (size_t) x] != 0.0f)
            {
                highlightBegin = std::min (highlightBegin, x);
                highlightEnd = x + 1;
            }

        for (auto lit : { 0, 1 })
        {
            oneRun[lit].clear();
            twoRuns[lit].clear();
            any[lit].clear();
        }

        row.looseBegin = (int) looseColumns.size();

        for (int x = begin; x < end; x += 8)
        {
            // The last group ends with the row's raster pixels.
            const auto groupX = std::min (x, end - 8);
            const auto* rowMap = map + groupX;
            const auto* rowCells = t.glowCellMap + rowOffset + (size_t) groupX;

            int m[8], cells[8], run, run2, cell, cell2, index[8], reach[8];
            bool secondRun[8], secondReach[8];
            std::uint8_t firstColumn = 0, lastColumn = 0;

            // Lane `alone` (if any) takes its neighbour's sources in the group and is drawn by itself after it.
            auto placeWith = [&] (int alone)
            {
                std::copy (rowMap, rowMap + 8, m);
                std::copy (rowCells, rowCells + 8, cells);

                if (alone >= 0)
                {
                    const auto neighbour = alone == 0 ? 1 : alone - 1;
                    m[alone] = m[neighbour];
                    cells[alone] = cells[neighbour];
                }

                auto fits = placeLanes (m, run, run2, index, secondRun) && placeLanes (cells, cell, cell2, reach, secondReach);

                // The fringe reads one pixel either side of each run, and a reach eight cells.
                for (const auto r : { run, run2 })
                    fits = fits && r >= 1 && r + 9 <= rasterPixels;

                for (const auto c : { cell, cell2 })
                    fits = fits && c >= 0 && c < cellCount;

                return fits;
            };

            // Near the corners a group's sources can lie on three raster rows, most
            // often with one lane on a row of its own.
            auto alone = -1;

            while (! placeWith (alone))
                if (++alone == 8)
                    break;

            auto looseGroup = [&]
            {
                for (int k = 0; k < 8; ++k)
                    looseColumns.push_back (groupX + k);
            };

            if (alone == 8)
            {
                looseGroup();
                continue;
            }

            std::uint64_t lanes = 0;
            bool anyRun2 = false, anyReach2 = false;

            for (int k = 0; k < 8; ++k)
            {
                const auto lane = index[k] | reach[k] << 3 | (secondReach[k] ? 0x40 : 0) | (secondRun[k] ? 0x80 : 0);
                lanes |= (std::uint64_t) lane << (8 * k);
                anyRun2 = anyRun2 || secondRun[k];
                anyReach2 = anyReach2 || secondReach[k];
                firstColumn |= (std::uint8_t) ((columnOf (m[k]) == 0 ? 1 : 0) << k);
                lastColumn |= (std::uint8_t) ((columnOf (m[k]) == rasterWidth - 1 ? 1 : 0) << k);
            }

            const auto step = run2 - run;
            auto pattern = patternIndex.find (lanes);

            if (pattern == patternIndex.end() && (int) lanePatterns.size() < patternLimit)
            {
                pattern = patternIndex.emplace (lanes, (std::uint32_t) lanePatterns.size()).first;
                lanePatterns.push_back (lanes);
            }

            if (pattern == patternIndex.end() || step < std::numeric_limits<std::int16_t>::min()
                 || step > std::numeric_limits<std::int16_t>::max())
            {
                looseGroup();
                continue;
            }

            if (alone >= 0)
                looseColumns.push_back (groupX + alone);

            const auto runAndLanes = (std::uint32_t) run | pattern->second << runBits;
            const auto lit = groupX < highlightEnd && groupX + 8 > highlightBegin ? 1 : 0;

            auto fill = [&] (auto g)
            {
                std::memcpy (g.runAndLanes, &runAndLanes, sizeof (runAndLanes));
                g.cell = (std::uint16_t) cell;
                g.x = (std::uint16_t) groupX;

                if constexpr (requires { g.step; })
                    g.step = (std::int16_t) step;

                if constexpr (requires { g.cell2; })
                {
                    g.cell2 = (std::uint16_t) cell2;
                    g.firstColumn = firstColumn;
                    g.lastColumn = lastColumn;
                }

                return g;
            };

            if (anyReach2 || (firstColumn | lastColumn) != 0)
                any[lit].push_back (fill (AnyGroup {}));
            else if (anyRun2)
                twoRuns[lit].push_back (fill (TwoRuns {}));
            else
                oneRun[lit].push_back (fill (OneRun {}));
        }

        row.looseEnd = (int) looseColumns.size();

        auto keep = [] (auto& all, auto* shape, Span& span)
        {
            span.begin = (int) all.size();
            all.insert (all.end(), shape[0].begin(), shape[0].end());
            span.lit = (int) all.size();
            all.insert (all.end(), shape[1].begin(), shape[1].end());
            span.end = (int) all.size();
        };

        keep (oneRunGroups, oneRun, row.oneRun);
        keep (twoRunGroups, twoRuns, row.twoRuns);
        keep (anyGroups, any, row.anyGroup);
    }
}

bool CompositePlan::covers (int w, int h, int rasterStride) const noexcept
{
    return w == width && h == height && (int) rows.size() == h && rasterStride == rasterWidth * 4;
}

#if KOLVANTIRE_PLAN_AVX2
namespace
{
// clampToByte on eight lanes below 2^31, but for negatives and values past 255:
// truncated (NaN to INT_MIN); packing with saturation takes negatives to 0 and
// values past 255 to 255 (see packPixels). A lane at 2^31 or more would also
// truncate to INT_MIN, so the plan draws only while none can get there.
__attribute__ ((target ("avx2"))) inline __m256i toBytesBelowLimit (__m256 v) noexcept
{
    return _mm256_cvttps_epi32 (v);
}

// Opaque pixels from each lane's red, green and blue, whatever ints: the packs saturate them to bytes (negatives to 0), leaving each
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

// Eight lanes' pixels from the eight raster pixels at `pixels`, each lane taking the one its byte's low bits say.
__attribute__ ((target ("avx2"))) inline __m256i pixelsAt (const std::uint8_t* pixels, __m256i lanes) noexcept
{
    return _mm256_permutevar8x32_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (pixels)), lanes);
}

// The scaled halo of eight lanes from the eight cells of a plane at `cells`, each lane taking the one bits 3-5 of its byte say.
__attribute__ ((target ("avx2"))) inline __m256 haloAt (const float* cells, __m256i reach) noexcept
{
    return _mm256_permutevar8x32_ps (_mm256_loadu_ps (cells), reach);
}

// Lanes whose byte has bit `bit` set, as the sign bits a blend takes.
template <int bit>
__attribute__ ((target ("avx2"))) inline __m256 lanesWith (__m256i lanes) noexcept
{
    return _mm256_castsi256_ps (_mm256_slli_epi32 (lanes, 31 - bit));
}

__attribute__ ((target ("avx2"))) inline __m256i blendLanes (__m256i a, __m256i b, __m256 mask) noexcept
{
    return _mm256_castps_si256 (_mm256_blendv_ps (_mm256_castsi256_ps (a), _mm256_castsi256_ps (b), mask));
}

// level * glow, each colour of the interleaved cells into a plane of its own:
// eight cells' 24 values loaded as three vectors, and each colour's eight taken
// from the three by blends and put in order.
static_assert (cellCount % 8 == 0, "whole vectors of cells");

// Returns the largest size of a scaled cell, NaN left out (a NaN lane gives
// the same byte in either form).
__attribute__ ((target ("avx2"))) float scaleGlow (const float* glow, float level, float* planes) noexcept
{
    const auto factor = _mm256_set1_ps (level);
    const auto size = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    auto largest = _mm256_setzero_ps();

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

        const auto scaledBlue = _mm256_mul_ps (factor, _mm256_permutevar8x32_ps (blue, blueOrder));
        const auto scaledGreen = _mm256_mul_ps (factor, _mm256_permutevar8x32_ps (green, greenOrder));
        const auto scaledRed = _mm256_mul_ps (factor, _mm256_permutevar8x32_ps (red, redOrder));

        _mm256_storeu_ps (planes + cell, scaledBlue);
        _mm256_storeu_ps (planes + planeSize + cell, scaledGreen);
        _mm256_storeu_ps (planes + 2 * planeSize + cell, scaledRed);

        // max_ps gives its second operand where either is NaN: the largest so far.
        for (const auto v : { scaledBlue, scaledGreen, scaledRed })
            largest = _mm256_max_ps (_mm256_and_ps (v, size), largest);
    }

    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, largest);
    return *std::max_element (lanes, lanes + 8);
}

} // namespace

// What a frame's groups share, in registers.
struct CompositeKernel
{
    const std::uint8_t* raster;
    const float* planes;
    const std::uint64_t* patterns;
    static constexpr auto runBits = CompositePlan::runBits;
    static constexpr std::uint32_t runMask = (1u << runBits) - 1;
    __m256 brightness;
    __m256 stripes[3][3];   // [x mod 3 of the first lane][red, green, blue]

    // Each pixel's red, green or blue byte moved to the bottom of its lane.
    __m256i redBytes, greenBytes, blueBytes;

    static_assert (sizeof (stripes[0]) == stripeBytes, "a column's stripe weights where its offset says");

    __attribute__ ((target ("avx2"))) void setUp() noexcept
    {
        blueBytes = _mm256_setr_epi8 (0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1,
                                      0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
        greenBytes = _mm256_add_epi32 (blueBytes, _mm256_set1_epi32 (1));   // -1 stays negative: the lane stays 0
        redBytes = _mm256_add_epi32 (blueBytes, _mm256_set1_epi32 (2));
    }

    // s * (halo + source) * stripe + black level, then + highlight, in that order, as bytes.
    template <bool lit>
    __attribute__ ((target ("avx2"), always_inline)) static __m256i channel (__m256 s, __m256 halo, __m256i byte, __m256 stripe, float blackLevel,
                                                                              __m256 highlight) noexcept
    {
        auto v = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (s, _mm256_add_ps (halo, _mm256_cvtepi32_ps (byte))), stripe),
                                _mm256_set1_ps (blackLevel));

        if constexpr (lit)
            v = _mm256_add_ps (v, highlight);

        return toBytesBelowLimit (v);
    }

    template <typename Group>
    static constexpr bool twoRuns = requires (Group g) { g.step; };

    template <typename Group>
    static constexpr bool anyShape = requires (Group g) { g.cell2; };

    template <bool fringe, bool lit, typename Group>
    __attribute__ ((target ("avx2"), always_inline)) inline void group (const Group& g, const float* shading, const float* highlight,
                                                                        const std::uint8_t* stripeOffsets, std::uint32_t* out) const noexcept
    {
        std::uint32_t runAndLanes;
        std::memcpy (&runAndLanes, g.runAndLanes, sizeof (runAndLanes));
        const auto lanes = _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (patterns + (runAndLanes >> runBits))));
        const auto reach = _mm256_srli_epi32 (lanes, 3);
        const auto* pixels = raster + (size_t) (runAndLanes & runMask) * 4;
        const auto* cells = planes + g.cell;

        auto centre = pixelsAt (pixels, lanes);
        auto blue = haloAt (cells, reach);
        auto green = haloAt (cells + planeSize, reach);
        auto red = haloAt (cells + 2 * planeSize, reach);
        __m256i right = centre, left = centre;

        if constexpr (fringe)
        {
            right = pixelsAt (pixels + 4, lanes);
            left = pixelsAt (pixels - 4, lanes);
        }

        if constexpr (twoRuns<Group>)
        {
            const auto second = lanesWith<7> (lanes);
            const auto* pixels2 = pixels + (std::ptrdiff_t) g.step * 4;
            centre = blendLanes (centre, pixelsAt (pixels2, lanes), second);

            if constexpr (fringe)
            {
                right = blendLanes (right, pixelsAt (pixels2 + 4, lanes), second);
                left = blendLanes (left, pixelsAt (pixels2 - 4, lanes), second);
            }
            else
            {
                right = left = centre;
            }
        }

        if constexpr (anyShape<Group>)
        {
            const auto second = lanesWith<6> (lanes);
            const auto* cells2 = planes + g.cell2;
            blue = _mm256_blendv_ps (blue, haloAt (cells2, reach), second);
            green = _mm256_blendv_ps (green, haloAt (cells2 + planeSize, reach), second);
            red = _mm256_blendv_ps (red, haloAt (cells2 + 2 * planeSize, reach), second);

            // The fringe never reads past the raster's first and last columns.
            if constexpr (fringe)
            {
                left = _mm256_blendv_epi8 (left, centre, laneMask (g.firstColumn));
                right = _mm256_blendv_epi8 (right, centre, laneMask (g.lastColumn));
            }
        }

        const auto x = g.x;
        const auto* stripe = reinterpret_cast<const __m256*> (reinterpret_cast<const char*> (stripes) + stripeOffsets[x]);
        const auto s = _mm256_mul_ps (brightness, _mm256_loadu_ps (shading + x));
        const auto h = lit ? _mm256_loadu_ps (highlight + x) : _mm256_setzero_ps();

        const auto r = channel<lit> (s, red, _mm256_shuffle_epi8 (right, redBytes), stripe[0], 2.5f, h);
        const auto gr = channel<lit> (s, green, _mm256_shuffle_epi8 (centre, greenBytes), stripe[1], 5.0f, h);
        const auto b = channel<lit> (s, blue, _mm256_shuffle_epi8 (left, blueBytes), stripe[2], 4.5f, h);

        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), packPixels (r, gr, b));
    }
};
#endif

#if KOLVANTIRE_PLAN_AVX2
struct CompositeGroups
{
    // One row's groups of one shape, those without highlight and then those with.
    // The span comes in by value and the kernel as draw's own copy: held in
    // registers, not read again after each store, which might for all the
    // compiler knows change them.
    template <bool fringe, typename Group>
    __attribute__ ((target ("avx2"), always_inline)) static inline void drawSpan (const CompositeKernel& kernel, const std::vector<Group>& groups,
                                                                                   const CompositePlan::Span span, const float* shading,
                                                                                   const float* highlight, const std::uint8_t* stripeOffsets,
                                                                                   std::uint32_t* out) noexcept
    {
        const auto* g = groups.data();

        for (auto* end = g + span.lit, * k = g + span.begin; k < end; ++k)
            kernel.group<fringe, false> (*k, shading, highlight, stripeOffsets, out);

        for (auto* end = g + span.end, * k = g + span.lit; k < end; ++k)
            kernel.group<fringe, true> (*k, shading, highlight, stripeOffsets, out);
    }

    template <bool fringe>
    __attribute__ ((target ("avx2"))) static void draw (const CompositePlan& plan, const CompositeKernel kernel, const std::uint8_t* raster,
                                                        const float* glow, const Tables& t, const CompositeSettings& settings,
                                                        std::uint8_t* output, int outputStride) noexcept
    {
        const auto width = plan.width, height = plan.height;
        const auto* stripeOffsets = plan.stripeOffsets.data();

        for (int y = 0; y < height; ++y)
        {
            const auto& row = plan.rows[(size_t) y];
            auto* out = reinterpret_cast<std::uint32_t*> (output + (size_t) y * (size_t) outputStride);
            const auto rowOffset = (size_t) y * (size_t) width;

            auto byPixel = [&] (int from, int to)
            {
                for (int x = from; x < to; ++x)
                    out[x] = compositePixel (raster, rasterWidth * 4, glow, t, settings, rowOffset + (size_t) x, x);
            };

            if (row.byPixel)
            {
                byPixel (0, width);
                continue;
            }

            const auto* finished = plan.finishedPixels.data() + row.finished;
            std::copy_n (finished, row.rasterBegin, out);   // copy_n, not memcpy: a plan may have no finished pixels at all
            std::copy_n (finished + row.rasterBegin, width - row.rasterEnd, out + row.rasterEnd);

            const auto* shading = t.shading + rowOffset;
            const auto* highlight = t.highlight + rowOffset;

            drawSpan<fringe> (kernel, plan.oneRunGroups, row.oneRun, shading, highlight, stripeOffsets, out);
            drawSpan<fringe> (kernel, plan.twoRunGroups, row.twoRuns, shading, highlight, stripeOffsets, out);
            drawSpan<fringe> (kernel, plan.anyGroups, row.anyGroup, shading, highlight, stripeOffsets, out);

            for (int k = row.looseBegin; k < row.looseEnd; ++k)
                byPixel (plan.looseColumns[(size_t) k], plan.looseColumns[(size_t) k] + 1);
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

    const auto largestHalo = scaleGlow (glow, settings.glowLevel, planes);

    // The largest a channel can get before it is made a byte, with room for
    // the rounding of each step; NaN or infinity anywhere fails the test.
    const auto largestChannel = std::abs ((double) settings.brightness) * largestShading * ((double) largestHalo + 255.0) * 1.04
                                 + 5.0 + largestHighlight;

    if (! (largestChannel < 0x1p30))
        return compositeRowsScalar (raster, rasterWidth * 4, glow, t, settings, output, outputStride, width, height);

    CompositeKernel kernel;
    kernel.setUp();
    kernel.raster = raster;
    kernel.planes = planes;
    kernel.patterns = lanePatterns.data();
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

#include "RasterOps.h"

#include <algorithm>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define KOLVANTIRE_RASTER_LANES 1
#else
 #define KOLVANTIRE_RASTER_LANES 0
#endif

namespace rasterops
{

namespace
{
constexpr std::uint32_t alphaByte = 0xff000000u;
constexpr std::uint32_t opaqueBlack = 0xff000000u;

/** (c * keep + add) >> 8 for the three colour bytes of p; its alpha stays. */
inline std::uint32_t mixColourBytes (std::uint32_t p, std::uint32_t keep, std::uint32_t addB, std::uint32_t addG,
                                     std::uint32_t addR) noexcept
{
    const auto b = (((p & 0xffu) * keep + addB) >> 8);
    const auto g = ((((p >> 8) & 0xffu) * keep + addG) >> 8);
    const auto r = ((((p >> 16) & 0xffu) * keep + addR) >> 8);
    return (p & alphaByte) | (r << 16) | (g << 8) | b;
}

#if KOLVANTIRE_RASTER_LANES
/** Four pixels: every byte x becomes (x * keep + add) >> 8 in 16-bit lanes
    (neither the product nor the sum passes 65280), then the alpha bytes of p
    are put back. */
inline __m128i mixLanes (__m128i p, __m128i keep, __m128i addLo, __m128i addHi) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto lo = _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (p, zero), keep), addLo), 8);
    const auto hi = _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (p, zero), keep), addHi), 8);
    const auto alpha = _mm_set1_epi32 ((int) alphaByte);
    return _mm_or_si128 (_mm_andnot_si128 (alpha, _mm_packus_epi16 (lo, hi)), _mm_and_si128 (alpha, p));
}
#endif
} // namespace

void mixSnowRow (std::uint32_t* row, const std::uint8_t* snowRow, int snowPixelStride, int n, int a) noexcept
{
    a = std::clamp (a, 0, 256);

    if (a == 0)
        return;

    const auto keep = (std::uint32_t) (256 - a);
    int x = 0;

   #if KOLVANTIRE_RASTER_LANES
    // Four raster pixels share one snow pixel.
    const auto keepLanes = _mm_set1_epi16 ((short) keep);

    for (; x + 4 <= n; x += 4)
    {
        const auto add = _mm_set1_epi16 ((short) (std::uint16_t) (a * snowRow[(x >> 2) * snowPixelStride]));
        auto* p = reinterpret_cast<__m128i*> (row + x);
        _mm_storeu_si128 (p, mixLanes (_mm_loadu_si128 (p), keepLanes, add, add));
    }
   #endif

    for (; x < n; ++x)
    {
        const auto add = (std::uint32_t) (a * snowRow[(x >> 2) * snowPixelStride]);
        row[x] = mixColourBytes (row[x], keep, add, add, add);
    }
}

void tearRow (const std::uint32_t* source, std::uint32_t* destination, int n, int shift) noexcept
{
    shift = std::clamp (shift, -n, n);
    const auto kept = (size_t) (n - std::abs (shift));

    if (shift >= 0)
    {
        std::fill (destination, destination + shift, opaqueBlack);
        std::memcpy (destination + shift, source, kept * sizeof (std::uint32_t));
    }
    else
    {
        std::memcpy (destination, source - shift, kept * sizeof (std::uint32_t));
        std::fill (destination + kept, destination + n, opaqueBlack);
    }
}

void ghostRow (const std::uint32_t* source, std::uint32_t* row, int n, int offset, int weight) noexcept
{
    weight = std::clamp (weight, 0, 256);

    if (weight == 0 || offset >= n)
        return;

    offset = std::max (offset, 0);
    const auto keep = (std::uint32_t) (256 - weight);
    const auto w = (std::uint32_t) weight;
    int x = offset;

   #if KOLVANTIRE_RASTER_LANES
    const auto zero = _mm_setzero_si128();
    const auto keepLanes = _mm_set1_epi16 ((short) keep);
    const auto weightLanes = _mm_set1_epi16 ((short) weight);

    for (; x + 4 <= n; x += 4)
    {
        // The ghost's share of every byte, s * weight, is the addend of the mix.
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + x - offset));
        const auto addLo = _mm_mullo_epi16 (_mm_unpacklo_epi8 (s, zero), weightLanes);
        const auto addHi = _mm_mullo_epi16 (_mm_unpackhi_epi8 (s, zero), weightLanes);
        auto* p = reinterpret_cast<__m128i*> (row + x);
        _mm_storeu_si128 (p, mixLanes (_mm_loadu_si128 (p), keepLanes, addLo, addHi));
    }
   #endif

    for (; x < n; ++x)
    {
        const auto s = source[x - offset];
        row[x] = mixColourBytes (row[x], keep, (s & 0xffu) * w, ((s >> 8) & 0xffu) * w, ((s >> 16) & 0xffu) * w);
    }
}

} // namespace rasterops

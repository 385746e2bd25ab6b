/*
 * Row loops over packed 32-bit pixels that mix snow noise in, shift rows sideways, overlay a
 * shifted ghost, test or copy opaque rows, blend images, draw shifted bands, scale rows and
 * interpolate between two rows. Most public functions clamp their parameters and then try up to
 * three stages in order: an AVX2 routine that handles the whole row when it is compiled in and
 * vectorlevel reports AVX2, an SSE2 loop bounded by vectorlevel::sse2End, and a scalar tail that
 * finishes the remaining pixels with the per-pixel rules (mixColourBytes, pixelops, mixPixel,
 * scaledOpaque). The vector stages must produce exactly the bytes of the scalar rule, because one
 * row can be split between them. Nothing is shared between calls; each function works only on the
 * pointers it is given.
 */
#include "RasterOps.h"
#include "LaneMask.h"
#include "PixelOps.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
 // Set when SSE2 intrinsics are available at compile time; it gates every 128-bit loop below.
 #define KOLVANTIRE_RASTER_LANES 1
#else
 #define KOLVANTIRE_RASTER_LANES 0
#endif

#if KOLVANTIRE_RASTER_LANES && defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
 // Set only for x86-64 GCC-compatible builds, because the AVX2 helpers use target attributes; a
 // runtime vectorlevel check still decides whether they run.
 #define KOLVANTIRE_RASTER_AVX2 1
#else
 #define KOLVANTIRE_RASTER_AVX2 0
#endif

namespace rasterops
{

namespace
{
// A mask selecting the alpha byte; opaqueBlack below has the same bits but is used as a pixel
// value.
constexpr std::uint32_t alphaByte = 0xff000000u;
constexpr std::uint32_t opaqueBlack = 0xff000000u;

/** (c * keep + add) >> 8 for the three colour bytes of p; its alpha stays. */
inline std::uint32_t mixColourBytes (std::uint32_t p, std::uint32_t keep, std::uint32_t addB, std::uint32_t addG,
                                     std::uint32_t addR) noexcept
{
    // Worked example with keep 192 and add 12800 (a 64, s 200): colour byte 100 becomes (19200 +
    // 12800) >> 8 = 125.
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
    // Unpacking against zero widens each byte to a 16-bit lane; the product and sum stay at or
    // below 65280, so the logical shift treats them as unsigned. addLo applies to the bytes of
    // pixels 0 and 1, addHi to those of pixels 2 and 3.
    const auto lo = _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (p, zero), keep), addLo), 8);
    const auto hi = _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (p, zero), keep), addHi), 8);
    const auto alpha = _mm_set1_epi32 ((int) alphaByte);
    // After the shift every lane is at most 255, so packus never saturates; andnot clears the
    // computed alpha before the original alpha is or'ed back.
    return _mm_or_si128 (_mm_andnot_si128 (alpha, _mm_packus_epi16 (lo, hi)), _mm_and_si128 (alpha, p));
}

/** Four pixels: every byte x becomes (x * factor) >> 8, factor up to 256. */
inline __m128i scaleLanes (__m128i p, __m128i factor) noexcept
{
    const auto zero = _mm_setzero_si128();
    // 255 * 256 = 65280 still fits an unsigned 16-bit lane, so a factor of 256 leaves every byte
    // unchanged.
    const auto lo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (p, zero), factor), 8);
    const auto hi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (p, zero), factor), 8);
    return _mm_packus_epi16 (lo, hi);
}
#endif
} // namespace

void mixSnowRow (std::uint32_t* row, const std::uint8_t* snowRow, int snowPixelStride, int n, int a) noexcept
{
    // At a == 0 every byte would map to (c * 256) >> 8 = c, so returning early gives the same row.
    a = std::clamp (a, 0, 256);

    if (a == 0)
        return;

    const auto keep = (std::uint32_t) (256 - a);
    int x = 0;

   #if KOLVANTIRE_RASTER_LANES
    // The SSE2 loops stop at vectorEnd; the scalar loop below covers whatever remains up to n.
    const int vectorEnd = vectorlevel::sse2End (n);
    // Four raster pixels share one snow pixel; sixteen take four snow pixels,
    // whose a * s products (at most 65280) are spread over 16-bit lanes together.
    const auto keepLanes = _mm_set1_epi16 ((short) keep);

    // With a stride of 4, sixteen bytes loaded at snowRow + x hold snow pixels x/4 to x/4 + 3,
    // each in the low byte of a 32-bit lane.
    if (snowPixelStride == 4)
    {
        // Set per 32-bit lane, so the high 16 bits are zero and each product lands in the low 16
        // bits of its lane.
        const auto factor = _mm_set1_epi32 (a);
        const auto lowByte = _mm_set1_epi32 (0xff);

        for (; x + 16 <= vectorEnd; x += 16)
        {
            const auto s = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (snowRow + x)), lowByte);
            const auto products = _mm_mullo_epi16 (s, factor);
            // Copying the product into the high half of each 32-bit lane puts it in two 16-bit
            // lanes.
            const auto pairs = _mm_or_si128 (products, _mm_slli_epi32 (products, 16));

            auto* p = reinterpret_cast<__m128i*> (row + x);
            // Each shuffle broadcasts one snow pixel's product to all eight 16-bit lanes, covering
            // the four raster pixels that share that snow pixel.
            const auto add0 = _mm_shuffle_epi32 (pairs, 0x00);
            const auto add1 = _mm_shuffle_epi32 (pairs, 0x55);
            const auto add2 = _mm_shuffle_epi32 (pairs, 0xaa);
            const auto add3 = _mm_shuffle_epi32 (pairs, 0xff);
            _mm_storeu_si128 (p,     mixLanes (_mm_loadu_si128 (p),     keepLanes, add0, add0));
            _mm_storeu_si128 (p + 1, mixLanes (_mm_loadu_si128 (p + 1), keepLanes, add1, add1));
            _mm_storeu_si128 (p + 2, mixLanes (_mm_loadu_si128 (p + 2), keepLanes, add2, add2));
            _mm_storeu_si128 (p + 3, mixLanes (_mm_loadu_si128 (p + 3), keepLanes, add3, add3));
        }
    }

    for (; x + 4 <= vectorEnd; x += 4)
    {
        // The product can reach 65280, so it is cast through uint16_t to keep its bit pattern in a
        // signed lane; for x a multiple of 4, x >> 2 is the snow pixel index.
        const auto add = _mm_set1_epi16 ((short) (std::uint16_t) (a * snowRow[(x >> 2) * snowPixelStride]));
        auto* p = reinterpret_cast<__m128i*> (row + x);
        _mm_storeu_si128 (p, mixLanes (_mm_loadu_si128 (p), keepLanes, add, add));
    }
   #endif

    for (; x < n; ++x)
    {
        // Scalar tail for the pixels that fill less than one SSE2 group, or for every pixel when
        // SSE2 is absent.
        const auto add = (std::uint32_t) (a * snowRow[(x >> 2) * snowPixelStride]);
        row[x] = mixColourBytes (row[x], keep, add, add, add);
    }
}

void tearRow (const std::uint32_t* source, std::uint32_t* destination, int n, int shift) noexcept
{
    // An empty row may come with no storage at all, which memcpy must not see.
    if (n <= 0)
        return;

    // Clamping keeps kept at zero or above; a shift of n or -n makes the whole row opaque black.
    // source and destination must not overlap, as memcpy requires.
    shift = std::clamp (shift, -n, n);
    const auto kept = (size_t) (n - std::abs (shift));

    // Example with n 10 and shift 3: destination 0..2 become black and destination 3..9 take
    // source 0..6.
    if (shift >= 0)
    {
        std::fill (destination, destination + shift, opaqueBlack);
        std::memcpy (destination + shift, source, kept * sizeof (std::uint32_t));
    }
    else
    {
        // Example with shift -3: destination 0..6 take source 3..9, and destination 7..9 become
        // black.
        std::memcpy (destination, source - shift, kept * sizeof (std::uint32_t));
        std::fill (destination + kept, destination + n, opaqueBlack);
    }
}

void ghostRow (const std::uint32_t* source, std::uint32_t* row, int n, int offset, int weight) noexcept
{
    weight = std::clamp (weight, 0, 256);

    // An offset at or past the row end leaves no pixel to touch, which also covers an empty row
    // when offset is zero or above.
    if (weight == 0 || offset >= n)
        return;

    // A negative offset behaves as zero: every pixel mixes with the source pixel at the same
    // index.
    offset = std::max (offset, 0);
    const auto keep = (std::uint32_t) (256 - weight);
    const auto w = (std::uint32_t) weight;
    // Starting at offset leaves the first offset pixels unchanged and reads source from index 0.
    int x = offset;

   #if KOLVANTIRE_RASTER_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    const auto zero = _mm_setzero_si128();
    const auto keepLanes = _mm_set1_epi16 ((short) keep);
    const auto weightLanes = _mm_set1_epi16 ((short) weight);

    for (; x + 4 <= vectorEnd; x += 4)
    {
        // The ghost's share of every byte, s * weight, is the addend of the mix.
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + x - offset));
        // s * weight is at most 255 * 256, and keep + weight is 256, so each lane's sum stays
        // within 65280.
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

#if KOLVANTIRE_RASTER_AVX2
namespace
{
/** Whether a row is opaque, sixteen pixels at a time, the last ones masked
    (their lanes read as opaque); copied into destination as it is read when
    there is one. */
template <bool copy>
__attribute__ ((target ("avx2"))) bool opaqueRowAvx2 (const std::uint32_t* source, std::uint32_t* destination, int n) noexcept
{
    // Two AND accumulators, one per half of each 16-pixel step, are merged at the end.
    auto all = _mm256_set1_epi32 (-1);
    auto more = all;
    int x = 0;

    for (; x + 16 <= n; x += 16)
    {
        const auto a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + x));
        const auto b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + x + 8));

        if constexpr (copy)
        {
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (destination + x), a);
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (destination + x + 8), b);
        }

        all = _mm256_and_si256 (all, a);
        more = _mm256_and_si256 (more, b);
    }

    for (; x < n; x += 8)
    {
        // maskload reads only the lanes that lanemask::below selects and gives zero in the rest.
        const auto mask = lanemask::below (n - x);
        const auto pixels = _mm256_maskload_epi32 (reinterpret_cast<const int*> (source + x), mask);

        if constexpr (copy)
            _mm256_maskstore_epi32 (reinterpret_cast<int*> (destination + x), mask, pixels);

        // Lanes outside the mask are forced to all ones so they cannot clear any bit of the
        // accumulator.
        all = _mm256_and_si256 (all, _mm256_or_si256 (pixels, _mm256_andnot_si256 (mask, _mm256_set1_epi32 (-1))));
    }

    all = _mm256_and_si256 (all, more);
    // After the AND, an alpha byte is 0xff only if every pixel's alpha was 0xff; the 0x88888888
    // mask keeps the compare bit of byte 3, the alpha byte, of each 32-bit lane.
    return ((unsigned) _mm256_movemask_epi8 (_mm256_cmpeq_epi8 (all, _mm256_set1_epi32 (-1))) & 0x88888888u) == 0x88888888u;
}
} // namespace
#endif

bool copyOpaqueRow (const std::uint32_t* source, std::uint32_t* destination, int n) noexcept
{
    // An empty row counts as opaque, and memcpy never receives a possibly null pointer.
    if (n <= 0)
        return true;

   #if KOLVANTIRE_RASTER_AVX2
    // The AVX2 routine copies and checks in a single pass over source.
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return opaqueRowAvx2<true> (source, destination, n);
   #endif

    // Without AVX2 the row is copied first and then read again by isOpaqueRow.
    std::memcpy (destination, source, (size_t) n * sizeof (std::uint32_t));
    return isOpaqueRow (source, n);
}

bool isOpaqueRow (const std::uint32_t* row, int n) noexcept
{
    int x = 0;

   #if KOLVANTIRE_RASTER_AVX2
    // With n zero or below, the AVX2 loops do not run and the all-ones accumulator gives true.
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return opaqueRowAvx2<false> (row, nullptr, n);
   #endif

   #if KOLVANTIRE_RASTER_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    // The AND of all loaded pixels keeps an alpha byte of 0xff only if every pixel had one.
    auto all = _mm_set1_epi32 (-1);

    for (; x + 4 <= vectorEnd; x += 4)
        all = _mm_and_si128 (all, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + x)));

    // Every alpha byte is 255 when the alpha bytes of all four lanes still are.
    if ((_mm_movemask_epi8 (_mm_cmpeq_epi8 (all, _mm_set1_epi32 (-1))) & 0x8888) != 0x8888)
        return false;
   #endif

    // Scalar check of the pixels after vectorEnd; an empty row reaches the final true.
    for (; x < n; ++x)
        if ((row[x] & alphaByte) != alphaByte)
            return false;

    return true;
}

#if KOLVANTIRE_RASTER_AVX2
namespace
{
/** blendImageRow's bytes for eight pixels. A byte c times keep, shifted
    down by 8, is the high half of (c << 8) * keep, which unpacking c above a
    zero byte gives; each pixel's 256 - alpha is spread over its bytes' lanes
    by a byte shuffle. */
__attribute__ ((target ("avx2"))) inline __m256i blendImageLanes (__m256i s, __m256i d) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto full = _mm256_set1_epi16 (256);
    // A shuffle index with its top bit set writes a zero byte, which puts each alpha in the low
    // half of a 16-bit lane.
    const auto z = -128;   // a shuffle index that gives a zero byte

    // In each 128-bit half: pixels 0 and 1 unpack low, 2 and 3 high.
    const auto alphaLo = _mm256_setr_epi8 (3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z,
                                           3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z);
    const auto alphaHi = _mm256_setr_epi8 (11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z,
                                           11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z);
    // keep ranges from 1 to 256; alpha 0 gives 256, which leaves the destination byte whole.
    const auto keepLo = _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (s, alphaLo));
    const auto keepHi = _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (s, alphaHi));
    // Example: d byte 200 and source alpha 128 (keep 128) give (200 << 8) * 128 >> 16 = 100, to
    // which the source byte is then added with saturation.
    const auto lo = _mm256_mulhi_epu16 (_mm256_unpacklo_epi8 (zero, d), keepLo);
    const auto hi = _mm256_mulhi_epu16 (_mm256_unpackhi_epi8 (zero, d), keepHi);
    return _mm256_adds_epu8 (_mm256_packus_epi16 (lo, hi), s);
}

/** blendImageRow over the whole row, the last pixels in one masked step. */
__attribute__ ((target ("avx2")))
void blendImageRowAvx2 (const std::uint32_t* source, std::uint32_t* destination, int n) noexcept
{
    int x = 0;

    for (; x + 8 <= n; x += 8)
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (destination + x),
                             blendImageLanes (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + x)),
                                              _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (destination + x))));

    // The remaining one to seven pixels are loaded and stored through the mask, so memory past n
    // is neither read nor written.
    if (x < n)
    {
        const auto mask = lanemask::below (n - x);
        auto* d = reinterpret_cast<int*> (destination + x);
        _mm256_maskstore_epi32 (d, mask, blendImageLanes (_mm256_maskload_epi32 (reinterpret_cast<const int*> (source + x), mask),
                                                          _mm256_maskload_epi32 (d, mask)));
    }
}
} // namespace
#endif

void blendImageRow (const std::uint32_t* source, std::uint32_t* destination, int n) noexcept
{
    int x = 0;

   #if KOLVANTIRE_RASTER_AVX2
    // The AVX2 routine covers the whole row, including its tail.
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
    {
        blendImageRowAvx2 (source, destination, n);
        return;
    }
   #endif

   #if KOLVANTIRE_RASTER_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);

    for (; x + 4 <= vectorEnd; x += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + x));
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (destination + x));

        // 256 - alpha of each source pixel, in all four 16-bit lanes of its bytes.
        const auto alpha = _mm_srli_epi32 (s, 24);
        // Each pixel's alpha sits in the low 16 bits of its 32-bit lane; or'ing a copy shifted up
        // by 16 fills both halves before the subtraction from 256.
        const auto pairs = _mm_sub_epi16 (full, _mm_or_si128 (alpha, _mm_slli_epi32 (alpha, 16)));
        // unpacklo_epi32 repeats each pair twice, giving pixel 0's keep in four lanes and then
        // pixel 1's, which matches the byte order that unpacklo_epi8 gives for d.
        const auto keepLo = _mm_unpacklo_epi32 (pairs, pairs);
        const auto keepHi = _mm_unpackhi_epi32 (pairs, pairs);

        const auto lo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), keepLo), 8);
        const auto hi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), keepHi), 8);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + x), _mm_adds_epu8 (_mm_packus_epi16 (lo, hi), s));
    }
   #endif

    // Scalar tail using pixelops::blendPixel, the per-pixel form the vector paths must match.
    for (; x < n; ++x)
        destination[x] = pixelops::blendPixel (destination[x], source[x]);
}


#if KOLVANTIRE_RASTER_AVX2
namespace
{
/** Colour bytes times factor / 256 (kept when whole), alpha 255, for eight pixels. */
__attribute__ ((target ("avx2"))) inline __m256i scaledOpaqueLanes (__m256i p, __m256i factor, bool whole) noexcept
{
    const auto alpha = _mm256_set1_epi32 ((int) alphaByte);

    // A factor of 256 or more keeps every colour byte, so only the alpha needs forcing.
    if (whole)
        return _mm256_or_si256 (p, alpha);

    // (c * factor) >> 8 is the high half of (c << 8) * factor.
    const auto zero = _mm256_setzero_si256();
    // The alpha byte is scaled as well, but the or below overwrites it.
    const auto lo = _mm256_mulhi_epu16 (_mm256_unpacklo_epi8 (zero, p), factor);
    const auto hi = _mm256_mulhi_epu16 (_mm256_unpackhi_epi8 (zero, p), factor);
    return _mm256_or_si256 (_mm256_packus_epi16 (lo, hi), alpha);
}

/** bandRow's drawn pixels after the first, eight at a time, the last ones in one masked step. */
__attribute__ ((target ("avx2")))
void scaledOpaqueRowAvx2 (const std::uint32_t* from, std::uint32_t* to, int count, std::uint32_t factor) noexcept
{
    // The lane factor is capped at 256 to fit a 16-bit lane; factors at 256 or above take the
    // whole path instead.
    const auto f = _mm256_set1_epi16 ((short) std::min (factor, 256u));
    const auto whole = factor >= 256;
    int x = 0;

    for (; x + 8 <= count; x += 8)
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to + x),
                             scaledOpaqueLanes (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from + x)), f, whole));

    if (x < count)
    {
        const auto mask = lanemask::below (count - x);
        _mm256_maskstore_epi32 (reinterpret_cast<int*> (to + x), mask,
                                scaledOpaqueLanes (_mm256_maskload_epi32 (reinterpret_cast<const int*> (from + x), mask), f, whole));
    }
}
} // namespace
#endif

void bandRow (const std::uint32_t* source, std::uint32_t* destination, int n, int shift, int firstFactor,
              int restFactor) noexcept
{
    // Example with n 10 and shift 3: begin 3, end 10, so destination 0..2 are black and 3..9 are
    // drawn from source 0..6. A shift of -3 gives begin 0 and end 7.
    shift = std::clamp (shift, -n, n);
    const auto begin = std::max (shift, 0);
    const auto end = std::min (n, n + shift);

    std::fill (destination, destination + begin, opaqueBlack);
    // Using max (end, begin) stops this fill from overlapping the first one; a shift of -n gives
    // begin = end = 0 and blackens the whole row.
    std::fill (destination + std::max (end, begin), destination + n, opaqueBlack);

    // Nothing is drawn when the shift uncovers the whole row.
    if (begin >= end)
        return;

    // begin - shift is the source index of the first drawn pixel: 0 for a rightward shift, -shift
    // for a leftward one.
    const auto* from = source + (begin - shift);
    // Negative factors are treated as zero, which gives opaque black.
    destination[begin] = scaledOpaque (from[0], (std::uint32_t) std::max (firstFactor, 0));

    auto* to = destination + begin + 1;
    // count can be zero when only one pixel is drawn; every loop below then does nothing.
    const auto count = end - begin - 1;
    const auto factor = (std::uint32_t) std::max (restFactor, 0);
    ++from;
    int x = 0;

   #if KOLVANTIRE_RASTER_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
    {
        scaledOpaqueRowAvx2 (from, to, count, factor);
        return;
    }
   #endif

   #if KOLVANTIRE_RASTER_LANES
    const int vectorEnd = vectorlevel::sse2End (count);
    const auto alpha = _mm_set1_epi32 ((int) alphaByte);

    // At factor 256 or more, the colour bytes are copied unchanged and only the alpha is set.
    if (factor >= 256)
    {
        for (; x + 4 <= vectorEnd; x += 4)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + x),
                              _mm_or_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + x)), alpha));
    }
    else
    {
        const auto f = _mm_set1_epi16 ((short) factor);

        for (; x + 4 <= vectorEnd; x += 4)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + x),
                              _mm_or_si128 (scaleLanes (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + x)), f), alpha));
    }
   #endif

    for (; x < count; ++x)
        to[x] = scaledOpaque (from[x], factor);
}

void scaleRow (std::uint32_t* row, int n, int level) noexcept
{
    // Alpha is scaled too; example with level 128: byte 200 becomes 100 and alpha 255 becomes 127.
    const auto f = (std::uint32_t) std::clamp (level, 0, 256);
    int x = 0;

   #if KOLVANTIRE_RASTER_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    const auto factor = _mm_set1_epi16 ((short) f);

    for (; x + 4 <= vectorEnd; x += 4)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (row + x),
                          scaleLanes (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + x)), factor));
   #endif

    for (; x < n; ++x)
        row[x] = pixelops::scalePixel (row[x], f);
}

namespace
{
#if KOLVANTIRE_RASTER_AVX2
/** mixRows' bytes for eight pixels, alpha bytes or'ed with orAlpha. The rule's
    (128 + (256 - sub) a + sub b) >> 8 is a + ((sub (b - a) + 128) >> 8), the
    shift rounding down as an arithmetic shift does; with w = sub * 128 that is
    (w (b - a) + 16384) >> 15, what mulhrs gives, in 16-bit lanes (|b - a| up to 255, w up to 32640). */
__attribute__ ((target ("avx2"))) inline __m256i mixRowLanes (__m256i a, __m256i b, __m256i w, __m256i alpha) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto aLo = _mm256_unpacklo_epi8 (a, zero), aHi = _mm256_unpackhi_epi8 (a, zero);
    // b - a lies in -255..255 and the sum lands back in 0..255, so packus does not clip.
    const auto lo = _mm256_add_epi16 (aLo, _mm256_mulhrs_epi16 (_mm256_sub_epi16 (_mm256_unpacklo_epi8 (b, zero), aLo), w));
    const auto hi = _mm256_add_epi16 (aHi, _mm256_mulhrs_epi16 (_mm256_sub_epi16 (_mm256_unpackhi_epi8 (b, zero), aHi), w));
    return _mm256_or_si256 (_mm256_packus_epi16 (lo, hi), alpha);
}

/** mixRows over the whole row, alpha bytes or'ed with orAlpha, the last pixels in one masked step. */
__attribute__ ((target ("avx2")))
void mixRowsAvx2 (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t* out, int n, std::uint32_t down,
                  std::uint32_t orAlpha) noexcept
{
    // down << 7 is at most 255 * 128 = 32640, which fits a signed 16-bit lane as mulhrs requires.
    const auto w = _mm256_set1_epi16 ((short) (down << 7));
    const auto alpha = _mm256_set1_epi32 ((int) orAlpha);
    int x = 0;

    for (; x + 8 <= n; x += 8)
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x),
                             mixRowLanes (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (upper + x)),
                                       _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lower + x)), w, alpha));

    if (x < n)
    {
        const auto mask = lanemask::below (n - x);
        _mm256_maskstore_epi32 (reinterpret_cast<int*> (out + x), mask,
                                mixRowLanes (_mm256_maskload_epi32 (reinterpret_cast<const int*> (upper + x), mask),
                                          _mm256_maskload_epi32 (reinterpret_cast<const int*> (lower + x), mask), w, alpha));
    }
}
#endif

void mixRowsWithAlpha (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t* out, int n, int sub,
                       std::uint32_t orAlpha) noexcept
{
    // sub is capped at 255, so up is between 1 and 256.
    const auto down = (std::uint32_t) std::clamp (sub, 0, 255);
    const auto up = 256u - down;
    int x = 0;

   #if KOLVANTIRE_RASTER_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
    {
        mixRowsAvx2 (upper, lower, out, n, down, orAlpha);
        return;
    }
   #endif

   #if KOLVANTIRE_RASTER_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    // Neither weighted sum passes 65408, so 16-bit lanes hold it.
    const auto zero = _mm_setzero_si128();
    const auto wUp = _mm_set1_epi16 ((short) up);
    const auto wDown = _mm_set1_epi16 ((short) down);
    const auto half = _mm_set1_epi16 (128);
    const auto alpha = _mm_set1_epi32 ((int) orAlpha);

    auto mix = [&] (__m128i a, __m128i b)
    {
        // Example with sub 64 (up 192), a 100, b 200: (19200 + 12800 + 128) >> 8 = 125.
        return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (a, wUp), _mm_mullo_epi16 (b, wDown)), half), 8);
    };

    for (; x + 4 <= vectorEnd; x += 4)
    {
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (upper + x));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lower + x));
        const auto lo = mix (_mm_unpacklo_epi8 (a, zero), _mm_unpacklo_epi8 (b, zero));
        const auto hi = mix (_mm_unpackhi_epi8 (a, zero), _mm_unpackhi_epi8 (b, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_or_si128 (_mm_packus_epi16 (lo, hi), alpha));
    }
   #endif

    // Scalar tail; orAlpha of zero leaves the mixed alpha as computed, while alphaByte forces it
    // to 255.
    for (; x < n; ++x)
        out[x] = mixPixel (upper[x], lower[x], down) | orAlpha;
}
} // namespace

void mixRows (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t* out, int n, int sub) noexcept
{
    // Or'ing zero keeps the interpolated alpha.
    mixRowsWithAlpha (upper, lower, out, n, sub, 0);
}

void mixRowsOpaque (const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t* out, int n, int sub) noexcept
{
    // Or'ing alphaByte makes every output pixel opaque.
    mixRowsWithAlpha (upper, lower, out, n, sub, alphaByte);
}

} // namespace rasterops

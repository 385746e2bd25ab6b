/*
 * Row loops behind PixelOps.h: each fills, adds, fades or blends a run of packed ARGB pixels in
 * place or into an output row. At run time AVX2 is used if vectorlevel reports it, then SSE2
 * lanes, then a plain per-byte loop. All three give the same bytes. Each stage starts where the
 * one before stopped, so a row can be split across the AVX2 loop, the SSE2 loop and the scalar
 * tail.
 */
#include "PixelOps.h"
#include "LaneMask.h"
#include "VectorLevel.h"

#include <algorithm>

#if defined (__SSE2__)
 #include <immintrin.h>
 // SSE2 is known at compile time, so the four-pixel loops need no run-time check.
 #define KOLVANTIRE_PIXEL_LANES 1
#else
 #define KOLVANTIRE_PIXEL_LANES 0
#endif

#if KOLVANTIRE_PIXEL_LANES && defined (__x86_64__) && defined (__GNUC__)
 // The AVX2 functions are compiled with a target attribute, so they are only called after
 // vectorlevel::atLeast confirms the processor has AVX2.
 #define KOLVANTIRE_PIXEL_AVX2 1
#else
 #define KOLVANTIRE_PIXEL_AVX2 0
#endif

namespace pixelops
{

#if KOLVANTIRE_PIXEL_AVX2
namespace
{
// Eight pixels at a time; returns where it stopped.
__attribute__ ((target ("avx2"))) int addOpaqueRowAvx2 (const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int n) noexcept
{
    const auto opaque = _mm256_set1_epi32 ((int) 0xff000000u);
    int i = 0;

    // Only whole groups of eight are done here. The index returned lets addOpaqueRow finish the
    // remaining pixels with SSE2 and scalar steps.
    for (; i + 8 <= n; i += 8)
    {
        // The saturating byte add clamps each channel at 255, so 200 + 100 becomes 255 and does
        // not wrap to 44.
        const auto sum = _mm256_adds_epu8 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (a + i)),
                                           _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (b + i)));
        // OR-ing in 0xff000000 sets the alpha byte to 255 whatever the inputs' alphas were.
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), _mm256_or_si256 (sum, opaque));
    }

    return i;
}

/** fadeRow's bytes for eight pixels. */
__attribute__ ((target ("avx2"))) inline __m256i fadeLanes (__m256i p, __m256i keep, __m256i addAlpha) noexcept
{
    // (c * keep) >> 8 is the high half of (c << 8) * keep.
    const auto zero = _mm256_setzero_si256();
    // Unpacking with zero as the low byte puts each byte c in the high byte of its 16-bit lane,
    // giving c * 256. The high half of the product with keep (2..255 here) is then (c * keep) >>
    // 8.
    const auto lo = _mm256_mulhi_epu16 (_mm256_unpacklo_epi8 (zero, p), keep);
    const auto hi = _mm256_mulhi_epu16 (_mm256_unpackhi_epi8 (zero, p), keep);
    // addAlpha is zero except in the alpha byte, so the saturating add only raises alpha, and it
    // caps at 255.
    return _mm256_adds_epu8 (_mm256_packus_epi16 (lo, hi), addAlpha);
}

// The whole row, the last pixels in one masked step.
__attribute__ ((target ("avx2"))) void fadeRowAvx2 (std::uint32_t* row, int n, std::uint32_t keep, std::uint32_t alpha) noexcept
{
    const auto factor = _mm256_set1_epi16 ((short) keep);
    const auto addAlpha = _mm256_set1_epi32 ((int) (alpha << 24));
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        auto* p = reinterpret_cast<__m256i*> (row + i);
        _mm256_storeu_si256 (p, fadeLanes (_mm256_loadu_si256 (p), factor, addAlpha));
    }

    if (i < n)
    {
        const auto mask = lanemask::below (n - i);
        auto* p = reinterpret_cast<int*> (row + i);
        _mm256_maskstore_epi32 (p, mask, fadeLanes (_mm256_maskload_epi32 (p, mask), factor, addAlpha));
    }
}
} // namespace
#endif

#if KOLVANTIRE_PIXEL_AVX2
namespace
{
// Thirty-two pixels a step, then eight, then the last ones masked.
__attribute__ ((target ("avx2"))) void fillRowAvx2 (std::uint32_t* row, int n, std::uint32_t value) noexcept
{
    const auto v = _mm256_set1_epi32 ((int) value);
    auto* p = reinterpret_cast<__m256i*> (row);
    int i = 0;

    for (; i + 32 <= n; i += 32, p += 4)
    {
        _mm256_storeu_si256 (p, v);
        _mm256_storeu_si256 (p + 1, v);
        _mm256_storeu_si256 (p + 2, v);
        _mm256_storeu_si256 (p + 3, v);
    }

    for (; i + 8 <= n; i += 8, ++p)
        _mm256_storeu_si256 (p, v);

    if (i < n)
        _mm256_maskstore_epi32 (reinterpret_cast<int*> (row + i), lanemask::below (n - i), v);
}
} // namespace
#endif

void fillRow (std::uint32_t* row, int n, std::uint32_t value) noexcept
{
    if (n <= 0)
        return;

   #if KOLVANTIRE_PIXEL_AVX2
    // fillRowAvx2 finishes the row itself, including the tail, so nothing is left for std::fill.
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
    {
        fillRowAvx2 (row, n, value);
        return;
    }
   #endif

    std::fill (row, row + n, value);
}

void addOpaqueRow (const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int n) noexcept
{
    int i = 0;

   #if KOLVANTIRE_PIXEL_AVX2
    // This sets i only when AVX2 is present. Otherwise the SSE2 loop starts from 0.
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        i = addOpaqueRowAvx2 (a, b, out, n);
   #endif

   #if KOLVANTIRE_PIXEL_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);

    for (; i + 4 <= vectorEnd; i += 4)
    {
        const auto sum = _mm_adds_epu8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + i)),
                                        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + i)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_or_si128 (sum, opaque));
    }
   #endif

    for (; i < n; ++i)
    {
        std::uint32_t result = 0xff000000u;

        for (int shift = 0; shift < 24; shift += 8)
        {
            const auto s = ((a[i] >> shift) & 0xffu) + ((b[i] >> shift) & 0xffu);
            // This is the scalar form of the saturating add, capped at 255 per byte, with alpha
            // coming from the initial 0xff000000.
            result |= std::min (s, 255u) << shift;
        }

        out[i] = result;
    }
}

void fadeRow (std::uint32_t* row, int n, int alpha) noexcept
{
    // Alpha 0 would keep every byte as it is, so the row is left untouched.
    if (alpha <= 0)
        return;

    // With alpha 255, keep would be 1 and every byte becomes (c * 1) >> 8 = 0, with alpha 0 + 255.
    // That is opaque black, so the row is filled with it directly. This also keeps keep within
    // 2..255 below.
    if (alpha >= 255)
    {
        fillRow (row, n, 0xff000000u);
        return;
    }

    // Example: alpha 64 gives keep 192. A byte of 200 becomes (200 * 192) >> 8 = 150, and an alpha
    // byte of 255 becomes 191 + 64, capped at 255.
    const auto keep = (std::uint32_t) (256 - alpha);
    int i = 0;

   #if KOLVANTIRE_PIXEL_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
    {
        fadeRowAvx2 (row, n, keep, (std::uint32_t) alpha);
        return;
    }
   #endif

   #if KOLVANTIRE_PIXEL_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    const auto zero = _mm_setzero_si128();
    const auto factor = _mm_set1_epi16 ((short) keep);
    const auto addAlpha = _mm_set1_epi32 ((int) ((std::uint32_t) alpha << 24));

    for (; i + 4 <= vectorEnd; i += 4)
    {
        const auto p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + i));
        // Every byte times (256 - alpha) fits 16 bits unsigned; the high byte is the result.
        const auto lo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (p, zero), factor), 8);
        const auto hi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (p, zero), factor), 8);
        const auto scaled = _mm_packus_epi16 (lo, hi);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (row + i), _mm_adds_epu8 (scaled, addAlpha));
    }
   #endif

    // This finishes the pixels after the last whole group of lanes, or the whole row when there
    // are no lanes.
    for (; i < n; ++i)
    {
        const auto p = row[i];
        std::uint32_t result = 0;

        for (int shift = 0; shift < 32; shift += 8)
            result |= ((((p >> shift) & 0xffu) * keep) >> 8) << shift;

        const auto a = std::min ((result >> 24) + (std::uint32_t) alpha, 255u);
        row[i] = (result & 0x00ffffffu) | (a << 24);
    }
}

void blendRow (std::uint32_t* row, int n, std::uint32_t premultipliedArgb) noexcept
{
    const auto alpha = premultipliedArgb >> 24;

    // When alpha is 255, keep is 1, so every destination byte scales to 0 and the result is the
    // source itself.
    if (alpha >= 255)
    {
        std::fill (row, row + n, premultipliedArgb);
        return;
    }

    int i = 0;

   #if KOLVANTIRE_PIXEL_LANES
    const int vectorEnd = vectorlevel::sse2End (n);
    const auto zero = _mm_setzero_si128();
    // The factor can be 256 when the source alpha is 0. Even then 255 * 256 fits in 16 unsigned
    // bits, so the shifted product gives c back unchanged.
    const auto factor = _mm_set1_epi16 ((short) (256 - alpha));
    const auto source = _mm_set1_epi32 ((int) premultipliedArgb);

    for (; i + 4 <= vectorEnd; i += 4)
    {
        const auto p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + i));
        const auto lo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (p, zero), factor), 8);
        const auto hi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (p, zero), factor), 8);
        // The saturating add of the source gives min (source + scaled, 255) per byte, as
        // blendPixel does.
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (row + i), _mm_adds_epu8 (_mm_packus_epi16 (lo, hi), source));
    }
   #endif

    for (; i < n; ++i)
        row[i] = blendPixel (row[i], premultipliedArgb);
}

} // namespace pixelops

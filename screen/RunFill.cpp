/*
 * Blends a run of gradient pixels into an ARGB row, each pixel's colour taken from the Lookup
 * table at its own x. blendRun sends runs of eight or more to the eight-lane AVX2 path when it is
 * built in and the processor supports it. That path does whole groups of eight and hands the
 * leftover pixels to blendRunPlain, which does one pixel at a time.
 */
#include "RunFill.h"
#include "VectorLevel.h"

namespace runfill
{

void blendRunPlain (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept
{
    for (int i = 0; i < width; ++i, ++x)
    {
        // The index is held to 0 .. last. For example, scale 0x1000, start 0x2000 and x = 5 give
        // (20480 - 8192) >> 12 = 3.
        const auto colour = lookup.table[juce::jlimit (0, lookup.last, (x * lookup.scale - lookup.start) >> 12)];

        // An alpha of 255 or more takes the unscaled blend.
        if (alpha < 0xff)
            dest[i].blend (colour, (juce::uint32) alpha);
        else
            dest[i].blend (colour);
    }
}

#if KOLVANTIRE_RUNFILL_AVX2
namespace
{
// PixelARGB::blend (colour, alpha) on eight pixels: the colours scaled, then blended.
__attribute__ ((target ("avx2"))) inline __m256i blendScaledEight (__m256i d, __m256i s, int alpha) noexcept
{
    if (alpha < 0xff)
    {
        const auto mask = _mm256_set1_epi32 (0x00ff00ff);
        const auto extra = _mm256_set1_epi16 ((short) alpha);
        // Red and blue sit in separate 16-bit halves, each below 0x100, so a 16-bit multiply by
        // alpha can't spill into the other channel.
        const auto rb = _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (_mm256_and_si256 (s, mask), extra), 8), mask);
        const auto ag = _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (_mm256_and_si256 (_mm256_srli_epi32 (s, 8), mask), extra), 8), mask);
        s = _mm256_or_si256 (rb, _mm256_slli_epi32 (ag, 8));
    }

    return blendEight (d, s);
}

__attribute__ ((target ("avx2"))) void blendRunAvx2 (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept
{
    const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto scale = _mm256_set1_epi32 (lookup.scale);
    const auto start = _mm256_set1_epi32 (lookup.start);
    const auto last = _mm256_set1_epi32 (lookup.last);
    const auto* table = reinterpret_cast<const int*> (lookup.table);
    int i = 0;

    for (; i + 8 <= width; i += 8)
    {
        // The int arithmetic of the lookup wraps as JUCE's does on this machine.
        const auto xs = _mm256_add_epi32 (_mm256_set1_epi32 (x + i), lanes);
        // The arithmetic shift keeps negative indices negative, as int >> does, so the clamp below
        // sends them to 0.
        auto index = _mm256_srai_epi32 (_mm256_sub_epi32 (_mm256_mullo_epi32 (xs, scale), start), 12);
        index = _mm256_min_epi32 (_mm256_max_epi32 (index, _mm256_setzero_si256()), last);
        // Gathers eight 4-byte table entries, one per lane's index.
        const auto colours = _mm256_i32gather_epi32 (table, index, 4);

        auto* p = reinterpret_cast<__m256i*> (dest + i);
        _mm256_storeu_si256 (p, blendScaledEight (_mm256_loadu_si256 (p), colours, alpha));
    }

    // Takes the 0 to 7 pixels left over; a run of 13 goes as one group of eight, then five plain.
    blendRunPlain (dest + i, x + i, width - i, alpha, lookup);
}
} // namespace
#endif

void blendRun (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept
{
   #if KOLVANTIRE_RUNFILL_AVX2
    if (width >= 8 && vectorlevel::atLeast (vectorlevel::Level::avx2))
    {
        blendRunAvx2 (dest, x, width, alpha, lookup);
        return;
    }
   #endif

    blendRunPlain (dest, x, width, alpha, lookup);
}

} // namespace runfill

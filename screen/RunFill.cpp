#include "RunFill.h"
#include "VectorLevel.h"

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_RUNFILL_AVX2 1
#else
 #define KOLVANTIRE_RUNFILL_AVX2 0
#endif

namespace runfill
{

void blendRunPlain (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept
{
    for (int i = 0; i < width; ++i, ++x)
    {
        const auto colour = lookup.table[juce::jlimit (0, lookup.last, (x * lookup.scale - lookup.start) >> 12)];

        if (alpha < 0xff)
            dest[i].blend (colour, (juce::uint32) alpha);
        else
            dest[i].blend (colour);
    }
}

#if KOLVANTIRE_RUNFILL_AVX2
namespace
{
// PixelARGB's blend on eight pixels. Its 32-bit products of two 8-bit
// channels (0x00RR00BB) and a factor of at most 256 never carry from the low
// channel into the high one, so they are two 16-bit products.
__attribute__ ((target ("avx2"))) inline __m256i clampChannels (__m256i v, __m256i mask) noexcept
{
    // clampPixelComponents: a channel that reached 0x100 becomes 0xff.
    const auto over = _mm256_sub_epi32 (_mm256_set1_epi32 (0x01000100), _mm256_and_si256 (_mm256_srli_epi32 (v, 8), mask));
    return _mm256_and_si256 (_mm256_or_si256 (v, over), mask);
}

__attribute__ ((target ("avx2"))) inline __m256i blendEight (__m256i d, __m256i s, int alpha) noexcept
{
    const auto mask = _mm256_set1_epi32 (0x00ff00ff);
    auto rb = _mm256_and_si256 (s, mask);
    auto ag = _mm256_and_si256 (_mm256_srli_epi32 (s, 8), mask);

    if (alpha < 0xff)
    {
        const auto extra = _mm256_set1_epi16 ((short) alpha);
        rb = _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (rb, extra), 8), mask);
        ag = _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (ag, extra), 8), mask);
    }

    // 0x100 minus the source's alpha, in both halves of each lane.
    const auto inverse = _mm256_sub_epi32 (_mm256_set1_epi32 (0x01000100),
                                           _mm256_or_si256 (_mm256_srli_epi32 (ag, 16), _mm256_and_si256 (ag, _mm256_set1_epi32 ((int) 0x00ff0000))));
    rb = _mm256_add_epi32 (rb, _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (_mm256_and_si256 (d, mask), inverse), 8), mask));
    ag = _mm256_add_epi32 (ag, _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (_mm256_and_si256 (_mm256_srli_epi32 (d, 8), mask), inverse), 8), mask));

    return _mm256_or_si256 (clampChannels (rb, mask), _mm256_slli_epi32 (clampChannels (ag, mask), 8));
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
        auto index = _mm256_srai_epi32 (_mm256_sub_epi32 (_mm256_mullo_epi32 (xs, scale), start), 12);
        index = _mm256_min_epi32 (_mm256_max_epi32 (index, _mm256_setzero_si256()), last);
        const auto colours = _mm256_i32gather_epi32 (table, index, 4);

        auto* p = reinterpret_cast<__m256i*> (dest + i);
        _mm256_storeu_si256 (p, blendEight (_mm256_loadu_si256 (p), colours, alpha));
    }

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

#pragma once

// The last part of a row shorter than a 256-bit register: the lanes below
// `count` (0..8) of eight 32-bit lanes set, for _mm256_maskload_epi32 and
// _mm256_maskstore_epi32, which neither read nor write the other lanes'
// pixels. A row loop then ends with one masked step instead of a 128-bit and
// a per-pixel loop.

#if defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>

namespace lanemask
{
__attribute__ ((target ("avx2"))) inline __m256i below (int count) noexcept
{
    return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (count), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
}
} // namespace lanemask
#endif

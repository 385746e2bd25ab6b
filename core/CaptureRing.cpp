#include "CaptureRing.h"

#include <algorithm>
#include <bit>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__) && ! defined (__SANITIZE_THREAD__)
 #define KOLVANTIRE_RING_LANES 1
 #include <immintrin.h>
#else
 #define KOLVANTIRE_RING_LANES 0
#endif

// Slot access. Every sample slot is read and written as a whole 32-bit value
// that the compiler may neither split, merge nor elide, so the reader and the
// writer never race on a slot in the sense of the memory model, and publication
// rests on the counter's release store and acquire load alone.
//
// Single slots go through relaxed atomics. On x86-64, runs of aligned slots go
// through single aligned vector moves written as opaque assembly (the way
// relaxed atomic accesses compile there): aligned SSE and AVX moves are
// performed as whole accesses of at least 8 bytes, so no slot is ever torn, and
// the ring write runs close to the speed of a plain copy. ThreadSanitizer cannot
// see inside assembly, so its builds use the atomic form throughout.

namespace
{
constexpr std::uint32_t specialExponent = 0x7f800000u;

inline void storeSlot (float* array, std::uint32_t slot, float value) noexcept
{
    std::atomic_ref<float> (array[slot]).store (value, std::memory_order_relaxed);
}

inline float loadSlot (const float* array, std::uint32_t slot) noexcept
{
    return std::atomic_ref<float> (const_cast<float&> (array[slot])).load (std::memory_order_relaxed);
}

// Slots before the next boundary of `lanes` slots; the ring's arrays are
// 64-byte aligned, so a slot index that is a multiple of `lanes` is aligned.
inline std::uint32_t unalignedHead (std::uint32_t slot, std::uint32_t count, std::uint32_t lanes) noexcept
{
    return std::min ((lanes - (slot & (lanes - 1))) & (lanes - 1), count);
}

void writeSlots (float* left, float* right, std::uint32_t slot, const float* l, const float* r, std::uint32_t count) noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        storeSlot (left, slot + i, CaptureRing::clean (l[i]));
        storeSlot (right, slot + i, CaptureRing::clean (r[i]));
    }
}

#if KOLVANTIRE_RING_LANES
// The clean rule on eight samples: non-finite samples (x * 0 is not a number)
// give 0, the rest are limited to +-8.
__attribute__ ((target ("avx"))) inline __m256 cleanLanes (__m256 x) noexcept
{
    const auto finite = _mm256_cmp_ps (_mm256_mul_ps (x, _mm256_setzero_ps()), _mm256_setzero_ps(), _CMP_EQ_OQ);
    const auto limited = _mm256_min_ps (_mm256_max_ps (x, _mm256_set1_ps (-8.0f)), _mm256_set1_ps (8.0f));
    return _mm256_and_ps (finite, limited);
}

__attribute__ ((target ("avx"))) inline void storeLanes (float* slots, __m256 v) noexcept
{
    asm volatile ("vmovaps %1, %0" : "=m" (*reinterpret_cast<float (*)[8]> (slots)) : "x" (v));
}

__attribute__ ((target ("avx")))
void writeSlotsAvx (float* left, float* right, std::uint32_t slot, const float* l, const float* r, std::uint32_t count) noexcept
{
    auto i = unalignedHead (slot, count, 8);
    writeSlots (left, right, slot, l, r, i);

    for (; i + 8 <= count; i += 8)
    {
        storeLanes (left + slot + i, cleanLanes (_mm256_loadu_ps (l + i)));
        storeLanes (right + slot + i, cleanLanes (_mm256_loadu_ps (r + i)));
    }

    writeSlots (left, right, slot + i, l + i, r + i, count - i);
}

inline __m128 loadLanes (const float* slots) noexcept
{
    __m128 v;
    asm volatile ("movaps %1, %0" : "=x" (v) : "m" (*reinterpret_cast<const float (*)[4]> (slots)));
    return v;
}
#endif
} // namespace

float CaptureRing::clean (float x) noexcept
{
    if ((std::bit_cast<std::uint32_t> (x) & specialExponent) == specialExponent)
        return 0.0f;

    return std::clamp (x, -8.0f, 8.0f);
}

void CaptureRing::pushSamples (const float* leftIn, const float* rightIn, int n) noexcept
{
    if (n <= 0)
        return;

   #if KOLVANTIRE_RING_LANES
    // A read of a flag that the runtime set when the process started.
    const auto write = __builtin_cpu_supports ("avx") ? writeSlotsAvx : writeSlots;
   #else
    const auto write = writeSlots;
   #endif

    const auto c = writeCounter.load (std::memory_order_relaxed);

    // Contiguous runs of slots: at most one seam per lap of the ring.
    for (std::uint32_t done = 0; done < (std::uint32_t) n;)
    {
        const auto slot = (c + done) & slotMask;
        const auto count = std::min ((std::uint32_t) n - done, (std::uint32_t) capacity - slot);
        write (left, right, slot, leftIn + done, rightIn + done, count);
        done += count;
    }

    writeCounter.store (c + (std::uint32_t) n, std::memory_order_release);
}

void CaptureRing::copyLatestSamples (float* outLeft, float* outRight, int n) const noexcept
{
    n = std::clamp (n, 0, capacity);

    const auto c = writeCounter.load (std::memory_order_acquire);
    const auto start = (c - (std::uint32_t) n) & slotMask;
    const auto first = std::min ((std::uint32_t) capacity - start, (std::uint32_t) n);

    auto copyRun = [this] (std::uint32_t slot, std::uint32_t count, float* outL, float* outR)
    {
        std::uint32_t i = 0;

        for (const auto head = unalignedHead (slot, count, 4); i < head; ++i)
        {
            outL[i] = loadSlot (left, slot + i);
            outR[i] = loadSlot (right, slot + i);
        }

       #if KOLVANTIRE_RING_LANES
        for (; i + 4 <= count; i += 4)
        {
            _mm_storeu_ps (outL + i, loadLanes (left + slot + i));
            _mm_storeu_ps (outR + i, loadLanes (right + slot + i));
        }
       #endif

        for (; i < count; ++i)
        {
            outL[i] = loadSlot (left, slot + i);
            outR[i] = loadSlot (right, slot + i);
        }
    };

    copyRun (start, first, outLeft, outRight);
    copyRun (0, (std::uint32_t) n - first, outLeft + first, outRight + first);
}

#include "CaptureRing.h"

#include <algorithm>
#include <bit>

float CaptureRing::clean (float x) noexcept
{
    if ((std::bit_cast<std::uint32_t> (x) & 0x7f800000u) == 0x7f800000u)
        return 0.0f;

    return std::clamp (x, -8.0f, 8.0f);
}

namespace
{
inline void storeSlot (float* array, std::uint32_t slot, float value) noexcept
{
    std::atomic_ref<float> (array[slot]).store (value, std::memory_order_relaxed);
}

inline float loadSlot (const float* array, std::uint32_t slot) noexcept
{
    return std::atomic_ref<float> (const_cast<float&> (array[slot])).load (std::memory_order_relaxed);
}
} // namespace

void CaptureRing::pushSamples (const float* leftIn, const float* rightIn, int n) noexcept
{
    if (n <= 0)
        return;

    const auto c = writeCounter.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        const auto slot = (c + (std::uint32_t) i) & slotMask;
        storeSlot (left, slot, clean (leftIn[i]));
        storeSlot (right, slot, clean (rightIn[i]));
    }

    writeCounter.store (c + (std::uint32_t) n, std::memory_order_release);
}

void CaptureRing::copyLatestSamples (float* outLeft, float* outRight, int n) const noexcept
{
    n = std::clamp (n, 0, capacity);

    const auto c = writeCounter.load (std::memory_order_acquire);
    const auto start = (c - (std::uint32_t) n) & slotMask;
    const auto first = std::min (capacity - (int) start, n);

    for (int i = 0; i < first; ++i)
    {
        outLeft[i]  = loadSlot (left,  start + (std::uint32_t) i);
        outRight[i] = loadSlot (right, start + (std::uint32_t) i);
    }

    for (int i = first; i < n; ++i)
    {
        outLeft[i]  = loadSlot (left,  (std::uint32_t) (i - first));
        outRight[i] = loadSlot (right, (std::uint32_t) (i - first));
    }
}

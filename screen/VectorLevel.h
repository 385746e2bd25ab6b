#pragma once

// Which instruction sets the screen's pixel loops may use. Every loop gives the
// same bytes at every level; the level only picks the instructions. The machine
// sets the highest level once; tests lower it to reach the forms that a machine
// without AVX2, or without any vector unit, runs.

#include <algorithm>
#include <atomic>

namespace vectorlevel
{

enum class Level : int
{
    plain = 0, // per-pixel loops only
    sse2 = 1,  // 128-bit lanes, every x86-64 machine
    avx2 = 2   // 256-bit lanes where the processor has them
};

/** The highest level this build can run on this processor. */
Level supported() noexcept;

namespace detail
{
    // Constant-initialised, so it is usable before any constructor runs.
    inline std::atomic<int> cap { (int) Level::avx2 };
}

/** The level the loops use now: the supported one, unless lowered by limitTo. */
inline Level current() noexcept
{
    return std::min (supported(), (Level) detail::cap.load (std::memory_order_relaxed));
}

inline bool atLeast (Level level) noexcept
{
    return current() >= level;
}

/** Where a loop of 128-bit lanes over n items stops: at n, or at once when the
    level holds the lanes back, so the per-pixel loop after it does the whole row. */
inline int sse2End (int n) noexcept
{
    return atLeast (Level::sse2) ? n : 0;
}

/** Holds the loops at or below the given level (raising it back up to the
    supported level is allowed). For tests and benchmarks: the product never calls it. */
inline void limitTo (Level level) noexcept
{
    detail::cap.store ((int) level, std::memory_order_relaxed);
}

/** Sets a limit for its lifetime and restores the previous one after. */
class ScopedLimit
{
public:
    explicit ScopedLimit (Level level) noexcept : previous ((Level) detail::cap.load (std::memory_order_relaxed))
    {
        limitTo (level);
    }

    ~ScopedLimit() { limitTo (previous); }

    ScopedLimit (const ScopedLimit&) = delete;
    ScopedLimit& operator= (const ScopedLimit&) = delete;

private:
    Level previous;
};

} // namespace vectorlevel

/*
 * Picks the highest pixel-loop level; GCC-style x86-64 builds ask the processor about AVX2 just
 * once.
 */
#include "VectorLevel.h"

namespace vectorlevel
{

Level supported() noexcept
{
   #if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
    static const Level level = __builtin_cpu_supports ("avx2") ? Level::avx2 : Level::sse2;
    return level;
   #elif defined (__SSE2__)
    return Level::sse2;
   #else
    return Level::plain;
   #endif
}

} // namespace vectorlevel

#pragma once

// juce::Random::nextInt's generator (JUCE 7.0.5, juce_Random.cpp), stepped on
// a seed held in a local: the snow takes tens of thousands of draws a frame,
// and a call into the library for each costs more than the step itself. A
// test holds it to juce::Random, so a change of JUCE's generator fails there.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace juceRandom
{
/** The generator's next state: the seed juce::Random::nextInt leaves behind. */
inline std::uint64_t step (std::uint64_t seed) noexcept
{
    return (seed * 0x5deece66dull + 11) & 0xffffffffffffull;
}

/** What nextInt returns from that state. */
inline int value (std::uint64_t seed) noexcept
{
    return (int) (std::uint32_t) (seed >> 16);
}
} // namespace juceRandom

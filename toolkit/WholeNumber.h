#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace kqr
{

/** Reads a text the way the C library's atol does (leading white space, an
    optional sign, then decimal digits up to the first other character; no
    digits read as 0), except that a number too long for 64 bits saturates
    instead of overflowing: typed parameter texts come from outside. */
inline std::int64_t readWholeNumber (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = (std::int64_t) (c - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }

    return negative ? -magnitude : magnitude;
}

} // namespace kqr

#pragma once

// The screen's pixel loops have plain, SSE2 and AVX2 forms, and a machine runs
// only the highest it has. The test program takes --vector-level=plain|sse2|avx2
// to hold every loop at or below that level for a whole run (CTest runs the
// screen's tests once more at each lower level), and forEachVectorLevel runs a
// check at every level the machine has.

#include "screen/VectorLevel.h"

#include <gtest/gtest.h>

#include <string_view>

/** The level the test program was started with (avx2 when none was given). */
vectorlevel::Level testedVectorLevel() noexcept;

/** Reads --vector-level=... from the arguments left after GoogleTest's own;
    false for a level it does not know. */
bool applyVectorLevelArgument (int argc, char** argv);

template <typename Check>
void forEachVectorLevel (Check&& check)
{
    using vectorlevel::Level;

    for (const auto level : { Level::plain, Level::sse2, Level::avx2 })
    {
        if (level > vectorlevel::supported())
            break;

        const vectorlevel::ScopedLimit limit (level);
        SCOPED_TRACE (level == Level::plain ? "plain" : level == Level::sse2 ? "SSE2" : "AVX2");
        check (level);
    }
}

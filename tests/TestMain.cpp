/*
 * Runs every test under JUCE's GUI initialiser. An optional --vector-level=plain, sse2 or avx2
 * argument caps the vector level the tests use and is read after Google Test has parsed its own
 * flags.
 */
#include "tests/VectorLevels.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <iostream>

namespace
{
// Stays avx2 when no --vector-level argument is given.
vectorlevel::Level startLevel = vectorlevel::Level::avx2;
}

vectorlevel::Level testedVectorLevel() noexcept
{
    return startLevel;
}

// The last --vector-level argument wins. An unknown name returns false before limitTo is reached.
// With no such argument, limitTo still runs, with avx2.
bool applyVectorLevelArgument (int argc, char** argv)
{
    using vectorlevel::Level;

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg (argv[i]);
        constexpr std::string_view option = "--vector-level=";

        if (! arg.starts_with (option))
            continue;

        const auto name = arg.substr (option.size());

        if (name == "plain")     startLevel = Level::plain;
        else if (name == "sse2") startLevel = Level::sse2;
        else if (name == "avx2") startLevel = Level::avx2;
        else                     return false;
    }

    vectorlevel::limitTo (startLevel);
    return true;
}

int main (int argc, char** argv)
{
    // Parameters, components and timers expect JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);

    if (! applyVectorLevelArgument (argc, argv))
    {
        std::cerr << "unknown --vector-level: use plain, sse2 or avx2\n";
        return 2;
    }

    return RUN_ALL_TESTS();
}

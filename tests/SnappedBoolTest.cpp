/*
 * Tests kqr::SnappedBool, a boolean parameter built from a ParameterID, a name, a default and
 * optional JUCE bool attributes. The cases cover four areas: its default, how any written float
 * snaps to exactly 0 or 1, the fixed "Off"/"On" texts and discrete metadata, and how typed text is
 * read back. A final case checks that text functions passed in through
 * juce::AudioParameterBoolAttributes replace the built-in texts and parsing.
 */
#include "toolkit/SnappedBool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One fixed id and name for the tests; only the default state varies.
kqr::SnappedBool makeBool (bool defaultState)
{
    return kqr::SnappedBool (juce::ParameterID { "hold", 1 }, "Hold", defaultState);
}
} // namespace

TEST (SnappedBool, StartsAtItsDefault)
{
    for (const bool state : { false, true })
    {
        auto p = makeBool (state);
        EXPECT_EQ (p.getValue(), state ? 1.0f : 0.0f);
        EXPECT_EQ (p.getDefaultValue(), state ? 1.0f : 0.0f);
    }
}

TEST (SnappedBool, EveryWriteSnapsToExactlyZeroOrOne)
{
    // 0.5 is the boundary and reads back as on, while 0.49999 reads as off. NaN reads as off,
    // out-of-range values and infinities land on the nearer end, and the exact ends come back
    // unchanged.
    const struct { float written; float readBack; } cases[] = {
        { 0.5f, 1.0f }, { 0.49999f, 0.0f }, { 0.3f, 0.0f }, { 0.7f, 1.0f }, { -1.0f, 0.0f }, { 2.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f },
    };

    auto p = makeBool (true);

    for (const auto& c : cases)
    {
        p.setValue (c.written);
        EXPECT_EQ (p.getValue(), c.readBack) << "written " << c.written;
        // Writes move the value but leave the default where the constructor put it.
        EXPECT_EQ (p.getDefaultValue(), 1.0f);
    }
}

TEST (SnappedBool, TextsIgnoreTheMaximumLength)
{
    auto p = makeBool (false);

    // Even a limit of 1 or 2 does not shorten "Off" or "On".
    for (const int maxLength : { 1, 2, 3, 1024 })
    {
        EXPECT_EQ (p.getText (0.5f, maxLength), "On");
        EXPECT_EQ (p.getText (0.4999f, maxLength), "Off");
    }

    EXPECT_EQ (p.getAllValueStrings(), juce::StringArray ({ "Off", "On" }));
    EXPECT_EQ (p.getCurrentValueAsText(), "Off");
    EXPECT_EQ (p.getNumSteps(), 2);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_TRUE (p.isBoolean());
    EXPECT_EQ (p.getNormalisableRange().interval, 1.0f);
}

TEST (SnappedBool, ReadsTypedTexts)
{
    // Words match without regard to case or surrounding spaces, but only as whole words, so
    // "onion" reads as off. By these cases "7 dB" and an overlong run of digits read as on, and
    // "0.9" reads as off.
    const struct { const char* text; float value; } cases[] = {
        { "On", 1 }, { "on", 1 }, { "True", 1 }, { "  YES ", 1 }, { "1", 1 }, { "-1", 1 }, { "2", 1 }, { "7 dB", 1 },
        { "99999999999999999999999999", 1 }, { "Off", 0 }, { "no", 0 }, { "false", 0 }, { "0", 0 }, { "0.9", 0 },
        { "maybe", 0 }, { "", 0 }, { "   ", 0 }, { "onion", 0 }, { "-", 0 },
    };

    auto p = makeBool (false);

    for (const auto& c : cases)
        EXPECT_EQ (p.getValueForText (c.text), c.value) << "'" << c.text << "'";
}

TEST (SnappedBool, AttributeFunctionsTakePrecedence)
{
    kqr::SnappedBool p (juce::ParameterID { "x", 1 }, "X", false,
                        juce::AudioParameterBoolAttributes()
                            .withStringFromValueFunction ([] (bool on, int len) { return juce::String (on ? "up" : "down") + juce::String (len); })
                            .withValueFromStringFunction ([] (const juce::String& t) { return t == "up"; }));

    EXPECT_EQ (p.getText (1.0f, 7), "up7");
    EXPECT_EQ (p.getText (0.0f, 3), "down3");
    EXPECT_EQ (p.getValueForText ("up"), 1.0f);
    // The custom reader accepts "up" only, so "1" reads as off here even though the built-in
    // reader takes it as on.
    EXPECT_EQ (p.getValueForText ("1"), 0.0f);
}

/*
 * Tests the processor's parameter list against a table of expected IDs, names, step counts,
 * defaults and default texts. It then checks the text of every step and reading those texts back.
 * It checks parsing of typed input, including out-of-range, non-numeric, infinite and overflowing
 * values. Finally it checks that texts given through the host-facing parameter API reach the same
 * parsers and land as raw step values.
 */
#include "core/KolvantireProcessor.h"
#include "core/ParameterLayout.h"
#include "toolkit/SnappedBool.h"

#include <gtest/gtest.h>

namespace
{
struct Expected
{
    const char* id;
    const char* name;
    int numSteps;
    float normalisedDefault;
    const char* defaultText;
};

// Normalised default = default step / (steps − 1): size step 4 of 0–8 gives 0.5, sweep step 3
// gives 0.375, and bright and focus step 4 of 0–7 give 4/7, shown as "5 / 8".
const Expected expectedLayout[] = {
    { "size",    "Size",    9, 0.5f,         "1.0x, top 0 dB" },
    { "sweep",   "Sweep",   9, 0.375f,       "2 ms/div" },
    { "bright",  "Bright",  8, 4.0f / 7.0f,  "5 / 8" },
    { "focus",   "Focus",   8, 4.0f / 7.0f,  "5 / 8" },
    { "hold",    "Hold",    2, 0.0f,         "Off" },
    { "channel", "Channel", 7, 0.0f,         "1" },
    { "display", "Display", 3, 0.0f,         "Wave" },
    { "power",   "Power",   2, 1.0f,         "On" },
};
} // namespace

TEST (ParameterLayout, HoldsEightParametersInOrder)
{
    auto processor = std::make_unique<KolvantireProcessor>();
    const auto& params = processor->getParameters();
    // ASSERT stops the test here, so indexing params[0] to params[7] below stays in range.
    ASSERT_EQ (params.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& e = expectedLayout[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getNumSteps(), e.numSteps) << e.id;
        EXPECT_FLOAT_EQ (p->getDefaultValue(), e.normalisedDefault) << e.id;
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p->getVersionHint(), 1);
    }

    // Hold and power, the two two-step parameters, use the SnappedBool type.
    EXPECT_NE (dynamic_cast<kqr::SnappedBool*> (params[4]), nullptr);
    EXPECT_NE (dynamic_cast<kqr::SnappedBool*> (params[7]), nullptr);
    // Channel's last step reads "U"; display's middle step of three reads "X-Y".
    EXPECT_EQ (params[5]->getText (1.0f, 10), "U");
    EXPECT_EQ (params[6]->getText (0.5f, 10), "X-Y");
}

TEST (ParameterLayout, ValueTextsOfEveryStep)
{
    const char* sizes[] = { "0.25x, top +12 dB", "0.35x, top +9 dB", "0.50x, top +6 dB", "0.71x, top +3 dB", "1.0x, top 0 dB",
                            "1.4x, top -3 dB", "2.0x, top -6 dB", "2.8x, top -9 dB", "4.0x, top -12 dB" };
    const char* sweeps[] = { "0.2 ms/div", "0.5 ms/div", "1 ms/div", "2 ms/div", "5 ms/div", "10 ms/div",
                             "20 ms/div, roll", "50 ms/div, roll", "100 ms/div, roll" };
    const char* focuses[] = { "Soft", "2 / 8", "3 / 8", "4 / 8", "5 / 8", "6 / 8", "7 / 8", "Sharp" };

    for (int v = 0; v <= 8; ++v)
    {
        // A maximum length of 1 still gives the whole text.
        EXPECT_EQ (sizeToText (v, 1), sizes[v]);
        EXPECT_EQ (sweepToText (v, 1), sweeps[v]);
        // Each step's own text reads back as that step.
        EXPECT_EQ (sizeFromText (sizes[v]), v);
        EXPECT_EQ (sweepFromText (sweeps[v]), v);
    }

    for (int v = 0; v <= 7; ++v)
    {
        EXPECT_EQ (brightToText (v, 1), juce::String (v + 1) + " / 8");
        EXPECT_EQ (brightFromText (brightToText (v, 1)), v);
        EXPECT_EQ (focusToText (v, 1), focuses[v]);
        EXPECT_EQ (focusFromText (focuses[v]), v);
    }
}

TEST (ParameterLayout, ReadsTypedTexts)
{
    // The cases put each boundary between neighbouring size and sweep steps at their geometric
    // mean: √(0.2 × 0.5) ≈ 0.316, so "0.3" reads as step 0 and "0.32" as step 1, and "7" falls
    // below √(5 × 10) ≈ 7.07, giving 5 ms (step 4). Out-of-range numbers and infinity clamp to an
    // end, and anything unreadable, NaN included, gives step 0. Bright takes the leading whole
    // number, so "2.9" is "2 / 8", step 1. Focus "1 / 8" gives step 0, as that step is shown as
    // "Soft".
    const struct { int (*parse) (const juce::String&); const char* text; int step; } cases[] = {
        { sizeFromText, "1", 4 }, { sizeFromText, "0.6", 3 }, { sizeFromText, "100", 8 }, { sizeFromText, "0", 0 },
        { sizeFromText, "-2", 0 }, { sizeFromText, "", 0 }, { sizeFromText, "junk", 0 }, { sizeFromText, "nan", 0 },
        { sizeFromText, "inf", 8 }, { sizeFromText, "1e999", 8 }, { sizeFromText, "-inf", 0 }, { sizeFromText, "1e300", 8 },
        { sweepFromText, "0.3", 0 }, { sweepFromText, "0.32", 1 }, { sweepFromText, "3", 3 }, { sweepFromText, "7", 4 },
        { sweepFromText, "1000", 8 }, { sweepFromText, "0.01", 0 }, { sweepFromText, "-3", 0 }, { sweepFromText, "", 0 },
        { sweepFromText, "inf", 8 }, { sweepFromText, "1e999", 8 }, { sweepFromText, "nan", 0 },
        { brightFromText, "0", 0 }, { brightFromText, "-5", 0 }, { brightFromText, "9", 7 }, { brightFromText, "  4 / 8", 3 },
        { brightFromText, "2.9", 1 }, { brightFromText, "99999999999999999999999", 7 },
        { brightFromText, "-99999999999999999999999", 0 }, { brightFromText, "bright", 0 },
        { focusFromText, " SHARP ", 7 }, { focusFromText, "soft", 0 }, { focusFromText, "1 / 8", 0 },
        { focusFromText, "8 / 8", 7 }, { focusFromText, "4", 3 }, { focusFromText, "medium", 0 },
        { focusFromText, "18446744073709551617", 7 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.parse (c.text), c.step) << "'" << c.text << "'";
}

TEST (ParameterLayout, HostTextsReachTheParsers)
{
    auto processor = std::make_unique<KolvantireProcessor>();
    auto* sweep = processor->parameters.getParameter ("sweep");
    auto* channel = processor->parameters.getParameter ("channel");

    // Host text converts to a normalised value, which then stores step 6 as the raw sweep value.
    sweep->setValueNotifyingHost (sweep->getValueForText ("20 ms/div, roll"));
    EXPECT_EQ (processor->rawValues.sweep->load(), 6.0f);

    channel->setValueNotifyingHost (channel->getValueForText ("U"));
    // "U" parses to channel step 6, the last of seven.
    EXPECT_EQ (processor->rawValues.channel->load(), 6.0f);
}

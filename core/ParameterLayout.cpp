/*
 * Defines the eight host parameters and the text conversions the host uses to show and parse their
 * values. Size, sweep, bright and focus are integer steps: their to-text functions build labels,
 * and their from-text functions map typed text back to the nearest step, always inside the
 * parameter's range. Hold and power are snapped booleans, and channel and display are choice
 * lists. The sweep tables are exported through the header, and each step's entries line up by
 * index.
 */
#include "ParameterLayout.h"

#include "../toolkit/SnappedBool.h"
#include "../toolkit/WholeNumber.h"

#include <cmath>

const char* const sweepLabels[9] = { "0.2", "0.5", "1", "2", "5", "10", "20", "50", "100" };
const double sweepMsPerDiv[9] = { 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100 };

namespace
{
// Readings at or below 0.01 (negative, zero, NaN) all count as 0.01, which keeps
// the logarithms below finite; infinity stays infinite and lands on the top step.
double positiveReading (const juce::String& text)
{
    const auto r = text.getDoubleValue();
    return r > 0.01 ? r : 0.01;
}

int stepOfWholeNumber (const juce::String& text)
{
    // A reading of 1..8 becomes step 0..7; e.g. a reading of 3 gives step 2, and readings below 1
    // or above 8 are clamped to steps 0 and 7.
    return (int) juce::jlimit<std::int64_t> (0, 7, kqr::readWholeNumber (text) - 1);
}
} // namespace

juce::String sizeToText (int v, int)
{
    // The scale doubles every two steps around step 4, and the screen's top level falls 3 dB per
    // step; e.g. step 0 gives "0.25x, top +12 dB" and step 8 gives "4.0x, top -12 dB".
    const auto factor = std::pow (2.0, (v - 4) / 2.0);
    const auto dB = 12 - 3 * v;
    return juce::String (factor, factor < 1.0 ? 2 : 1) + "x, top " + (dB > 0 ? "+" : "") + juce::String (dB) + " dB";
}

int sizeFromText (const juce::String& text)
{
    const auto m = positiveReading (text);

    if (! std::isfinite (m))
        return 8;

    // Inverts sizeToText's factor as 2·log2(m) + 4, rounded; e.g. "2" gives step 6, and "0.3"
    // gives 0.53, which rounds to step 1.
    return juce::jlimit (0, 8, juce::roundToInt (2.0 * std::log2 (m) + 4.0));
}

juce::String sweepToText (int v, int)
{
    const auto i = juce::jlimit (0, 8, v);
    // v is clamped so that any value indexes the table; steps 6..8 (20 ms/div and longer) are
    // labelled as roll.
    return juce::String (sweepLabels[i]) + " ms/div" + (i >= 6 ? ", roll" : "");
}

int sweepFromText (const juce::String& text)
{
    const auto m = positiveReading (text);

    if (! std::isfinite (m))
        return 8;

    int best = 0;

    // The nearest step is chosen by log ratio; e.g. "3" goes to step 3 (2 ms), because |log(2/3)|
    // ≈ 0.41 beats |log(5/3)| ≈ 0.51, and ties keep the lower step because the comparison is
    // strict.
    for (int i = 1; i < 9; ++i)
        if (std::abs (std::log (sweepMsPerDiv[i] / m)) < std::abs (std::log (sweepMsPerDiv[best] / m)))
            best = i;

    return best;
}

juce::String brightToText (int v, int)
{
    // Steps 0..7 are shown as 1..8 of 8, the same offset that stepOfWholeNumber removes.
    return juce::String (v + 1) + " / 8";
}

int brightFromText (const juce::String& text)
{
    return stepOfWholeNumber (text);
}

juce::String focusToText (int v, int)
{
    // Only the two ends are named; focusFromText accepts these names in any case and with
    // surrounding spaces.
    if (v == 0) return "Soft";
    if (v == 7) return "Sharp";
    return juce::String (v + 1) + " / 8";
}

int focusFromText (const juce::String& text)
{
    const auto t = text.trim();

    if (t.equalsIgnoreCase ("soft"))  return 0;
    if (t.equalsIgnoreCase ("sharp")) return 7;

    return stepOfWholeNumber (t);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Attributes = juce::AudioParameterIntAttributes;

    // Every stepped parameter runs from 0 to maxValue under a version-1 ID, and the host displays
    // and parses its values through the given to-text and from-text functions.
    auto stepped = [] (const char* id, const char* name, int maxValue, int defaultValue,
                       juce::String (*toText) (int, int), int (*fromText) (const juce::String&))
    {
        return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, 0, maxValue, defaultValue,
                                                          Attributes().withStringFromValueFunction (toText)
                                                                      .withValueFromStringFunction (fromText));
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // These IDs must match the ones the processor looks up for its raw values; size, bright and
    // focus default to step 4, and sweep defaults to step 3 (2 ms/div).
    layout.add (stepped ("size",   "Size",   8, 4, sizeToText,   sizeFromText),
                stepped ("sweep",  "Sweep",  8, 3, sweepToText,  sweepFromText),
                stepped ("bright", "Bright", 7, 4, brightToText, brightFromText),
                stepped ("focus",  "Focus",  7, 4, focusToText,  focusFromText),
                std::make_unique<kqr::SnappedBool> (juce::ParameterID { "hold", 1 }, "Hold", false),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "channel", 1 }, "Channel",
                                                              juce::StringArray { "1", "2", "3", "4", "5", "6", "U" }, 0),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "display", 1 }, "Display",
                                                              juce::StringArray { "Wave", "X-Y", "Lab" }, 0),
                std::make_unique<kqr::SnappedBool> (juce::ParameterID { "power", 1 }, "Power", true));
    return layout;
}

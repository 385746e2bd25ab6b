#include "Tube.h"
#include "DotText.h"

#include <cmath>

bool Tube::holdBlinkShows() const noexcept
{
    return holdActive && ! pictureChannel && std::fmod (time, 1.0) < 0.7;
}

bool Tube::osdShows() const noexcept
{
    return powerDirection >= 0 && (osdCountdown > 0.0 || holdBlinkShows() || messageCountdown > 0.0);
}

namespace
{
// Where the texts stand: the channel's at the top right, HOLD and messages at
// the bottom; each text's glow spreads it by 1.5 pixels up and down.
constexpr float topTextY = 26.0f, topDot = 3.6f;
constexpr float bottomTextY = 435.8f, bottomDot = 2.6f;
constexpr float glowSpread = 1.5f;

juce::Range<int> rowsOfText (float y, float dot) noexcept
{
    return { (int) std::floor (y - glowSpread), (int) std::ceil (y + 7.0f * dot + glowSpread) };
}
} // namespace

std::array<juce::Range<int>, 2> Tube::osdRows() noexcept
{
    return { rowsOfText (topTextY, topDot), rowsOfText (bottomTextY, bottomDot) };
}

void Tube::drawOsd (juce::Graphics& g)
{
    if (powerDirection < 0)
        return;

    // The lettering glows on the phosphor: a faint copy of itself spread by
    // 1.5 pixels in four directions, under the text.
    auto drawOutlinedText = [&g] (const juce::String& text, float x, float y, float dot, juce::Colour colour, float alpha)
    {
        g.setColour (colour.withAlpha (alpha * 0.28f));
        drawDotText (g, text, x - glowSpread, y, dot);
        drawDotText (g, text, x + glowSpread, y, dot);
        drawDotText (g, text, x, y - glowSpread, dot);
        drawDotText (g, text, x, y + glowSpread, dot);

        g.setColour (colour.withAlpha (alpha));
        drawDotText (g, text, x, y, dot);
    };

    // Right-aligned texts end at x = 612.
    auto rightAligned = [] (const juce::String& text, float dot)
    {
        return 612.0f - ((float) text.length() * 6.0f * dot - dot);
    };

    const auto pale = juce::Colour::fromFloatRGBA (0.86f, 0.95f, 1.0f, 1.0f);

    if (osdCountdown > 0.0)
    {
        const auto text = pictureChannel ? juce::String ("CH U") : "CH " + juce::String (channel + 1);
        drawOutlinedText (text, rightAligned (text, topDot), topTextY, topDot, pictureChannel ? pale : channelColour (0.9f),
                          (float) std::min (osdCountdown * 3.0, 1.0));
    }

    if (holdBlinkShows())
        drawOutlinedText ("HOLD", rightAligned ("HOLD", bottomDot), bottomTextY, bottomDot, channelColour (0.9f), 1.0f);

    if (messageCountdown > 0.0)
        drawOutlinedText (message, 28.0f, bottomTextY, bottomDot, pictureChannel ? pale : channelColour (0.1f),
                          (float) std::min (messageCountdown * 3.0, 1.0));
}

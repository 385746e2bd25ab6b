/*
 * Shared painting for the panel's knobs and switches, drawn in whatever transform the caller has
 * set, so each control can scale its own painting before calling in. The knob helpers layer a
 * shadow under a lit body, and drawSwitch places a handle at one of evenly spaced stops along a
 * slot sized for two or three positions.
 */
#include "ControlDrawing.h"

namespace controls
{

void drawKnobShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float dy)
{
    g.setColour (juce::Colour (0x1a000000));

    // Largest disc first: with one translucent colour, the overlaps build up towards the body's
    // edge; n = 4 adds 3.6 units of radius and n = 0 matches the body.
    for (int n = 4; n >= 0; --n)
    {
        const auto grow = (float) n * 0.9f;
        const auto r = radius + grow;
        g.fillEllipse (centre.x - r, centre.y - r + dy, 2.0f * r, 2.0f * r);
    }
}

void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius, float rimRadius,
                   juce::Colour light, juce::Colour dark)
{
    const auto cx = centre.x, cy = centre.y;

    g.setGradientFill (juce::ColourGradient (light, cx - 6.0f, cy - 8.0f, dark, cx + 4.0f, cy + 10.0f, true));
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);

    juce::Path rim;
    rim.addCentredArc (cx, cy, rimRadius, rimRadius, 0.0f, -2.2f, 1.2f, true);
    g.setColour (juce::Colour (0x33ffffff));
    g.strokePath (rim, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawSwitch (juce::Graphics& g, juce::Rectangle<float> bounds, int index, int count)
{
    // Three positions get the 46-unit slot, so the handle travels 29 and its stops fall 14.5
    // apart; two positions get 40, a travel of 23.
    const auto slotLength = count > 2 ? 46.0f : 40.0f;
    const auto sx = bounds.getX() + bounds.getWidth() / 2.0f - 4.5f;
    const auto sy = bounds.getY() + bounds.getHeight() / 2.0f - slotLength / 2.0f;

    // Housing and the slot itself.
    g.setColour (juce::Colour (0xff070707));
    g.fillRoundedRectangle (sx - 1.5f, sy - 1.5f, 12.0f, juce::jmax (slotLength + 3.0f, 0.0f), 2.5f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff000000), 0.0f, sy,
                                             juce::Colour (0xff0e0d0c), 0.0f, sy + slotLength, false));
    g.fillRoundedRectangle (sx, sy, 9.0f, slotLength, 2.0f);

    g.setColour (juce::Colour (0x0fffffff));
    g.drawHorizontalLine ((int) (sy + slotLength) + 1, sx, sx + 9.0f);

    // The handle is 17 wide, centred on the slot, and travels the slot's length
    // less its own height.
    const auto hx = sx - 4.0f;
    // The divisor is at least 1, so a count of 1 leaves the handle at the top instead of dividing
    // by zero; with count 3, index 2 gives hy = sy + 0.5 + 29.
    const auto hy = sy + 0.5f + (float) index * (slotLength - 17.0f) / (float) juce::jmax (count - 1, 1);

    g.setColour (juce::Colour (0x29000000));

    // Three widening rounded rectangles, each nudged further down, give the handle its drop
    // shadow.
    for (int n = 3; n >= 1; --n)
    {
        const auto s = (float) n * 0.5f;
        g.fillRoundedRectangle (hx - s, hy - s + (float) n * 0.7f,
                                juce::jmax (17.0f + 2.0f * s, 0.0f), juce::jmax (16.0f + 2.0f * s, 0.0f), 3.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3835), 0.0f, hy,
                                             juce::Colour (0xff171615), 0.0f, hy + 16.0f, false));
    g.fillRoundedRectangle (hx, hy, 17.0f, 16.0f, 2.5f);

    // Four grip grooves 2.6 apart, each a dark line with a faint light line just beneath it.
    for (int i = 0; i < 4; ++i)
    {
        const auto gy = hy + 4.0f + (float) i * 2.6f;
        g.setColour (juce::Colour (0x8c000000));
        g.fillRect (juce::Rectangle<float> (hx + 3.0f, gy, 11.0f, 0.9f));
        g.setColour (juce::Colour (0x12ffffff));
        g.fillRect (juce::Rectangle<float> (hx + 3.0f, gy + 0.9f, 11.0f, 0.6f));
    }

    g.setColour (juce::Colour (0x24ffffff));
    g.drawHorizontalLine ((int) hy + 1, hx + 2.5f, hx + 14.5f);

    g.setColour (juce::Colour (0xb2000000));
    g.drawRoundedRectangle (hx, hy, 17.0f, 16.0f, 2.5f, 0.6f);
}

} // namespace controls

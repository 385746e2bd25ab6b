/*
 * A two-label toggle bound to an on/off parameter: a press sends the opposite state as one
 * complete gesture, and the attachment's callback, not the press, sets on and repaints. paint
 * works in units scaled by 1.2 and lays out the labels, switch and optional lamp around the
 * vertical centre.
 */
#include "Lever.h"

#include "ControlDrawing.h"
#include "ControlMaths.h"
#include "PanelFont.h"

namespace controls
{

Lever::Lever (juce::RangedAudioParameter* parameter, juce::String top, juce::String bottom, bool lamp)
    : topLabel (std::move (top)),
      bottomLabel (std::move (bottom)),
      upIsOn (true),
      hasLamp (lamp),
      on (false),
      attachment (requireParameter (parameter),
                  [this] (float newValue)
                  {
                      // Any value above 0.5 counts as on, so a fractional value from the
                      // attachment still maps to one of the two states.
                      on = newValue > 0.5f;
                      repaint();
                  },
                  nullptr)
{
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Lever::~Lever() = default;

void Lever::mouseDown (const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void Lever::paint (juce::Graphics& g)
{
    // All painting below is in units 1.2 times larger than pixels, so cy is half the height in
    // those units.
    g.addTransform (juce::AffineTransform::scale (1.2f));
    const auto cy = (float) getHeight() / 1.2f / 2.0f;

    g.setFont (getPanelFont (7.0f));

    // The lit label is always the one beside the handle.
    const bool up = on == upIsOn;
    const juce::Colour lit (0xffe9822a), unlit (0xff7d5b36);

    g.setColour (up ? lit : unlit);
    g.drawText (topLabel, juce::Rectangle<float> (0.0f, cy - 21.0f, 26.0f, 10.0f), juce::Justification::centredRight, true);

    g.setColour (up ? unlit : lit);
    g.drawText (bottomLabel, juce::Rectangle<float> (0.0f, cy + 11.0f, 26.0f, 10.0f), juce::Justification::centredRight, true);

    drawSwitch (g, { 30.0f, cy - 23.0f, 22.0f, 46.0f }, up ? 0 : 1, 2);

    if (hasLamp)
    {
        const auto y = cy - 3.5f;

        // When on, a translucent 13-unit halo and a bright 7-unit dot share the centre (64.5, cy);
        // when off, only a dark dot is drawn.
        if (on)
        {
            g.setColour (juce::Colour (0x66ff3a2a));
            g.fillEllipse (58.0f, y - 3.0f, 13.0f, 13.0f);
            g.setColour (juce::Colour (0xffff3a2a));
        }
        else
        {
            g.setColour (juce::Colour (0xff3a120e));
        }

        g.fillEllipse (61.0f, y, 7.0f, 7.0f);
    }
}

} // namespace controls

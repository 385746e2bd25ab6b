/*
 * A three-stop slide switch on a parameter: the attachment's callback rounds the reported value to
 * 0, 1 or 2 and repaints, while the mouse handlers only send values. A press records where it
 * started; a drag past 3 pixels sends the stop under the mouse, and a release with no such drag
 * steps to the next stop.
 */
#include "Slide3.h"

#include "ControlDrawing.h"
#include "ControlMaths.h"
#include "PanelFont.h"

namespace controls
{

Slide3::Slide3 (juce::RangedAudioParameter* parameter, juce::StringArray labelTexts)
    : labels (std::move (labelTexts)),
      attachment (requireParameter (parameter),
                  [this] (float newValue)
                  {
                      position = roundHalfAway (newValue, 0, 2);
                      repaint();
                  },
                  nullptr)
{
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Slide3::~Slide3() = default;

void Slide3::mouseDown (const juce::MouseEvent& event)
{
    dragged = false;
    dragStartY = event.position.y;
}

void Slide3::mouseDrag (const juce::MouseEvent& event)
{
    // Handle centres lie 14.5 units apart around the middle, in painting units.
    const auto y = event.position.y;
    // Maps the mouse to the nearest handle centre in painting units; with a height of 70, y = 35
    // gives (29.17 - 14.67) / 14.5 = 1, the middle stop.
    const auto target = roundHalfAway ((y / 1.2f - ((float) getHeight() / 1.2f * 0.5f - 14.5f)) / 14.5f, 0, 2);

    if (std::abs (y - dragStartY) > 3.0f)
        dragged = true;

    if (dragged && target != position)
        attachment.setValueAsCompleteGesture ((float) target);
}

void Slide3::mouseUp (const juce::MouseEvent&)
{
    // Steps from the shown position, wrapping 2 back to 0.
    if (! dragged)
        attachment.setValueAsCompleteGesture ((float) ((position + 1) % 3));
}

void Slide3::paint (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::scale (1.2f));
    const auto cy = (float) getHeight() / 1.2f / 2.0f;

    g.setFont (getPanelFont (7.0f));

    for (int i = 0; i < 3; ++i)
    {
        g.setColour (juce::Colour (i == position ? 0xffe9822a : 0xff7d5b36));
        // Label centres fall 14.5 apart around cy, in line with the handle stops drawSwitch gives
        // a three-position slot.
        g.drawText (labels[i], juce::Rectangle<float> (0.0f, cy - 5.5f + (float) (i - 1) * 14.5f, 26.0f, 10.0f),
                    juce::Justification::centredRight, true);
    }

    drawSwitch (g, { 30.0f, cy - 26.0f, 22.0f, 52.0f }, position, 3);
}

} // namespace controls

/*
 * A rotary knob with one detent per whole value of its parameter. The constructor reads the range
 * to fix minValue and numSteps, and every change passes through setIndex, which clamps, skips
 * repeats, sends the value and reports a readout through onText. A press opens a host gesture that
 * drags send within and that the release or the destructor closes; wheel and double-click changes
 * join that gesture when one is open, otherwise each is a gesture of its own.
 */
#include "StepKnob.h"

#include "ControlDrawing.h"
#include "ControlMaths.h"

#include <limits>

namespace controls
{

namespace
{
constexpr float degreesToRadians = 0.0174532924f;

// Angles run clockwise from straight up.
juce::Point<float> pointAt (float cx, float cy, float angle, float radius) noexcept
{
    return { cx + std::sin (angle) * radius, cy - std::cos (angle) * radius };
}

float tickAngle (int index, int numSteps) noexcept
{
    // Spreads the stops over 270 degrees, from -135 to +135; with 11 steps, index 5 points
    // straight up, and the divisor of at least 1 keeps a single step from dividing by zero.
    return ((float) index * 270.0f / (float) juce::jmax (numSteps - 1, 1) - 135.0f) * degreesToRadians;
}
} // namespace

StepKnob::StepKnob (juce::RangedAudioParameter* p, const juce::String& captionText)
    : parameter (p),
      caption (captionText),
      attachment (requireParameter (p), [this] (float newValue) { value = newValue; repaint(); }, nullptr)
{
    const auto& range = parameter->getNormalisableRange();
    minValue = (int) range.start;
    // A range of -5 to 5 gives minValue -5 and 11 steps; the bounds are truncated to whole
    // numbers.
    numSteps = (int) (range.end - range.start) + 1;

    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

StepKnob::~StepKnob()
{
    // Closing the editor in the middle of a drag must not leave the host's
    // gesture hanging open.
    if (gestureOpen)
        attachment.endGesture();
}

int StepKnob::currentIndex() const noexcept
{
    constexpr auto big = std::numeric_limits<int>::max() / 2;
    // Limiting to half the int range keeps the subtraction of minValue from overflowing.
    return roundHalfAway (value, -big, big) - minValue;
}

void StepKnob::setIndex (int index, bool completeGesture)
{
    index = juce::jlimit (0, juce::jmax (numSteps - 1, 0), index);

    // An unchanged index sends nothing and shows no readout, so moving within one detent stays
    // silent.
    if (index == currentIndex())
        return;

    const auto newValue = (float) (minValue + index);

    if (completeGesture)
        attachment.setValueAsCompleteGesture (newValue);
    else
        attachment.setValueAsPartOfGesture (newValue);

    if (onText)
        onText (caption + " " + parameter->getText (parameter->convertTo0to1 (newValue), 32));
}

void StepKnob::mouseDown (const juce::MouseEvent& event)
{
    dragStartY = event.position.y;
    dragStartIndex = currentIndex();

    if (! gestureOpen)
    {
        attachment.beginGesture();
        gestureOpen = true;
    }
}

void StepKnob::mouseDrag (const juce::MouseEvent& event)
{
    // A drag belongs to a press; without one there is no gesture to send it in.
    if (! gestureOpen)
        return;

    // The full range takes at least 140 pixels; with 11 steps it is 154, so dragging up 31 pixels
    // gives 31 / 154 * 10 = 2.01, which rounds to 2 steps up.
    const auto travel = (float) juce::jmax (numSteps * 14, 140);
    const auto steps = (dragStartY - event.position.y) / travel * (float) (numSteps - 1);

    setIndex (dragStartIndex + roundHalfAway (steps, -numSteps, numSteps), false);
}

void StepKnob::mouseUp (const juce::MouseEvent&)
{
    if (gestureOpen)
    {
        gestureOpen = false;
        attachment.endGesture();
    }
}

void StepKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
    // Converts the normalised default to a value and rounds it onto the stops before turning it
    // into an index.
    setIndex (roundHalfAway (defaultValue, minValue, minValue + numSteps - 1) - minValue, ! gestureOpen);
}

void StepKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto s = wheelMovement (wheel);

    if (std::abs (s) < 0.0001f)
        return;

    wheelAccum += s;

    // Smooth scrolling gathers small deltas until they reach 0.12, while a notched wheel steps on
    // each event; either way one event moves one step and clears the total.
    if (std::abs (wheelAccum) >= 0.12f || ! wheel.isSmooth)
    {
        setIndex (currentIndex() + (wheelAccum > 0.0f ? 1 : -1), ! gestureOpen);
        wheelAccum = 0.0f;
    }
}

void StepKnob::paint (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::scale (1.2f));

    const auto cx = (float) getWidth() / 1.2f / 2.0f;
    const auto cy = (float) getHeight() / 1.2f / 2.0f;
    // Just inside half the width in painting units: 53 wide gives 53 / 2.4 - 1.5 = 20.58.
    const auto tickRadius = (float) getWidth() / 2.4f - 1.5f;

    for (int i = 0; i < numSteps; ++i)
    {
        // Both ends are major ticks, and so is the zero stop when the range crosses zero, such as
        // index 5 for -5 to 5.
        const bool major = i == 0 || i == numSteps - 1 || (minValue < 0 && i == -minValue);
        const auto angle = tickAngle (i, numSteps);

        g.setColour (juce::Colour (major ? 0xe6e9822a : 0xff8a8274));
        g.drawLine (juce::Line<float> (pointAt (cx, cy, angle, tickRadius - (major ? 2.6f : 1.6f)),
                                       pointAt (cx, cy, angle, tickRadius + (major ? 2.0f : 1.0f))),
                    major ? 1.3f : 0.9f);
    }

    drawKnobShadow (g, { cx, cy }, 15.5f, 2.5f);

    drawKnobBody (g, { cx, cy }, 15.5f, 14.6f, juce::Colour (0xff3d3c3a), juce::Colour (0xff070707));

    g.setColour (juce::Colour (0x12ffffff));
    g.fillEllipse (cx - 11.625f, cy - 13.175f, 15.5f, 8.525f);

    // The pointer follows the value as delivered, even outside the ticks.
    const auto pointerAngle = tickAngle (currentIndex(), numSteps);
    g.setColour (juce::Colour (0xfff3ecdc));
    g.drawLine (juce::Line<float> (pointAt (cx, cy, pointerAngle, 10.7f), pointAt (cx, cy, pointerAngle, 13.9f)), 2.2f);

    g.setColour (juce::Colour (0xff141414));
    g.fillEllipse (cx - 10.5f, cy - 10.5f, 21.0f, 21.0f);

    juce::ColourGradient cap (juce::Colour (0xfff7f7f5), cx, cy - 9.5f, juce::Colour (0xffd9d9d6), cx, cy + 9.5f, false);
    cap.addColour (0.3, juce::Colour (0xffdedede));
    cap.addColour (0.48, juce::Colour (0xff9a9996));
    cap.addColour (0.56, juce::Colour (0xff3e3d3b));
    cap.addColour (0.72, juce::Colour (0xff7d7c78));
    g.setGradientFill (cap);
    g.fillEllipse (cx - 9.5f, cy - 9.5f, 19.0f, 19.0f);

    g.setColour (juce::Colour (0xd9ffffff));
    g.fillEllipse (cx - 5.0f, cy - 6.5f, 4.5f, 2.6f);

    g.setColour (juce::Colour (0x59ffffff));
    g.drawEllipse (cx - 8.9f, cy - 8.9f, 17.8f, 17.8f, 0.6f);
}

} // namespace controls

/*
 * Draws and drives a seven-detent rotary selector bound to a choice parameter, with "U" at the top
 * and 1..6 running clockwise. Parameter changes reach moveTo through the attachment. moveTo turns
 * the pointer the short way to the new detent and keeps a running count of whole turns, so the
 * drawn angle stays continuous across U. Clicks, drags and wheel moves go through step, which only
 * writes the neighbouring choice to the parameter as a complete gesture and never moves the
 * pointer itself. paint draws the plate, the label ring and the knob at 1.2x scale, then the
 * pointer rotated by the absolute detent.
 */
#include "ChannelDial.h"

#include "ControlDrawing.h"
#include "ControlMaths.h"
#include "PanelFont.h"

namespace controls
{

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr int detents = 7;

// Floor division, so a pointer that went back past "U" counts a negative turn.
int floorDiv (int a, int b) noexcept
{
    const auto q = a / b;
    // Rounds towards minus infinity; e.g. floorDiv(-1, 7) is -1 where plain division gives 0, so
    // position below always lands in 0..6.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace

ChannelDial::ChannelDial (juce::RangedAudioParameter* parameter)
    : attachment (requireParameter (parameter), [this] (float newValue) { moveTo (newValue); }, nullptr)
{
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChannelDial::~ChannelDial() = default;

void ChannelDial::moveTo (float value)
{
    // Choice 6 is "U" at the top; choices 0..5 are detents 1..6.
    const auto choice = roundHalfAway (value, 0, 6);
    // Choices 0..5 map to detents 1..6, and choice 6 ("U") maps to detent 0.
    const auto target = choice == 6 ? 0 : choice + 1;

    auto delta = target - position;

    // With seven detents the short way is never more than 3 steps to either side; e.g. moving from
    // detent 6 to detent 1, the raw delta of -5 becomes +2, so the pointer carries on clockwise
    // through U.
    if (delta > 3)
        delta -= detents;

    if (delta < -3)
        delta += detents;

    const auto absolute = turns * detents + position + delta;
    // position stays in 0..6 while turns carries the whole revolutions; e.g. turns 0, position 6
    // and delta +2 give absolute 8, which becomes turns 1 and position 1.
    turns = floorDiv (absolute, detents);
    position = absolute - turns * detents;

    repaint();
}

void ChannelDial::step (int delta)
{
    // The position wraps in either direction before it is mapped back to a choice; e.g. position 6
    // plus 1 gives detent 0, written as choice 6 ("U"), and position 0 minus 1 gives detent 6,
    // written as choice 5.
    const auto r = ((position + delta) % detents + detents) % detents;
    attachment.setValueAsCompleteGesture (r == 0 ? 6.0f : (float) (r - 1));
}

void ChannelDial::mouseDown (const juce::MouseEvent& event)
{
    dragStartY = event.position.y;
    dragSteps = 0;
}

void ChannelDial::mouseDrag (const juce::MouseEvent& event)
{
    // One detent per 18 pixels, truncated towards zero; limited first so that
    // any position converts safely.
    const auto travel = (dragStartY - event.position.y) / 18.0f;
    // Travel is clamped before the int cast so that huge or infinite travel converts to a defined
    // value; NaN is handled separately as 0.
    const auto n = std::isnan (travel) ? 0 : (int) juce::jlimit (-1.0e6f, 1.0e6f, travel);

    if (n != dragSteps)
    {
        // Each drag event moves at most one detent, even when the pointer has crossed several, and
        // dragSteps then takes the new count.
        step (n > dragSteps ? 1 : -1);
        dragSteps = n;
    }
}

void ChannelDial::mouseUp (const juce::MouseEvent&)
{
    // A press and release with less than one detent of travel counts as a click and advances one
    // detent.
    if (dragSteps == 0)
        step (1);
}

void ChannelDial::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    wheelAccum += wheelMovement (wheel);

    // Smooth scrolling builds up until it reaches 0.12, while each notched wheel event steps at
    // once; the direction comes from the sign of the accumulated movement.
    if (std::abs (wheelAccum) >= 0.12f || ! wheel.isSmooth)
    {
        step (wheelAccum > 0.0f ? 1 : -1);
        wheelAccum = 0.0f;
    }
}

void ChannelDial::paint (juce::Graphics& g)
{
    // Everything below is laid out in units of 1/1.2 of a pixel, so the drawing fills the
    // component at the 1.2x scale.
    g.addTransform (juce::AffineTransform::scale (1.2f));

    const auto w = (float) getWidth() / 1.2f;
    const auto h = (float) getHeight() / 1.2f;
    const auto cx = w / 2.0f;
    const auto cy = h / 2.0f;

    // Plate and its face.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3733), 0.0f, 0.0f,
                                             juce::Colour (0xff050505), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 9.0f);

    const auto faceW = juce::jmax (w - 2.4f, 0.0f);
    const auto faceH = juce::jmax (h - 2.4f, 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1a18), 1.2f, 1.2f,
                                             juce::Colour (0xff070707), 1.2f + faceW, 1.2f + faceH, false));
    g.fillRoundedRectangle (1.2f, 1.2f, faceW, faceH, 8.0f);

    // The ring of position labels.
    g.setFont (getPanelFont (6.5f));

    for (int i = 0; i < detents; ++i)
    {
        // Label i sits i sevenths of a turn clockwise from the top, on a radius of 21 units; label
        // 0 is "U" and takes its own colour.
        const auto a = (float) i * twoPi / (float) detents;
        g.setColour (juce::Colour (i == 0 ? 0xfff2c341 : 0xffe9e3d4));
        g.drawText (i == 0 ? juce::String ("U") : juce::String (i),
                    juce::Rectangle<float> (cx + std::sin (a) * 21.0f - 5.0f, cy - std::cos (a) * 21.0f - 5.0f, 10.0f, 10.0f),
                    juce::Justification::centred, true);
    }

    drawKnobShadow (g, { cx, cy }, 14.0f, 3.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a6862), cx - 14.0f, cy - 14.0f,
                                             juce::Colour (0xff141414), cx + 14.0f, cy + 14.0f, false));
    g.fillEllipse (cx - 15.2f, cy - 15.2f, 30.4f, 30.4f);

    drawKnobBody (g, { cx, cy }, 14.0f, 13.1f, juce::Colour (0xff4a4946), juce::Colour (0xff0b0b0b));

    // The pointer is drawn in the knob's own coordinates: origin at the centre,
    // tip towards -y, turned by the absolute detent.
    const auto theta = (float) (turns * detents + position) * twoPi / (float) detents;
    const auto toKnob = juce::AffineTransform::rotation (theta).translated (cx, cy);

    juce::Path bar;
    bar.addRoundedRectangle (-4.0f, -15.5f, 8.0f, 31.0f, 4.0f, 4.0f, true, true, true, true);

    g.setColour (juce::Colour (0x40000000));

    // Two offset copies of the bar, drawn farthest first in a translucent colour, form the drop
    // shadow.
    for (int k = 2; k >= 1; --k)
        g.fillPath (bar, juce::AffineTransform::rotation (theta).translated (cx + 0.7f * (float) k, cy + 1.4f * (float) k));

    juce::ColourGradient face (juce::Colour (0xff3a3a38), -4.0f, 0.0f, juce::Colour (0xff3f3e3b), 4.0f, 0.0f, false);
    face.addColour (0.18, juce::Colour (0xff9c9b97));
    face.addColour (0.32, juce::Colour (0xffffffff));
    face.addColour (0.44, juce::Colour (0xffe4e3df));
    face.addColour (0.72, juce::Colour (0xff8a8985));
    // The gradient runs across the bar's width in knob coordinates, so it gets the same transform
    // as the bar and its highlight turns with the pointer.
    g.setFillType (juce::FillType (face).transformed (toKnob));
    g.fillPath (bar, toKnob);

    // A rounded marker 4 units wide and 5 units tall near the bar's outer end, drawn over the bar
    // with the same transform.
    juce::Path tip;
    tip.startNewSubPath (-2.0f, -12.5f);
    tip.cubicTo (-2.0f, -13.325f, -1.325f, -14.0f, -0.5f, -14.0f);
    tip.lineTo (0.5f, -14.0f);
    tip.cubicTo (1.325f, -14.0f, 2.0f, -13.325f, 2.0f, -12.5f);
    tip.lineTo (2.0f, -10.5f);
    tip.cubicTo (2.0f, -9.675f, 1.325f, -9.0f, 0.5f, -9.0f);
    tip.lineTo (-0.5f, -9.0f);
    tip.cubicTo (-1.325f, -9.0f, -2.0f, -9.675f, -2.0f, -10.5f);
    tip.closeSubPath();

    g.setColour (juce::Colour (0xffe9822a));
    g.fillPath (tip, toKnob);
}

} // namespace controls

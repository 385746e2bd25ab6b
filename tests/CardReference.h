#pragma once

// The test card's animation drawn wholly with juce::Graphics, as the frame was
// first written: the circle set as the clip of a context for every part, the
// inset's trace stroked by Graphics. The tube draws the same parts through a
// canvas that keeps the circle's edge table and strokes the trace itself; the
// tests compare the two, and the frame benchmark times both.

#include "tests/TubeProbe.h"
#include "screen/DotText.h"
#include "screen/TestCard.h"

namespace reference
{

inline void animatePicture (TubeProbe& p, juce::Graphics& g)
{
    if (p.pictureImage.isNull())
        p.buildPicture();

    p.copyImagePixels (p.pictureImage, p.screenImage);

    const auto t = (float) p.pictureTime;
    const auto clock = testCardClockAt (t);
    juce::Path circle;
    circle.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);

    {
        const juce::Graphics::ScopedSaveState scene (g);
        g.reduceClipRegion (circle);
        g.addTransform (juce::AffineTransform (2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f));

        if (clock.armUp)
        {
            juce::Random chalk (31);
            drawJitteredStroke (g, chalk, { 296.0f, 228.0f }, { 314.0f, 246.0f }, 2.6f);
            drawJitteredStroke (g, chalk, { 314.0f, 228.0f }, { 296.0f, 246.0f }, 2.6f);
        }

        const juce::Graphics::ScopedSaveState robot (g);
        g.addTransform (juce::AffineTransform::translation (34.0f, 0.0f));
        p.drawInsetWaveform (g, { 202.0f, 236.0f, 36.0f, 26.0f }, 0.8f);
        drawRobotMotion (g, clock, t);
    }

    {
        const juce::Graphics::ScopedSaveState bars (g);
        g.reduceClipRegion (circle);
        drawColourBars (g, 320.0f, 232.0f, 208.0f);
    }

    p.gradePictureDisc (320.0f, 232.0f, 208.0f, 74.0f, 388.0f);

    const juce::String text (interruptionMessages[clock.caption]);
    g.setColour (juce::Colour (0xff111111));
    g.fillRect (60, 445, 520, 30);
    g.setColour (juce::Colour (0xfff2f2f2));
    drawDotText (g, text, 320.0f - (float) (12 * text.length() - 2) / 2.0f, 453.0f, 2.0f);
}

} // namespace reference

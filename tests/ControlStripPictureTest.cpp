#include "panel/ChannelDial.h"
#include "panel/Lever.h"
#include "panel/Slide3.h"
#include "panel/StepKnob.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace controltest;

// All eight controls at their places in the panel's control strip (strip at x 32,
// y 598, 696 x 70), painted over the strip colour: to see them side by side.
TEST (Controls, PictureOfTheWholeStrip)
{
    ProcessorFixture fixture;
    auto p = [&] (const char* id) { return &fixture.param (id); };

    controls::Lever power (p ("power"), "ON", "OFF", true);
    controls::Slide3 display (p ("display"), { "WAVE", "X-Y", "LAB" });
    controls::StepKnob size (p ("size"), "Size"), sweep (p ("sweep"), "Sweep"), bright (p ("bright"), "Bright"),
        focus (p ("focus"), "Focus");
    controls::Lever hold (p ("hold"), "ON", "OFF", false);
    controls::ChannelDial channel (p ("channel"));

    power.setBounds (28, 0, 86, 70);
    display.setBounds (602, 0, 72, 70);
    size.setBounds (147, 8, 53, 53);
    sweep.setBounds (214, 8, 53, 53);
    bright.setBounds (281, 8, 53, 53);
    focus.setBounds (348, 8, 53, 53);
    hold.setBounds (425, 0, 66, 70);
    channel.setBounds (511, 2, 65, 65);

    juce::Component* all[] = { &power, &display, &size, &sweep, &bright, &focus, &hold, &channel };

    for (const auto scale : { 1.0f, 2.0f })
    {
        juce::Image strip (juce::Image::ARGB, juce::roundToInt (696 * scale), juce::roundToInt (70 * scale), true,
                           juce::SoftwareImageType());
        {
            juce::Graphics g (strip);
            g.fillAll (background);
            g.addTransform (juce::AffineTransform::scale (scale));

            for (auto* c : all)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (c->getPosition());
                g.reduceClipRegion (c->getLocalBounds());
                c->paint (g);
            }
        }

        EXPECT_TRUE (writeSheet (scale == 1.0f ? "strip_1x" : "strip_2x", { strip }));

        // The power lamp is lit at its place in the strip (power starts on).
        EXPECT_EQ (strip.getPixelAt ((int) ((28 + 64.5f * 1.2f) * scale), (int) (35 * scale)), juce::Colour (0xffff3a2a));
    }
}

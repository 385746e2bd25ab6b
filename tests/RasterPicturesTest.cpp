// Renders the raster effects over a live trace into PNG files next to the
// test program (folder "pictures"), one file per frame and a contact sheet of
// all of them, for a person to look at.

#include "tests/PictureOutput.h"
#include "tests/RasterTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;
using namespace rastertest;

namespace
{
/** A powered screen showing a 440 Hz sine on the green channel, its phosphor
    already built up over a few frames. */
struct TraceScreen
{
    TraceScreen()
    {
        rig.set ("sweep", 3.0f);
        pushSignal (*rig.processor, 48000, sine (440.0, 48000.0));
        p.powerDirection = 0;
        p.powerLevel = 1.0f;
        p.drawGraticule();

        for (int i = 0; i < 8; ++i)
            trace();
    }

    /** The trace over the graticule into the raster, as a frame starts. */
    void trace()
    {
        const auto c = p.channelColour (0.5f);
        p.drawSweepTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
        p.sumScreen();
    }

    /** Glow and glass after the effect, and a copy of what the screen shows. */
    juce::Image finish()
    {
        p.updateGlow();
        p.compositeOutput (1.0f);
        return p.outputImage.createCopy();
    }

    ScreenRig rig;
    TubeProbe& p = *rig.probe;
};

struct Frame
{
    juce::String name;
    std::function<void (TubeProbe&)> effect;
};

/** The power-off squeeze at ramp level d, with the frame pipeline's scales. */
void powerOffAt (TubeProbe& p, float d)
{
    const auto h = d > 0.6f ? 1.0f : juce::jlimit (0.002f, 1.0f, (d - 0.25f) / 0.35f);
    const auto v = d > 0.6f ? std::max ((d - 0.6f) / 0.4f, 0.003f) : 0.003f;
    const auto b = d < 0.6f ? std::min (4.0f * d, 1.0f) : (1.0f - (d - 0.6f) / 0.4f) * 0.9f + 0.1f;
    p.drawPowerTransition (h, v, b);
}

void powerOnAt (TubeProbe& p, float d)
{
    p.drawPowerTransition (1.0f, juce::jlimit (0.003f, 1.0f, (d - 0.08f) / 0.35f), std::max (1.0f - 3.0f * d, 0.0f) * 0.8f);
}

void saveSheet (const std::vector<std::pair<juce::String, juce::Image>>& frames, const juce::String& name)
{
    constexpr int columns = 4, w = 322, h = 242, caption = 16;
    const auto rows = ((int) frames.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * w, rows * (h + caption), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff202020));
    g.setFont (13.0f);

    for (size_t i = 0; i < frames.size(); ++i)
    {
        const auto x = (int) (i % columns) * w;
        const auto y = (int) (i / columns) * (h + caption);
        g.drawImage (frames[i].second, juce::Rectangle<float> ((float) x, (float) (y + caption), (float) w, (float) h));
        g.setColour (juce::Colours::white);
        g.drawText (frames[i].first, x + 4, y, w - 8, caption, juce::Justification::centredLeft);
    }

    EXPECT_TRUE (writePng (sheet, name));
}
} // namespace

TEST (RasterPictures, EffectsOverATrace)
{
    const std::vector<Frame> frames = {
        { "plain", [] (TubeProbe&) {} },
        { "power_off_0.9", [] (TubeProbe& p) { powerOffAt (p, 0.9f); } },
        { "power_off_0.7", [] (TubeProbe& p) { powerOffAt (p, 0.7f); } },
        { "power_off_0.4", [] (TubeProbe& p) { powerOffAt (p, 0.4f); } },
        { "power_off_0.1", [] (TubeProbe& p) { powerOffAt (p, 0.1f); } },
        { "power_off_0.2_last_dot", [] (TubeProbe& p) { powerOffAt (p, 0.2f); } },
        { "power_on_0.05", [] (TubeProbe& p) { powerOnAt (p, 0.05f); } },
        { "power_on_0.2", [] (TubeProbe& p) { powerOnAt (p, 0.2f); } },
        { "switch_roll_60", [] (TubeProbe& p) { p.rollRaster (60, 12, false); } },
        { "switch_streaks", [] (TubeProbe& p)
          {
              juce::Graphics g (p.screenImage);
              p.drawSnow (1.0f);
              p.drawInterferenceStreaks (g);
          } },
        { "switch_fade_1.0", [] (TubeProbe& p) { p.applySwitchFade (1.0f); } },
        { "switch_fade_0.5", [] (TubeProbe& p) { p.applySwitchFade (0.5f); } },
        { "switch_fade_0.1", [] (TubeProbe& p) { p.applySwitchFade (0.1f); } },
        { "long_roll_200_line", [] (TubeProbe& p) { p.rollRaster (200, 16, true); } },
        { "snow_0.38", [] (TubeProbe& p) { p.drawSnow (0.38f); } },
        { "snow_1.0", [] (TubeProbe& p) { p.drawSnow (1.0f); } },
    };

    TraceScreen screen;
    std::vector<std::pair<juce::String, juce::Image>> shots;

    for (const auto& frame : frames)
    {
        screen.trace();
        const auto before = copyOf (screen.p.screenImage);
        frame.effect (screen.p);

        // Every effect leaves its mark on the raster; the plain frame is the trace alone.
        const auto changed = differingPixels (screen.p.screenImage, before);

        if (frame.name == "plain")
            EXPECT_EQ (changed, 0);
        else
            EXPECT_GT (changed, 0) << frame.name;

        auto image = screen.finish();
        EXPECT_TRUE (writePng (image, "raster_" + frame.name)) << frame.name;
        shots.emplace_back (frame.name, image);
    }

    saveSheet (shots, "raster_effects_sheet");
}

TEST (RasterPictures, ReceptionTroubleOverACardAndATrace)
{
    struct Shot
    {
        const char* name;
        double t;
        double rollLeft;
        bool card;
    };

    // Troubled, fading towards the first clean window, clean, coming back, and half way through a roll.
    const Shot shots[] = {
        { "card_t0.5", 0.5, 0.0, true },   { "card_t2.0", 2.0, 0.0, true },
        { "card_t3.6_fading", 3.6, 0.0, true }, { "card_t4.6_clean", 4.6, 0.0, true },
        { "card_t5.6_returning", 5.6, 0.0, true }, { "card_roll_0.25_left", 1.0, 0.25 + 1.0 / 60.0, true },
        { "trace_t1.0", 1.0, 0.0, false },  { "trace_roll_0.1_left", 1.0, 0.1 + 1.0 / 60.0, false },
    };

    TraceScreen screen;
    auto& p = screen.p;
    p.pictureChannel = true;
    std::vector<std::pair<juce::String, juce::Image>> sheet;

    for (const auto& shot : shots)
    {
        if (shot.card)
            fillCard (p.screenImage);
        else
            screen.trace();

        p.pictureTime = shot.t;
        p.rollCountdown = shot.rollLeft;
        p.dt = 1.0 / 60.0;
        const auto before = copyOf (p.screenImage);
        p.applyReceptionTrouble();

        // In the clean window the picture comes through untouched; otherwise the
        // veil alone changes nearly every pixel.
        const auto changed = differingPixels (p.screenImage, before);

        if (shot.t == 4.6)
            EXPECT_EQ (changed, 0) << shot.name;
        else
            EXPECT_GT (changed, 640 * 480 / 2) << shot.name;

        auto image = screen.finish();
        EXPECT_TRUE (writePng (image, juce::String ("reception_") + shot.name)) << shot.name;
        sheet.emplace_back (shot.name, image);
    }

    saveSheet (sheet, "reception_trouble_sheet");
}

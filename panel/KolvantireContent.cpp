/*
 * Builds and paints the oscilloscope's front panel at a fixed 760 x 680: the constructor looks up
 * each control's parameter in the processor's parameter tree, routes the four knobs' readouts to
 * the screen and renders the wordmark once. paint draws the case, bezel, screen recess, screws,
 * titles and strip captions from the three bounds tables, and resized places the screen and
 * controls at fixed offsets into those same tables. resized also renders paint's output for the
 * screen's rectangle into an image and hands it to the screen, so the screen can show the panel
 * behind its rounded corners.
 */
#include "KolvantireContent.h"
#include "PanelFont.h"

#include "core/KolvantireProcessor.h"

#include <BrandResources.h>

#include <cmath>

namespace
{
// Turns one of the header's x, y, width, height tables into an integer rectangle.
juce::Rectangle<int> rectangleOf (const int (&r)[4])
{
    return { r[0], r[1], r[2], r[3] };
}

// The wordmark's view box is 782.48 x 181.44; the logo keeps that aspect at a height of 38.
constexpr int logoWidth = 164;
constexpr int logoHeight = 38;

// The shared vertical centre of the screws, logo and titles: the bezel's bottom edge (24 + 562 =
// 586) less 26.5, which is 559.5.
constexpr float screwY = 24.0f + 562.0f - 26.5f;
} // namespace

// The processor pointer is declared before the controls, so it is already set when their
// initialisers call findParameter; the title typeface and the logo are made before setSize, whose
// resized call runs paint.
KolvantireContent::KolvantireContent (KolvantireProcessor& p)
    : tube (p),
      processor (&p),
      powerLever (findParameter ("power"), "ON", "OFF", true),
      displaySlide (findParameter ("display"), { "WAVE", "X-Y", "LAB" }),
      sizeKnob (findParameter ("size"), "Size"),
      sweepKnob (findParameter ("sweep"), "Sweep"),
      brightKnob (findParameter ("bright"), "Bright"),
      focusKnob (findParameter ("focus"), "Focus"),
      holdLever (findParameter ("hold"), "ON", "OFF", false),
      channelDial (findParameter ("channel")),
      titleTypeface (juce::Typeface::createSystemTypefaceFor (BrandResources::AudiowideRegular_ttf,
                                                              (size_t) BrandResources::AudiowideRegular_ttfSize))
{
    setName ("KolvantireContent");
    makeLogo();

    for (auto* child : std::initializer_list<juce::Component*> { &tube, &powerLever, &displaySlide, &sizeKnob, &sweepKnob,
                                                                 &brightKnob, &focusKnob, &holdLever, &channelDial })
        addAndMakeVisible (child);

    // Each knob's readout text is shown on the screen as a message.
    for (auto* knob : { &sizeKnob, &sweepKnob, &brightKnob, &focusKnob })
        knob->onText = [this] (const juce::String& text) { showReadout (text); };

    // From 0 x 0 this lays out the children and renders the screen's backdrop now.
    setSize (760, 680);
}

KolvantireContent::~KolvantireContent()
{
    titleTypeface = nullptr;
    logo = {};
}

// Returns null for an id the tree does not hold; each control passes the pointer to
// requireParameter, which asserts on null.
juce::RangedAudioParameter* KolvantireContent::findParameter (const juce::String& id) const
{
    return processor->parameters.getParameter (id);
}

void KolvantireContent::showReadout (const juce::String& text)
{
    tube.showMessage (text);
}

// Parses the SVG text, replaces pure black with one fixed colour and draws the result centred and
// scaled to fit a transparent 164 x 38 image; a parse or conversion failure gives an invalid
// image, which paint skips.
juce::Image renderLogo (const juce::String& svgText)
{
    const auto xml = juce::parseXML (svgText);
    const auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;

    if (drawable == nullptr)
        return {};

    drawable->replaceColour (juce::Colour (0xff000000), juce::Colour (0xffe7e1d3));

    juce::Image image (juce::Image::ARGB, logoWidth, logoHeight, true, juce::NativeImageType());
    juce::Graphics g (image);
    drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return image;
}

void KolvantireContent::makeLogo()
{
    logo = renderLogo (juce::String::fromUTF8 (BrandResources::zorvathblockwordmark_svg,
                                               BrandResources::zorvathblockwordmark_svgSize));
}

void KolvantireContent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto whole = juce::Rectangle<float> (0.0f, 0.0f, w, h);

    // Case, with a soft light from the top and a bright top edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff37332e), 0.0f, 0.0f, juce::Colour (0xff1c1a17), 0.0f, h, false));
    g.fillRoundedRectangle (whole, 18.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x12ffffff), w / 2, 0.0f, juce::Colour (0x00ffffff), w / 2, h / 2, true));
    g.fillRoundedRectangle (whole, 18.0f);

    g.setColour (juce::Colour (0x1affffff));
    // The highlight runs from 14 to w - 14, so it is drawn only when that span has positive width.
    if (w - 14.0f > 14.0f)
        g.fillRect (juce::Rectangle<float> (14.0f, 1.0f, w - 28.0f, 1.0f));

    // Ventilation slots down both sides.
    g.setColour (juce::Colour (0xcc0c0b0a));
    // 28 slot pairs at y = 140 to 410 in steps of 10, mirrored 11 units in from each side.
    for (int y = 140; y < 420; y += 10)
    {
        g.fillRoundedRectangle (11.0f, (float) y, 10.0f, 4.0f, 1.5f);
        g.fillRoundedRectangle (w - 21.0f, (float) y, 10.0f, 4.0f, 1.5f);
    }

    // Bezel: three nested rounded rectangles.
    const auto bezel = rectangleOf (bezelBounds).toFloat();
    // Drawn outermost first, each layer 2 units smaller with a 2-unit smaller corner radius, so
    // the outer layers show as bands around the inner one.
    const auto outer = bezel.expanded (4.0f);
    const auto middle = bezel.expanded (2.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff57534c), 0.0f, outer.getY(), juce::Colour (0xff141311), 0.0f, outer.getBottom(), false));
    g.fillRoundedRectangle (outer, 26.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2a26), 0.0f, middle.getY(), juce::Colour (0xff1e1c1a), 0.0f, middle.getBottom(), false));
    g.fillRoundedRectangle (middle, 24.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2826), bezel.getX(), bezel.getY(),
                                             juce::Colour (0xff101010), bezel.getRight(), bezel.getBottom(), false));
    g.fillRoundedRectangle (bezel, 22.0f);

    g.setColour (juce::Colour (0x1affffff));
    if (bezel.getRight() - 20.0f > bezel.getX() + 20.0f)
        g.fillRect (juce::Rectangle<float> (bezel.getX() + 20.0f, bezel.getY() + 1.0f, bezel.getWidth() - 40.0f, 1.0f));

    // Screen recess: a rectangle with elliptical corners around the screen.
    {
        // The recess is the screen grown by 4 on each side (54, 46, 652 x 491 with the header's
        // bounds); capping the corner radii at half a side keeps opposite corners from
        // overlapping, and here they come out at 33 and 29.
        const auto recess = rectangleOf (screenBounds).toFloat().expanded (4.0f);
        const auto left = recess.getX(), top = recess.getY(), right = recess.getRight(), bottom = recess.getBottom();
        const auto cx = juce::jmin (recess.getWidth() / 2.0f, 33.0f);
        const auto cy = juce::jmin (recess.getHeight() / 2.0f, 29.0f);
        // Control points 0.45 of each radius from the corner along the edges set how the
        // elliptical corners bend.
        const auto kx = 0.45f * cx, ky = 0.45f * cy;

        juce::Path p;
        p.startNewSubPath (left, top + cy);
        p.cubicTo (left, top + ky, left + kx, top, left + cx, top);
        p.lineTo (right - cx, top);
        p.cubicTo (right - kx, top, right, top + ky, right, top + cy);
        p.lineTo (right, bottom - cy);
        p.cubicTo (right, bottom - ky, right - kx, bottom, right - cx, bottom);
        p.lineTo (left + cx, bottom);
        p.cubicTo (left + kx, bottom, left, bottom - ky, left, bottom - cy);
        p.closeSubPath();

        g.setColour (juce::Colour (0xff0a0a09));
        g.fillPath (p);
    }

    // The two screws sit at the ends of the band between the screen's bottom (533) and the bezel's
    // (586), each with its own slot angle in radians.
    drawScrew (g, 58.0f, 0.26f);
    drawScrew (g, 688.0f, -0.42f);

    // The logo is drawn at half its image size, 82 x 19 for 164 x 38, from x = 86 and centred on
    // screwY.
    g.setOpacity (1.0f);
    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (86.0f, screwY - 9.5f, (float) logo.getWidth() * 0.5f, 19.0f),
                     juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (0xfff3b13d));
    g.setFont (juce::Font (titleTypeface).withHeight (19.0f).withExtraKerningFactor (0.06f));
    // The title sits just above screwY and the subtitle just below it, both right-aligned to end
    // near x = 674.
    g.drawText ("KOLVANTIRE", juce::Rectangle<float> (440.0f, screwY - 16.0f, 234.0f, 20.0f), juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0xffb9b3a6));
    g.setFont (getPanelFont (7.0f).withExtraKerningFactor (0.42f));
    g.drawText ("OSCILLOSCOPE", juce::Rectangle<float> (440.0f, screwY + 5.0f, 232.0f, 10.0f), juce::Justification::centredRight, true);

    // Control strip.
    const auto strip = rectangleOf (controlStripBounds).toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff121110), 0.0f, strip.getY(), juce::Colour (0xff1b1a18), 0.0f, strip.getBottom(), false));
    g.fillRoundedRectangle (strip, 9.0f);

    g.setColour (juce::Colour (0xb2000000));
    if (strip.getRight() - 8.0f > strip.getX() + 8.0f)
        g.fillRect (juce::Rectangle<float> (strip.getX() + 8.0f, strip.getY() + 1.0f, strip.getWidth() - 16.0f, 1.0f));

    g.setColour (juce::Colour (0xffe08a22));
    g.fillRect (juce::Rectangle<float> (strip.getX() + 8.0f, strip.getBottom() - 2.0f, strip.getWidth() - 16.0f, 2.0f));

    // These offsets into the strip fall in the gaps between the control groups placed in resized;
    // for example 124 lies between the power lever (28 to 114) and the first knob (from 147).
    for (const float s : { 124.0f, 408.0f, 493.0f, 586.0f })
    {
        g.setColour (juce::Colour (0xd9000000));
        g.fillRect (juce::Rectangle<float> (strip.getX() + s, strip.getY() + 10.0f, 1.0f, strip.getHeight() - 20.0f));
        g.setColour (juce::Colour (0x12ffffff));
        g.fillRect (juce::Rectangle<float> (strip.getX() + s + 1.0f, strip.getY() + 10.0f, 1.0f, strip.getHeight() - 20.0f));
    }

    const auto captionColour = juce::Colour (0xfff2c341);
    // Captions are centred one unit above the strip's middle, and drawCaption stands each on end
    // beside its control.
    const auto captionY = strip.getY() + strip.getHeight() * 0.5f - 1.0f;
    drawCaption (g, "POWER", strip.getX() + 22.0f, captionY, captionColour);

    const char* const knobCaptions[] = { "SIZE", "SWEEP", "BRIGHT", "FOCUS" };
    // Each knob caption sits 7 units left of its knob's left edge, keeping the 67-unit pitch used
    // in resized.
    for (int i = 0; i < 4; ++i)
        drawCaption (g, knobCaptions[i], strip.getX() + 140.0f + 67.0f * (float) i, captionY, captionColour);

    drawCaption (g, "HOLD", strip.getX() + 419.0f, captionY, captionColour);
    drawCaption (g, "CHANNEL", strip.getX() + 503.0f, captionY, captionColour);
    drawCaption (g, "DISPLAY", strip.getX() + 596.0f, captionY, captionColour);
}

void KolvantireContent::drawScrew (juce::Graphics& g, float x, float angle) const
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3833), x + 4.0f, screwY - 4.0f,
                                             juce::Colour (0xff121110), x + 12.0f, screwY + 6.0f, true));
    g.fillEllipse (x, screwY - 7.0f, 14.0f, 14.0f);

    g.setColour (juce::Colour (0x80000000));
    g.drawEllipse (x + 0.5f, screwY - 6.5f, 13.0f, 13.0f, 1.0f);

    const auto cx = x + 7.0f, cy = screwY;

    for (int k = 0; k < 2; ++k)
    {
        const auto a = angle + (float) k * juce::MathConstants<float>::halfPi;
        const auto dx = std::cos (a) * 3.8f;
        const auto dy = std::sin (a) * 3.8f;

        g.setColour (juce::Colour (0xff0b0b0a));
        g.drawLine (cx - dx, cy - dy, cx + dx, cy + dy, 1.7f);
        g.setColour (juce::Colour (0x12ffffff));
        g.drawLine (cx - dx, cy - dy + 0.9f, cx + dx, cy + dy + 0.9f, 0.5f);
    }
}

void KolvantireContent::drawCaption (juce::Graphics& g, const juce::String& text, float cx, float cy, juce::Colour colour) const
{
    // The saved state restores the transform on return, so only this caption is rotated; a quarter
    // turn anticlockwise about (cx, cy) makes the text read upwards, centred on that point.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));
    g.setColour (colour);
    g.setFont (getPanelFont (7.0f * 1.2f));
    g.drawText (text, juce::Rectangle<float> (cx - 35.0f, cy - 6.0f, 70.0f, 12.0f), juce::Justification::centred, true);
}

void KolvantireContent::resized()
{
    const auto screen = rectangleOf (screenBounds);
    tube.setBounds (screen);

    // The panel's own painting of the area under the screen, so the screen's
    // rounded corners show the bezel behind them.
    juce::Image backdrop (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (backdrop);
        // Shifting the origin by the screen's position puts the screen's area at the image's
        // top-left, and the rest of paint's output falls outside the image.
        g.setOrigin (-screen.getPosition());
        paint (g);
    }
    // Redone on each resize, so the image always matches the screen's current size.
    tube.setBackdrop (backdrop);

    const auto s = rectangleOf (controlStripBounds);
    powerLever.setBounds (s.getX() + 28, s.getY(), 86, s.getHeight());

    // With the strip 70 high, each 53-unit knob sits at y = 598 + 8, starting 147 units in and
    // repeating every 67.
    int i = 0;
    for (auto* knob : { &sizeKnob, &sweepKnob, &brightKnob, &focusKnob })
        knob->setBounds (s.getX() + 147 + 67 * i++, s.getY() + (s.getHeight() - 53) / 2, 53, 53);

    holdLever.setBounds (s.getX() + 425, s.getY(), 66, s.getHeight());
    // The 65-unit dial is centred vertically: (70 - 65) / 2 = 2 in integer division.
    channelDial.setBounds (s.getX() + 511, s.getY() + (s.getHeight() - 65) / 2, 65, 65);
    displaySlide.setBounds (s.getX() + 602, s.getY(), 72, s.getHeight());
}

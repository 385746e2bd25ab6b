// The card's canvas against a Graphics context clipped to the same circle:
// every kind of drawing it offers, in solid colours and gradients, through the
// transforms the card uses and others, inside the circle and across its edge.
// A JUCE update that changes how Graphics builds, clips or fills these shapes
// fails here.

#include "screen/CardCanvas.h"
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace screentest;

namespace
{
juce::Path theCircle()
{
    juce::Path circle;
    circle.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);
    return circle;
}

/** One drawing step, given to both a Graphics context and a canvas. */
struct Step
{
    std::function<void (juce::Graphics&)> graphics;
    std::function<void (CardCanvas&)> canvas;
};

juce::Colour randomColour (juce::Random& r)
{
    return juce::Colour ((juce::uint32) r.nextInt()).withAlpha (r.nextBool() ? (juce::uint8) 255 : (juce::uint8) r.nextInt (256));
}

/** A fill set on both: a colour or a linear or radial gradient of two or three stops. */
Step randomFill (juce::Random& r, juce::Rectangle<float> around)
{
    if (r.nextInt (3) == 0)
    {
        const auto c = randomColour (r);
        return { [c] (juce::Graphics& g) { g.setColour (c); }, [c] (CardCanvas& k) { k.setColour (c); } };
    }

    auto point = [&] { return juce::Point<float> (around.getX() + r.nextFloat() * around.getWidth(),
                                                  around.getY() + r.nextFloat() * around.getHeight()); };
    const auto c1 = randomColour (r), c2 = randomColour (r);
    const auto p1 = point(), p2 = point();
    const auto radial = r.nextBool();
    juce::ColourGradient gradient (c1, p1, c2, p2, radial);

    // Two stops the canvas may take as they are, without a gradient made.
    if (r.nextBool())
        return { [gradient] (juce::Graphics& g) { g.setGradientFill (gradient); },
                 [=] (CardCanvas& k) { k.setGradientFill (c1, p1, c2, p2, radial); } };

    if (r.nextBool())
        gradient.addColour (0.3 + 0.4 * r.nextDouble(), randomColour (r));

    return { [gradient] (juce::Graphics& g) { g.setGradientFill (gradient); },
             [gradient] (CardCanvas& k) { k.setGradientFill (gradient); } };
}

/** A shape somewhere in area, drawn one of the ways the canvas offers. */
Step randomShape (juce::Random& r, juce::Rectangle<float> area)
{
    const auto x = area.getX() + r.nextFloat() * area.getWidth(), y = area.getY() + r.nextFloat() * area.getHeight();
    const auto w = 0.3f + r.nextFloat() * (r.nextInt (4) == 0 ? 120.0f : 14.0f);
    const auto h = 0.3f + r.nextFloat() * (r.nextInt (4) == 0 ? 90.0f : 14.0f);
    const auto corner = r.nextFloat() * 8.0f, thickness = 0.2f + r.nextFloat() * 4.0f;

    switch (r.nextInt (6))
    {
        case 0:
            return { [=] (juce::Graphics& g) { g.fillRect (juce::Rectangle<float> (x, y, w, h)); },
                     [=] (CardCanvas& k) { k.fillRect (juce::Rectangle<float> (x, y, w, h)); } };
        case 1:
            return { [=] (juce::Graphics& g) { g.fillEllipse (x, y, w, h); }, [=] (CardCanvas& k) { k.fillEllipse (x, y, w, h); } };
        case 2:
            return { [=] (juce::Graphics& g) { g.fillRoundedRectangle (x, y, w, h, corner); },
                     [=] (CardCanvas& k) { k.fillRoundedRectangle (x, y, w, h, corner); } };
        case 3:
            return { [=] (juce::Graphics& g) { g.drawRoundedRectangle (x, y, w, h, corner, thickness); },
                     [=] (CardCanvas& k) { k.drawRoundedRectangle (x, y, w, h, corner, thickness); } };
        case 4:
            return { [=] (juce::Graphics& g) { g.drawLine (x, y, x + w, y + h, thickness); },
                     [=] (CardCanvas& k) { k.drawLine (x, y, x + w, y + h, thickness); } };
        default:
        {
            juce::Path path;
            path.startNewSubPath (x, y);

            for (int i = 0; i < 5; ++i)
                path.lineTo (x + r.nextFloat() * w, y + r.nextFloat() * h);

            const juce::PathStrokeType type (thickness, r.nextBool() ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                             r.nextBool() ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt);
            const auto shift = juce::AffineTransform::translation (r.nextFloat() * 3.0f - 1.5f, r.nextFloat() * 3.0f - 1.5f);
            return { [=] (juce::Graphics& g) { g.strokePath (path, type, shift); },
                     [=] (CardCanvas& k) { k.strokePath (path, type, shift); } };
        }
    }
}
} // namespace

TEST (CardCanvas, DrawsAsGraphicsThroughTheCardsCircle)
{
    struct Space
    {
        const char* name;
        std::vector<juce::AffineTransform> transforms;   // added in this order
        juce::Rectangle<float> area;                       // where shapes go, in the transformed space
    };

    const Space spaces[] {
        { "raster", {}, { 60.0f, 0.0f, 520.0f, 480.0f } },
        { "scene", { juce::AffineTransform (2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f) }, { 200.0f, 110.0f, 220.0f, 230.0f } },
        { "robot", { juce::AffineTransform (2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f), juce::AffineTransform::translation (34.0f, 0.0f) },
          { 170.0f, 110.0f, 120.0f, 200.0f } },
        { "scaled", { juce::AffineTransform::scale (1.37f, 0.81f).translated (17.3f, -4.6f) }, { 60.0f, 0.0f, 380.0f, 600.0f } },
    };

    const auto circle = theCircle();
    CardClip clip ({ 640, 480 }, circle);
    juce::Random r (1234);

    for (const auto& space : spaces)
    {
        for (int round = 0; round < 30; ++round)
        {
            auto theirs = newRaster();
            fillRandom (theirs, round, round % 2 == 0);
            auto mine = theirs.createCopy();
            std::vector<Step> steps;

            for (int i = 0; i < 12; ++i)
            {
                steps.push_back (randomFill (r, space.area));
                steps.push_back (randomShape (r, space.area));
            }

            {
                juce::Graphics g (theirs);
                g.reduceClipRegion (circle);

                for (const auto& t : space.transforms)
                    g.addTransform (t);

                for (const auto& step : steps)
                    step.graphics (g);
            }

            {
                const juce::Image::BitmapData data (mine, juce::Image::BitmapData::readWrite);
                CardCanvas canvas (data, clip);

                for (const auto& t : space.transforms)
                    canvas.addTransform (t);

                for (const auto& step : steps)
                    step.canvas (canvas);
            }

            ASSERT_EQ (differingPixels (mine, theirs), 0) << space.name << ", round " << round;
        }
    }
}

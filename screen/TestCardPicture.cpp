/*
 * Paints the test card's still picture into a 640 × 480 ARGB image from one seeded juce::Random,
 * then fills the grain buffer from the same generator. drawTestCardStill lays down the grey field,
 * grid and gratings, then clips to the central circle for its gradient, specks, the scene drawn
 * through sceneTransform (shadows, table, robot body, toy figure), the colour bars and the grey
 * scale, and finally draws the outline and label outside the clip. Every randomised helper draws
 * from the generator passed in, so the call order fixes every value: one added or moved draw
 * shifts all later specks, hairs and grain. The jittered stroke, pin and colour-bar templates are
 * instantiated for both juce::Graphics and CardCanvas.
 */
#include "DotText.h"
#include "CardCanvas.h"
#include "TestCard.h"

#include <cmath>

// Every random draw below is taken into its own local first: argument
// evaluation order is the compiler's choice, and one draw out of place would
// change every later speck, hair and grain value.

namespace
{
constexpr int pictureWidth = 640;
constexpr int pictureHeight = 480;
// One grain value per picture pixel: 640 × 480 = 307200.
constexpr int grainValues = pictureWidth * pictureHeight;

// The chalk colour for jittered strokes and ring marks; each pass sets its own alpha on it.
const juce::Colour chalk { 0xffe9ece2 };

// Raster (x, y) = (2 x - 308, 2 y - 213) of a scene point.
const juce::AffineTransform sceneTransform { 2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f };

// The card's circle, 416 across and centred at (320, 232). The clip, the gradient fill and the
// white outline all use these same bounds.
juce::Path circleOfTheCard()
{
    juce::Path p;
    p.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);
    return p;
}

// Curved joints and rounded ends, so the bends and tips of the arm and the stalk show no corners.
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Two-pixel lines every 40 pixels: 16 vertical ones centred on x = 20..620 and 12 horizontal ones
// centred on y = 22..462, each starting one pixel before its centre.
void drawGrid (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffe9e9e9));

    for (int x = 20; x <= 620; x += 40)
        g.fillRect (x - 1, 0, 2, pictureHeight);

    for (int y = 22; y <= 462; y += 40)
        g.fillRect (0, y - 1, pictureWidth, 2);
}

// Stripes of 6 down to 2 pixels, white then dark, in five rows at each side.
void drawGratings (juce::Graphics& g)
{
    struct Row { int y, stripe; };
    static constexpr Row rows[] { { 76, 6 }, { 138, 5 }, { 200, 4 }, { 262, 3 }, { 324, 2 } };

    // Two grating columns, starting at x = 28 and x = 580.
    for (const int base : { 28, 580 })
    {
        for (const auto row : rows)
        {
            // Each step paints one white and one dark stripe, 2 · stripe wide. When that width
            // doesn't divide 32 the last pair runs past it: stripe 6 gives offsets 0, 12 and 24
            // and ends at 36.
            for (int off = 0; off < 32; off += 2 * row.stripe)
            {
                g.setColour (juce::Colour (0xffffffff));
                g.fillRect (base + off, row.y, row.stripe, 50);
                g.setColour (juce::Colour (0xff111111));
                g.fillRect (base + off + row.stripe, row.y, row.stripe, 50);
            }
        }
    }
}

// Draws 140 faint ellipses, taking x, y, size and shade from rnd in that order. px and py in
// 0..208 are doubled and offset by (112, 24), so the centres cover the circle's 416 square. Each
// ellipse is centred on its point and is 0.8 as tall as it is wide. The caller's clip trims
// anything outside the circle.
void drawBackgroundSpecks (juce::Graphics& g, juce::Random& rnd)
{
    for (int i = 0; i < 140; ++i)
    {
        const auto px = 208.0f * rnd.nextFloat();
        const auto py = 208.0f * rnd.nextFloat();
        const auto s = 20.0f + 60.0f * rnd.nextFloat();
        const auto light = rnd.nextBool();
        g.setColour (juce::Colour (light ? 0x06ffffffu : 0x06000000u));
        g.fillEllipse (2.0f * px + 112.0f - 0.5f * s, 2.0f * py + 24.0f - 0.4f * s, s, 0.8f * s);
    }
}

// Draws in scene coordinates: legs, board, smudges, rails, grid lines and then four marks. It
// takes rnd values for the smudges (four each), the rail grain, every stroke and every mark, in
// that order.
void drawTable (juce::Graphics& g, juce::Random& rnd)
{
    // Legs, splayed outwards.
    for (const float c : { 301.0f, 381.0f })
    {
        // 336 lies between the two legs, so the left leg's foot shifts 5 to the left and the right
        // leg's 5 to the right.
        const auto lean = c < 336.0f ? -5.0f : 5.0f;
        juce::Path leg;
        leg.addQuadrilateral (c - 3.0f, 242.0f, c + 3.0f, 242.0f,
                              c + 3.5f + lean, 306.0f, c - 3.5f + lean, 306.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a6038), c - 3.0f, 0.0f,
                                                 juce::Colour (0xff4a2f18), c + 3.0f, 0.0f, false));
        g.fillPath (leg);
    }

    // The board itself, with faint chalk smudges.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff35493b), 286.0f, 146.0f,
                                             juce::Colour (0xff18241c), 396.0f, 256.0f, false));
    g.fillRect (juce::Rectangle<float> (286.0f, 146.0f, 110.0f, 110.0f));

    // Smudges come before the rails, so a rail painted later covers any part of a smudge that lies
    // under it.
    for (int i = 0; i < 18; ++i)
    {
        const auto x = 286.0f + 100.0f * rnd.nextFloat();
        const auto y = 146.0f + 100.0f * rnd.nextFloat();
        const auto s = 8.0f + 22.0f * rnd.nextFloat();
        const auto a = 0.025f + 0.03f * rnd.nextFloat();
        g.setColour (juce::Colours::white.withAlpha (a));
        g.fillEllipse (x, y, s, 0.45f * s);
    }

    // Wooden frame rails with three grain lines each.
    static constexpr float rails[4][4] { { 281.0f, 141.0f, 120.0f, 5.0f }, { 281.0f, 256.0f, 120.0f, 5.0f },
                                         { 281.0f, 146.0f, 5.0f, 110.0f }, { 396.0f, 146.0f, 5.0f, 110.0f } };

    // Each row is x, y, width and height. The horizontal rails span 120, which is the 110 board
    // plus 5 at each side; the vertical rails fill the board's height between them.
    for (const auto& rail : rails)
    {
        const auto x = rail[0], y = rail[1], w = rail[2], h = rail[3];
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa0703f), x, y,
                                                 juce::Colour (0xff5e3b1d), x + w, y + h, false));
        g.fillRect (juce::Rectangle<float> (x, y, w, h));
        g.setColour (juce::Colour (0x332a1608));

        for (int line = 0; line < 3; ++line)
        {
            const auto d = 1.0f + 3.0f * rnd.nextFloat();

            if (w > h)
                g.fillRect (juce::Rectangle<float> (x, y + d, w, 0.6f));
            else
                g.fillRect (juce::Rectangle<float> (x + d, y, 0.6f, h));
        }
    }

    // The board's lines, then the game; cell (0, 2) is left for the animation.
    for (int i = 1; i <= 2; ++i)
    {
        const auto step = 36.0f * (float) i;
        // Grid lines sit 36 and 72 in from the board's edge, one cell apart. Each line is drawn
        // with a one-pixel slant: the vertical ones lean right and the horizontal ones rise.
        drawJitteredStroke (g, rnd, { 287.0f + step, 155.0f }, { 288.0f + step, 247.0f }, 3.0f);
        drawJitteredStroke (g, rnd, { 295.0f, 147.0f + step }, { 387.0f, 146.0f + step }, 3.0f);
    }

    // Marks are placed by column then row through boardCellCentre. Their order fixes which rnd
    // values each one takes.
    drawCrossMark (g, rnd, 1, 1);
    drawRingMark (g, rnd, 0, 0);
    drawCrossMark (g, rnd, 2, 0);
    drawRingMark (g, rnd, 2, 2);
}

// The robot's parts that never move; its head, neck, antenna, right arm, chalk
// and steam are drawn every frame.
void drawRobotBody (juce::Graphics& g)
{
    // The two feet, below the body's bottom edge at 296.
    g.setColour (juce::Colour (0xff31363b));
    g.fillRoundedRectangle (193.0f, 295.0f, 24.0f, 9.0f, 2.5f);
    g.fillRoundedRectangle (223.0f, 295.0f, 24.0f, 9.0f, 2.5f);

    drawBadge (g, { 198.5f, 241.0f });
    drawBadge (g, { 241.5f, 241.0f });

    // Left arm before the body, so the body covers its shoulder end.
    juce::Path arm;
    arm.startNewSubPath (195.0f, 242.0f);
    arm.lineTo (186.0f, 264.0f);
    arm.lineTo (197.0f, 277.0f);
    g.setColour (juce::Colour (0xff4f575f));
    g.strokePath (arm, roundStroke (8.0f));
    g.setColour (juce::Colour (0x2effffff));
    // A thin highlight of the same path, shifted up and left by (1.5, 1), over the 8-pixel stroke.
    g.strokePath (arm, roundStroke (2.0f), juce::AffineTransform::translation (-1.5f, -1.0f));

    const juce::Rectangle<float> body (198.0f, 232.0f, 44.0f, 64.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a939b), 198.0f, 232.0f,
                                             juce::Colour (0xff3e454c), 242.0f, 296.0f, false));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (juce::Colour (0x59000000));
    // The outline goes after the fill so it stays visible at the rounded edge.
    g.drawRoundedRectangle (body, 4.0f, 1.0f);

    drawPin (g, { 202.0f, 292.0f });
    drawPin (g, { 238.0f, 292.0f });

    // The chest panel; the live trace goes in here.
    g.setColour (juce::Colour (0xff2c3237));
    // The panel sits 2 pixels inside the body on the left, right and top.
    g.fillRoundedRectangle (200.0f, 234.0f, 40.0f, 30.0f, 2.0f);

    struct Lamp { float x; juce::uint32 colour; };

    // Two lamps below the panel. Each has a radial gradient from a brighter centre, up and left of
    // the lamp, out to a darker edge.
    for (const auto lamp : { Lamp { 228.5f, 0xffd83a2a }, Lamp { 235.5f, 0xff3daa48 } })
    {
        const juce::Colour c (lamp.colour);
        g.setGradientFill (juce::ColourGradient (c.brighter (0.6f), lamp.x - 1.0f, 268.0f,
                                                 c.darker (0.5f), lamp.x + 2.0f, 271.0f, true));
        g.fillEllipse (lamp.x - 2.6f, 267.0f, 5.2f, 5.2f);
    }

    // The cup of tea.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff7f4ee), 201.0f, 0.0f,
                                             juce::Colour (0xffb9b4ab), 218.0f, 0.0f, false));
    // Cup body first. Then the handle arc on its right edge (x 218), then the rim and the tea
    // surface over the top.
    g.fillRoundedRectangle (198.0f, 270.0f, 20.0f, 16.0f, 3.0f);

    juce::Path handle;
    // JUCE measures arc angles clockwise from 12 o'clock, so 0 to pi is the right half, running
    // from the top through the right to the bottom.
    handle.addCentredArc (218.0f, 276.0f, 4.5f, 4.5f, 0.0f, 0.0f, juce::MathConstants<float>::pi, true);
    g.setColour (juce::Colour (0xffd8d3ca));
    g.strokePath (handle, juce::PathStrokeType (2.6f));

    g.setColour (juce::Colour (0xfff7f4ee));
    g.fillEllipse (198.0f, 267.0f, 20.0f, 5.0f);
    g.setColour (juce::Colour (0xff6e3f1c));
    g.fillEllipse (200.0f, 268.0f, 16.0f, 3.0f);
}

// Draws around its own origin; the caller's rotation and translation place it. rnd is taken first
// by each part's hairs in table order, then by the 40 pom-pom dots.
void drawToyFigure (juce::Graphics& g, juce::Random& rnd)
{
    const juce::Colour c1 (0xffcf7650);
    const juce::Colour c2 (0xff9c4f2e);

    // Feet, body, arms and head.
    static constexpr float parts[6][5] { { -26.0f, 28.0f, 18.0f, 14.0f, 6.0f },
                                         { 8.0f, 28.0f, 18.0f, 14.0f, 6.0f },
                                         { -30.0f, -8.0f, 60.0f, 44.0f, 16.0f },
                                         { -40.0f, -2.0f, 14.0f, 26.0f, 7.0f },
                                         { 26.0f, -2.0f, 14.0f, 26.0f, 7.0f },
                                         { -32.0f, -58.0f, 64.0f, 52.0f, 20.0f } };

    // Each row is x, y, width, height and corner radius.
    for (const auto& part : parts)
        drawRadialFigure (g, c1, c2, rnd, { part[0], part[1], part[2], part[3] }, part[4]);

    // A stitched patch on the tummy.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeac770), -10.0f, 2.0f,
                                             juce::Colour (0xffb9933e), 10.0f, 18.0f, false));
    g.fillRoundedRectangle (-10.0f, 2.0f, 20.0f, 16.0f, 3.0f);
    g.setColour (juce::Colour (0xff5c2c14));

    // Five stitch pairs 4 apart, one on the patch's top edge (y 2) and one on its bottom edge (y
    // 18).
    for (const float x : { -9.0f, -5.0f, -1.0f, 3.0f, 7.0f })
    {
        g.drawLine (x, 0.5f, x + 1.0f, 3.5f, 1.0f);
        g.drawLine (x, 16.5f, x + 1.0f, 19.5f, 1.0f);
    }

    // A dashed seam on the top of the head.
    static constexpr float dashes[] { 2.0f, 2.5f };
    g.setColour (c2.darker (0.4f).withAlpha ((juce::uint8) 0xb2));
    // Dashes 2 long with gaps of 2.5 over the 9-pixel seam, starting with a dash.
    g.drawDashedLine ({ 0.0f, -57.0f, 0.0f, -48.0f }, dashes, 2, 1.0f, 0);

    // The stalk and its pom-pom.
    juce::Path stalk;
    stalk.startNewSubPath (6.0f, -57.0f);
    // The stalk ends at (26, -72), beside the pom-pom's centre at (27, -72).
    stalk.quadraticTo (14.0f, -76.0f, 26.0f, -72.0f);
    g.setColour (c2);
    g.strokePath (stalk, roundStroke (3.0f));

    // d is uniform in 0..5.5, so the dots crowd towards the centre. Each dot takes angle, distance
    // and shade from rnd.
    for (int i = 0; i < 40; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * rnd.nextFloat();
        const auto d = 5.5f * rnd.nextFloat();
        const auto light = rnd.nextBool();
        g.setColour (juce::Colour (light ? 0xffe8463au : 0xffa82418u));
        g.fillEllipse (27.0f + d * std::cos (angle) - 1.2f, -72.0f + d * std::sin (angle) - 1.2f, 2.4f, 2.4f);
    }

    // Button eyes, each with a cross of thread.
    struct Eye { float x, y; };

    for (const auto eye : { Eye { -12.0f, -36.0f }, Eye { 13.0f, -38.0f } })
    {
        const auto x = eye.x, y = eye.y;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4a4a), x - 3.0f, y - 3.0f,
                                                 juce::Colour (0xff0d0d0d), x + 5.0f, y + 5.0f, true));
        g.fillEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f);
        g.setColour (juce::Colour (0x40ffffff));
        g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 0.7f);
        g.setColour (juce::Colour (0xffd9c9a3));
        g.drawLine (x - 2.0f, y - 2.0f, x + 2.0f, y + 2.0f, 1.0f);
        g.drawLine (x + 2.0f, y - 2.0f, x - 2.0f, y + 2.0f, 1.0f);
    }

    // A zigzag smile.
    juce::Path mouth;

    for (int i = 0; i <= 6; ++i)
    {
        // x runs from -12 to 12 in steps of 4. y follows half a sine with odd points 2 lower and
        // even points 2 higher. For example, i = 0 gives -22 and i = 3 gives 4 - 20 + 2 = -14.
        // With y pointing down, the middle sags into a smile.
        const juce::Point<float> p ((float) (4 * i - 12),
                                    4.0f * std::sin ((float) i * juce::MathConstants<float>::pi / 6.0f) - 20.0f
                                        + ((i % 2) != 0 ? 2.0f : -2.0f));
        if (i == 0)
            mouth.startNewSubPath (p);
        else
            mouth.lineTo (p);
    }

    g.setColour (juce::Colour (0xff4a2210));
    g.strokePath (mouth, juce::PathStrokeType (1.6f));
}

void drawGreyScale (juce::Graphics& g)
{
    // Each step is one pixel wider than the 416 / 6 pitch so no seam shows.
    for (int i = 0; i < 6; ++i)
    {
        // Levels 0, 51, … 255 for i = 0..5, since 51 · 5 = 255. The strip spans the circle's 416
        // width at y 388..440, which reaches its bottom edge; the clip rounds it off.
        const auto level = (juce::uint32) (51 * i);
        g.setColour (juce::Colour (0xff000000u | (level << 16) | (level << 8) | level));
        g.fillRect (juce::Rectangle<float> (112.0f + 69.333336f * (float) i, 388.0f, 70.333336f, 52.0f));
    }
}
} // namespace

//==============================================================================
float pictureJitter (juce::Random& random)
{
    // Uniform in [-0.65, 0.65).
    return (random.nextFloat() - 0.5f) * 1.3f;
}

// Four passes. Each takes alpha (0.2..0.45), width factor (0.45..0.85), then the end y, end x,
// start y and start x, in that order.
template <typename Canvas>
void drawJitteredStroke (Canvas& g, juce::Random& random,
                         juce::Point<float> from, juce::Point<float> to, float width)
{
    for (int pass = 0; pass < 4; ++pass)
    {
        const auto a = 0.2f + 0.25f * random.nextFloat();
        const auto f = 0.45f + 0.4f * random.nextFloat();
        const auto ey = to.y + pictureJitter (random);
        const auto ex = to.x + pictureJitter (random);
        const auto sy = from.y + pictureJitter (random);
        const auto sx = from.x + pictureJitter (random);

        g.setColour (chalk.withAlpha (a));
        g.drawLine (sx, sy, ex, ey, width * f);
    }
}

juce::Point<float> boardCellCentre (int column, int row)
{
    // Cells are 36 wide from the board's corner (286, 146), with the first centre 19 in. For
    // example, (1, 1) gives (341, 201), the board's centre.
    return { (float) (286 + 19 + 36 * column), (float) (146 + 19 + 36 * row) };
}

void drawCrossMark (juce::Graphics& g, juce::Random& random, int column, int row)
{
    const auto c = boardCellCentre (column, row);
    // Two strokes of about 18 pixels, corner to corner, made slightly uneven so they look hand
    // drawn.
    drawJitteredStroke (g, random, { c.x - 9.0f, c.y - 10.0f }, { c.x + 9.0f, c.y + 9.0f }, 2.6f);
    drawJitteredStroke (g, random, { c.x + 10.0f, c.y - 9.0f }, { c.x - 8.0f, c.y + 9.0f }, 2.6f);
}

void drawRingMark (juce::Graphics& g, juce::Random& random, int column, int row)
{
    const auto c = boardCellCentre (column, row);

    for (int pass = 0; pass < 3; ++pass)
    {
        // Radii of 9.5..10.5 across and 10..11 down; the centre x moves by up to ±0.5.
        const auto rx = 9.5f + random.nextFloat();
        const auto ry = 10.0f + random.nextFloat();
        const auto ax = c.x + random.nextFloat() - 0.5f;

        // A little more than a full turn, as a hand closes a circle.
        juce::Path ring;
        // The arc runs from 0.4 to 6.9831858 rad, which is 2π + 0.3, so each ring overlaps itself
        // by 0.3 rad.
        ring.addCentredArc (ax, c.y, rx, ry, -0.15f, 0.4f, 6.9831858f, true);

        const auto a = 0.22f + 0.2f * random.nextFloat();
        g.setColour (chalk.withAlpha (a));
        const auto t = 1.2f + random.nextFloat();
        g.strokePath (ring, juce::PathStrokeType (t));
    }
}

// Four translucent rounded rectangles, moved 7..10 right and 5..7.1 down and grown by up to 2.4.
// Where they overlap, the shadow darkens towards its middle.
void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto fi = (float) i;
        g.setColour (juce::Colour (0x0f000000));
        g.fillRoundedRectangle (area.translated (7.0f + fi, 5.0f + 0.7f * fi).expanded (0.8f * fi), corner + fi);
    }
}

// Fills the area with a radial gradient from a brightened colour1 at 30 % / 25 % of the area to
// colour2 at its far corner. Then it draws n = 2 · (w + h) hairs on the ellipse 1 pixel inside the
// edge; a 60 × 44 body gets 208. Each hair takes a spot inside its own 2π/n slot, a length of
// 1.5..3.7, a tilt of up to ±0.4 rad from outward and a shade: four rnd values per hair.
void drawRadialFigure (juce::Graphics& g, juce::Colour colour1, juce::Colour colour2, juce::Random& random,
                       juce::Rectangle<float> area, float corner)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setGradientFill (juce::ColourGradient (colour1.brighter (0.25f), x + 0.3f * w, y + 0.25f * h,
                                             colour2, x + w, y + h, true));
    g.fillRoundedRectangle (area, corner);

    const auto n = 2 * (int) (w + h);
    const auto cx = x + w / 2.0f;
    const auto cy = y + h / 2.0f;
    const auto rx = w / 2.0f - 1.0f;
    const auto ry = h / 2.0f - 1.0f;
    const auto lightHair = colour1.brighter (0.2f).withAlpha ((juce::uint8) 0xcc);
    const auto darkHair = colour2.withAlpha ((juce::uint8) 0xcc);

    for (int i = 0; i < n; ++i)
    {
        const auto angle = ((float) i + random.nextFloat()) * juce::MathConstants<float>::twoPi / (float) n;
        const auto len = 1.5f + 2.2f * random.nextFloat();
        const auto turn = (random.nextFloat() - 0.5f) * 0.8f;
        const auto light = random.nextBool();

        const juce::Point<float> p (cx + std::cos (angle) * rx, cy + std::sin (angle) * ry);
        const juce::Point<float> end (p.x + len * std::cos (angle + turn), p.y + len * std::sin (angle + turn));

        g.setColour (light ? lightHair : darkHair);
        g.drawLine (p.x, p.y, end.x, end.y, 0.9f);
    }
}

template <typename Canvas>
void drawPin (Canvas& g, juce::Point<float> p)
{
    // A dark dot 2.8 across with a small highlight offset up and to the left.
    g.setColour (juce::Colour (0xff3a4047));
    g.fillEllipse (p.x - 1.4f, p.y - 1.4f, 2.8f, 2.8f);
    g.setColour (juce::Colour (0x8cffffff));
    g.fillEllipse (p.x - 1.0f, p.y - 1.1f, 1.2f, 1.0f);
}

void drawBadge (juce::Graphics& g, juce::Point<float> p)
{
    // A 9-pixel disc with a radial gradient, outlined after the fill.
    const juce::Rectangle<float> head (p.x - 4.5f, p.y - 4.5f, 9.0f, 9.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9aa3ab), p.x - 2.0f, p.y - 2.5f,
                                             juce::Colour (0xff353b41), p.x + 3.0f, p.y + 3.5f, true));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0x66000000));
    g.drawEllipse (head, 0.6f);
}

template <typename Canvas>
void drawColourBars (Canvas& g, float cx, float cy, float radius)
{
    static constexpr juce::uint32 bars[8] { 0xffffffff, 0xffffff00, 0xff00ffff, 0xff00ff00,
                                            0xffff00ff, 0xffff0000, 0xff0000ff, 0xff000000 };
    // w = radius / 4, so the eight bars span 2 · radius; radius 208 gives bars 52 wide from 112 to
    // 528. Each bar is one pixel wider than its pitch, so neighbours overlap and no seam shows.
    const auto w = 2.0f * radius * 0.125f;

    for (int i = 0; i < 8; ++i)
    {
        g.setColour (juce::Colour (bars[i]));
        g.fillRect (juce::Rectangle<float> (cx - radius + (float) i * w, cy - radius, w + 1.0f, colourBarHeight));
    }
}

juce::Range<int> colourBarRows (float cy, float radius)
{
    // The pixel rows the bars touch, widened by one row at each side. With cy 232 and radius 208
    // the range starts at floor(24) - 1 = 23.
    return { (int) std::floor (cy - radius) - 1, (int) std::ceil (cy - radius + colourBarHeight) + 1 };
}

// Explicit instantiations of the three templates for Graphics and CardCanvas, for code that sees
// only their declarations.
template void drawJitteredStroke (juce::Graphics&, juce::Random&, juce::Point<float>, juce::Point<float>, float);
template void drawJitteredStroke (CardCanvas&, juce::Random&, juce::Point<float>, juce::Point<float>, float);
template void drawPin (juce::Graphics&, juce::Point<float>);
template void drawPin (CardCanvas&, juce::Point<float>);
template void drawColourBars (juce::Graphics&, float, float, float);
template void drawColourBars (CardCanvas&, float, float, float);

//==============================================================================
void drawTestCardStill (juce::Image& picture, std::vector<std::int8_t>& grain)
{
    // Replaces the caller's image with a transparent, memory-backed ARGB image.
    picture = juce::Image (juce::Image::ARGB, pictureWidth, pictureHeight, true, juce::SoftwareImageType());
    // A fixed seed gives the same picture and grain on every run, as long as the draws keep their
    // order.
    juce::Random rnd (1977);

    {
        // The Graphics lives only in this block. The grain below doesn't draw.
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff7d7f80));
        drawGrid (g);
        drawGratings (g);

        {
            // Restoring the state at the end of this block lifts the circle clip, so the outline
            // and the label are drawn unclipped.
            const juce::Graphics::ScopedSaveState circle (g);
            g.reduceClipRegion (circleOfTheCard());

            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc4ccc4), 195.2f, 86.4f,
                                                     juce::Colour (0xff55636a), 486.4f, 356.8f, false));
            // Fills the circle's bounding square; the clip rounds it.
            g.fillRect (112, 24, 416, 416);
            drawBackgroundSpecks (g, rnd);

            {
                const juce::Graphics::ScopedSaveState scene (g);
                // Scene coordinates are doubled. For example, the board at (286, 146), 110 square,
                // lands at raster (264, 79), 220 square.
                g.addTransform (sceneTransform);

                // Shadows go first so everything drawn later lies on top of them. The robot's
                // shadows at x 232 match its body at 198 plus the 34 shift below.
                drawSoftShadow (g, { 286.0f, 146.0f, 110.0f, 110.0f }, 2.0f); // board
                drawSoftShadow (g, { 218.0f, 166.0f, 72.0f, 58.0f }, 6.0f);   // robot's head
                drawSoftShadow (g, { 232.0f, 232.0f, 44.0f, 64.0f }, 4.0f);   // robot's body
                drawSoftShadow (g, { 366.0f, 200.0f, 64.0f, 96.0f }, 22.0f);  // toy figure

                drawTable (g, rnd);

                {
                    const juce::Graphics::ScopedSaveState robot (g);
                    // A 34-unit shift inside the scene transform, which is 68 raster pixels.
                    g.addTransform (juce::AffineTransform::translation (34.0f, 0.0f));
                    drawRobotBody (g);
                }

                {
                    const juce::Graphics::ScopedSaveState figure (g);
                    // The figure is rotated about its own origin first, then moved to (398, 258)
                    // in the scene.
                    g.addTransform (juce::AffineTransform::rotation (-0.08f).translated (398.0f, 258.0f));
                    drawToyFigure (g, rnd);
                }
            }

            // Drawn in raster coordinates, since the scene state is restored. A radius of 208
            // matches the circle.
            drawColourBars (g, 320.0f, 232.0f, 208.0f);
            drawGreyScale (g);
        }

        g.setColour (juce::Colour (0xffffffff));
        // The 3-pixel outline is centred on the clip's edge, so half of it covers the clipped
        // content's rim.
        g.drawEllipse (112.0f, 24.0f, 416.0f, 416.0f, 3.0f);

        g.setColour (juce::Colour (0xff111111));
        // The label box outside the circle, top left. The dot text is drawn on top of it.
        g.fillRect (40, 18, 58, 34);
        g.setColour (juce::Colour (0xfff3b13d));
        drawDotText (g, "QX", 52.0f, 25.0f, 3.0f);
    }

    // The grain continues from the picture's draws.
    grain.resize ((size_t) grainValues);

    // nextInt (41) gives 0..40, so each value is in -20..20. These draws continue the picture's
    // sequence, so any change in the drawing changes the grain.
    for (auto& value : grain)
        value = (std::int8_t) (rnd.nextInt (41) - 20);
}

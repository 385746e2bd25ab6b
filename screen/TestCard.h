#pragma once

// Drawing pieces of the test card (channel "U"): the hand-drawn strokes, rivets,
// bolts, furry shapes and colour bars that the cached picture is made of and
// that the per-frame animation draws again over it, plus the animation's
// clocks and captions.
//
// Functions that take a juce::Random draw from it in a fixed order, statement
// by statement, so a source with a fixed seed always gives the same picture.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <span>
#include <vector>

class CardCanvas;
class CardClip;

/** (nextFloat - 0.5) x 1.3: the small wobble of a hand-drawn line. One draw. */
float pictureJitter (juce::Random& random);

/** A hand-drawn chalk line in four passes of slightly different ends, width and
    opacity. 24 draws. Drawn with a Graphics context or, on the card's frames,
    a CardCanvas (the same bytes). */
template <typename Canvas>
void drawJitteredStroke (Canvas& g, juce::Random& random,
                         juce::Point<float> from, juce::Point<float> to, float width);

/** Centre of a cell of the noughts-and-crosses board, in scene coordinates. */
juce::Point<float> boardCellCentre (int column, int row);

/** A chalk cross in a board cell. 48 draws. */
void drawCrossMark (juce::Graphics& g, juce::Random& random, int column, int row);

/** A chalk ring of three arcs in a board cell. 15 draws. */
void drawRingMark (juce::Graphics& g, juce::Random& random, int column, int row);

/** A soft drop shadow under a rounded rectangle. */
void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> area, float corner);

/** A rounded shape with a radial shading and a fringe of short hairs,
    2 x (w + h) of them, four draws each. */
void drawRadialFigure (juce::Graphics& g, juce::Colour colour1, juce::Colour colour2, juce::Random& random,
                       juce::Rectangle<float> area, float corner);

/** A small rivet with a highlight. */
template <typename Canvas>
void drawPin (Canvas& g, juce::Point<float> p);

/** A round bolt head. */
void drawBadge (juce::Graphics& g, juce::Point<float> p);

/** Eight colour bars, colourBarHeight high, along the top of the circle's
    bounding square; each overlaps the next by one pixel. */
template <typename Canvas>
void drawColourBars (Canvas& g, float cx, float cy, float radius);
constexpr float colourBarHeight = 50.0f;

/** The raster rows the bars of a circle at cy of that radius can touch, a row over at each end. */
juce::Range<int> colourBarRows (float cy, float radius);

/** The clip of the card's circle on the 640 x 480 raster, as a Graphics
    context on it has it after reduceClipRegion with the circle, with room
    for a CardCanvas to draw through it. */
CardClip testCardClip();

/** The card's still picture drawn with a Graphics context into a new 640 x 480
    ARGB image, and the 640 x 480 grain values that follow its draws (-20 .. 20).
    It never changes, so the module carries it as drawn when it was built. */
void drawTestCardStill (juce::Image& picture, std::vector<std::int8_t>& grain);

/** The still picture and grain as drawTestCardStill drew them at build time: the
    picture's rows top to bottom (640 pixels of 4 bytes each, the image's own
    premultiplied byte order), then the grain values. */
std::span<const std::uint8_t> builtTestCardStill() noexcept;

/** The captions that take turns at the bottom of the test card. */
extern const char* const interruptionMessages[4];

/** What the test card's moving parts show at t seconds after it was selected. */
struct TestCardClock
{
    int bob = 0;             // head offset in rows, -2 .. 2
    bool armUp = false;      // the chalk is raised and the cross shows
    bool lampOn = false;     // the antenna lamp
    bool eyesClosed = false;
    int caption = 0;         // index into interruptionMessages
};

TestCardClock testCardClockAt (float t);

/** The robot's moving parts at a moment of the card's clock t (its head,
    neck, antenna, eyes, mouth, right arm, chalk and steam), in robot
    coordinates, with a Graphics context or a CardCanvas. */
template <typename Canvas>
void drawRobotMotion (Canvas& g, const TestCardClock& clock, float t);

/** The test card's warm grade of a run of ARGB pixels: a quarter of the way
    towards grey, dimmed and warmed, blacks lifted, plus grain[i] on pixel i;
    alpha is kept. The plain per-pixel form, and the form that works eight
    pixels at a time where the processor can (the same bytes). */
void gradePixelsPlain (juce::uint8* pixels, const std::int8_t* grain, int count) noexcept;
void gradePixels (juce::uint8* pixels, const std::int8_t* grain, int count) noexcept;

#pragma once

// The X-Y beam: the two channels plotted against each other, one point per
// (strided) sample, the light added straight into the phosphor's bytes while
// the beam travels from point to point.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** What one X-Y frame fetches and draws, worked out from the sample rate and
    the sweep step alone. */
struct XYFrame
{
    int samples = 64;   // the window: the sweep's screen time, but never under 40 ms
    int stride = 1;     // every stride-th sample becomes a point, so a frame has fewer than 8000
};

XYFrame xyFrameFor (double sampleRate, int sweepStep) noexcept;

namespace xybeam
{

/** The size of a frame's signal: "Lab" the largest |left| or |right|; the
    goniometer the largest |side| or |mid| times 0.7071. */
float signalLevel (const float* left, const float* right, int n, bool lab) noexcept;

/** The held peak after a frame of this level: a rise is followed at once, a
    fall halves the peak every 0.8 seconds at the slowest. */
float heldPeak (float peak, float level, float dt) noexcept;

/** Pixels per unit of signal: the held peak lands 201.6 pixels from the centre
    at size 4, and each size step scales that by the square root of two. */
float gainFor (int size, float peak) noexcept;

/** Where a sample pair lands on the raster. */
juce::Point<float> pointFor (float left, float right, float gain, bool lab) noexcept;

/** The rule for one pixel: each colour byte gains component / 255 x intensity,
    saturating at 255, and the pixel becomes opaque. Off-raster pixels are left alone. */
void plotAdditive (const juce::Image::BitmapData& image, int x, int y, float intensity, juce::Colour colour) noexcept;

/** Adding light to a colour byte by the plain rule (clampToByte of the float
    sum byte + light), as whole numbers:
    min (byte + whole + (byte >= carryFrom ? 1 : 0), 255). A carryFrom of 255
    never changes the result; light below 0 or NaN counts as none. */
struct ByteAdd
{
    int whole = 0;
    int carryFrom = 255;
};

ByteAdd byteAddFor (float light) noexcept;

/** The travelling beam of one frame, drawn into a 640 x 480 ARGB image. */
class Beam
{
public:
    Beam (const juce::Image::BitmapData& image, float focusAmount, juce::Colour colour) noexcept;

    void setColour (juce::Colour colour) noexcept;

    /** Moves the beam to (x, y) in steps of about 1.2 pixels (at most 24), each
        step lighting a small spot; a longer way is lit more dimly, by one over the
        square root of the steps. The first move lights the point itself once. */
    void moveTo (float x, float y) noexcept;

private:
    /** The light of one step's spot for a way of so many steps: the centre
        dot, its right and lower neighbours (near), and its left, upper and
        lower-right neighbours (outer), as float light per blue, green, red and
        as whole-byte additions packed like a pixel. */
    struct Spot
    {
        float light[3][3];   // centre, near, outer
        std::uint32_t add[3];
        std::uint32_t carryFrom[3];
        bool carries;        // some byte may carry
    };

    const Spot& spotFor (int steps) noexcept;

    const juce::Image::BitmapData& image;
    float centre, outer;
    float unit[3] {};    // blue, green, red over 255
    float previousX = 0.0f, previousY = 0.0f;
    bool first = true;
    Spot spots[25];
    std::uint32_t spotsReady = 0;   // one bit per number of steps
};

} // namespace xybeam

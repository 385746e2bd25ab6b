#include "screen/XYTrace.h"
#include "tests/ScreenReference.h"
#include "tests/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace screentest;

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

using Source = std::function<float (int)>;

Source tone (double hz, float amplitude, double phaseDegrees = 0.0)
{
    return [=] (int i)
    {
        return amplitude * (float) std::sin (twoPi * hz * i / 48000.0 + phaseDegrees / 180.0 * juce::MathConstants<double>::pi);
    };
}

Source constant (float v)
{
    return [=] (int) { return v; };
}

// A powered tube in steady operation on the goniometer, sweep 3 at 48 kHz, on a black phosphor.
struct XYRig : ScreenRig
{
    XYRig()
    {
        set ("display", 1.0f);
        set ("sweep", 3.0f);
        processor->captureRing.sampleRate.store (48000.0);
        probe->powerDirection = 0;
        probe->powerLevel = 1.0f;
        probe->dt = 1.0 / 60.0;
    }

    void push (int n, const Source& left, const Source& right)
    {
        pushStereo (*processor, n, left, right, written);
        written += n;
    }

    juce::Colour traceColour() const { return probe->channelColour (0.5f); }

    void draw()
    {
        const auto c = traceColour();
        probe->drawXYTrace (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
    }

    /** A frame on a black phosphor. */
    void drawFresh()
    {
        probe->phosphorImage.clear (probe->phosphorImage.getBounds(), juce::Colours::black);
        draw();
    }

    int written = 0;
};

bool isLit (std::uint32_t argb)
{
    return (argb & 0x00ffffffu) != 0;
}

/** Calls f (x, y) for every pixel with any colour. */
void forEachLit (const juce::Image& image, const std::function<void (int, int)>& f)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = reinterpret_cast<const std::uint32_t*> (data.getLinePointer (y));

        for (int x = 0; x < data.width; ++x)
            if (isLit (row[x]))
                f (x, y);
    }
}

juce::Rectangle<int> litBounds (const juce::Image& image)
{
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;

    forEachLit (image, [&] (int x, int y)
    {
        x0 = std::min (x0, x); y0 = std::min (y0, y);
        x1 = std::max (x1, x); y1 = std::max (y1, y);
    });

    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
}

int countLit (const juce::Image& image)
{
    int count = 0;
    forEachLit (image, [&] (int, int) { ++count; });
    return count;
}

std::uint8_t blueOf (std::uint32_t argb)  { return (std::uint8_t) argb; }
std::uint8_t greenOf (std::uint32_t argb) { return (std::uint8_t) (argb >> 8); }
std::uint8_t redOf (std::uint32_t argb)   { return (std::uint8_t) (argb >> 16); }
} // namespace

TEST (XYTrace, FrameQuantities)
{
    struct Case { double sr; int sweep; int samples, stride; };

    const Case cases[] = {
        { 48000, 3, 1920, 1 },
        { 48000, 0, 1920, 1 },       // never under 40 ms
        { 48000, 1, 1920, 1 },
        { 48000, 4, 2400, 1 },
        { 48000, 5, 4800, 1 },
        { 48000, 6, 9600, 2 },
        { 48000, 7, 24000, 6 },
        { 48000, 8, 48000, 12 },     // every twelfth sample
        { 44100, 3, 1764, 1 },
        { 44100, 8, 44100, 11 },
        { 22050, 4, 1103, 1 },       // 1102.5 rounds away from zero
        { 96000, 8, 96000, 24 },
        { 384000, 8, 262144, 65 },   // 384000 lowered to the buffers
        { 8000, 3, 320, 1 },
        { 0, 3, 1920, 1 },           // no rate: as 48 kHz
        { std::numeric_limits<double>::quiet_NaN(), 8, 48000, 12 },
        { 48000, -3, 1920, 1 },      // steps held to 0..8
        { 48000, 40, 48000, 12 },
    };

    for (const auto& c : cases)
    {
        const auto f = xyFrameFor (c.sr, c.sweep);
        EXPECT_EQ (f.samples, c.samples) << c.sr << " " << c.sweep;
        EXPECT_EQ (f.stride, c.stride) << c.sr << " " << c.sweep;
    }

    // Whatever the rate, a frame fits the trace buffers and has fewer than 8000 points.
    for (const auto sr : { -1.0, 1.0, 8000.0, 11025.0, 44100.0, 88200.0, 176400.0, 352800.0, 768000.0, 1e9,
                           std::numeric_limits<double>::infinity() })
    {
        for (int s = 0; s <= 8; ++s)
        {
            const auto f = xyFrameFor (sr, s);
            EXPECT_GE (f.samples, 64);
            EXPECT_LE (f.samples, CaptureRing::capacity);
            EXPECT_LT ((f.samples + f.stride - 1) / f.stride, 8000) << sr << " " << s;
        }
    }
}

TEST (XYTrace, LevelPeakAndGain)
{
    const std::vector<float> left { 0.1f, -0.5f, 0.3f, 0.0f };
    const std::vector<float> right { 0.2f, 0.4f, -0.6f, 0.0f };

    // Lab: the largest |left| or |right|; goniometer: the largest |side| or |mid| scaled by 0.7071.
    EXPECT_FLOAT_EQ (xybeam::signalLevel (left.data(), right.data(), 4, true), 0.6f);
    EXPECT_FLOAT_EQ (xybeam::signalLevel (left.data(), right.data(), 4, false), 0.9f * 0.7071f);
    EXPECT_EQ (xybeam::signalLevel (left.data(), right.data(), 0, false), 0.0f);

    const std::vector<float> ones (10, 1.0f);
    EXPECT_FLOAT_EQ (xybeam::signalLevel (ones.data(), ones.data(), 10, false), 1.4142f);

    // A rise is followed at once; a fall halves the peak every 0.8 s unless the level is higher.
    EXPECT_EQ (xybeam::heldPeak (0.25f, 0.9f, 1.0f / 60.0f), 0.9f);
    EXPECT_FLOAT_EQ (xybeam::heldPeak (1.0f, 0.0f, 0.8f), 0.5f);
    EXPECT_FLOAT_EQ (xybeam::heldPeak (1.0f, 0.0f, 1.6f), 0.25f);
    EXPECT_FLOAT_EQ (xybeam::heldPeak (1.0f, 0.7f, 0.8f), 0.7f);
    EXPECT_FLOAT_EQ (xybeam::heldPeak (0.4f, 0.4f, 0.8f), 0.4f);
    EXPECT_FLOAT_EQ (xybeam::heldPeak (1.0f, 0.0f, 1.0f / 60.0f), std::pow (0.5f, (1.0f / 60.0f) / 0.8f));

    // 201.6 pixels for the held peak at size 4, a factor of sqrt 2 per size step, the peak floored at 0.02.
    EXPECT_FLOAT_EQ (xybeam::gainFor (4, 1.0f), 201.6f);
    EXPECT_FLOAT_EQ (xybeam::gainFor (4, 2.0f), 100.8f);
    EXPECT_FLOAT_EQ (xybeam::gainFor (6, 1.0f), 403.2f);
    EXPECT_FLOAT_EQ (xybeam::gainFor (0, 1.0f), 50.4f);
    EXPECT_FLOAT_EQ (xybeam::gainFor (5, 1.0f), 201.6f * std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (xybeam::gainFor (4, 0.0f), 201.6f / 0.02f);
    EXPECT_FLOAT_EQ (xybeam::gainFor (4, 0.01f), 201.6f / 0.02f);

    // Where pairs land: the goniometer puts mid up and side across, Lab left across and right up.
    const auto g = 100.0f;
    EXPECT_EQ (xybeam::pointFor (0.0f, 0.0f, g, false), (juce::Point<float> (320.0f, 240.0f)));
    EXPECT_EQ (xybeam::pointFor (0.5f, 0.5f, g, false).x, 320.0f);
    EXPECT_FLOAT_EQ (xybeam::pointFor (0.5f, 0.5f, g, false).y, 240.0f - 70.71f);
    EXPECT_EQ (xybeam::pointFor (-0.5f, 0.5f, g, false).y, 240.0f);
    EXPECT_FLOAT_EQ (xybeam::pointFor (-0.5f, 0.5f, g, false).x, 320.0f + 70.71f);
    EXPECT_EQ (xybeam::pointFor (0.5f, -0.25f, g, true), (juce::Point<float> (370.0f, 265.0f)));
}

TEST (XYTrace, SpotIntensitiesFollowFocus)
{
    struct Case { float focus; int centre, near, outer; };

    for (const auto c : { Case { 0.0f, 70, 42, 26 }, Case { 1.0f, 90, 54, 8 }, Case { 0.5f, 80, 48, 17 } })
    {
        for (const auto at : { juce::Point<int> (100, 100), juce::Point<int> (1, 1), juce::Point<int> (637, 478),
                               juce::Point<int> (638, 200), juce::Point<int> (200, 479) })
        {
            auto image = newRaster();
            {
                const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
                xybeam::Beam beam (data, c.focus, juce::Colours::white);
                beam.moveTo ((float) at.x + 0.5f, (float) at.y + 0.25f);
            }

            const auto x = at.x, y = at.y;
            const struct { int dx, dy, value; } spot[] = {
                { 0, 0, c.centre }, { 1, 0, c.near }, { 0, 1, c.near }, { -1, 0, c.outer }, { 0, -1, c.outer }, { 1, 1, c.outer }
            };

            int expectedLit = 0;

            for (const auto& s : spot)
            {
                if (x + s.dx >= 640 || y + s.dy >= 480)
                    continue;

                ++expectedLit;
                const auto expected = 0xff000000u | (std::uint32_t) s.value * 0x010101u;
                EXPECT_EQ (pixelAt (image, x + s.dx, y + s.dy), expected) << c.focus << " " << x << "," << y;
            }

            EXPECT_EQ (countLit (image), expectedLit) << c.focus << " " << x << "," << y;

            // Pixels off the spot keep their bytes: a cleared raster stays transparent there.
            if (x + 2 < 640)
            {
                EXPECT_EQ (pixelAt (image, x + 2, y), 0u);
            }
        }
    }

    // The colour scales each byte: amber at full intensity.
    auto image = newRaster();
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        xybeam::Beam beam (data, 1.0f, juce::Colour (0xffffb00d));
        beam.moveTo (50.0f, 60.0f);
        beam.moveTo (50.0f, 60.0f);   // a second point on the same spot adds again
    }

    const auto centre = pixelAt (image, 50, 60);
    EXPECT_EQ (redOf (centre), 180);                                             // 90 twice
    EXPECT_EQ (greenOf (centre), 2 * clampToByte (176.0f / 255.0f * 90.0f));   // 62 twice
    EXPECT_EQ (blueOf (centre), 2 * clampToByte (13.0f / 255.0f * 90.0f));     // 4 twice

    // The plain pixel rule saturates each byte at 255 and makes the pixel opaque.
    auto one = newRaster (640, 480);
    setPixel (one, 5, 5, 0x10f0f0f0u);
    {
        const juce::Image::BitmapData data (one, juce::Image::BitmapData::readWrite);
        xybeam::plotAdditive (data, 5, 5, 40.0f, juce::Colour (0xff80ff00));
        xybeam::plotAdditive (data, -1, 5, 40.0f, juce::Colours::white);
        xybeam::plotAdditive (data, 640, 5, 40.0f, juce::Colours::white);
        xybeam::plotAdditive (data, 5, 480, 40.0f, juce::Colours::white);
    }
    EXPECT_EQ (pixelAt (one, 5, 5), 0xfffffff0u);   // blue + 0, green and red saturate, alpha 255
    EXPECT_EQ (countLit (one), 1);
}

TEST (XYTrace, PointsAtAndBeyondTheEdges)
{
    auto drawOne = [] (float x, float y)
    {
        auto image = newRaster();
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        xybeam::Beam beam (data, 0.5f, juce::Colours::white);
        beam.moveTo (x, y);
        return image;
    };

    // x = -0.5 truncates towards zero: the centre dot lands in column 0.
    {
        const auto image = drawOne (-0.5f, 100.0f);
        EXPECT_EQ (pixelAt (image, 0, 100), 0xff505050u);   // centre 80
        EXPECT_EQ (pixelAt (image, 1, 100), 0xff303030u);   // near 48
        EXPECT_EQ (pixelAt (image, 0, 101), 0xff303030u);
        EXPECT_EQ (pixelAt (image, 0, 99), 0xff111111u);    // outer 17
        EXPECT_EQ (pixelAt (image, 1, 101), 0xff111111u);
        EXPECT_EQ (countLit (image), 5);
    }

    // x = 640.2 lands in column 640: only its left neighbour shows, in column 639.
    {
        const auto image = drawOne (640.2f, 100.0f);
        EXPECT_EQ (pixelAt (image, 639, 100), 0xff111111u);
        EXPECT_EQ (countLit (image), 1);
    }

    // Far away, huge or not a number: nothing drawn, nothing overflows.
    for (const auto p : { juce::Point<float> (1e6f, 240.0f), juce::Point<float> (-1e30f, -1e30f),
                          juce::Point<float> (320.0f, 1e38f), juce::Point<float> (-65.0f, 240.0f),
                          juce::Point<float> (std::numeric_limits<float>::infinity(), 0.0f),
                          juce::Point<float> (std::numeric_limits<float>::quiet_NaN(), 10.0f) })
        EXPECT_EQ (countLit (drawOne (p.x, p.y)), 0) << p.x << " " << p.y;

    // A beam swinging far beyond the raster and back draws only the part of its way on screen.
    auto image = newRaster();
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        xybeam::Beam beam (data, 0.5f, juce::Colours::white);
        beam.moveTo (320.0f, 240.0f);
        beam.moveTo (1e9f, 240.0f);
        beam.moveTo (320.0f, -1e9f);
        beam.moveTo (std::numeric_limits<float>::quiet_NaN(), 0.0f);
        beam.moveTo (320.0f, 240.0f);
    }

    EXPECT_GT (countLit (image), 0);
}

TEST (XYTrace, TheWayIsLitInStepsThatDimWithSpeed)
{
    auto image = newRaster();
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        xybeam::Beam beam (data, 0.5f, juce::Colours::white);
        beam.moveTo (100.5f, 100.5f);
        beam.moveTo (500.5f, 100.5f);   // 400 pixels: 334 steps wanted, 24 taken
    }

    // 24 dots 16.7 pixels apart, each at 80 / sqrt (24) = 16 (the first point's own dot is brighter).
    std::vector<int> dots;

    for (int x = 101; x < 640; ++x)
        if (redOf (pixelAt (image, x, 100)) == 16)
            dots.push_back (x);

    ASSERT_EQ (dots.size(), 24u);
    EXPECT_EQ (dots.front(), 117);
    EXPECT_EQ (dots.back(), 500);
    EXPECT_EQ (redOf (pixelAt (image, 100, 100)), 80);

    // A slow beam: 12 pixels in 10 steps, each dot at 80 / sqrt (10) = 25; the pixels between are joined up.
    auto slow = newRaster();
    {
        const juce::Image::BitmapData data (slow, juce::Image::BitmapData::readWrite);
        xybeam::Beam beam (data, 0.5f, juce::Colours::white);
        beam.moveTo (200.5f, 300.5f);
        beam.moveTo (212.5f, 300.5f);
    }

    for (int x = 199; x <= 213; ++x)
        EXPECT_TRUE (isLit (pixelAt (slow, x, 300))) << x;

    EXPECT_EQ (redOf (pixelAt (slow, 212, 299)), clampToByte (17.0f / std::sqrt (10.0f)));
    EXPECT_EQ (litBounds (slow), juce::Rectangle<int>::leftTopRightBottom (199, 299, 214, 302));
}

TEST (XYTrace, ShapesOfTypicalSignals)
{
    struct Case
    {
        const char* name;
        Source left, right;
        int display;
        juce::Rectangle<int> bounds;                  // lit area, each edge within 2 pixels
        std::function<float (int, int)> offShape;     // how far a lit pixel lies off the expected shape
    };

    auto radius = [] (int x, int y) { return std::hypot ((float) x - 320.0f, (float) y - 240.0f); };
    auto ring = [=] (float r) { return [=] (int x, int y) { return std::abs (radius (x, y) - r); }; };
    auto ellipse = [] (float a, float b)
    {
        return [=] (int x, int y)
        {
            const auto u = ((float) x - 320.0f) / a, v = ((float) y - 240.0f) / b;
            return std::abs (std::sqrt (u * u + v * v) - 1.0f) * std::min (a, b);
        };
    };

    auto box = [] (float x0, float y0, float x1, float y1)
    {
        return juce::Rectangle<int>::leftTopRightBottom ((int) x0, (int) y0, (int) x1, (int) y1);
    };

    const auto sine = tone (440.0, 1.0f);
    const auto minus = tone (440.0, -1.0f);
    const auto cosine = tone (440.0, 0.8f, 90.0);
    const auto sine08 = tone (440.0, 0.8f);
    const auto silent = constant (0.0f);

    const Case cases[] = {
        // Mono on the goniometer: a vertical line through x = 320, 201.6 pixels above and below the centre.
        { "mono xy", sine, sine, 1, box (319, 37, 322, 443), [] (int x, int) { return std::abs ((float) x - 320.0f); } },
        // Mono in Lab: the diagonal rising to the right.
        { "mono lab", sine, sine, 2, box (117, 37, 523, 443),
          [] (int x, int y) { return std::abs (((float) x - 320.0f) + ((float) y - 240.0f)) * 0.7071f; } },
        // Right = -left on the goniometer: a horizontal line through y = 240.
        { "antiphase xy", sine, minus, 1, box (117, 239, 523, 242), [] (int, int y) { return std::abs ((float) y - 240.0f); } },
        { "antiphase lab", sine, minus, 2, box (117, 37, 523, 443),
          [] (int x, int y) { return std::abs (((float) x - 320.0f) - ((float) y - 240.0f)) * 0.7071f; } },
        // Left alone: the goniometer leans it to the upper left, Lab lays it across.
        { "left only xy", sine, silent, 1, box (117, 37, 523, 443),
          [] (int x, int y) { return std::abs (((float) x - 320.0f) - ((float) y - 240.0f)) * 0.7071f; } },
        { "left only lab", sine, silent, 2, box (117, 239, 523, 242), [] (int, int y) { return std::abs ((float) y - 240.0f); } },
        // A quarter-period apart: a circle of 201.6 pixels around the centre in both views.
        { "quadrature xy", sine08, cosine, 1, box (117, 37, 523, 443), ring (201.6f) },
        { "quadrature lab", sine08, cosine, 2, box (117, 37, 523, 443), ring (201.6f) },
        // 60 degrees apart on the goniometer: an upright ellipse, 201.6 high, 201.6 tan 30 degrees = 116.4 wide.
        { "ellipse xy", sine, tone (440.0, 1.0f, 60.0), 1, box (202, 37, 438, 443), ellipse (116.4f, 201.6f) },
    };

    for (const auto& c : cases)
    {
        XYRig rig;
        rig.set ("display", (float) c.display);
        rig.push (4000, c.left, c.right);
        rig.drawFresh();

        const auto bounds = litBounds (rig.probe->phosphorImage);
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 2) << c.name;
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 2) << c.name;
        EXPECT_NEAR (bounds.getRight(), c.bounds.getRight(), 2) << c.name;
        EXPECT_NEAR (bounds.getBottom(), c.bounds.getBottom(), 2) << c.name;

        float worst = 0.0f;
        forEachLit (rig.probe->phosphorImage, [&] (int x, int y) { worst = std::max (worst, c.offShape (x, y)); });
        EXPECT_LT (worst, 2.5f) << c.name;

        // Centred on the screen's centre.
        EXPECT_NEAR (bounds.getCentreX(), 320, 2) << c.name;
        EXPECT_NEAR (bounds.getCentreY(), 240, 2) << c.name;
    }
}

TEST (XYTrace, FullScaleMonoSineReachesThePeakOnceItIsHeld)
{
    XYRig rig;
    auto& p = *rig.probe;
    rig.push (48000, tone (440.0, 1.0f), tone (440.0, 1.0f));

    rig.drawFresh();
    EXPECT_NEAR (p.xyPeak, 1.4142f, 0.001f);

    // The top of the line is 201.6 pixels above the centre: its topmost dot (y = 38.4) is in
    // row 38, with its upper neighbour in row 37.
    EXPECT_EQ (litBounds (p.phosphorImage).getY(), 37);
    EXPECT_EQ (litBounds (p.phosphorImage).getBottom(), 443);

    // A quieter signal that follows is drawn smaller while the peak falls by half every 0.8 s.
    rig.push (48000, tone (440.0, 0.25f), tone (440.0, 0.25f));
    p.dt = 0.8;
    rig.drawFresh();
    EXPECT_NEAR (p.xyPeak, 0.7071f, 0.001f);
    EXPECT_NEAR (litBounds (p.phosphorImage).getY(), 138, 2);   // 0.5 x 201.6 above the centre

    p.dt = 1.0 / 60.0;

    for (int f = 0; f < 400; ++f)
        rig.draw();

    // Caught down: the quiet signal fills the screen again.
    EXPECT_NEAR (p.xyPeak, 0.25f * 1.4142f, 0.001f);
    rig.drawFresh();
    EXPECT_NEAR (litBounds (p.phosphorImage).getY(), 37, 2);
}

TEST (XYTrace, SilenceKeepsTheBeamOnTheCentre)
{
    XYRig rig;
    auto& p = *rig.probe;
    rig.push (48000, constant (0.0f), constant (0.0f));

    for (const auto display : { 1, 2 })
    {
        rig.set ("display", (float) display);
        rig.drawFresh();

        EXPECT_EQ (litBounds (p.phosphorImage), juce::Rectangle<int> (319, 239, 3, 3)) << display;
        EXPECT_EQ (countLit (p.phosphorImage), 6) << display;
        EXPECT_EQ (pixelAt (p.phosphorImage, 319, 239), 0xff000000u);
        EXPECT_EQ (pixelAt (p.phosphorImage, 319, 241), 0xff000000u);
        EXPECT_EQ (greenOf (pixelAt (p.phosphorImage, 320, 240)), 255);   // 1920 points on one spot saturate
    }

    // The peak falls towards 0; the gain stays bounded by the 0.02 floor.
    for (int f = 0; f < 600; ++f)
        rig.draw();

    EXPECT_LT (p.xyPeak, 0.02f);
    EXPECT_GE (p.xyPeak, 0.0f);

    // A faint hiss then shows at the floor's scale: 0.001 at most 0.001 x 10080 x 1.414 = 14 pixels out.
    rig.push (4000, noise (0.001f, 3), noise (0.001f, 4));
    rig.drawFresh();
    const auto bounds = litBounds (p.phosphorImage);
    EXPECT_GT (bounds.getWidth(), 5);
    EXPECT_LE (bounds.getWidth(), 32);
    EXPECT_LE (bounds.getHeight(), 32);
}

TEST (XYTrace, HoldFreezesThePeakAndWashesThePhosphor)
{
    XYRig rig;
    auto& p = *rig.probe;

    // The ring holds silence; the snapshot a circle.
    rig.push (48000, constant (0.0f), constant (0.0f));
    auto snapshot = tone (440.0, 0.5f);
    auto snapshotCos = tone (440.0, 0.5f, 90.0);

    for (int i = 0; i < CaptureRing::capacity; ++i)
    {
        p.holdLeft[(size_t) i] = snapshot (i);
        p.holdRight[(size_t) i] = snapshotCos (i);
    }

    p.holdActive = true;
    p.xyPeak = 0.6f;
    fillRandom (p.phosphorImage, 11, true);

    rig.set ("display", 2.0f);
    rig.draw();

    EXPECT_EQ (p.xyPeak, 0.6f);
    EXPECT_FLOAT_EQ (p.beamFadeAmount(), 1.0f);

    // Everything off the circle (radius 0.5 / 0.6 x 201.6 = 168) is opaque black.
    forEachLit (p.phosphorImage, [&] (int x, int y)
    {
        EXPECT_NEAR (std::hypot ((float) x - 320.0f, (float) y - 240.0f), 168.0f, 2.5f) << x << "," << y;
    });

    EXPECT_GT (countLit (p.phosphorImage), 800);
    EXPECT_EQ (pixelAt (p.phosphorImage, 5, 5), 0xff000000u);

    // The same frame again: the same picture, not a brighter one.
    const auto first = p.phosphorImage.createCopy();
    rig.draw();
    EXPECT_EQ (differingPixels (first, p.phosphorImage), 0);

    // Through the controls: hold on snapshots the ring, later signal changes nothing and the scale stays.
    XYRig live;
    auto& q = *live.probe;
    live.push (48000, tone (440.0, 0.8f), tone (440.0, 0.8f, 90.0));
    live.draw();
    live.set ("hold", 1.0f);
    q.syncControls();
    ASSERT_TRUE (q.holdActive);
    const auto peak = q.xyPeak;
    live.drawFresh();
    const auto held = q.phosphorImage.createCopy();

    live.push (48000, noise (1.0f, 5), noise (1.0f, 6));
    live.drawFresh();
    EXPECT_EQ (q.xyPeak, peak);
    EXPECT_EQ (differingPixels (held, q.phosphorImage), 0);

    live.set ("hold", 0.0f);
    q.syncControls();
    live.drawFresh();
    EXPECT_GT (q.xyPeak, 1.0f);   // the noise is seen again
}

TEST (XYTrace, AfterglowFollowsBrightnessNotTheSweep)
{
    struct Case { int bright; int sweep; bool wasRolling; std::uint32_t far; };

    // A grey pixel away from the beam after one frame's wash at dt = 1/60:
    // 128 x (256 - alpha) >> 8 with alpha 61 at bright 4, 17 at bright 7, 128 at bright 0.
    const Case cases[] = {
        { 4, 3, false, 0xff616161u },
        { 4, 8, true, 0xff616161u },    // a rolling sweep setting does not wipe the X-Y phosphor
        { 7, 7, true, 0xff777777u },
        { 0, 3, false, 0xff404040u },
    };

    for (const auto& c : cases)
    {
        XYRig rig;
        auto& p = *rig.probe;
        rig.set ("bright", (float) c.bright);
        rig.set ("sweep", (float) c.sweep);
        rig.push (48000, constant (0.0f), constant (0.0f));

        p.rollMode = c.wasRolling;
        p.phosphorImage.clear (p.phosphorImage.getBounds(), juce::Colour (0xff808080));
        rig.draw();

        EXPECT_FALSE (p.rollMode);
        EXPECT_EQ (pixelAt (p.phosphorImage, 10, 10), c.far) << c.bright << " " << c.sweep;
    }
}

TEST (XYTrace, StrideSkipsSamplesButTheLevelSeesThemAll)
{
    XYRig rig;
    auto& p = *rig.probe;
    rig.set ("sweep", 8.0f);

    // Spikes everywhere except on every twelfth sample of the newest 48000.
    auto spikes = [] (int i) { return i % 12 == 0 ? 0.0f : 0.5f; };
    rig.push (48000, spikes, spikes);
    rig.drawFresh();

    EXPECT_FLOAT_EQ (p.xyPeak, 1.0f * 0.7071f);
    EXPECT_EQ (litBounds (p.phosphorImage), juce::Rectangle<int> (319, 239, 3, 3));

    // Shifted by one sample, the points are the spikes.
    rig.push (1, constant (0.0f), constant (0.0f));
    rig.drawFresh();
    EXPECT_NEAR (litBounds (p.phosphorImage).getY(), 37, 2);
}

TEST (XYTrace, DisplayValueChoosesTheView)
{
    struct Case { float raw; bool forced; bool lab; };

    // Left alone: Lab lays it across, the goniometer leans it.
    for (const auto c : { Case { 1.0f, false, false }, Case { 2.0f, false, true }, Case { 2.9f, true, true },
                          Case { 3.0f, true, false }, Case { 1e30f, true, false },
                          Case { std::numeric_limits<float>::quiet_NaN(), true, false } })
    {
        XYRig rig;
        if (c.forced)
            forceRaw (rig.processor->rawValues.display, c.raw);
        else
            rig.set ("display", c.raw);

        rig.push (4000, tone (440.0, 0.8f), constant (0.0f));
        rig.drawFresh();

        const auto bounds = litBounds (rig.probe->phosphorImage);
        EXPECT_EQ (bounds.getHeight() <= 4, c.lab) << c.raw;
    }
}

TEST (XYTrace, SizeScalesByTheSquareRootOfTwo)
{
    // A Lab circle: its leftmost lit column is its radius left of the centre (less the outer neighbour).
    for (int size = 0; size <= 8; ++size)
    {
        XYRig rig;
        rig.set ("display", 2.0f);
        rig.set ("size", (float) size);
        rig.push (4000, tone (440.0, 0.5f), tone (440.0, 0.5f, 90.0));
        rig.drawFresh();

        const auto r = 201.6f * std::pow (2.0f, (float) (size - 4) * 0.5f);

        int leftmost = -1;

        for (int x = 0; x < 640 && leftmost < 0; ++x)
            if (isLit (pixelAt (rig.probe->phosphorImage, x, 240)))
                leftmost = x;

        if (r < 319.0f)
        {
            EXPECT_NEAR ((float) leftmost, 320.0f - r - 1.0f, 1.5f) << size;
        }
        else
        {
            EXPECT_EQ (leftmost, -1) << size;   // the circle passes outside the raster's sides
        }

        // From size 6 on the circle lies wholly outside the raster (its corners are 400 pixels out).
        if (r > 400.0f)
        {
            EXPECT_EQ (countLit (rig.probe->phosphorImage), 0) << size;
        }
    }
}

TEST (XYTrace, RainbowColourRunsAlongTheSamples)
{
    XYRig rig;
    auto& p = *rig.probe;
    rig.set ("display", 2.0f);
    rig.set ("channel", 5.0f);
    p.channel = 5;
    p.time = 0.3;

    // One point far left, then the beam jumps right and stays: the first dot has the colour of position 0.
    rig.push (48000, constant (0.0f), constant (0.0f));
    rig.push (1920, [] (int i) { return i == 48000 ? -1.0f : 1.0f; }, constant (0.0f));
    rig.drawFresh();

    const auto first = p.channelColour (0.0f);
    const auto pixel = pixelAt (p.phosphorImage, 118, 240);   // x = 320 - 201.6
    EXPECT_EQ (redOf (pixel), clampToByte ((float) first.getRed() / 255.0f * 80.0f));
    EXPECT_EQ (greenOf (pixel), clampToByte ((float) first.getGreen() / 255.0f * 80.0f));
    EXPECT_EQ (blueOf (pixel), clampToByte ((float) first.getBlue() / 255.0f * 80.0f));

    // The first dot of the jump has the colour of the second sample.
    const auto second = p.channelColour (1.0f / 1920.0f);
    const auto v = 1.0f / std::sqrt (24.0f);
    const auto dot = pixelAt (p.phosphorImage, 135, 240);
    EXPECT_EQ (redOf (dot), clampToByte ((float) second.getRed() / 255.0f * (v * 80.0f)));
    EXPECT_EQ (greenOf (dot), clampToByte ((float) second.getGreen() / 255.0f * (v * 80.0f)));
    EXPECT_NE (first.getPixelARGB().getNativeARGB(), p.channelColour (0.99f).getPixelARGB().getNativeARGB());
}

TEST (XYTrace, MatchesThePlainFormBitForBit)
{
    struct Signal { const char* name; Source left, right; };

    const Signal signals[] = {
        { "440/660", tone (440.0, 0.7f), tone (660.0, 0.7f) },
        { "quadrature", tone (440.0, 0.8f), tone (440.0, 0.8f, 90.0) },
        { "stereo noise", noise (1.0f, 21), noise (1.0f, 22) },
        { "mono", tone (220.0, 0.6f), tone (220.0, 0.6f) },
        { "silence", constant (0.0f), constant (0.0f) },
        { "wild", [] (int i) { return i % 97 == 0 ? 8.0f : (i % 2 == 0 ? 8.0f : -8.0f); },
                  [] (int i) { return i % 89 == 0 ? -8.0f : 0.001f * (float) (i % 7); } },
        { "left noise", noise (0.3f, 23), constant (0.0f) },
    };

    struct Setting { int display, size, focus, channel, sweep, bright; double sr; bool hold; };

    const Setting settings[] = {
        { 1, 4, 4, 0, 3, 4, 48000.0, false },
        { 2, 4, 0, 1, 3, 7, 48000.0, false },
        { 1, 8, 7, 5, 8, 0, 48000.0, false },
        { 2, 0, 7, 5, 0, 4, 44100.0, false },
        { 1, 6, 2, 2, 6, 5, 96000.0, false },
        { 2, 8, 4, 3, 7, 2, 8000.0, false },
        { 1, 4, 5, 4, 5, 6, 192000.0, true },
        { 2, 2, 1, 5, 4, 4, 22050.0, true },
    };

    int index = 0;

    for (const auto& signal : signals)
    {
        for (const auto& s : settings)
        {
            ++index;
            XYRig rig;
            auto& p = *rig.probe;
            rig.set ("display", (float) s.display);
            rig.set ("size", (float) s.size);
            rig.set ("focus", (float) s.focus);
            rig.set ("sweep", (float) s.sweep);
            rig.set ("bright", (float) s.bright);
            rig.processor->captureRing.sampleRate.store (s.sr);
            p.channel = s.channel;
            p.focusAmount = (float) s.focus / 7.0f;
            p.time = 0.01 * index;
            p.xyPeak = index % 3 == 0 ? 0.02f : 0.25f + 0.1f * (float) (index % 5);
            rig.push (60000, signal.left, signal.right);

            if (s.hold)
            {
                rig.processor->captureRing.copyLatestSamples (p.holdLeft.data(), p.holdRight.data(), CaptureRing::capacity);
                p.holdActive = true;
            }

            fillRandom (p.phosphorImage, index, index % 2 == 0);

            // Three frames, each onto what the last one left, with the signal moving on.
            for (int frame = 0; frame < 3; ++frame)
            {
                const auto shape = xyFrameFor (s.sr, s.sweep);
                const auto n = shape.samples;
                auto expected = p.phosphorImage.createCopy();
                const auto peakBefore = p.xyPeak;

                p.dt = frame == 1 ? 0.001 : 1.0 / 60.0;
                rig.draw();

                // The samples the frame fetched, the peak it held, the gain it used, by their own rules.
                const auto* l = p.traceLeft.data();
                const auto* r = p.traceRight.data();
                const auto lab = s.display == 2;
                float level = 0.0f;

                for (int i = 0; i < n; ++i)
                    level = std::max (level, lab ? std::max (std::abs (l[i]), std::abs (r[i]))
                                                 : std::max (std::abs (r[i] - l[i]), std::abs (r[i] + l[i])) * 0.7071f);

                auto peak = peakBefore;

                if (! s.hold)
                {
                    if (! (level > peak))
                        level = std::max (level, peak * std::pow (0.5f, (float) p.dt / 0.8f));

                    peak = level;
                }

                EXPECT_EQ (p.xyPeak, peak) << signal.name << " " << index << " frame " << frame;

                const auto gain = std::pow (2.0f, (float) (s.size - 4) * 0.5f) * 480.0f * 0.42f / std::max (0.02f, peak);
                const auto fade = s.hold ? 1.0f : 1.0f - std::pow ((float) s.bright / 7.0f * 0.55f + 0.35f, (float) p.dt * 40.0f);
                const auto trace = rig.traceColour();

                reference::fade (expected, fade);
                reference::drawXYBeam (expected, l, r, n, shape.stride, gain, lab, p.focusAmount, [&] (int j)
                {
                    return s.channel == 5 ? p.channelColour ((float) j / (float) n)
                                          : juce::Colour::fromFloatRGBA (trace.getFloatRed(), trace.getFloatGreen(),
                                                                         trace.getFloatBlue(), 1.0f);
                });

                EXPECT_EQ (differingPixels (p.phosphorImage, expected), 0) << signal.name << " " << index << " frame " << frame;

                rig.push (700, signal.left, signal.right);
            }
        }
    }
}

TEST (XYTrace, WholeByteAdditionsGiveThePlainRulesBytes)
{
    std::vector<float> lights;

    // Just below and at every whole number, where the float sum can carry.
    for (int n = 0; n <= 260; ++n)
    {
        auto v = (float) n;

        for (int i = 0; i < 40; ++i)
        {
            lights.push_back (v);
            v = std::nextafter (v, 0.0f);
        }
    }

    // The beam's own lights: every colour byte over 255 times every intensity a spot can have.
    for (int steps = 1; steps <= 24; ++steps)
        for (int focus = 0; focus <= 7; ++focus)
        {
            const auto f = (float) focus / 7.0f;
            const auto v = 1.0f / std::sqrt ((float) steps);
            const auto centre = 70.0f + 20.0f * f;

            for (const auto intensity : { v * centre, centre * 0.6f * v, v * (26.0f - 18.0f * f) })
                for (int component = 0; component < 256; ++component)
                    lights.push_back ((float) component / 255.0f * intensity);
        }

    // Beyond the beam's range: saturation.
    for (const auto light : { 255.0f, 300.5f, 1e30f, std::numeric_limits<float>::infinity() })
        lights.push_back (light);

    juce::Random random (99);

    for (int i = 0; i < 20000; ++i)
        lights.push_back (random.nextFloat() * 100.0f);

    int mismatches = 0;

    for (const auto light : lights)
    {
        const auto rule = xybeam::byteAddFor (light);

        for (int b = 0; b < 256; ++b)
        {
            const auto plain = clampToByte ((float) b + light);
            const auto whole = std::min (b + rule.whole + (b >= rule.carryFrom ? 1 : 0), 255);

            if (plain != whole && ++mismatches < 10)
                ADD_FAILURE() << "light " << light << " byte " << b << ": " << plain << " vs " << whole;
        }
    }

    EXPECT_EQ (mismatches, 0);

    // Negative light or NaN (which the beam never has) leave the byte alone.
    for (const auto light : { -1.0f, -1e30f, std::numeric_limits<float>::quiet_NaN() })
    {
        EXPECT_EQ (xybeam::byteAddFor (light).whole, 0);
        EXPECT_EQ (xybeam::byteAddFor (light).carryFrom, 255);
    }

    // The carry is real: 1 + (1 - 2^-24) rounds up to 2 in float.
    const auto rule = xybeam::byteAddFor (std::nextafter (1.0f, 0.0f));
    EXPECT_EQ (rule.whole, 0);
    EXPECT_EQ (rule.carryFrom, 1);
}

#include "Tube.h"
#include "CardCanvas.h"
#include "DotText.h"
#include "ReadOnlyImage.h"
#include "TestCard.h"
#include "VectorLevel.h"

#include <algorithm>
#include <type_traits>
#include <cmath>
#include <cstring>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_GRADE_AVX2 1
#else
 #define KOLVANTIRE_GRADE_AVX2 0
#endif

namespace
{
constexpr int rasterWidth = 640;
constexpr int rasterHeight = 480;
constexpr int grainValues = rasterWidth * rasterHeight;

// sampleRate x seconds, truncated and held to lo..hi; a rate that is not a
// number counts as the shortest window.
int windowLength (double sampleRate, double seconds, int lo, int hi) noexcept
{
    const auto exact = sampleRate * seconds;

    if (! (exact > (double) lo))
        return lo;

    return exact >= (double) hi ? hi : (int) exact;
}

// The inset's X-Y and Lab traces take every step-th of n samples, some 600 of them.
constexpr int insetTraceStep (int n) noexcept
{
    return std::max (n / 600, 1);
}

// The values a path of the trace's points takes, with room to spare.
constexpr int insetTraceValues (int points) noexcept
{
    return 3 * points + 3;
}

// The most any inset trace takes: the sweep's 101 points, or the X-Y or Lab
// trace of the window length that gives the most points.
constexpr int insetTraceRoom() noexcept
{
    auto most = insetTraceValues (101);

    for (int n = 64; n <= 16384; ++n)
        most = std::max (most, insetTraceValues (n / insetTraceStep (n) + 1));

    return most;
}

// Raster (x, y) = (2 x - 308, 2 y - 213) of a scene point.
const juce::AffineTransform sceneTransform { 2.0f, 0.0f, -308.0f, 0.0f, 2.0f, -213.0f };

const juce::Path& circleOfTheCard()
{
    static const juce::Path circle = []
    {
        juce::Path p;
        p.addEllipse (112.0f, 24.0f, 416.0f, 416.0f);
        return p;
    }();

    return circle;
}

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

/** The held peak: jumps up at once, halves every 0.8 s on the way down. */
float heldPeak (float held, float peak, double dt) noexcept
{
    if (peak > held)
        return peak;

    return std::max (peak, held * std::pow (0.5f, (float) (dt / 0.8)));
}

/** g.setGradientFill (ColourGradient (c1, x1, y1, c2, x2, y2, isRadial)); the
    card's canvas takes the two stops without a gradient made each frame. */
template <typename Canvas>
void setGradient (Canvas& g, juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2, bool isRadial)
{
    if constexpr (std::is_same_v<Canvas, CardCanvas>)
        g.setGradientFill (c1, { x1, y1 }, c2, { x2, y2 }, isRadial);
    else
        g.setGradientFill (juce::ColourGradient (c1, x1, y1, c2, x2, y2, isRadial));
}

/** An empty path to build a shape in: the card's canvas keeps one, the
    Graphics form takes the caller's. */
template <typename Canvas>
juce::Path& emptyPath (Canvas& g, juce::Path& local)
{
    if constexpr (std::is_same_v<Canvas, CardCanvas>)
        return g.emptyScratchPath();
    else
        return local;
}
} // namespace

// The head bobs by dy rows; the arm, chalk and steam do not.
template <typename Canvas>
void drawRobotMotion (Canvas& g, const TestCardClock& clock, float t)
{
    const auto dy = (float) clock.bob;
    const auto top = 166.0f + dy;

    setGradient (g, juce::Colour (0xff6c757e), 212.0f, 0.0f,
                 juce::Colour (0xff3d444b), 228.0f, 0.0f, false);
    g.fillRect (juce::Rectangle<float> (212.0f, 220.0f + dy, 16.0f, 14.0f - dy)); // its bottom stays at 234

    g.setColour (juce::Colour (0x40000000));

    for (auto y = 223.0f + dy; y < 232.0f; y += 3.0f)
        g.fillRect (juce::Rectangle<float> (212.0f, y, 16.0f, 1.0f));

    // Head.
    setGradient (g, juce::Colour (0xffc3cad1), 184.0f, top,
                 juce::Colour (0xff666f78), 256.0f, top + 58.0f, false);
    g.fillRoundedRectangle (184.0f, top, 72.0f, 58.0f, 6.0f);
    g.setColour (juce::Colour (0x38ffffff));
    g.fillRoundedRectangle (187.0f, top + 2.0f, 66.0f, 5.0f, 2.5f);
    g.setColour (juce::Colour (0x59000000));
    g.drawRoundedRectangle (184.0f, top, 72.0f, 58.0f, 6.0f, 1.0f);

    drawPin (g, { 189.0f, top + 5.0f });
    drawPin (g, { 251.0f, top + 5.0f });
    drawPin (g, { 189.0f, top + 53.0f });
    drawPin (g, { 251.0f, top + 53.0f });

    // Antenna with its lamp.
    g.setColour (juce::Colour (0xff4b5259));
    g.fillRect (juce::Rectangle<float> (218.5f, 152.0f + dy, 3.0f, 14.0f));
    const auto ballY = 149.0f + dy;

    if (clock.lampOn)
    {
        setGradient (g, juce::Colour (0x66ff5a3c), 220.0f, ballY,
                     juce::Colour (0x00ff5a3c), 234.0f, ballY, true);
        g.fillEllipse (206.0f, ballY - 14.0f, 28.0f, 28.0f);
    }

    setGradient (g, juce::Colour (clock.lampOn ? 0xffffb09au : 0xffb8604fu), 218.0f, ballY - 2.0f,
                 juce::Colour (clock.lampOn ? 0xffd8301eu : 0xff6e2018u), 225.0f, ballY + 5.0f,
                 true);
    g.fillEllipse (214.0f, ballY - 5.0f, 12.0f, 10.0f);

    // Eyes, shut for a moment now and then.
    for (const float x : { 196.0f, 228.0f })
    {
        g.setColour (juce::Colour (0xff17191b));
        g.fillRoundedRectangle (x, 182.0f + dy, 16.0f, clock.eyesClosed ? 3.0f : 14.0f, 3.0f);

        if (! clock.eyesClosed)
        {
            const auto cx = x + 9.0f, cy = 189.0f + dy;
            setGradient (g, juce::Colour (0xffbff0ff), cx - 1.5f, cy - 1.5f,
                         juce::Colour (0xff1c7fa8), cx + 4.0f, cy + 4.0f, true);
            g.fillEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
            g.setColour (juce::Colour (0xe6ffffff));
            g.fillEllipse (cx - 2.6f, cy - 2.8f, 2.2f, 2.0f);
        }
    }

    // Mouth grille.
    g.setColour (juce::Colour (0xff22262a));
    g.fillRoundedRectangle (205.0f, 205.0f + dy, 30.0f, 9.0f, 2.0f);
    g.setColour (juce::Colour (0xff6c757e));

    for (int i = 0; i < 6; ++i)
        g.fillRect (juce::Rectangle<float> (208.0f + 4.5f * (float) i, 207.0f + dy, 1.6f, 5.0f));

    // Right arm with the chalk, raised towards the board or lowered.
    const auto end = clock.armUp ? juce::Point<float> (258.0f, 228.0f) : juce::Point<float> (254.0f, 236.0f);
    juce::Path local;
    auto& arm = emptyPath (g, local);
    arm.startNewSubPath (245.0f, 242.0f);
    arm.lineTo (252.0f, 250.0f);
    arm.lineTo (end);
    g.setColour (juce::Colour (0xff4f575f));
    g.strokePath (arm, roundStroke (8.0f));
    g.setColour (juce::Colour (0x2effffff));
    g.strokePath (arm, roundStroke (2.0f), juce::AffineTransform::translation (-1.5f, -2.0f));

    g.setColour (juce::Colour (0xffeeeee6));
    g.fillRoundedRectangle (end.x, end.y - 4.5f, 7.0f, 4.0f, 1.2f);

    // Two wisps of steam over the cup.
    for (int w = 0; w < 2; ++w)
    {
        const auto fw = (float) w;
        local.clear();
        auto& steam = emptyPath (g, local);

        for (int k = 0; k < 6; ++k)
        {
            const auto fk = (float) k;
            const juce::Point<float> p (204.0f + 7.0f * fw + 2.0f * std::sin (fk / 3.0f + 3.0f * t + fw), 267.5f - fk);

            if (k == 0)
                steam.startNewSubPath (p);
            else
                steam.lineTo (p);
        }

        g.setColour (juce::Colour (0x59ffffff));
        g.strokePath (steam, roundStroke (3.0f));
    }
}

template void drawRobotMotion (juce::Graphics&, const TestCardClock&, float);
template void drawRobotMotion (CardCanvas&, const TestCardClock&, float);

const char* const interruptionMessages[4] {
    "PLEASE DO NOT ADJUST YOUR SET",
    "NORMAL SERVICE WILL BE RESUMED SHORTLY",
    "VORLA HAS PUT THE KETTLE ON",
    "SORRY FOR THE INTERRUPTION",
};

CardClip testCardClip()
{
    return { { rasterWidth, rasterHeight }, circleOfTheCard() };
}

TestCardClock testCardClockAt (float t)
{
    // "floor (k t) is odd" taken as "k t mod 2 is at least 1", and the caption's
    // "floor (t / 3.5) mod 4" likewise through fmod: the same for every
    // non-negative time, and no integer overflow however long the card runs.
    TestCardClock c;
    c.bob = (int) std::lround (2.0f * std::sin (2.0f * t));
    c.armUp = std::fmod (1.5f * t, 2.0f) >= 1.0f;
    c.lampOn = std::fmod (2.0f * t, 2.0f) >= 1.0f;
    c.eyesClosed = std::fmod (t, 3.7f) < 0.12f;
    c.caption = juce::jlimit (0, 3, (int) std::fmod (t / 3.5f, 4.0f));
    return c;
}

//==============================================================================
void Tube::buildPicture()
{
    // Drawn with Graphics the picture takes tens of milliseconds, on the host's
    // UI thread; its bytes never change, so they come as drawn at build time,
    // read where they lie rather than copied.
    const auto still = builtTestCardStill();
    const auto pictureBytes = (size_t) grainValues * 4;
    jassert (still.size() == pictureBytes + (size_t) grainValues);

    pictureImage = readOnlyImage (still.data(), rasterWidth, rasterHeight);

    pictureGrain = { reinterpret_cast<const std::int8_t*> (still.data() + pictureBytes), (size_t) grainValues };

    // The inset's trace is built anew each frame in the room its longest form takes.
    insetTrace.preallocateSpace (insetTraceRoom());
}

void Tube::animatePicture()
{
    if (pictureImage.isNull())
        buildPicture();

    copyImagePixels (pictureImage, screenImage, cardRowsAll ? nullptr : &cardRows);

    const auto t = (float) pictureTime;
    const auto clock = testCardClockAt (t);

    {
        // Everything but the caption through the card's circle, which the
        // canvas keeps rather than builds anew (the same bytes as Graphics).
        const juce::Image::BitmapData raster (screenImage, juce::Image::BitmapData::readWrite);

        {
            CardCanvas scene (raster, cardClip);
            scene.addTransform (sceneTransform);

            // The cross in the board's empty cell: a fresh seed draws it the same every time.
            if (clock.armUp)
            {
                juce::Random chalk (31);
                drawJitteredStroke (scene, chalk, { 296.0f, 228.0f }, { 314.0f, 246.0f }, 2.6f);
                drawJitteredStroke (scene, chalk, { 314.0f, 228.0f }, { 296.0f, 246.0f }, 2.6f);
            }

            const auto robotTransform = juce::AffineTransform::translation (34.0f, 0.0f);
            scene.addTransform (robotTransform);
            drawInsetWaveformOnRaster (scene, { 202.0f, 236.0f, 36.0f, 26.0f }, 0.8f, robotTransform.followedBy (sceneTransform));
            drawRobotMotion (scene, clock, t);
        }

        // The bars again, over anything drawn above them.
        if (const auto rows = colourBarRows (232.0f, 208.0f); cardRowsDrawnIn (rows.getStart(), rows.getEnd()))
        {
            CardCanvas bars (raster, cardClip);
            drawColourBars (bars, 320.0f, 232.0f, 208.0f);
        }
    }

    gradePictureDisc (320.0f, 232.0f, 208.0f, 74.0f, 388.0f);

    // Caption centred on x = 320 in a dark box along the bottom: the box and
    // the dots whole pixels of opaque colours, which Graphics would set as
    // they are, so they are set straight into the raster.
    if (! cardRowsDrawnIn (445, 475))
        return;

    const juce::StringRef text (interruptionMessages[clock.caption]);
    const juce::Image::BitmapData raster (screenImage, juce::Image::BitmapData::readWrite);
    const auto box = juce::Colour (0xff111111).getPixelARGB().getNativeARGB();

    for (int y = 445; y < 475; ++y)
    {
        auto* line = reinterpret_cast<juce::uint32*> (raster.getLinePointer (y));
        std::fill (line + 60, line + 580, box);
    }

    drawDotTextOnRaster (raster, text, 320 - (12 * text.length() - 2) / 2, 453, 2, juce::Colour (0xfff2f2f2).getPixelARGB());
}

template <typename Canvas>
const juce::Path& Tube::drawInsetBackground (Canvas& g, juce::Rectangle<float> area, float lineScale)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (juce::Colour (0xff050806));
    g.fillRect (area);

    g.setColour (juce::Colour (0x2939ff7a));

    for (int i = 1; i <= 3; ++i)
        g.fillRect (juce::Rectangle<float> (x + (float) i * w * 0.25f, y, 0.6f * lineScale, h));

    g.fillRect (juce::Rectangle<float> (x, y + h * 0.5f, w, 0.6f * lineScale));

    return followInsetTrace (area);
}

const juce::Path& Tube::followInsetTrace (juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    auto& ring = processor->captureRing;
    const auto sr = ring.sampleRate.load (std::memory_order_relaxed);
    const auto display = rawStep (processor->rawValues.display, 0, 2);
    const auto size = rawStep (processor->rawValues.size, 0, 8);
    const auto gain = std::pow (2.0f, (float) (size - 4) * 0.5f);

    auto* left = traceLeft.data();
    auto* right = traceRight.data();
    auto& trace = insetTrace;
    trace.clear();

    if (display == 0)
    {
        const auto n = windowLength (sr, 0.012, 64, 8192);
        ring.copyLatestSamples (left, right, 2 * n);
        auto s = [left, right] (int i) { return left[i] + right[i]; };

        // The newest rising zero crossing in the older half.
        auto start = n;

        for (int c = n; c >= 2; --c)
        {
            if (s (c - 1) < 0.0f && s (c) >= 0.0f)
            {
                start = c;
                break;
            }
        }

        float peak = 0.0f;

        for (int i = start; i < std::min (start + n, 2 * n); ++i)
            peak = std::max (peak, std::abs (s (i)) * 0.5f);

        sweepPeak = heldPeak (sweepPeak, peak, dt);
        const auto scale = gain * 0.85f / std::max (0.02f, sweepPeak);

        trace.preallocateSpace (insetTraceValues (101));

        for (int i = 0; i <= 100; ++i)
        {
            const auto k = std::min (start + (i * n) / 100, 2 * n - 1);
            const auto v = juce::jlimit (-1.1f, 1.1f, s (k) * 0.5f * scale);
            const juce::Point<float> p (x + (float) i * w / 100.0f, y + h * 0.5f - v * h * 0.5f);

            if (i == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }
    }
    else
    {
        const auto n = windowLength (sr, 0.03, 64, 16384);
        ring.copyLatestSamples (left, right, n);

        float peak = 0.0f;

        if (display == 2)
        {
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
        }
        else
        {
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::max (std::abs (right[i] - left[i]), std::abs (right[i] + left[i])));

            peak *= 0.7071f;
        }

        sweepPeak = heldPeak (sweepPeak, peak, dt);
        const auto scale = gain * 0.85f / std::max (0.02f, sweepPeak) * h * 0.5f;
        const auto cx = x + w * 0.5f;
        const auto cy = y + h * 0.5f;
        const auto step = insetTraceStep (n);

        trace.preallocateSpace (insetTraceValues (n / step + 1));

        for (int i = 0; i < n; i += step)
        {
            const auto l = left[i], r = right[i];
            const auto p = display == 2 ? juce::Point<float> (cx + scale * l, cy - scale * r)
                                        : juce::Point<float> (cx + scale * (r - l) * 0.7071f,
                                                              cy - scale * (l + r) * 0.7071f);
            if (i == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }
    }

    return trace;
}

namespace
{
constexpr juce::uint32 insetGlowColour = 0x5939ff7a, insetTraceColour = 0xffb8ffd0;

juce::Rectangle<int> insetClip (juce::Rectangle<float> area)
{
    return { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
             juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) };
}
} // namespace

void Tube::drawInsetWaveform (juce::Graphics& g, juce::Rectangle<float> area, float lineScale)
{
    const auto& trace = drawInsetBackground (g, area, lineScale);

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (insetClip (area));
    g.setColour (juce::Colour (insetGlowColour));
    g.strokePath (trace, juce::PathStrokeType (2.6f * lineScale));
    g.setColour (juce::Colour (insetTraceColour));
    g.strokePath (trace, juce::PathStrokeType (1.1f * lineScale));
}

void Tube::drawInsetWaveformOnRaster (CardCanvas& g, juce::Rectangle<float> area, float lineScale,
                                      const juce::AffineTransform& toRaster)
{
    // The inset's clip inside the card's circle, which is fully open across
    // it: JUCE's edge table then spans the raster's columns and its points
    // beyond the inset drop out at the clip.
    const auto clip = insetClip (area).transformedBy (toRaster).getIntersection (screenImage.getBounds());

    // Everything the inset draws lies in its area, on the rows of the clip
    // (the area's corners are whole pixels of the raster). Each row of a
    // stroke is drawn from its own row of the edge table, so a clip cut down
    // to the rows drawn this frame leaves those rows as they would be.
    const auto rows = cardRowSpanIn (clip.getY(), clip.getBottom());

    if (rows.isEmpty())
    {
        followInsetTrace (area);
        return;
    }

    const auto& trace = drawInsetBackground (g, area, lineScale);
    const juce::Image::BitmapData raster (screenImage, juce::Image::BitmapData::readWrite);
    const juce::Rectangle<int> strokeClip (clip.getX(), rows.getStart(), clip.getWidth(), rows.getLength());

    insetFiller.stroke (raster, trace, juce::PathStrokeType (2.6f * lineScale), toRaster, screenImage.getBounds(), strokeClip,
                        juce::Colour (insetGlowColour).getPixelARGB());
    insetFiller.stroke (raster, trace, juce::PathStrokeType (1.1f * lineScale), toRaster, screenImage.getBounds(), strokeClip,
                        juce::Colour (insetTraceColour).getPixelARGB());
}

void gradePixelsPlain (juce::uint8* pixels, const std::int8_t* grain, int count) noexcept
{
    for (int i = 0; i < count; ++i, pixels += 4)
    {
        const auto b = (float) pixels[0];
        const auto g = (float) pixels[1];
        const auto r = (float) pixels[2];
        const auto lum = 0.3f * r + 0.59f * g + 0.11f * b;
        const auto noise = (float) grain[i];

        pixels[2] = (juce::uint8) clampToByte ((r + (lum - r) * 0.25f) * 0.86f + 22.0f + noise);
        pixels[1] = (juce::uint8) clampToByte ((g + (lum - g) * 0.25f) * 0.84f + 16.0f + noise);
        pixels[0] = (juce::uint8) clampToByte ((b + (lum - b) * 0.25f) * 0.78f + 10.0f + noise);
    }
}

#if KOLVANTIRE_GRADE_AVX2
namespace
{
// The plain form's arithmetic on eight lanes, operation for operation, so the
// bytes come out the same (the build contracts no multiply-add).
__attribute__ ((target ("avx2"))) inline __m256 gradeChannel (__m256 c, __m256 lum, __m256 noise,
                                                             float scale, float lift) noexcept
{
    const auto toward = _mm256_add_ps (c, _mm256_mul_ps (_mm256_sub_ps (lum, c), _mm256_set1_ps (0.25f)));
    const auto v = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (toward, _mm256_set1_ps (scale)), _mm256_set1_ps (lift)), noise);

    // clampToByte: no NaN can arise here, so "below 0 gives 0" is a max before the truncation.
    return _mm256_min_ps (_mm256_max_ps (v, _mm256_setzero_ps()), _mm256_set1_ps (255.0f));
}

__attribute__ ((target ("avx2"))) inline void gradeEightAvx2 (juce::uint8* pixels, const std::int8_t* grain) noexcept
{
    const auto low = _mm256_set1_epi32 (0xff);
    const auto alphaMask = _mm256_set1_epi32 ((int) 0xff000000u);
    auto* p = reinterpret_cast<__m256i*> (pixels);
    const auto v = _mm256_loadu_si256 (p);
    const auto b = _mm256_cvtepi32_ps (_mm256_and_si256 (v, low));
    const auto g = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (v, 8), low));
    const auto r = _mm256_cvtepi32_ps (_mm256_and_si256 (_mm256_srli_epi32 (v, 16), low));
    const auto noise = _mm256_cvtepi32_ps (_mm256_cvtepi8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (grain))));

    const auto lum = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (0.3f), r),
                                                   _mm256_mul_ps (_mm256_set1_ps (0.59f), g)),
                                    _mm256_mul_ps (_mm256_set1_ps (0.11f), b));

    const auto r2 = _mm256_cvttps_epi32 (gradeChannel (r, lum, noise, 0.86f, 22.0f));
    const auto g2 = _mm256_cvttps_epi32 (gradeChannel (g, lum, noise, 0.84f, 16.0f));
    const auto b2 = _mm256_cvttps_epi32 (gradeChannel (b, lum, noise, 0.78f, 10.0f));

    const auto out = _mm256_or_si256 (_mm256_or_si256 (_mm256_and_si256 (v, alphaMask), _mm256_slli_epi32 (r2, 16)),
                                      _mm256_or_si256 (_mm256_slli_epi32 (g2, 8), b2));
    _mm256_storeu_si256 (p, out);
}

__attribute__ ((target ("avx2"))) void gradePixelsAvx2 (juce::uint8* pixels, const std::int8_t* grain, int count) noexcept
{
    int i = 0;

    for (; i + 8 <= count; i += 8)
        gradeEightAvx2 (pixels + 4 * i, grain + i);

    // The last few pixels through eight lanes of copies: each lane's bytes
    // are its own pixel's, whatever the others hold.
    if (const auto rest = count - i; rest > 0)
    {
        alignas (32) juce::uint8 lastPixels[32] {};
        std::int8_t lastGrain[8] {};
        std::memcpy (lastPixels, pixels + 4 * i, (size_t) (4 * rest));
        std::memcpy (lastGrain, grain + i, (size_t) rest);
        gradeEightAvx2 (lastPixels, lastGrain);
        std::memcpy (pixels + 4 * i, lastPixels, (size_t) (4 * rest));
    }
}
} // namespace
#endif

void gradePixels (juce::uint8* pixels, const std::int8_t* grain, int count) noexcept
{
   #if KOLVANTIRE_GRADE_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
    {
        gradePixelsAvx2 (pixels, grain, count);
        return;
    }
   #endif

    gradePixelsPlain (pixels, grain, count);
}

void Tube::gradePictureDisc (float cx, float cy, float radius, float top, float bottom)
{
    if (pictureGrain.size() != (size_t) grainValues)
        return;

    const juce::Image::BitmapData data (screenImage, juce::Image::BitmapData::readWrite);
    const auto offset = random.nextInt (grainValues);

    if (data.pixelStride != 4)
        return;

    const auto firstRow = std::max ((int) top, 0);
    const auto endRow = std::min ((int) bottom, std::min (data.height, rasterHeight));

    for (int y = firstRow; y < endRow; ++y)
    {
        if (! cardRowDrawn (y))
            continue;

        const auto dy = (float) y + 0.5f - cy;
        const auto half = std::sqrt (std::max (radius * radius - dy * dy, 0.0f));
        const auto firstColumn = std::max ((int) (cx - half), 0);
        const auto endColumn = std::min ((int) (cx + half), std::min (data.width, rasterWidth));

        if (endColumn <= firstColumn)
            continue;

        auto* pixels = data.getLinePointer (y) + 4 * firstColumn;
        const auto count = endColumn - firstColumn;
        const auto index = (firstColumn + rasterWidth * y + offset) % grainValues;

        // The grain pattern wraps at the end of the table, at most once per row.
        const auto beforeWrap = std::min (count, grainValues - index);
        gradePixels (pixels, pictureGrain.data() + index, beforeWrap);
        gradePixels (pixels + 4 * beforeWrap, pictureGrain.data(), count - beforeWrap);
    }
}

/*
 * Runs the oscilloscope screen's frame loop on a JUCE timer: each visible tick measures the time
 * since the last one, reads the processor's raw parameter values, moves the power ramp, the
 * channel-switch glitch and the countdowns on, then renders a frame and repaints. The constructor
 * sizes the rasters, glow, trace and hold buffers and the trigger list up front. syncControls
 * turns switch edges into state that advance acts on, and a channel change lands partway through a
 * glitch. endTick keeps an average of each tick's cost and moves the timer between a 16 ms and a
 * 33 ms period.
 */
#include "Tube.h"
#include "ReadOnlyImage.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr int rasterWidth = 640;
constexpr int rasterHeight = 480;
constexpr int traceCapacity = CaptureRing::capacity;
constexpr int glowValues = 160 * 120 * 3;

constexpr int fastPeriodMs = 16;
constexpr int slowPeriodMs = 33;

juce::Image newRaster (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    // Written once here: a cleared image's pages are only mapped when first
    // written, and no frame should pay for that.
    image.clear (image.getBounds());
    return image;
}

void clearToBlack (juce::Image& image)
{
    image.clear (image.getBounds(), juce::Colours::black);
}
} // namespace

// With hysteresis: at 16 ms a 6 ms average gives 33. At 33 ms a 3 ms average keeps 33, and only a
// 2 ms average gives 16 again.
int nextTimerInterval (int currentIntervalMs, double averageCostMs) noexcept
{
    if (currentIntervalMs >= 25)
        return averageCostMs < 2.5 ? fastPeriodMs : currentIntervalMs;

    return averageCostMs > 5.0 ? slowPeriodMs : currentIntervalMs;
}

int Tube::rawStep (const std::atomic<float>* value, int lo, int hi) noexcept
{
    if (value == nullptr)
        return lo;

    const auto v = value->load (std::memory_order_relaxed);

    // Compared before the cast: a float outside int's range (or NaN) has no truncation.
    if (! (v > (float) lo))
        return lo;

    if (v >= (float) hi)
        return hi;

    return (int) v;
}

bool Tube::rawSwitch (const std::atomic<float>* value) noexcept
{
    // A missing parameter counts as off.
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
}

Tube::Tube (KolvantireProcessor& p)
    : processor (&p),
      screenImage (newRaster (rasterWidth, rasterHeight)),
      phosphorImage (newRaster (rasterWidth, rasterHeight)),
      graticuleImage (newRaster (rasterWidth, rasterHeight)),
      scratchImage (newRaster (rasterWidth, rasterHeight)),
      snowImage (newRaster (160, 120)),
      glowBuffer ((size_t) glowValues, 0.0f),
      glowScratch ((size_t) glowValues, 0.0f),
      traceLeft ((size_t) traceCapacity, 0.0f),
      traceRight ((size_t) traceCapacity, 0.0f),
      holdLeft ((size_t) traceCapacity, 0.0f),
      holdRight ((size_t) traceCapacity, 0.0f)
{
    setOpaque (true);
    clearToBlack (phosphorImage);

    // Until the graticule is drawn, each of its rows is read as it is.
    graticuleRows.resize ((size_t) rasterHeight);
    // Every row starts out mapped to itself.
    std::iota (graticuleRows.begin(), graticuleRows.end(), 0);

    // The test card's picture is read where the library carries it; its pages
    // are mapped in now, as the screen's own images are cleared now, not in
    // the first frame of the card.
    touchPages (builtTestCardStill());

    // Room for every trigger candidate the widest scan can find (one per dip
    // and crossing), so no frame grows the list.
    const auto widest = sweepFrameFor (768000.0, 5);
    triggerCandidates.ensureStorageAllocated ((widest.preRoll + widest.samplesPerDivision) / 2 + 2);

    const auto v = rawStep (processor->rawValues.channel, 0, 6);
    // Step 6 selects the test card; the trace channel then stays 0.
    channel = v < 6 ? v : 0;
    pictureChannel = (v == 6);

    // With power already on, the turn-on ramp starts from zero.
    if (rawSwitch (processor->rawValues.power))
    {
        powerOn = true;
        powerDirection = 1;
        powerLevel = 0.0f;
        osdCountdown = 2.2;
    }

    // Stamped here so the first tick's step is measured from construction.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (fastPeriodMs);
}

Tube::~Tube() = default;

void Tube::paint (juce::Graphics& g)
{
    if (outputImage.isNull())
        g.fillAll (juce::Colours::black);
    else
        zoomedBlit.draw (g, outputImage);
}

void Tube::resized()
{
    buildScreenMap();
}

void Tube::showMessage (const juce::String& text)
{
    message = text;
    messageCountdown = 1.8;
}

void Tube::setBackdrop (const juce::Image& image)
{
    backdropImage = image;
    buildScreenMap();
}

//==============================================================================
void Tube::timerCallback()
{
    if (! isShowing())
    {
        // Nothing moves on while hidden, and restamping keeps the first visible tick from counting
        // the hidden time.
        lastTickMs = juce::Time::getMillisecondCounterHiRes();
        return;
    }

    const auto start = juce::Time::getMillisecondCounterHiRes();
    advance (beginTick (start));
    endTick (juce::Time::getMillisecondCounterHiRes() - start);
}

double Tube::beginTick (double nowMs)
{
    // A clock that went backwards gives no time; a stall gives at most 50 ms,
    // so ramps, switches and countdowns never jump.
    const auto step = std::clamp ((nowMs - lastTickMs) / 1000.0, 0.0, 0.05);
    lastTickMs = nowMs;
    // std::clamp passes NaN through, so a NaN step becomes zero here.
    return std::isfinite (step) ? step : 0.0;
}

void Tube::endTick (double costMs)
{
    // Moving average with weight 0.05: an average of 2 ms and a tick costing 12 ms give 2.5 ms.
    frameCostMs += 0.05 * (costMs - frameCostMs);

    const auto current = getTimerInterval();
    const auto next = nextTimerInterval (current, frameCostMs);

    // startTimer restarts the countdown, so it is called only when the period changes.
    if (next != current)
        startTimer (next);
}

void Tube::advance (double step)
{
    focusAmount = (float) rawStep (processor->rawValues.focus, 0, 7) / 7.0f;

    time += step;
    // dt is at least 1 ms, even when beginTick returns a zero step.
    dt = std::max (step, 0.001);

    syncControls();

    if (glitchTime > 0.0)
    {
        glitchTime += step;

        // The pending channel is applied once, 0.12 s into the glitch. Clearing the phosphor drops
        // the old channel's afterglow.
        if (glitchTime > 0.12 && (pendingChannel != channel || pendingPicture != pictureChannel))
        {
            channel = pendingChannel;

            if (pendingPicture != pictureChannel)
                pictureTime = 0.0;

            pictureChannel = pendingPicture;
            clearToBlack (phosphorImage);
        }

        // The glitch then runs on to 0.75 s, or to 0.95 s when longGlitch is set, before it ends.
        if (glitchTime > (longGlitch ? 0.95 : 0.75))
            glitchTime = 0.0;
    }

    if (powerDirection != 0)
    {
        // A full turn-on takes 0.9 s and a full turn-off 0.55 s: at a 16 ms step, turning on adds
        // about 0.018 per tick.
        const auto rate = powerDirection > 0 ? 0.9 : 0.55;
        powerLevel = (float) (powerLevel + powerDirection * step / rate);

        if (powerLevel >= 1.0f)
        {
            powerLevel = 1.0f;
            powerDirection = 0;
        }
        else if (powerLevel <= 0.0f)
        {
            powerLevel = 0.0f;
            powerDirection = 0;
            // powerOn goes false only once the ramp down reaches zero.
            powerOn = false;
        }
    }

    osdCountdown = std::max (osdCountdown - step, 0.0);
    messageCountdown = std::max (messageCountdown - step, 0.0);

    if (pictureChannel)
        pictureTime += step;

    renderFrame();
    repaint();
}

void Tube::syncControls()
{
    const auto& raw = processor->rawValues;

    const auto v = rawStep (raw.channel, 0, 6);
    const auto picture = (v == 6);
    // While the card is selected, the target keeps the current trace channel.
    const auto target = v < 6 ? v : channel;

    const auto holdOn = rawSwitch (raw.hold);

    // Hold captures the latest samples once, on the switch's rising edge.
    if (holdOn && ! holdActive)
    {
        processor->captureRing.copyLatestSamples (holdLeft.data(), holdRight.data(), traceCapacity);
        holdActive = true;
        previousShapeValid = false;
    }
    else if (! holdOn && holdActive)
    {
        holdActive = false;
        previousShapeValid = false;
    }

    const auto powerSwitch = rawSwitch (raw.power);

    // Switching on also cuts a ramp down short and restarts the ramp from at most 0.3. The channel
    // is taken straight away, without a glitch.
    if (powerSwitch && (! powerOn || powerDirection < 0))
    {
        powerOn = true;
        powerDirection = 1;
        powerLevel = std::min (powerLevel, 0.3f);
        osdCountdown = 2.2;
        channel = target;
        pictureChannel = picture;
        pictureTime = 0.0;
        glitchTime = 0.0;
        clearToBlack (phosphorImage);
    }
    else if (! powerSwitch && powerOn && powerDirection >= 0)
    {
        powerDirection = -1;
        powerLevel = 1.0f;
    }

    // A change made during a glitch waits until it ends and then starts a glitch of its own.
    if (powerOn && powerDirection >= 0 && glitchTime <= 0.0
        && (target != channel || picture != pictureChannel))
    {
        pendingChannel = target;
        pendingPicture = picture;
        // Any positive value marks the glitch as running.
        glitchTime = 0.0001;
        longGlitch = random.nextBool();
        osdCountdown = 2.2;
    }
}

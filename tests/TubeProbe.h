/*
 * Binds one reference per Tube field to that very field, so a test that reads or writes a probe
 * member reads or writes the tube itself, and forwards stage calls to the Tube methods of the same
 * name. Nothing is copied: the probe keeps no state of its own beyond these references and must
 * not outlive the tube it was made from. The few helpers that do more, tick, indexGraticule,
 * chooseSweepWindow and sweepBeamOnly, chain Tube calls in a fixed order or repackage a result
 * into the probe's own Window.
 */
#pragma once

// Opens the tube's state and stages to its tests and benchmarks: fields as
// references, stages as plain calls.

#include "screen/Tube.h"

#include <numeric>

struct TubeProbe
{
    explicit TubeProbe (Tube& t) : tube (t) {}

    // Must stay the first member: members are initialised in declaration order, so every reference
    // below, cardClip included, binds through this one, and moving it lower would make those
    // initialisers read an unbound reference.
    Tube& tube;

    // Each of these names the tube's own field, so a test can set state here, run a stage, and
    // read the result back the same way.
    juce::Image& pictureImage = tube.pictureImage;
    std::span<const std::int8_t>& pictureGrain = tube.pictureGrain;
    float& sweepPeak = tube.sweepPeak;
    juce::Image& backdropImage = tube.backdropImage;
    std::vector<std::uint32_t>& backdropColours = tube.backdropColours;
    bool& holdActive = tube.holdActive;
    bool& rollMode = tube.rollMode;
    float& xyPeak = tube.xyPeak;
    float& focusAmount = tube.focusAmount;
    juce::Image& screenImage = tube.screenImage;
    juce::Image& phosphorImage = tube.phosphorImage;
    juce::Image& graticuleImage = tube.graticuleImage;
    std::vector<int>& graticuleRows = tube.graticuleRows;
    juce::Image& scratchImage = tube.scratchImage;
    juce::Image& snowImage = tube.snowImage;
    juce::Image& outputImage = tube.outputImage;
    std::vector<float>& glowBuffer = tube.glowBuffer;
    std::vector<float>& glowScratch = tube.glowScratch;
    std::vector<int>& screenMap = tube.screenMap;
    std::vector<int>& glowCellMap = tube.glowCellMap;
    std::vector<float>& glassShading = tube.glassShading;
    std::vector<float>& glassHighlight = tube.glassHighlight;
    std::vector<float>& traceLeft = tube.traceLeft;
    std::vector<float>& traceRight = tube.traceRight;
    std::vector<float>& holdLeft = tube.holdLeft;
    std::vector<float>& holdRight = tube.holdRight;
    juce::Random& random = tube.random;
    bool& powerOn = tube.powerOn;
    bool& pictureChannel = tube.pictureChannel;
    int& channel = tube.channel;
    int& graticuleChannel = tube.graticuleChannel;
    double& time = tube.time;
    double& lastTickMs = tube.lastTickMs;
    double& frameCostMs = tube.frameCostMs;
    double& glitchTime = tube.glitchTime;
    int& pendingChannel = tube.pendingChannel;
    bool& pendingPicture = tube.pendingPicture;
    bool& longGlitch = tube.longGlitch;
    float& powerLevel = tube.powerLevel;
    int& powerDirection = tube.powerDirection;
    double& dt = tube.dt;
    // A reference to the whole array, so the length 64 stays part of the type and range-for and
    // std::size work on it.
    float (&previousShape)[64] = tube.previousShape;
    bool& previousShapeValid = tube.previousShapeValid;
    int& lastSweepSamples = tube.lastSweepSamples;
    juce::Array<int>& triggerCandidates = tube.triggerCandidates;
    double& osdCountdown = tube.osdCountdown;
    double& messageCountdown = tube.messageCountdown;
    double& pictureTime = tube.pictureTime;
    double& rollCountdown = tube.rollCountdown;
    bool& cardRowsAll = tube.cardRowsAll;
    bool& cardRowsOnlyShown = tube.cardRowsOnlyShown;
    std::array<bool, glass::rasterHeight>& cardRows = tube.cardRows;
    juce::String& message = tube.message;

    void timerCallback()                          { tube.timerCallback(); }
    double beginTick (double nowMs)               { return tube.beginTick (nowMs); }
    void endTick (double costMs)                  { tube.endTick (costMs); }

    /** A visible tick on an explicit clock: starts at nowMs and costs costMs. */
    void tick (double nowMs, double costMs)
    {
        // beginTick must run first, since advance takes the step it returns, and endTick comes
        // last; the test states the frame's cost as costMs rather than having it measured.
        tube.advance (tube.beginTick (nowMs));
        tube.endTick (costMs);
    }

    void advance (double step)                    { tube.advance (step); }
    void syncControls()                           { tube.syncControls(); }
    void renderFrame()                            { tube.renderFrame(); }
    void fillPoweredOff()                         { tube.fillPoweredOff(); }

    juce::Colour channelColour (float position) const { return tube.channelColour (position); }
    void drawGraticule()                          { tube.drawGraticule(); }
    bool sumScreen()                              { return tube.sumScreen(); }

    /** For tests that write the graticule image themselves: each row read as it is. */
    void indexGraticule()
    {
        // Resized first so there is one entry per image row; iota then writes 0, 1, 2 and so on,
        // so for a height of 3 the rows are {0, 1, 2} and row i reads graticule row i.
        tube.graticuleRows.resize ((size_t) tube.graticuleImage.getHeight());
        std::iota (tube.graticuleRows.begin(), tube.graticuleRows.end(), 0);
    }


    void drawSweepTrace (float r, float g, float b)  { tube.drawSweepTrace (r, g, b); }
    // Keeps only the start of the window; chooseSweepWindow below gives all three fields.
    int chooseSweepWindowStart()                  { return tube.chooseSweepWindow().start; }
    void collectTriggerCandidates (int from, float peak, int preRoll, int division)
    {
        tube.collectTriggerCandidates (from, peak, preRoll, division);
    }
    void fetchSamples (int n)                     { tube.fetchSamples (n); }
    float beamFadeAmount() const                  { return tube.beamFadeAmount(); }
    void fadePhosphor (float alpha)               { tube.fadePhosphor (alpha); }

    struct Window { int start, end, samplesPerScreen; };

    /** The window of one sweep frame, chosen as drawSweepTrace chooses it; nothing is drawn. */
    Window chooseSweepWindow()
    {
        // Copied field by field into the probe's Window, so tests need not name the tube's own
        // window type.
        const auto window = tube.chooseSweepWindow();
        return { window.start, window.end, window.samplesPerScreen };
    }

    /** The sweep without its fade: the window is chosen, then the beam drawn. */
    Window sweepBeamOnly (float r, float g, float b)
    {
        // The same window is passed to drawSweepBeam and returned, so a test can check the drawn
        // beam against the exact range it covered.
        const auto window = tube.chooseSweepWindow();
        tube.drawSweepBeam (window, r, g, b, 0);
        return { window.start, window.end, window.samplesPerScreen };
    }

    void drawXYTrace (float r, float g, float b)  { tube.drawXYTrace (r, g, b); }

    void drawOsd (juce::Graphics& g)              { tube.drawOsd (g); }
    bool osdShows() const                         { return tube.osdShows(); }

    void buildPicture()                           { tube.buildPicture(); }
    void animatePicture()                         { tube.animatePicture(); }
    void drawInsetWaveform (juce::Graphics& g, juce::Rectangle<float> area, float lineScale)
    {
        tube.drawInsetWaveform (g, area, lineScale);
    }
    void drawInsetWaveformOnRaster (CardCanvas& canvas, juce::Rectangle<float> area, float lineScale,
                                    const juce::AffineTransform& toRaster)
    {
        tube.drawInsetWaveformOnRaster (canvas, area, lineScale, toRaster);
    }
    // Declared among the methods but still after tube, so it binds like the fields above.
    CardClip& cardClip = tube.cardClip;
    void gradePictureDisc (float cx, float cy, float radius, float top, float bottom)
    {
        tube.gradePictureDisc (cx, cy, radius, top, bottom);
    }

    void buildScreenMap()                         { tube.buildScreenMap(); }
    void updateGlow (bool cellsSummed = false)    { tube.updateGlow (cellsSummed); }
    void compositeOutput (float brightness)       { tube.compositeOutput (brightness); }

    void copyImagePixels (const juce::Image& s, juce::Image& d)      { tube.copyImagePixels (s, d); }
    void drawPowerTransition (float h, float v, float brightness) { tube.drawPowerTransition (h, v, brightness); }
    void applySwitchFade (float amount)           { tube.applySwitchFade (amount); }
    void rollRaster (int rows, int band, bool edgeLine) { tube.rollRaster (rows, band, edgeLine); }
    void drawInterferenceStreaks (juce::Graphics& g) { tube.drawInterferenceStreaks (g); }
    void drawSnow (float amount)                  { tube.drawSnow (amount); }
    using Veil = Tube::Veil;
    // Both defaults are passed on, so a bare call asks for Veil::none with no texts to come; the
    // veil the tube returns comes back unchanged.
    Veil applyReceptionTrouble (Veil veil = Veil::none, bool textsToCome = false) { return tube.applyReceptionTrouble (veil, textsToCome); }
    void spoilReception (float level)             { tube.spoilReception (level); }
    // Static, as Tube::osdRows is: it needs no tube, so a test can call it without making a probe.
    static std::array<juce::Range<int>, 2> osdRows() { return Tube::osdRows(); }
};

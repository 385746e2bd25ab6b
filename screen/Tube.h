#pragma once

#include "core/KolvantireProcessor.h"
#include "screen/CardCanvas.h"
#include "screen/EdgeScan.h"
#include "screen/ZoomedBlit.h"
#include "screen/BeamFill.h"
#include "screen/CompositePlan.h"
#include "screen/GlassOps.h"
#include "screen/PathFill.h"
#include "screen/ReceptionTrouble.h"
#include "screen/TestCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

/** A float colour value as an 8-bit channel: below 0 gives 0, otherwise the
    value limited to 255 and truncated. NaN gives 0. */
inline int clampToByte (float value) noexcept
{
    if (! (value >= 0.0f))
        return 0;

    return value < 255.0f ? (int) value : 255;
}

/** One row of the channel table: the trace colour (a negative red marks the
    rainbow) and the dark tint behind the graticule lines. */
struct ChannelStyle
{
    float red;
    float green;
    float blue;
    std::uint32_t tint;
};

/** Channels "1" to "6". */
extern const ChannelStyle channelStyles[6];

/** Milliseconds across the whole screen (ten divisions) for sweep steps 0..8. */
extern const std::int32_t sweepScreenMs[9];

/** What one time-sweep frame fetches and shows, worked out from the sample rate
    and the sweep step alone. */
struct SweepFrame
{
    bool rolling = false;
    int samplesPerScreen = 0;   // N
    int samplesPerDivision = 0; // D
    int preRoll = 0;            // P
    int fetched = 0;            // T
    int searchStart = 0;        // S
};

/** The sample rate the screen works with: 0, negative or NaN count as 48 kHz,
    the rest is held to 8 kHz .. 768 kHz so every window fits the trace buffers. */
double screenSampleRate (double sampleRate) noexcept;

SweepFrame sweepFrameFor (double sampleRate, int sweepStep) noexcept;

/** The timer period after a visible tick: 33 ms while the average cost is above
    5 ms, back to 16 ms only once it falls below 2.5 ms. */
int nextTimerInterval (int currentIntervalMs, double averageCostMs) noexcept;

/** The screen of the simulated oscilloscope. It reads the processor's raw
    parameter values and capture ring on its own timer and draws a cathode-ray
    tube picture of them; the panel reaches it only through the constructor,
    setBackdrop and showMessage. */
class Tube : public juce::Component,
             public juce::Timer
{
public:
    explicit Tube (KolvantireProcessor& processor);
    ~Tube() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A control readout, shown for 1.8 seconds. */
    void showMessage (const juce::String& text);

    /** The panel's painting of the area behind the screen, at the component's size. */
    void setBackdrop (const juce::Image& image);

    /** Rebuilds the output image and the per-output-pixel maps for the current size and backdrop. */
    void buildScreenMap();

private:
    friend struct TubeProbe;

    void timerCallback() override;

    // Frame loop ------------------------------------------------------------
    /** The step of a visible tick that starts at nowMs; stamps the tick. */
    double beginTick (double nowMs);
    /** Folds a visible tick's cost into the average and adapts the period. */
    void endTick (double costMs);
    void advance (double step);
    void syncControls();

    // Channel colours and graticule ------------------------------------------
    juce::Colour channelColour (float position) const;
    void drawGraticule();
    /** The screen from the phosphor and the graticule; with the rows at hand it
        also sums the glow's cells (downsampleGlow's values) when the raster has
        the glow's size, and says so. */
    bool sumScreen();

    // Time sweep -------------------------------------------------------------
    struct SweepWindow
    {
        int start = 0;
        int end = 0;
        int samplesPerScreen = 0;
    };

    void drawSweepTrace (float red, float green, float blue);
    SweepWindow chooseSweepWindow();
    void collectTriggerCandidates (int from, float peak, int preRoll, int samplesPerDivision);
    void fadePhosphor (float alpha);
    /** The beam's columns, drawn after a wash of black at washAlpha (a byte, 0 for none). */
    void drawSweepBeam (const SweepWindow& window, float red, float green, float blue, int washAlpha);
    void fetchSamples (int n);
    float beamFadeAmount() const;

    // Glass and glow ---------------------------------------------------------
    /** The glow from the raster, its cells summed anew unless sumScreen summed
        them from the raster as it is now. */
    void updateGlow (bool cellsSummed = false);
    void compositeOutput (float brightness);
    /** Whether a raster has the size whose rows the glow's cells sum, and the glow its room. */
    bool glowSized (const juce::Image::BitmapData& raster) const noexcept;
    /** The screen map's tables as the composite reads them, with their plan. */
    glass::Tables compositeTables();

    // X-Y traces -------------------------------------------------------------
    void drawXYTrace (float red, float green, float blue);

    // Raster effects ---------------------------------------------------------
    /** With onlyRows, the rows it flags alone; the others keep what they held. */
    void copyImagePixels (const juce::Image& source, juce::Image& destination,
                          const std::array<bool, glass::rasterHeight>* onlyRows = nullptr);
    // These three swap screenImage and scratchImage rather than copy the
    // picture: no Graphics context or BitmapData on either may be open across them.
    /** Returns whether it summed the glow's cells of the raster it leaves. */
    bool drawPowerTransition (float hScale, float vScale, float brightness);
    void applySwitchFade (float amount);
    void rollRaster (int rows, int band, bool edgeLine);
    void drawInterferenceStreaks (juce::Graphics& g);
    void drawSnow (float amount);
    /** The snow's noise drawn anew: the first half of drawSnow. */
    void refillSnow();
    /** How much of the noise drawSnow (amount) mixes in, out of 256. */
    static int snowStrength (float amount) noexcept;

    // On-screen texts --------------------------------------------------------
    void drawOsd (juce::Graphics& g);
    /** Whether drawOsd draws anything: a frame without texts makes no context for them. */
    bool osdShows() const noexcept;
    /** The raster rows drawOsd can draw on, whatever its texts say: two bands. */
    static std::array<juce::Range<int>, 2> osdRows() noexcept;
    /** Whether "HOLD" is in the lit part of its blink. */
    bool holdBlinkShows() const noexcept;

    // Test card --------------------------------------------------------------
    void buildPicture();
    void animatePicture();
    void drawInsetWaveform (juce::Graphics& g, juce::Rectangle<float> area, float lineScale);
    /** The same inset drawn through the card's canvas with its trace stroked
        straight into the raster, with the bytes of the Graphics form: the canvas
        must draw into screenImage through toRaster, with a clip that is fully
        open across the inset. */
    void drawInsetWaveformOnRaster (CardCanvas& canvas, juce::Rectangle<float> area, float lineScale,
                                    const juce::AffineTransform& toRaster);
    /** The inset's ground and grid; returns its trace. */
    template <typename Canvas>
    const juce::Path& drawInsetBackground (Canvas& g, juce::Rectangle<float> area, float lineScale);
    /** The inset's trace for this frame, its held peak moved on: what the inset
        keeps from frame to frame, whether it is drawn or not. */
    const juce::Path& followInsetTrace (juce::Rectangle<float> area);
    void gradePictureDisc (float cx, float cy, float radius, float top, float bottom);

    // Reception trouble ------------------------------------------------------
    /** The card's veil done by a stage that finishes the raster's rows: none,
        on each row, or on each row with the glow's cells summed too. */
    enum class Veil { none, rows, rowsAndGlow };

    /** With a veil asked for, the trouble veils each row it leaves when it
        spoils the rows in order; returns the veil it did. With textsToCome,
        the rows of osdRows are left for veilTextRows, once the texts are on them. */
    Veil applyReceptionTrouble (Veil veil = Veil::none, bool textsToCome = false);
    /** Everything the trouble draws at one level (0..1), once the level is known. */
    Veil spoilReception (float level, Veil veil = Veil::none, bool textsToCome = false);
    static constexpr int cardVeilAlpha = 0x38;

    // Frame pipeline ---------------------------------------------------------
    void renderFrame();
    /** Sets which of the card's rows this frame draws: while the power ramps
        with nothing else moving rows, those the squeeze reads and those a
        reception roll would move onto them; otherwise all. */
    void chooseCardRows (bool switching) noexcept;
    bool cardRowDrawn (int y) const noexcept   { return cardRowsAll || cardRows[(size_t) y]; }
    /** Whether any row from..to - 1 is drawn. */
    bool cardRowsDrawnIn (int from, int to) const noexcept   { return ! cardRowSpanIn (from, to).isEmpty(); }
    /** From the first to past the last row drawn among from..to - 1 (empty if none is). */
    juce::Range<int> cardRowSpanIn (int from, int to) const noexcept;
    /** The test card's veil; with sumGlowCells, unless the raster is not the
        glow's size, it also sums the glow's cells as it goes, and says so. */
    bool veilPicture (bool sumGlowCells);
    /** The veil on one row of the raster; with sumGlowCells, a row that ends a
        band of four also sums the band's glow cells. */
    void veilRow (const juce::Image::BitmapData& raster, int y, bool sumGlowCells) noexcept;
    /** The glow's cells of the four rows row y ends, when it ends four (y % 4 == 3). */
    void sumGlowCellsEndingAt (const juce::Image::BitmapData& raster, int y) noexcept;
    /** The veil on the rows of osdRows alone, the rest being veiled; with
        sumGlowCells, the glow's cells of those rows are summed again. */
    void veilTextRows (bool sumGlowCells);
    void fillPoweredOff();

    // Parameter reads --------------------------------------------------------
    /** A raw value truncated toward zero and held to lo..hi; NaN gives lo. */
    static int rawStep (const std::atomic<float>* value, int lo, int hi) noexcept;
    static bool rawSwitch (const std::atomic<float>* value) noexcept;

    //==========================================================================
    juce::Image pictureImage;
    std::span<const std::int8_t> pictureGrain; // read where it lies, like the picture
    juce::Image backdropImage;
    std::vector<std::uint32_t> backdropColours;
    bool holdActive = false;
    bool rollMode = false;
    float sweepPeak = 0.25f;
    float xyPeak = 0.25f;
    float focusAmount = 0.5f;
    KolvantireProcessor* processor = nullptr;
    juce::Image screenImage;
    juce::Image phosphorImage;
    juce::Image graticuleImage;
    // For each row of the graticule image, the first row drawn with the same
    // pixels: what sumScreen reads for it.
    std::vector<int> graticuleRows;
    juce::Image scratchImage;
    juce::Image snowImage;
    juce::Image outputImage;
    std::vector<float> glowBuffer;
    std::vector<float> glowScratch;
    std::vector<int> screenMap;
    std::vector<int> glowCellMap;
    std::vector<float> glassShading;
    std::vector<float> glassHighlight;
    std::vector<float> traceLeft;
    std::vector<float> traceRight;
    std::vector<float> holdLeft;
    std::vector<float> holdRight;
    juce::Random random;
    bool powerOn = false;
    bool pictureChannel = false;
    int channel = 0;
    int graticuleChannel = -1;
    double time = 0.0;
    double lastTickMs = 0.0;
    double frameCostMs = 0.0;
    double glitchTime = 0.0;
    int pendingChannel = 0;
    bool pendingPicture = false;
    bool longGlitch = false;
    float powerLevel = 0.0f;
    int powerDirection = 0;
    double dt = 1.0 / 60.0;
    double rollCountdown = 0.0;
    float previousShape[64] {};
    bool previousShapeValid = false;
    int lastSweepSamples = 0;
    juce::Array<int> triggerCandidates;
    double osdCountdown = 0.0;
    double messageCountdown = 0.0;
    double pictureTime = 0.0;
    // The card's rows drawn this frame (chooseCardRows); the others keep
    // whatever they held, which nothing shown reads.
    std::array<bool, glass::rasterHeight> cardRows {};
    bool cardRowsAll = true;
    bool cardRowsOnlyShown = true;   // false draws every row in every frame (for comparing the two)
    juce::String message;
    juce::Path insetTrace;
    pathfill::Filler insetFiller { 72, 52 };        // the inset's 36 x 26 at the scene's scale of 2
    CardClip cardClip = testCardClip();
    std::vector<std::uint32_t> troubleRows = std::vector<std::uint32_t> (reception::rowBuffersSize, 0xff000000u);

    // Working storage of the power squeeze's coverage, reused every frame:
    // the picture's outline and the spot's, walked side by side.
    EdgeScan edgeScan { 480, 8192 };
    EdgeScan spotScan { 480, 8192 };
    // The power squeeze's outline, spot and spot gradient, kept with room
    // for what a squeeze frame puts in them, so that it allocates nothing.
    static juce::Path pathWithRoom (int values)   { juce::Path p; p.preallocateSpace (values); return p; }
    juce::Path squeezeOutline = pathWithRoom (16), spotEllipse = pathWithRoom (64);
    juce::ColourGradient spotGradient { juce::Colours::black, {}, juce::Colours::black, { 1.0f, 0.0f }, true };

    // Draws the output image under the editor's zoom; keeps its tables between paints.
    ZoomedBlit zoomedBlit;

    // Working memory of the sweep's beam.
    beamfill::Sweep sweepBeam { 640, 480 };
    // The composite's plan for the screen map's tables, built with them.
    glass::CompositePlan compositePlan;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tube)
};

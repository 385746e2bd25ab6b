#pragma once

// Filling the beam's rectangles into the phosphor image with exactly the bytes
// that juce::Graphics::fillRect (Rectangle<float>) gives on a software ARGB
// image without a clip of its own: the same anti-aliased edges (JUCE's own
// edge arithmetic), the same premultiplied blend, pixel for pixel. Done here
// because the beam fills about two thousand small rectangles a frame, and the
// three rectangles of one column go through together, eight pixels at a time.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace beamfill
{

/** One rectangle of a solid colour, ordinarily blended. */
void fillRect (const juce::Image::BitmapData& image, juce::Rectangle<float> area, juce::PixelARGB colour) noexcept;

/** The three rectangles of one beam column, drawn in order. */
struct Column
{
    juce::Rectangle<float> areas[3];
    juce::PixelARGB colours[3];
};

/** Fills a column's three rectangles in order; they must lie within a few pixels of column x. */
void fillColumn (const juce::Image::BitmapData& image, int x, const Column& column) noexcept;

/** A whole frame of the sweep's beam: a wash of black over the image, then
    the three rectangles of every column, column by column, as fillColumn would
    fill them one after another. Each pixel takes the same blends in the same
    order, but the image is walked once, in strips eight pixels wide from top
    to bottom: a pixel's blends, those of the columns within three pixels of
    it, run one after the other while the pixel is loaded, eight pixels side by
    side, and the blends of a strip's rows stay at hand while the strip is
    drawn. Holds its working memory, allocated and touched once for an image size. */
class Sweep
{
public:
    Sweep (int width, int height);

    /** Column x's rectangles and colours, to be set before draw. */
    Column& column (int x) noexcept { return columns[(size_t) x]; }

    enum class Form { strips, columns };

    /** Washes the image with black at washAlpha (a byte; 0 is no wash), then
        fills every column's rectangles. A thin trace, an image of another size
        or a rectangle reaching too far from its column takes the wash and
        fillColumn instead, as does an image too large for the strips'
        16-bit indices. Says which form drew. */
    Form draw (const juce::Image::BitmapData& image, int washAlpha) noexcept;

private:
    // What one rectangle does in rows top .. bottom - 1: a premultiplied colour
    // for each pixel from column - reach to column + reach (0: untouched), the
    // touched ones from first to last.
    static constexpr int reach = 3;
    static constexpr int span = 2 * reach + 1;

    // Narrow fields: a frame of noise writes and reads a few thousand runs,
    // and 48 bytes a run take fewer cache lines than 64. Rows and columns fit
    // 16 bits (draw takes the strips only for an image that small). Not single
    // bytes: a store through a char type could alias anything, and the
    // compiler then reloads what it had in registers.
    struct Run
    {
        std::uint32_t colours[span + 1] {};   // the last always 0, to make up eight
        std::int16_t top = 0, bottom = 0;
        std::int16_t column = 0, rect = 0;
        std::int16_t first = span, last = -1;
        std::uint16_t lanes = 0;  // a bit per pixel with a colour
        bool followsOn = false;   // takes over from the run before it, which ends where this one starts
    };

    static_assert (sizeof (Run) <= 48);

    // A pixel takes one blend per column within reach and per rectangle: slot
    // (distance + reach) * 3 + rectangle, where distance = column - pixel, so
    // the slots in order are the blends in the order the columns fill them.
    static constexpr int slotCount = span * 3;
    static constexpr int slotOf (int j, int rect) noexcept { return (2 * reach - j) * 3 + rect; }

    // A run starting, ending or taking over from the run before it (its
    // rectangle's rows above) at a row of a strip it touches, in that strip's
    // list of events at that row.
    enum EventKind : std::uint8_t { start, end, takeOver };

    // Indices of 16 bits: a width's runs and events fit (draw takes the
    // strips only where they do), and an event then takes six bytes.
    using Index = std::uint16_t;
    static constexpr Index none = 0xffff;

    struct Event
    {
        Index run;
        EventKind kind;
        Index next;          // the next event of the list, none at its end
    };

    /** Whether the runs, events, rows and columns fit their narrow fields. */
    bool fitsIndices() const noexcept;

    /** About how many rows the rectangles cover together. */
    std::int64_t coveredRows (int height) const noexcept;
    bool plan (int height) noexcept;
    void listEvents() noexcept;
    // The columns that reach into a strip, from three left of it to three
    // right of it, each with its three rectangles: a rectangle's place among
    // the strip's rectangles, 3 * (column - first column) + rectangle, orders
    // them as the columns fill them.
    static constexpr int stripColumns = 8 + 2 * reach;
    static constexpr int stripRects = 3 * stripColumns;

    // What drawStrips keeps for the strip it is drawing.
    struct StripState
    {
        alignas (16) std::uint32_t pixelSlots[8] {};   // per pixel: the slots where it has a blend
        std::uint8_t lanes[stripRects] {};             // per rectangle: its pixels in the strip with a blend
        unsigned changed = 0xff;                       // pixels whose blends changed since they were packed
        int packedWhole[2] {}, packedCount[2] {};
    };

    void applyEvent (int strip, const Event& event, StripState& state) noexcept;
    void packHalf (const std::uint16_t* strip, StripState& state, int half, const std::uint16_t* wash) noexcept;
    void drawStrips (const juce::Image::BitmapData& image, int washAlpha) noexcept;

    int width, height;
    int stripCount;
    int rowWords;                                 // of the bits of a strip's rows with events
    std::vector<Column> columns;
    std::vector<Run> runs;
    int runCount = 0;
    std::vector<Event> events;
    int eventCount = 0;
    // Per strip and row: the first event of the row's list (none if it has none), and a
    // bit per row that has one. Emptied again as the strips are drawn.
    std::vector<Index> firstEvent;
    std::vector<std::uint64_t> eventRows;
    // The strip being drawn, per slot: each pixel's factors 256 - alpha, then
    // its colour bytes shifted up by 8, for blue, green, red and alpha. Room for
    // reach * 2 pixels either side lets a rectangle's event write all of its
    // pixels, those outside the strip to where nothing reads them.
    std::vector<std::uint16_t> blends;
    // Segments of at least this many rows draw each half strip through its
    // pixels' own blends, packed into `packed` (per half), when every colour
    // with a blend has an alpha (packable).
    static constexpr int packedRows = 4;
    std::vector<std::uint16_t> packed;
    bool packable = true;
};

} // namespace beamfill

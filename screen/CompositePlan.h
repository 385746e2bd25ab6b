#pragma once

// What the glass composite can work out once per screen map instead of once
// per frame. Every output row is bezel and glass at its ends and raster in its
// middle; the ends show the same bytes whatever the raster holds, and the
// middle's neighbouring pixels show neighbouring raster pixels. So the ends are
// kept as finished pixels, and the middle as groups of eight output pixels,
// each with the one or two runs of eight raster pixels its sources lie in:
// a frame loads those runs and moves the pixels into place, and takes the
// halo of the few glow cells they fall in the same way.

#include <cstdint>
#include <vector>

namespace glass
{

struct Tables;
struct CompositeSettings;
struct CompositeKernel;
struct CompositeGroups;

class CompositePlan
{
public:
    CompositePlan();

    /** Works the plan out from a screen map's tables (a w x h output); the
        tables must stay as they are while the plan is used. */
    void build (const Tables& tables, int w, int h);

    /** Whether the plan was built for this output and can draw from this raster. */
    bool covers (int w, int h, int rasterStride) const noexcept;

    /** Writes every output pixel, as compositeRowsScalar does, eight at a time;
        only for processors with AVX2. */
    void composite (const std::uint8_t* raster, const float* glow, const Tables& tables,
                    const CompositeSettings& settings, std::uint8_t* output, int outputStride) noexcept;

    /** Raster pixels drawn one at a time: their sources did not fit a group's
        two runs of eight raster pixels and two reaches of eight glow cells, or
        what a group's record keeps. */
    int loosePixels() const noexcept { return (int) looseColumns.size(); }

private:
    // Eight output pixels of a row from column x, the row's groups eight apart
    // from its first raster pixel but the last, which ends with its last. Each
    // lane has a byte: its raster pixel's place in its run of eight (bits 0-2),
    // its glow cell's place in its reach of eight cells (bits 3-5), whether
    // that reach is the second (bit 6) and whether the run is (bit 7). A run is
    // eight raster pixels from a raster index on (the raster's rows follow one
    // another without a gap); a reach eight glow cells from a cell on.
    // Most groups take one run and one reach, many two runs and one reach; the
    // rest, and the groups with a lane at raster column 0 or 639, whose fringe
    // comes from its own pixel, go the whole way. Each shape is kept apart, so
    // its groups are drawn without asking which they are.
    //
    // A screen's groups show a few hundred different sets of lane bytes, so a
    // group keeps the index of its set in `lanePatterns`, in the bits above its
    // run's raster index, and the second run as a step from the first: the
    // records a frame reads are about half as large. The fields are 16-bit
    // halves so that no padding rounds a record up.
    static constexpr int runBits = 19;                      // raster indexes below 2^19
    static constexpr int patternLimit = 1 << (32 - runBits);

    struct OneRun
    {
        std::uint16_t runAndLanes[2];   // raster index | lane pattern << runBits
        std::uint16_t cell, x;
    };

    struct TwoRuns
    {
        std::uint16_t runAndLanes[2];
        std::int16_t step;              // the second run's raster index less the first's
        std::uint16_t cell, x;
    };

    struct AnyGroup
    {
        std::uint16_t runAndLanes[2];
        std::int16_t step;
        std::uint16_t cell, cell2, x;
        std::uint8_t firstColumn, lastColumn;   // lanes at raster column 0, at column 639
    };

    // A row's groups of one shape: from `begin` those without highlight, from `lit` those with it.
    struct Span
    {
        int begin = 0, lit = 0, end = 0;
    };

    struct Row
    {
        int rasterBegin = 0, rasterEnd = 0;     // the raster pixels; the rest are finished pixels
        int finished = 0;                       // where the row's finished pixels start in `finishedPixels`
        Span oneRun, twoRuns, anyGroup;
        int looseBegin = 0, looseEnd = 0;       // the row's pixels drawn one at a time after its groups, in `looseColumns`
        bool byPixel = false;                   // drawn pixel by pixel
    };

    friend struct CompositeGroups;   // the rows' groups drawn with AVX2
    friend struct CompositeKernel;

    int width = 0, height = 0;
    std::vector<Row> rows;
    std::vector<std::uint32_t> finishedPixels;
    std::vector<OneRun> oneRunGroups;
    std::vector<TwoRuns> twoRunGroups;
    std::vector<AnyGroup> anyGroups;
    std::vector<int> looseColumns;
    std::vector<std::uint64_t> lanePatterns;
    double largestShading = 0.0, largestHighlight = 0.0;   // sizes, over the tables   // eight lane bytes each, lane 0 in the lowest
    // Per output column, where its stripe weights start among the frame's: x mod 3 times three vectors, in bytes.
    std::vector<std::uint8_t> stripeOffsets;
    // The halo of the frame times its level, one plane per colour (blue, green,
    // red), each with room to load eight cells from its last.
    std::vector<float> scaledGlow;
};

} // namespace glass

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

    /** Raster pixels whose sources did not fit two runs of eight, counted when built. */
    int looseGroups() const noexcept { return loose; }

private:
    struct Row
    {
        int rasterBegin = 0, rasterEnd = 0;     // the raster pixels; the rest are finished pixels
        int highlightBegin = 0, highlightEnd = 0;
        int finished = 0;                       // where the row's finished pixels start in `finishedPixels`
        int firstGroup = 0, groupCount = 0;
        bool byPixel = false;                   // drawn pixel by pixel
    };

    // Eight output pixels of a row, the row's groups eight apart from its
    // first raster pixel but the last, which ends with its last. Lane k shows
    // raster pixel run + index (3 bits per lane), run being the first or, for
    // lanes marked as second, the second run: each eight raster pixels from a
    // raster index on, within one raster row, and the glow cell of that index.
    // The lanes at raster column 0 or 639 take their fringe from their own pixel.
    struct Group
    {
        // Raster indexes stay below 2^19; the bits above them say more.
        std::uint32_t first = 0;    // index; eight bits of lanes at column 0; a bit for drawing pixel by pixel
        std::uint32_t second = 0;   // index; eight bits of lanes at column 639
        std::uint32_t lanes = 0;    // indexes, then eight bits of second lanes
        std::uint16_t firstCell = 0, secondCell = 0;
    };

    friend struct CompositeGroups;   // the rows' groups drawn with AVX2

    static constexpr int prefetchDistance = 4;   // groups ahead

    int width = 0, height = 0;
    std::vector<Row> rows;
    std::vector<std::uint32_t> finishedPixels;
    std::vector<Group> groups;
    int loose = 0;
    // The halo of the frame times its level, one plane per colour (blue, green,
    // red), each with room to load eight cells from its last.
    std::vector<float> scaledGlow;
};

} // namespace glass

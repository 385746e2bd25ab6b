#pragma once

// The curved glass and its halo as free functions on plain buffers, so the
// tube's stages stay short and tests can drive every formula on its own.

#include <cstddef>
#include <cstdint>

namespace glass
{

constexpr int rasterWidth = 640;
constexpr int rasterHeight = 480;
constexpr int glowColumns = 160;
constexpr int glowRows = 120;

/** Map values that are not raster indexes. */
constexpr int glassPixel = -1;
constexpr int bezelPixel = -2;

/** What a bezel pixel shows when there is no backdrop. */
constexpr std::uint32_t bareBezel = 0xff0a0a09;

/** What one output pixel of a w x h output shows through the glass. */
struct MappedPixel
{
    int rasterIndex = glassPixel; // 0..307199, glassPixel or bezelPixel
    int glowCell = 0;
    float shading = 0.0f;
    float highlight = 0.0f;
};

MappedPixel mapPixel (int x, int y, int w, int h) noexcept;

/** The halo's strength: dim on the test card, else from focus and brightness. */
float glowLevel (bool pictureChannel, float focusAmount, int bright) noexcept;

/** Columns between the red, green and blue sources of a pixel: 1 at soft focus. */
int fringeOffset (float focusAmount) noexcept;

/** Stripe weights (red, green, blue) of output column x. */
const float* stripeWeights (int x) noexcept;

/** 4 x 4 block averages of the raster's blue, green and red bytes into 160 x 120 x 3 floats. */
void downsampleGlow (const std::uint8_t* raster, int lineStride, float* glow) noexcept;

/** One row of those cells (160 x 3 floats) from the four raster rows from `rows`:
    downsampleGlow's values, for a stage that has the rows at hand. */
void downsampleGlowRow (const std::uint8_t* rows, int lineStride, float* cells) noexcept;

/** Two separable 5 x 5 box passes over the glow cells, edges repeated; scratch holds the horizontal results. */
void blurGlow (float* glow, float* scratch) noexcept;

class CompositePlan;

struct Tables
{
    const int* screenMap = nullptr;
    const int* glowCellMap = nullptr;
    const float* shading = nullptr;
    const float* highlight = nullptr;
    const std::uint32_t* backdropColours = nullptr; // null: bareBezel
    CompositePlan* plan = nullptr;                  // worked out with these tables, or null
};

struct CompositeSettings
{
    float brightness = 1.0f;
    float glowLevel = 0.0f;
    int fringe = 0;
};

/** One output pixel (index i, column x) from the raster, the halo and the tables. */
std::uint32_t compositePixel (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                              const CompositeSettings& settings, std::size_t i, int x) noexcept;

/** Writes every pixel of the w x h output from the raster, the halo and the tables;
    through the tables' plan, eight pixels at a time, where the processor has AVX2. */
void compositeRows (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                    const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept;

/** The same, one pixel at a time, for processors without AVX2. */
void compositeRowsScalar (const std::uint8_t* raster, int rasterStride, const float* glow, const Tables& tables,
                          const CompositeSettings& settings, std::uint8_t* output, int outputStride, int w, int h) noexcept;

} // namespace glass

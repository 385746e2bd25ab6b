#include "ZoomedBlit.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cstring>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_ZOOMED_AVX2 1
#else
 #define KOLVANTIRE_ZOOMED_AVX2 0
#endif

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define KOLVANTIRE_ZOOMED_SSE2 1
#else
 #define KOLVANTIRE_ZOOMED_SSE2 0
#endif

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using ClipRegions = juce::RenderingHelpers::ClipRegions<SavedState>;
using JuceImageFill = juce::RenderingHelpers::EdgeTableFillers::TransformedImageFill<juce::PixelARGB, juce::PixelARGB, false>;

/** The renderer keeps its state stack protected; a pointer to that member,
    named through a class derived from the renderer, reaches it in any renderer. */
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&RendererState::stack));
    }
};

// Shorter spans go to JUCE's filler: the table would cost more than it saves.
constexpr int shortestSpan = 16;

// How many span tables are kept: a few clip rectangles side by side each split
// the window's rows into spans of their own.
constexpr std::size_t keptSpans = 12;

// A horizontal sum is (256 - fx) * left + fx * right + 128 (JUCE's rounding),
// at most 65408; less 32768 it fits in 16 signed bits, as the vertical step's
// 16-bit multiplies want it. Both pixels opaque give this alpha sum.
constexpr int sumBias = 128 - 32768;
constexpr std::int16_t opaqueSum = 255 * 256 + 128 - 32768;

// The inside pixels are padded to a multiple of this, so the widest lanes run
// whole groups; the padding repeats the last pixel and is never stored.
constexpr int padding = 4;

/** JUCE's two-pixel average down a column (its render2PixelAverageY for ARGB):
    each byte is (128 + (256 - fy) * upper + fy * lower) >> 8. */
juce::PixelARGB columnAverage (const juce::uint8* upper, int lineStride, int fy) noexcept
{
    const auto* lower = upper + lineStride;
    juce::uint8 bytes[4];

    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) ((128u + (juce::uint32) (256 - fy) * upper[i] + (juce::uint32) fy * lower[i]) >> 8);

    juce::PixelARGB p;
    std::memcpy (&p, bytes, 4);
    return p;
}

//==============================================================================
// Horizontal sums of one image row: per inside pixel i, reading four bytes at
// line + offsets[i] and four at the next pixel, with weights[8 i] = 256 - fx
// and weights[8 i + 4] = fx; four sums per pixel. Returns the smallest alpha sum.

std::int16_t sumRowPlain (const juce::uint8* line, const std::int32_t* offsets, const std::uint16_t* weights,
                          std::int16_t* sums, int count) noexcept
{
    auto least = opaqueSum;

    for (int i = 0; i < count; ++i)
    {
        const auto* left = line + offsets[i];
        const int w0 = weights[8 * i], w1 = weights[8 * i + 4];

        for (int k = 0; k < 4; ++k)
            sums[4 * i + k] = (std::int16_t) (w0 * left[k] + w1 * left[4 + k] + sumBias);

        least = std::min (least, sums[4 * i + 3]);
    }

    return least;
}

#if KOLVANTIRE_ZOOMED_SSE2
std::int16_t alphaLeast (__m128i least) noexcept
{
    alignas (16) std::int16_t lanes[8];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), least);
    return std::min (lanes[3], lanes[7]);
}

/** count even. */
std::int16_t sumRowSse2 (const juce::uint8* line, const std::int32_t* offsets, const std::uint16_t* weights,
                         std::int16_t* sums, int count) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto bias = _mm_set1_epi16 ((short) sumBias);
    auto least = _mm_set1_epi16 (opaqueSum);

    for (int i = 0; i < count; i += 2)
    {
        // Per byte (256 - fx) * left and fx * right, for two pixels; then the halves added.
        const auto p = _mm_mullo_epi16 (_mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (line + offsets[i])), zero),
                                        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + 8 * i)));
        const auto q = _mm_mullo_epi16 (_mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (line + offsets[i + 1])), zero),
                                        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weights + 8 * i + 8)));
        const auto sum = _mm_add_epi16 (_mm_add_epi16 (_mm_unpacklo_epi64 (p, q), _mm_unpackhi_epi64 (p, q)), bias);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (sums + 4 * i), sum);
        least = _mm_min_epi16 (least, sum);
    }

    return alphaLeast (least);
}
#endif

#if KOLVANTIRE_ZOOMED_AVX2
/** The two pixels each of inside pixels i and i + 1, as 16-bit lanes. */
__attribute__ ((target ("avx2"))) inline __m256i pixelPairs (const juce::uint8* line, const std::int32_t* offsets, int i) noexcept
{
    const auto first = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (line + offsets[i]));
    const auto second = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (line + offsets[i + 1]));
    return _mm256_cvtepu8_epi16 (_mm_unpacklo_epi64 (first, second));
}

/** count a multiple of four. */
__attribute__ ((target ("avx2")))
std::int16_t sumRowAvx2 (const juce::uint8* line, const std::int32_t* offsets, const std::uint16_t* weights,
                         std::int16_t* sums, int count) noexcept
{
    const auto bias = _mm256_set1_epi16 ((short) sumBias);
    auto least = _mm256_set1_epi16 (opaqueSum);

    for (int i = 0; i < count; i += 4)
    {
        const auto p = _mm256_mullo_epi16 (pixelPairs (line, offsets, i), _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (weights + 8 * i)));
        const auto q = _mm256_mullo_epi16 (pixelPairs (line, offsets, i + 2), _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (weights + 8 * i + 16)));

        // Pixels 0 and 2 in the low lane, 1 and 3 in the high one; put back in order.
        const auto sum = _mm256_add_epi16 (_mm256_add_epi16 (_mm256_unpacklo_epi64 (p, q), _mm256_unpackhi_epi64 (p, q)), bias);
        const auto ordered = _mm256_permute4x64_epi64 (sum, 0xd8);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (sums + 4 * i), ordered);
        least = _mm256_min_epi16 (least, ordered);
    }

    return std::min (alphaLeast (_mm256_castsi256_si128 (least)), alphaLeast (_mm256_extracti128_si256 (least, 1)));
}
#endif

//==============================================================================
// One window row from two rows of sums: per byte ((256 - fy) * upper + fy * lower) >> 16,
// plus the 128 the bias leaves behind (256 * 32768 = 128 << 16), blended as JUCE
// blends a run's pixels: an opaque pixel replaces, otherwise every byte becomes
// min (source + ((dest * (256 - source alpha)) >> 8), 255).

void blendRowPlain (juce::uint8* out, const std::int16_t* upper, const std::int16_t* lower, int fy, bool opaque, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        juce::uint8 bytes[4];

        for (int k = 0; k < 4; ++k)
            bytes[k] = (juce::uint8) (((upper[4 * i + k] * (256 - fy) + lower[4 * i + k] * fy) >> 16) + 128);

        if (opaque)
        {
            std::memcpy (out + 4 * i, bytes, 4);
        }
        else
        {
            juce::PixelARGB p;
            std::memcpy (&p, bytes, 4);
            reinterpret_cast<juce::PixelARGB*> (out)[i].blend (p);
        }
    }
}

#if KOLVANTIRE_ZOOMED_SSE2
void blendRowSse2 (juce::uint8* out, const std::int16_t* upper, const std::int16_t* lower, int fy, bool opaque, int count) noexcept
{
    const auto weights = _mm_set1_epi32 ((int) (((unsigned) fy << 16) | (unsigned) (256 - fy)));
    const auto unbias = _mm_set1_epi16 (128);
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);

    for (int i = 0; i < count; i += 2)
    {
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (upper + 4 * i));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lower + 4 * i));
        const auto first = _mm_srai_epi32 (_mm_madd_epi16 (_mm_unpacklo_epi16 (a, b), weights), 16);
        const auto second = _mm_srai_epi32 (_mm_madd_epi16 (_mm_unpackhi_epi16 (a, b), weights), 16);
        auto pixels = _mm_add_epi16 (_mm_packs_epi32 (first, second), unbias);
        auto* to = out + 4 * i;
        const auto both = i + 1 < count;

        if (! opaque)
        {
            const auto under = both ? _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (to))
                                    : _mm_cvtsi32_si128 (*reinterpret_cast<const int*> (to));
            const auto alphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (pixels, 0xff), 0xff);
            const auto kept = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (under, zero), _mm_sub_epi16 (full, alphas)), 8);
            pixels = _mm_add_epi16 (pixels, kept);
        }

        const auto bytes = _mm_packus_epi16 (pixels, pixels);

        if (both)
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (to), bytes);
        else
            *reinterpret_cast<int*> (to) = _mm_cvtsi128_si32 (bytes);
    }
}
#endif

#if KOLVANTIRE_ZOOMED_AVX2
/** Four pixels at a time; what is left (fewer than four) goes to the SSE2 form. */
__attribute__ ((target ("avx2")))
void blendRowAvx2 (juce::uint8* out, const std::int16_t* upper, const std::int16_t* lower, int fy, bool opaque, int count) noexcept
{
    const auto weights = _mm256_set1_epi32 ((int) (((unsigned) fy << 16) | (unsigned) (256 - fy)));
    const auto unbias = _mm256_set1_epi16 (128);
    const auto full = _mm256_set1_epi16 (256);
    const auto whole = count & ~3;

    for (int i = 0; i < whole; i += 4)
    {
        const auto a = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (upper + 4 * i));
        const auto b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lower + 4 * i));

        // Pixels 0 and 2 interleaved first, then 1 and 3; the pack puts them back in order.
        const auto first = _mm256_srai_epi32 (_mm256_madd_epi16 (_mm256_unpacklo_epi16 (a, b), weights), 16);
        const auto second = _mm256_srai_epi32 (_mm256_madd_epi16 (_mm256_unpackhi_epi16 (a, b), weights), 16);
        auto pixels = _mm256_add_epi16 (_mm256_packs_epi32 (first, second), unbias);
        auto* to = out + 4 * i;

        if (! opaque)
        {
            const auto under = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (to)));
            const auto alphas = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (pixels, 0xff), 0xff);
            pixels = _mm256_add_epi16 (pixels, _mm256_srli_epi16 (_mm256_mullo_epi16 (under, _mm256_sub_epi16 (full, alphas)), 8));
        }

        const auto bytes = _mm256_permute4x64_epi64 (_mm256_packus_epi16 (pixels, pixels), 0x08);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to), _mm256_castsi256_si128 (bytes));
    }

    if (whole < count)
        blendRowSse2 (out + 4 * whole, upper + 4 * whole, lower + 4 * whole, fy, opaque, count - whole);
}
#endif

using SumRow = std::int16_t (*) (const juce::uint8*, const std::int32_t*, const std::uint16_t*, std::int16_t*, int) noexcept;
using BlendRow = void (*) (juce::uint8*, const std::int16_t*, const std::int16_t*, int, bool, int) noexcept;

SumRow sumRow() noexcept
{
   #if KOLVANTIRE_ZOOMED_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return sumRowAvx2;
   #endif
   #if KOLVANTIRE_ZOOMED_SSE2
    if (vectorlevel::atLeast (vectorlevel::Level::sse2))
        return sumRowSse2;
   #endif
    return sumRowPlain;
}

BlendRow blendRow() noexcept
{
   #if KOLVANTIRE_ZOOMED_AVX2
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        return blendRowAvx2;
   #endif
   #if KOLVANTIRE_ZOOMED_SSE2
    if (vectorlevel::atLeast (vectorlevel::Level::sse2))
        return blendRowSse2;
   #endif
    return blendRowPlain;
}
} // namespace

//==============================================================================
struct ZoomedBlit::Span
{
    int x = 0, width = 0, firstHiRes = 0, lastHiRes = 0, maxX = 0;
    bool valid = false;

    // Pixels [0, lead) read the image's left column, [tail, width) its right
    // column, the rest four pixels at the byte offset they start at.
    int lead = 0, tail = 0;
    std::vector<std::int32_t> offsets;

    // Per inside pixel: 256 - fx four times, then fx four times.
    std::vector<std::uint16_t> weights;

    // The horizontal sums of two image rows, four per inside pixel.
    std::vector<std::int16_t> sums[2];
    int sumRow[2] { -1, -1 };
    bool sumOpaque[2] {};

    std::uint64_t lastUse = 0;
};

/** The callback JUCE's edge table walks: runs this class can resample are done
    here, every other call goes on to JUCE's own filler. */
struct ZoomedBlitRows
{
    ZoomedBlit& owner;
    JuceImageFill& juceFill;
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    const juce::AffineTransform inverse;
    const int extraAlpha;
    const SumRow sums = sumRow();
    const BlendRow blend = blendRow();
    int row = 0;

    void setEdgeTableYPos (int y) noexcept
    {
        juceFill.setEdgeTableYPos (y);
        row = y;
    }

    void handleEdgeTablePixel (int x, int alphaLevel) noexcept  { juceFill.handleEdgeTablePixel (x, alphaLevel); }
    void handleEdgeTablePixelFull (int x) noexcept              { juceFill.handleEdgeTablePixelFull (x); }
    void handleEdgeTableLineFull (int x, int width) noexcept    { handleEdgeTableLine (x, width, 255); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
    {
        // JUCE blends a run without extra alpha from this level up.
        const auto opaqueRun = ((alphaLevel * extraAlpha) >> 8) >= 0xfe;

        if (width < shortestSpan || ! opaqueRun || ! resample (x, width))
            juceFill.handleEdgeTableLine (x, width, alphaLevel);
    }

    bool resample (int x, int width) noexcept;
    void makeSums (ZoomedBlit::Span& span, int slot, int imageRow) noexcept;
};

ZoomedBlit::ZoomedBlit()
{
    spans.reserve (keptSpans);
}

ZoomedBlit::~ZoomedBlit() = default;

bool ZoomedBlit::draw (juce::Graphics& g, const juce::Image& image)
{
    if (drawHere (g, image) == Route::here)
        return true;

    g.drawImageAt (image, 0, 0);
    return false;
}

ZoomedBlit::Route ZoomedBlit::drawHere (juce::Graphics& g, const juce::Image& image)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr || ! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return Route::juce;

    auto& state = RendererState::of (*renderer);

    // Where drawImage itself draws nothing, or does more than resample.
    if (state.clip == nullptr || state.fillType.colour.isTransparent()
        || state.interpolationQuality == juce::Graphics::lowResamplingQuality
        || state.image.getFormat() != juce::Image::ARGB)
        return Route::juce;

    // drawImageAt's transform, as renderImage composes it.
    const auto t = state.transform.getTransformWith (juce::AffineTransform::translation (0.0f, 0.0f));

    // renderImage blits what is within this of a translation; the rest here
    // must be a scale along the axes.
    if (SavedState::isOnlyTranslationAllowingError (t, 0.002f)
        || t.mat01 != 0.0f || t.mat10 != 0.0f || ! (t.mat00 > 0.0f) || ! (t.mat11 > 0.0f) || t.isSingularity())
        return Route::juce;

    const juce::Image::BitmapData destData (state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData srcData (image, juce::Image::BitmapData::readOnly);

    const auto* destEnd = destData.data + destData.lineStride * destData.height;
    const auto* srcEnd = srcData.data + srcData.lineStride * srcData.height;

    if (destData.pixelStride != 4 || srcData.pixelStride != 4 || (srcData.data < destEnd && destData.data < srcEnd))
        return Route::juce;

    // renderImage's clip: the region cut to the image's transformed rectangle.
    juce::Path outline;
    outline.addRectangle (image.getBounds());
    const auto region = state.clip->clone()->clipToPath (outline, t);

    if (region == nullptr)
        return Route::here; // none of it shows

    auto* edges = dynamic_cast<ClipRegions::EdgeTableRegion*> (region.get());

    if (edges == nullptr)
        return Route::juce;

    const auto alpha = state.fillType.colour.getAlpha();
    JuceImageFill juceFill (destData, srcData, t, alpha, state.interpolationQuality);

    // A new picture: no sums of an earlier one may be used.
    for (auto& span : spans)
        span.sumRow[0] = span.sumRow[1] = -1;

    ZoomedBlitRows rows { *this, juceFill, destData, srcData, t.inverted(), alpha + 1 };
    edges->edgeTable.iterate (rows);
    return Route::here;
}

ZoomedBlit::Span* ZoomedBlit::spanFor (int x, int width, int firstHiRes, int lastHiRes, int maxX)
{
    ++uses;

    for (auto& span : spans)
    {
        if (span.x == x && span.width == width && span.firstHiRes == firstHiRes && span.lastHiRes == lastHiRes
            && span.maxX == maxX)
        {
            span.lastUse = uses;
            return span.valid ? &span : nullptr;
        }
    }

    if (spans.size() < keptSpans)
        spans.emplace_back();

    auto& span = *std::min_element (spans.begin(), spans.end(),
                                    [] (const Span& a, const Span& b) { return a.lastUse < b.lastUse; });
    span.x = x;
    span.width = width;
    span.firstHiRes = firstHiRes;
    span.lastHiRes = lastHiRes;
    span.maxX = maxX;
    span.lastUse = uses;
    span.sumRow[0] = span.sumRow[1] = -1;
    span.valid = false;

    // JUCE's Bresenham interpolator over the span (set, then next and
    // stepToNext per pixel), with the -128 offset of its bilinear modes.
    const auto numSteps = width;
    auto step = (lastHiRes - firstHiRes) / numSteps;
    auto remainder = (lastHiRes - firstHiRes) % numSteps;
    auto modulo = remainder;
    auto n = firstHiRes - 128;

    if (modulo <= 0)
    {
        modulo += numSteps;
        remainder += numSteps;
        --step;
    }

    modulo -= numSteps;

    span.offsets.clear();
    span.weights.clear();
    span.lead = 0;
    auto zone = 0; // 0 left of the image, 1 inside, 2 right of it

    for (int i = 0; i < width; ++i)
    {
        const auto loResX = n >> 8;
        const auto fx = n & 255;
        const auto here = loResX < 0 ? 0 : (loResX < maxX ? 1 : 2);

        // Zones come in this order while the scale is positive; anything else goes to JUCE.
        if (here < zone)
            return nullptr;

        zone = here;

        if (here == 0)
            ++span.lead;

        if (here == 1)
        {
            span.offsets.push_back (loResX * 4);
            span.weights.insert (span.weights.end(), 4, (std::uint16_t) (256 - fx));
            span.weights.insert (span.weights.end(), 4, (std::uint16_t) fx);
        }

        modulo += remainder;
        n += step;

        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }
    }

    span.tail = span.lead + (int) span.offsets.size();

    while (! span.offsets.empty() && span.offsets.size() % padding != 0)
    {
        const auto left = span.weights.end()[-8], right = span.weights.end()[-1];
        span.offsets.push_back (span.offsets.back());
        span.weights.insert (span.weights.end(), 4, left);
        span.weights.insert (span.weights.end(), 4, right);
    }

    for (auto& sums : span.sums)
        sums.resize (span.offsets.size() * 4);

    span.valid = true;
    return &span;
}

bool ZoomedBlitRows::resample (int x, int width) noexcept
{
    // JUCE's interpolator: pixel centres, the span's two ends through the
    // inverse transform, in 1/256 of an image pixel.
    auto sx = (float) x, sy = (float) row;
    sx += 0.5f;
    sy += 0.5f;
    auto x1 = sx, y1 = sy;
    sx += (float) width;
    inverse.transformPoints (x1, y1, sx, sy);

    const auto firstY = (int) (y1 * 256.0f);

    if (firstY != (int) (sy * 256.0f))
        return false;

    const auto hiResY = firstY - 128;
    const auto loResY = hiResY >> 8;
    const auto fy = hiResY & 255;
    const auto maxX = src.width - 1;
    const auto maxY = src.height - 1;

    // Rows along the image's top and bottom edge average differently: JUCE's.
    if (! (loResY >= 0 && loResY < maxY))
        return false;

    auto* span = owner.spanFor (x, width, (int) (x1 * 256.0f), (int) (sx * 256.0f), maxX);

    if (span == nullptr)
        return false;

    auto* out = reinterpret_cast<juce::PixelARGB*> (dest.getPixelPointer (x, row));

    if (span->lead > 0)
    {
        const auto p = columnAverage (src.getPixelPointer (0, loResY), src.lineStride, fy);

        for (int i = 0; i < span->lead; ++i)
            out[i].blend (p);
    }

    if (span->tail < width)
    {
        const auto p = columnAverage (src.getPixelPointer (maxX, loResY), src.lineStride, fy);

        for (int i = span->tail; i < width; ++i)
            out[i].blend (p);
    }

    const auto count = span->tail - span->lead;

    if (count <= 0)
        return true;

    // The sums of the two image rows this window row reads; the other slot
    // may already hold one of them from the row above.
    int slotOf[2] = { -1, -1 };

    for (int k = 0; k < 2; ++k)
        for (int s = 0; s < 2; ++s)
            if (span->sumRow[s] == loResY + k)
                slotOf[k] = s;

    if (slotOf[0] < 0)
    {
        slotOf[0] = slotOf[1] == 0 ? 1 : 0;
        makeSums (*span, slotOf[0], loResY);
    }

    if (slotOf[1] < 0)
    {
        slotOf[1] = 1 - slotOf[0];
        makeSums (*span, slotOf[1], loResY + 1);
    }

    blend (reinterpret_cast<juce::uint8*> (out + span->lead), span->sums[slotOf[0]].data(), span->sums[slotOf[1]].data(),
           fy, span->sumOpaque[slotOf[0]] && span->sumOpaque[slotOf[1]], count);
    return true;
}

void ZoomedBlitRows::makeSums (ZoomedBlit::Span& span, int slot, int imageRow) noexcept
{
    // Every alpha sum at its largest (both pixels opaque): the row's pixels
    // come out opaque and replace what is under them.
    const auto least = sums (src.getLinePointer (imageRow), span.offsets.data(), span.weights.data(),
                             span.sums[slot].data(), (int) span.offsets.size());
    span.sumRow[slot] = imageRow;
    span.sumOpaque[slot] = least == opaqueSum;
}

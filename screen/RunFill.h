#pragma once

// JUCE INTERNALS: a linear gradient blended along an edge table's runs with
// the bytes of JUCE 7.0.5's EdgeTableFillers::Gradient<PixelARGB,
// GradientPixelIterators::Linear> (native/juce_RenderingHelpers.h): each
// pixel's colour looked up at ((x * scale - start) >> 12), held to the table,
// and blended as PixelARGB::blend does (colour/juce_PixelFormats.h). JUCE does
// a run a pixel at a time; here eight pixels go at once where the processor
// has AVX2. The gradient's set-up and single pixels are JUCE's own code.
// RunFillTest holds the runs to JUCE's pixel arithmetic and CardCanvasTest
// the whole fill to Graphics, at every vector level; they fail when JUCE
// changes either.

#include <juce_graphics/juce_graphics.h>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_RUNFILL_AVX2 1
#else
 #define KOLVANTIRE_RUNFILL_AVX2 0
#endif

namespace runfill
{

#if KOLVANTIRE_RUNFILL_AVX2
// PixelARGB::blend (source) on eight premultiplied pixels. Its 32-bit products
// of two 8-bit channels (0x00RR00BB) and a factor of at most 256 never carry
// from the low channel into the high one, so they are two 16-bit products.
__attribute__ ((target ("avx2"))) inline __m256i clampChannels (__m256i v, __m256i mask) noexcept
{
    // clampPixelComponents: a channel that reached 0x100 becomes 0xff.
    const auto over = _mm256_sub_epi32 (_mm256_set1_epi32 (0x01000100), _mm256_and_si256 (_mm256_srli_epi32 (v, 8), mask));
    return _mm256_and_si256 (_mm256_or_si256 (v, over), mask);
}

__attribute__ ((target ("avx2"))) inline __m256i blendEight (__m256i d, __m256i s) noexcept
{
    const auto mask = _mm256_set1_epi32 (0x00ff00ff);
    auto rb = _mm256_and_si256 (s, mask);
    auto ag = _mm256_and_si256 (_mm256_srli_epi32 (s, 8), mask);

    // 0x100 minus the source's alpha, in both halves of each lane.
    const auto inverse = _mm256_sub_epi32 (_mm256_set1_epi32 (0x01000100),
                                           _mm256_or_si256 (_mm256_srli_epi32 (ag, 16), _mm256_and_si256 (ag, _mm256_set1_epi32 ((int) 0x00ff0000))));
    rb = _mm256_add_epi32 (rb, _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (_mm256_and_si256 (d, mask), inverse), 8), mask));
    ag = _mm256_add_epi32 (ag, _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi16 (_mm256_and_si256 (_mm256_srli_epi32 (d, 8), mask), inverse), 8), mask));

    return _mm256_or_si256 (clampChannels (rb, mask), _mm256_slli_epi32 (clampChannels (ag, mask), 8));
}
#endif

/** Where a run's pixels look their colours up: colour (x) is
    table[jlimit (0, last, (x * scale - start) >> 12)]. */
struct Lookup
{
    const juce::PixelARGB* table;
    int last, scale, start;
};

/** Blends colour (x + i) into dest[i] for i in 0 .. width, as
    PixelARGB::blend (colour) does when alpha is 255 or more and as
    PixelARGB::blend (colour, alpha) does otherwise. */
void blendRun (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept;

/** The same a pixel at a time, as JUCE does it. */
void blendRunPlain (juce::PixelARGB* dest, int x, int width, int alpha, const Lookup& lookup) noexcept;

using JuceLinear = juce::RenderingHelpers::EdgeTableFillers::Gradient<juce::PixelARGB,
                                                                      juce::RenderingHelpers::GradientPixelIterators::Linear>;

/** JUCE's linear gradient filler for an ARGB image of pixel stride 4, its
    runs blended by blendRun. */
struct Linear : JuceLinear
{
    Linear (const juce::Image::BitmapData& image, const juce::ColourGradient& gradient, const juce::AffineTransform& transform,
            const juce::PixelARGB* colours, int numColours)
        : JuceLinear (image, gradient, transform, colours, numColours), destData (image)
    {
        jassert (image.pixelStride == 4);
    }

    void setEdgeTableYPos (int y) noexcept
    {
        JuceLinear::setEdgeTableYPos (y);
        row = reinterpret_cast<juce::PixelARGB*> (destData.getLinePointer (y));
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        // A vertical gradient's row is one colour, looked up in setY.
        const auto lookup = vertical ? Lookup { &linePix, 0, 0, 0 } : Lookup { lookupTable, numEntries, scale, start };
        blendRun (row + x, x, width, alphaLevel, lookup);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept
    {
        handleEdgeTableLine (x, width, 255);
    }

private:
    const juce::Image::BitmapData& destData;
    juce::PixelARGB* row = nullptr;
};

} // namespace runfill

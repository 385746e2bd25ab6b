#include "Tube.h"
#include "BeamFill.h"
#include "PixelOps.h"
#include "RasterOps.h"
#include "ReceptionTrouble.h"
#include "VectorLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#if (defined (__x86_64__) || defined (_M_X64)) && defined (__GNUC__)
 #include <immintrin.h>
 #define KOLVANTIRE_TROUBLE_LANES 1
#else
 #define KOLVANTIRE_TROUBLE_LANES 0
#endif

namespace reception
{

CleanWindow cleanWindow (int k) noexcept
{
    // A fresh generator per period: the rhythm repeats every time the card is chosen.
    juce::Random local ((juce::int64) k * 7919 + 23);
    CleanWindow w;
    w.start = 3.5 + 3.0 * local.nextDouble();
    w.length = 1.2 + 1.2 * local.nextDouble();
    return w;
}

double cleanness (double t) noexcept
{
    const auto k = (int) std::floor (t / period);
    const auto w = cleanWindow (k);
    const auto p = t - period * k - w.start;

    if (p > 0.0 && p < w.length)
        return std::min (std::min (w.length - p, p) / fade, 1.0);

    return 0.0;
}

int ghostWeight (float level) noexcept
{
    return (int) (level * 0.32f * 256.0f);
}

int tearShift (int bandOffset, float level, int y, double t) noexcept
{
    return bandOffset + (int) (5.0f * level * std::sin (0.045f * (float) y + 9.0f * (float) t));
}

int rollRows (double countdown) noexcept
{
    return (int) (std::max (countdown, 0.0) / rollLength * 480.0 * 0.6);
}

namespace
{
constexpr std::uint32_t opaqueBlack = 0xff000000u;

/** (c * keep + s * weight) >> 8 for the colour bytes; alpha stays. */
inline std::uint32_t mixColours (std::uint32_t p, std::uint32_t s, std::uint32_t keep, std::uint32_t weight) noexcept
{
    std::uint32_t result = p & 0xff000000u;

    for (int shift = 0; shift < 24; shift += 8)
        result |= (((((p >> shift) & 0xffu) * keep + ((s >> shift) & 0xffu) * weight) >> 8) << shift);

    return result;
}

/** fadeRow's rule for one pixel: every byte times (256 - alpha) / 256, then alpha
    added to the alpha byte, which never passes 255 that way (alpha 1..255). */
inline std::uint32_t fadePixel (std::uint32_t p, std::uint32_t alpha) noexcept
{
    return pixelops::scalePixel (p, 256 - alpha) + (alpha << 24);
}

inline std::uint32_t spoilPixel (const std::uint32_t* source, int x, const RowTrouble& t, int n) noexcept
{
    const auto from = x - t.shift;
    auto p = from >= 0 && from < n ? source[from] : opaqueBlack;

    if (x >= t.ghostOffset)
        p = mixColours (p, source[x - t.ghostOffset], (std::uint32_t) (256 - t.ghostWeight), (std::uint32_t) t.ghostWeight);

    p = pixelops::blendPixel (p, t.veil);

    if (t.bar != 0)
        p = pixelops::blendPixel (p, t.bar);

    const auto noise = (std::uint32_t) t.snow[(x >> 2) * t.snowStride];
    const auto a = (std::uint32_t) t.snowAmount;
    p = mixColours (p, noise * 0x010101u, 256 - a, a);

    return t.fade > 0 ? fadePixel (p, (std::uint32_t) t.fade) : p;
}

#if KOLVANTIRE_TROUBLE_LANES
// The row loop is written once for both lane widths; its 256-bit form is only
// ever inlined into a function compiled for AVX2, so the calling convention
// for AVX vectors outside such functions, which GCC warns about (at the end of
// the file, where it instantiates the templates), never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

// The lanes hold every byte widened to 16 bits: every product and sum below
// stays within 65280, and each step ends back within a byte.
struct Lanes128
{
    using V = __m128i;
    static constexpr int pixels = 4;

    static V load (const std::uint32_t* p) noexcept               { return _mm_loadu_si128 (reinterpret_cast<const V*> (p)); }
    static void store (std::uint32_t* p, V v) noexcept            { _mm_storeu_si128 (reinterpret_cast<V*> (p), v); }
    static V lo (V v) noexcept                                    { return _mm_unpacklo_epi8 (v, _mm_setzero_si128()); }
    static V hi (V v) noexcept                                    { return _mm_unpackhi_epi8 (v, _mm_setzero_si128()); }
    static V pack (V a, V b) noexcept                             { return _mm_packus_epi16 (a, b); }
    static V mul (V a, V b) noexcept                              { return _mm_mullo_epi16 (a, b); }
    static V add (V a, V b) noexcept                              { return _mm_add_epi16 (a, b); }
    static V sub (V a, V b) noexcept                              { return _mm_sub_epi16 (a, b); }
    static V high (V v) noexcept                                  { return _mm_srli_epi16 (v, 8); }
    static V min255 (V v) noexcept                                { return _mm_min_epi16 (v, _mm_set1_epi16 (255)); }
    static V pattern (short colour, short alpha) noexcept         { return _mm_setr_epi16 (colour, colour, colour, alpha, colour, colour, colour, alpha); }
    static V bytes (std::uint32_t argb) noexcept                  { return lo (_mm_set1_epi32 ((int) argb)); }
    static V spread (std::uint32_t argb) noexcept                 { return _mm_set1_epi32 ((int) argb); }
    static V addBytes (V a, V b) noexcept                         { return _mm_add_epi8 (a, b); }

    // The lanes unpacked low hold pixels x, x + 1, those unpacked high x + 2, x + 3.
    static V pick (V v, bool first, bool second) noexcept
    {
        return _mm_and_si128 (v, _mm_set_epi64x (second ? -1 : 0, first ? -1 : 0));
    }

    static V ghostLo (V weights, int x, int offset) noexcept   { return pick (weights, x >= offset, x + 1 >= offset); }
    static V ghostHi (V weights, int x, int offset) noexcept   { return pick (weights, x + 2 >= offset, x + 3 >= offset); }

    // a * noise in the colour lanes (amount holds a there, 0 for alpha); the
    // four pixels share the noise at snow.
    static V snow (const std::uint8_t* snow, int, V amount) noexcept
    {
        return _mm_mullo_epi16 (_mm_set1_epi16 ((short) *snow), amount);
    }
};

struct Lanes256
{
    using V = __m256i;
    static constexpr int pixels = 8;

    __attribute__ ((target ("avx2"))) static V load (const std::uint32_t* p) noexcept   { return _mm256_loadu_si256 (reinterpret_cast<const V*> (p)); }
    __attribute__ ((target ("avx2"))) static void store (std::uint32_t* p, V v) noexcept { _mm256_storeu_si256 (reinterpret_cast<V*> (p), v); }
    __attribute__ ((target ("avx2"))) static V lo (V v) noexcept                    { return _mm256_unpacklo_epi8 (v, _mm256_setzero_si256()); }
    __attribute__ ((target ("avx2"))) static V hi (V v) noexcept                    { return _mm256_unpackhi_epi8 (v, _mm256_setzero_si256()); }
    __attribute__ ((target ("avx2"))) static V pack (V a, V b) noexcept             { return _mm256_packus_epi16 (a, b); }
    __attribute__ ((target ("avx2"))) static V mul (V a, V b) noexcept              { return _mm256_mullo_epi16 (a, b); }
    __attribute__ ((target ("avx2"))) static V add (V a, V b) noexcept              { return _mm256_add_epi16 (a, b); }
    __attribute__ ((target ("avx2"))) static V sub (V a, V b) noexcept              { return _mm256_sub_epi16 (a, b); }
    __attribute__ ((target ("avx2"))) static V high (V v) noexcept                  { return _mm256_srli_epi16 (v, 8); }
    __attribute__ ((target ("avx2"))) static V min255 (V v) noexcept                { return _mm256_min_epi16 (v, _mm256_set1_epi16 (255)); }
    __attribute__ ((target ("avx2"))) static V pattern (short colour, short alpha) noexcept
    {
        return _mm256_setr_epi16 (colour, colour, colour, alpha, colour, colour, colour, alpha,
                                  colour, colour, colour, alpha, colour, colour, colour, alpha);
    }
    __attribute__ ((target ("avx2"))) static V bytes (std::uint32_t argb) noexcept  { return lo (_mm256_set1_epi32 ((int) argb)); }
    __attribute__ ((target ("avx2"))) static V spread (std::uint32_t argb) noexcept { return _mm256_set1_epi32 ((int) argb); }
    __attribute__ ((target ("avx2"))) static V addBytes (V a, V b) noexcept         { return _mm256_add_epi8 (a, b); }

    // Unpacking works within each 128-bit half: the low lanes hold pixels x,
    // x + 1 and x + 4, x + 5; the high lanes x + 2, x + 3 and x + 6, x + 7.
    __attribute__ ((target ("avx2"))) static V pick (V v, int x, int offset, int a, int b) noexcept
    {
        auto on = [x, offset] (int i) { return (long long) (x + i >= offset ? -1 : 0); };
        return _mm256_and_si256 (v, _mm256_setr_epi64x (on (a), on (a + 1), on (b), on (b + 1)));
    }

    __attribute__ ((target ("avx2"))) static V ghostLo (V weights, int x, int offset) noexcept { return pick (weights, x, offset, 0, 4); }
    __attribute__ ((target ("avx2"))) static V ghostHi (V weights, int x, int offset) noexcept { return pick (weights, x, offset, 2, 6); }

    // Pixels x .. x + 3 share one noise value, x + 4 .. x + 7 the next: one
    // per 128-bit half, high lanes and low alike.
    __attribute__ ((target ("avx2"))) static V snow (const std::uint8_t* snow, int stride, V amount) noexcept
    {
        return _mm256_mullo_epi16 (_mm256_setr_m128i (_mm_set1_epi16 ((short) snow[0]), _mm_set1_epi16 ((short) snow[stride])),
                                   amount);
    }
};

template <typename L>
struct RowConstants
{
    using V = typename L::V;

    // Always inlined: for the 256-bit lanes it must be built inside the function compiled for AVX2.
    __attribute__ ((always_inline)) explicit RowConstants (const RowTrouble& t) noexcept
        : ghostKeep (L::pattern ((short) (256 - t.ghostWeight), 256)), ghostWeight (L::pattern ((short) t.ghostWeight, 0)),
          veil (L::bytes (t.veil)), veilKeep (L::pattern (keepOf (t.veil), keepOf (t.veil))),
          bar (L::bytes (t.bar)), barKeep (L::pattern (keepOf (t.bar), keepOf (t.bar))),
          snowKeep (L::pattern ((short) (256 - t.snowAmount), 256)), snowAmount (L::pattern ((short) t.snowAmount, 0)),
          fadeKeep (L::pattern ((short) (256 - t.fade), (short) (256 - t.fade))),
          fadeAlpha (L::spread (t.fade > 0 ? (std::uint32_t) t.fade << 24 : 0u)),
          withBar (t.bar != 0), withFade (t.fade > 0)
    {
    }

    static short keepOf (std::uint32_t premultiplied) noexcept { return (short) (256 - (int) (premultiplied >> 24)); }

    V ghostKeep, ghostWeight, veil, veilKeep, bar, barKeep, snowKeep, snowAmount, fadeKeep, fadeAlpha;
    bool withBar, withFade;
};

template <typename L>
__attribute__ ((always_inline)) inline typename L::V spoilHalf (typename L::V torn, typename L::V ghost, typename L::V ghostKeep,
                                                                typename L::V ghostWeight, const RowConstants<L>& c,
                                                                typename L::V snow) noexcept
{
    auto p = L::high (L::add (L::mul (torn, ghostKeep), L::mul (ghost, ghostWeight)));
    p = L::min255 (L::add (c.veil, L::high (L::mul (p, c.veilKeep))));

    if (c.withBar)
        p = L::min255 (L::add (c.bar, L::high (L::mul (p, c.barKeep))));

    p = L::high (L::add (L::mul (p, c.snowKeep), snow));

    // The fade's alpha is added once the halves are packed again.
    return c.withFade ? L::high (L::mul (p, c.fadeKeep)) : p;
}

// x must start at 0 or a multiple of the lane count, x is where it stops.
template <typename L>
__attribute__ ((always_inline)) inline int spoilLanes (const std::uint32_t* source, std::uint32_t* out, int n,
                                                       const RowTrouble& t) noexcept
{
    using V = typename L::V;
    const RowConstants<L> c (t);

    // Taken out of t once: the stores to out could otherwise be its own.
    const auto shift = t.shift, ghostOffset = t.ghostOffset, snowStride = t.snowStride;
    const auto* snowAt = t.snow;   // the noise of pixels x .. x + 3
    int x = 0;

    for (; x + L::pixels <= n; x += L::pixels, snowAt += (L::pixels / 4) * snowStride)
    {
        const V torn = L::load (source + x - shift);
        const V ghost = L::load (source + x - ghostOffset);
        const V snow = L::snow (snowAt, snowStride, c.snowAmount);
        V low, high;

        if (x >= ghostOffset)
        {
            low = spoilHalf<L> (L::lo (torn), L::lo (ghost), c.ghostKeep, c.ghostWeight, c, snow);
            high = spoilHalf<L> (L::hi (torn), L::hi (ghost), c.ghostKeep, c.ghostWeight, c, snow);
        }
        else
        {
            // Pixels left of the ghost's offset get none of it.
            const auto full = L::pattern (256, 256);
            const auto lowWeight = L::ghostLo (c.ghostWeight, x, ghostOffset), highWeight = L::ghostHi (c.ghostWeight, x, ghostOffset);
            const auto lowKeep = L::sub (full, lowWeight), highKeep = L::sub (full, highWeight);
            low = spoilHalf<L> (L::lo (torn), L::lo (ghost), lowKeep, lowWeight, c, snow);
            high = spoilHalf<L> (L::hi (torn), L::hi (ghost), highKeep, highWeight, c, snow);
        }

        L::store (out + x, L::addBytes (L::pack (low, high), c.fadeAlpha));
    }

    return x;
}

__attribute__ ((target ("avx2"))) int spoilLanesAvx2 (const std::uint32_t* source, std::uint32_t* out, int n,
                                                      const RowTrouble& t) noexcept
{
    return spoilLanes<Lanes256> (source, out, n, t);
}

/** Whether spoilLanesExactAvx2 takes this row: the card's own trouble always is. */
bool exactLanesTake (const RowTrouble& t) noexcept
{
    // A premultiplied colour's bytes are none above its alpha.
    auto premultiplied = [] (std::uint32_t c)
    {
        const auto a = c >> 24;
        return (c & 0xffu) <= a && ((c >> 8) & 0xffu) <= a && ((c >> 16) & 0xffu) <= a;
    };

    return t.ghostWeight >= 0 && t.ghostWeight <= 127 && premultiplied (t.veil) && premultiplied (t.bar) && t.snowStride == 4;
}

/** spoilLanes<Lanes256> in fewer steps, for the rows exactLanesTake takes; the
    same bytes, by these identities on 16-bit lanes holding bytes:
    - torn * (256 - e) + ghost * e is (torn << 8) + (ghost - torn) * e, which
      for e up to 127 is one multiply-add of the interleaved bytes with
      weights -e and e (the sum lies within 0..65280, so wrapping is harmless);
    - (p * k) >> 8 is the high half of p * (k << 8) for k up to 255, and of
      (p << 8) * k, with p << 8 the sum's high byte masked, for k up to 256;
    - a premultiplied colour over a byte never passes 255: c + ((p * (256 - a)) >> 8)
      is at most a + 255 - a, so no clamp is needed;
    - with the noise's bytes 4 apart, the two values an 8-pixel step needs come
      in one 8-byte load and one shuffle. */
struct ExactLanes
{
    __attribute__ ((target ("avx2"))) explicit ExactLanes (const RowTrouble& t) noexcept
        : highBytes (_mm256_set1_epi16 ((short) 0xff00)),
          // The multiply-add's weights: -e for the torn byte, e for the ghost's, 0 for alpha.
          ghostWeights (Lanes256::pattern (weightPair (t.ghostWeight), 0)),
          veil (Lanes256::bytes (t.veil)), veilKeep (_mm256_set1_epi16 ((short) (256 - (int) (t.veil >> 24)))),
          bar (Lanes256::bytes (t.bar)), barKeep (_mm256_set1_epi16 ((short) ((256 - (int) (t.bar >> 24)) << 8))),
          snowKeep (Lanes256::pattern ((short) (256 - t.snowAmount), 256)), snowAmount (_mm256_set1_epi16 ((short) t.snowAmount)),
          fadeKeep (_mm256_set1_epi16 ((short) (256 - t.fade))),
          fadeAlpha (_mm256_set1_epi32 (t.fade > 0 ? (int) ((std::uint32_t) t.fade << 24) : 0)),
          // Noise byte 0 in the colour lanes of the low 128 bits, byte 4 in the high; zero for alpha.
          spreadNoise (_mm256_setr_epi8 (0, -1, 0, -1, 0, -1, -1, -1, 0, -1, 0, -1, 0, -1, -1, -1,
                                         4, -1, 4, -1, 4, -1, -1, -1, 4, -1, 4, -1, 4, -1, -1, -1))
    {
    }

    static short weightPair (int e) noexcept { return (short) ((e << 8) | ((-e) & 0xff)); }

    /** Half the lanes: the torn and ghost bytes interleaved, the torn bytes as
        the high bytes of the lanes, the ghost's weights and the noise times its amount. */
    /** No veil (0) and no fade (keep 256, alpha 0) come out as they should
        from the same steps; no bar cannot, so the bar is a choice of loop. */
    template <bool withBar>
    __attribute__ ((target ("avx2"), always_inline)) inline __m256i half (__m256i pairs, __m256i tornHigh, __m256i weights,
                                                                         __m256i snow) const noexcept
    {
        auto sum = _mm256_add_epi16 (tornHigh, _mm256_maddubs_epi16 (pairs, weights));
        auto p = _mm256_add_epi16 (veil, _mm256_mulhi_epu16 (_mm256_and_si256 (sum, highBytes), veilKeep));

        if constexpr (withBar)
            p = _mm256_add_epi16 (bar, _mm256_mulhi_epu16 (p, barKeep));

        sum = _mm256_add_epi16 (_mm256_mullo_epi16 (p, snowKeep), snow);
        return _mm256_mulhi_epu16 (_mm256_and_si256 (sum, highBytes), fadeKeep);
    }

    __m256i highBytes, ghostWeights, veil, veilKeep, bar, barKeep, snowKeep, snowAmount, fadeKeep, fadeAlpha, spreadNoise;
};

template <bool withBar>
__attribute__ ((target ("avx2"), always_inline)) inline int spoilLanesExact (const std::uint32_t* source, std::uint32_t* out, int n,
                                                                            const RowTrouble& t) noexcept
{
    const ExactLanes c (t);
    const auto zero = _mm256_setzero_si256();
    const auto shift = t.shift, ghostOffset = t.ghostOffset;
    const auto* snowAt = t.snow;
    int x = 0;

    for (; x + 8 <= n; x += 8, snowAt += 8)
    {
        const auto torn = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + x - shift));
        const auto ghost = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + x - ghostOffset));
        std::int64_t noise;
        std::memcpy (&noise, snowAt, 8);
        const auto snow = _mm256_mullo_epi16 (_mm256_shuffle_epi8 (_mm256_set1_epi64x (noise), c.spreadNoise), c.snowAmount);

        auto lowWeights = c.ghostWeights, highWeights = c.ghostWeights;

        // Pixels left of the ghost's offset get none of it.
        if (x < ghostOffset)
        {
            lowWeights = Lanes256::ghostLo (c.ghostWeights, x, ghostOffset);
            highWeights = Lanes256::ghostHi (c.ghostWeights, x, ghostOffset);
        }

        const auto low = c.template half<withBar> (_mm256_unpacklo_epi8 (torn, ghost), _mm256_unpacklo_epi8 (zero, torn), lowWeights, snow);
        const auto high = c.template half<withBar> (_mm256_unpackhi_epi8 (torn, ghost), _mm256_unpackhi_epi8 (zero, torn), highWeights, snow);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + x), _mm256_add_epi8 (_mm256_packus_epi16 (low, high), c.fadeAlpha));
    }

    return x;
}

__attribute__ ((target ("avx2"))) int spoilLanesExactAvx2 (const std::uint32_t* source, std::uint32_t* out, int n,
                                                           const RowTrouble& t) noexcept
{
    return t.bar != 0 ? spoilLanesExact<true> (source, out, n, t) : spoilLanesExact<false> (source, out, n, t);
}
#endif
} // namespace

void spoilRowPlain (const std::uint32_t* source, std::uint32_t* out, int n, const RowTrouble& trouble) noexcept
{
    for (int x = 0; x < n; ++x)
        out[x] = spoilPixel (source, x, trouble, n);
}

void spoilRow (const std::uint32_t* source, std::uint32_t* out, int n, const RowTrouble& trouble) noexcept
{
    int x = 0;

   #if KOLVANTIRE_TROUBLE_LANES
    if (vectorlevel::atLeast (vectorlevel::Level::avx2))
        x = exactLanesTake (trouble) ? spoilLanesExactAvx2 (source, out, n, trouble) : spoilLanesAvx2 (source, out, n, trouble);
    else if (vectorlevel::atLeast (vectorlevel::Level::sse2))
        x = spoilLanes<Lanes128> (source, out, n, trouble);
   #endif

    for (; x < n; ++x)
        out[x] = spoilPixel (source, x, trouble, n);
}

} // namespace reception

Tube::Veil Tube::applyReceptionTrouble (Veil veil, bool textsToCome)
{
    const auto level = (float) std::clamp ((0.62 + 0.18 * random.nextDouble()) * (1.0 - reception::cleanness (pictureTime)),
                                           0.0, 1.0);

    // Through a clean window the card comes through exactly as drawn, and a running roll waits.
    if (level < 0.02f)
        return Veil::none;

    return spoilReception (level, veil, textsToCome);
}

namespace
{
/** The drifting bar's colour on each raster row: as JUCE fills a float
    rectangle the raster's width across, the rows it covers wholly get the
    colour, its first and last rows the colour scaled by how much of them it
    covers, and every other row none (0). */
struct BarRows
{
    BarRows (juce::Rectangle<float> area, juce::PixelARGB barColour) noexcept
        : edges (area), colour (barColour) {}

    std::uint32_t at (int y) const noexcept
    {
        int alpha = 0;

        if (y == edges.totalTop && edges.topAlpha != 0)
            alpha = edges.topAlpha;
        else if (y >= edges.top && y < edges.bottom)
            alpha = 255;
        else if (y == edges.bottom && edges.bottomAlpha != 0)
            alpha = edges.bottomAlpha;

        if (alpha == 0)
            return 0;

        auto c = colour;
        c.multiplyAlpha (alpha);
        return c.getNativeARGB();
    }

    juce::RenderingHelpers::FloatRectangleRasterisingInfo edges;
    juce::PixelARGB colour;
};
} // namespace

Tube::Veil Tube::spoilReception (float level, Veil veil, bool textsToCome)
{
    constexpr int rows = 480, width = reception::rasterWidth;
    const auto t = pictureTime;

    // The draws first, in the order the stages take them: the tearing's band
    // offsets, the snow's noise and the chance of a roll. Nothing in the
    // pixels depends on when they are taken.
    int offsets[rows / 12];

    for (auto& offset : offsets)
        offset = (int) ((random.nextFloat() * 2.0f - 1.0f) * 4.0f * level);

    refillSnow();

    if (level > 0.5f && rollCountdown <= 0.0 && random.nextFloat() < 0.008f)
        rollCountdown = reception::rollLength;

    const auto rolling = rollCountdown > 0.0;

    if (rolling)
        rollCountdown -= dt;

    // Tearing, ghost, veil, drifting bar and snow in one pass, row by row; each
    // row reads only its own row as the card drew it.
    const juce::Image::BitmapData screen (screenImage, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData noise (snowImage, juce::Image::BitmapData::readOnly);

    reception::RowTrouble trouble;
    trouble.ghostWeight = reception::ghostWeight (level);
    trouble.veil = juce::Colour (0xff808080u).withAlpha (level * 0.1f).getPixelARGB().getNativeARGB();
    trouble.snowStride = noise.pixelStride;
    trouble.snowAmount = snowStrength (level * 0.28f + 0.1f);

    const BarRows bar ({ 0.0f, std::fmod ((float) t * 40.0f, 560.0f) - 65.0f, (float) width, 50.0f },
                       juce::Colours::black.withAlpha (level * 0.18f).getPixelARGB());

    // The rows the veil goes over here: all, or all but the texts' to come.
    const auto textRows = osdRows();
    auto veiledRow = [&] (int y)
    {
        return veil != Veil::none && ! (textsToCome && (textRows[0].contains (y) || textRows[1].contains (y)));
    };

    auto* source = troubleRows.data() + reception::rowMargin;   // a raster row with its black margins
    auto line = [&screen] (int y) { return reinterpret_cast<std::uint32_t*> (screen.getLinePointer (y)); };

    auto spoil = [&] (int y, std::uint32_t* out)
    {
        std::memcpy (source, line (y), (size_t) width * 4);
        trouble.shift = reception::tearShift (offsets[y / 12], level, y, t);
        trouble.bar = bar.at (y);
        trouble.snow = noise.getLinePointer (std::min (y / 4, noise.height - 1));
        reception::spoilRow (source, out, width, trouble);
    };

    if (! rolling)
    {
        if (veil == Veil::rowsAndGlow && ! glowSized (screen))
            veil = Veil::rows;

        // The veil goes over each row as it is spoilt, while the row is at hand.
        for (int y = 0; y < rows; ++y)
        {
            if (! cardRowDrawn (y))
                continue;

            trouble.fade = veiledRow (y) ? cardVeilAlpha : 0;
            spoil (y, line (y));

            if (veil == Veil::rowsAndGlow)
                sumGlowCellsEndingAt (screen, y);
        }

        return veil;
    }

    // A roll moves every spoilt row down by `shift` rows, round the bottom,
    // as rollRaster draws the spoilt raster: row y gets row y - shift over it.
    // Done in place by following each cycle of the rows' rotation, so every
    // row is spoilt once, before its place is written.
    const auto shift = reception::rollRows (rollCountdown);
    auto* first = source + width + reception::rowMargin;
    auto* current = first + width;
    auto* next = current + width;

    auto place = [&] (int y, const std::uint32_t* moved, const std::uint32_t* there)
    {
        auto* out = line (y);

        // The bar ends two rows below the seam, with the faint line under it.
        if (y >= shift - 14 + 2 && y < shift + 2)
        {
            // Opaque black stays opaque black under the veil.
            std::fill (out, out + width, 0xff000000u);
            return;
        }

        if (rasterops::isOpaqueRow (moved, width))
        {
            std::memcpy (out, moved, (size_t) width * 4);
        }
        else
        {
            std::memcpy (out, there, (size_t) width * 4);
            rasterops::blendImageRow (moved, out, width);
        }

        if (y >= shift + 2 && y < shift + 4)
            pixelops::blendRow (out, width, juce::Colours::white.withAlpha (0.18f).getPixelARGB().getNativeARGB());

        // A rolled row is finished here: the veil goes over it while it is in the cache.
        if (veiledRow (y))
            pixelops::fadeRow (out, width, cardVeilAlpha);
    };

    for (int start = 0, cycles = std::gcd (rows, shift); start < cycles; ++start)
    {
        spoil (start, first);
        std::memcpy (current, first, (size_t) width * 4);

        for (auto y = (start + shift) % rows;; y = (y + shift) % rows)
        {
            if (y == start)
            {
                place (y, current, first);
                break;
            }

            spoil (y, next);
            place (y, current, next);
            std::swap (current, next);
        }
    }

    // The rows were placed out of order, each veiled as it was placed: the glow's cells are left.
    return veil == Veil::none ? Veil::none : Veil::rows;
}

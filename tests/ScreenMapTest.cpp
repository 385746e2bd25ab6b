#include "tests/ScreenMapReference.h"
#include "tests/ScreenTestSupport.h"

#include <cstring>
#include <iomanip>
#include <sstream>

#include <gtest/gtest.h>

using namespace screentest;

namespace
{
// The first element where two tables differ, bit for bit, as "x,y: tube vs plain"; empty when equal.
template <typename T>
std::string firstDifference (const std::vector<T>& tube, const std::vector<T>& plain, int w)
{
    if (tube.size() != plain.size())
        return "sizes " + std::to_string (tube.size()) + " vs " + std::to_string (plain.size());

    for (size_t i = 0; i < tube.size(); ++i)
    {
        if (std::memcmp (&tube[i], &plain[i], sizeof (T)) != 0)
        {
            std::ostringstream s;
            s << std::setprecision (9) << i % (size_t) w << "," << i / (size_t) w << ": " << tube[i] << " vs " << plain[i];
            return s.str();
        }
    }

    return {};
}

// A backdrop in which every pixel differs and some are translucent, so a read
// from the wrong pixel or a premultiplied read shows.
juce::Image translucentBackdrop (int w, int h)
{
    auto image = newRaster (w, h);
    fillWith (image, [] (int x, int y)
    {
        const auto alpha = (std::uint32_t) (x * 7 + y * 13) % 256;
        const auto level = (std::uint32_t) (x + 3 * y) % (alpha + 1);   // premultiplied: at most alpha
        return alpha << 24 | level << 16 | ((level * 3) % (alpha + 1)) << 8 | ((level + (std::uint32_t) x) % (alpha + 1));
    });
    return image;
}
} // namespace

TEST (ScreenMap, TubesTablesAreThePlainFormsAtEverySize)
{
    // The panel's size, sizes a pixel off either way, the doubled panel, a tall
    // and a wide one, and outputs so small that the corners meet.
    const juce::Point<int> sizes[] = { { 644, 483 }, { 645, 484 }, { 643, 481 }, { 1288, 966 }, { 401, 777 },
                                       { 1001, 203 }, { 61, 53 }, { 59, 51 }, { 7, 5 }, { 1, 1 } };

    enum class Backdrop { none, translucent, rgb, singleChannel, onePixelWider };

    auto makeBackdrop = [] (Backdrop kind, int w, int h)
    {
        if (kind == Backdrop::translucent)
            return translucentBackdrop (w, h);

        if (kind == Backdrop::onePixelWider)
            return translucentBackdrop (w + 1, h);

        if (kind == Backdrop::rgb)
        {
            juce::Image image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
            image.clear (image.getBounds(), juce::Colour (0xff2a3b4c));
            return image;
        }

        if (kind == Backdrop::singleChannel)
        {
            juce::Image image (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    *data.getPixelPointer (x, y) = (std::uint8_t) (x * 5 + y * 11);

            return image;
        }

        return juce::Image();
    };

    // Every size without a backdrop and with one kind of backdrop, the kinds in turn.
    const Backdrop kinds[] = { Backdrop::translucent, Backdrop::rgb, Backdrop::singleChannel, Backdrop::onePixelWider };
    size_t turn = 0;

    for (const auto size : sizes)
    {
        ScreenRig rig (true, size.x, size.y);
        auto& p = *rig.probe;

        for (const auto kind : { Backdrop::none, kinds[turn++ % std::size (kinds)] })
        {
            const auto backdrop = makeBackdrop (kind, size.x, size.y);
            rig.tube->setBackdrop (backdrop);
            const auto plain = reference::screenMap (size.x, size.y, backdrop);
            SCOPED_TRACE (testing::Message() << size.x << " x " << size.y << ", backdrop " << (int) kind);

            EXPECT_EQ (firstDifference (p.screenMap, plain.screenMap, size.x), "") << "raster index";
            EXPECT_EQ (firstDifference (p.glowCellMap, plain.glowCellMap, size.x), "") << "glow cell";
            EXPECT_EQ (firstDifference (p.glassShading, plain.shading, size.x), "") << "shading";
            EXPECT_EQ (firstDifference (p.glassHighlight, plain.highlight, size.x), "") << "highlight";
            EXPECT_EQ (firstDifference (p.backdropColours, plain.backdropColours, size.x), "") << "backdrop";
            EXPECT_EQ (p.backdropColours.empty(), kind == Backdrop::none || kind == Backdrop::onePixelWider);
        }
    }
}

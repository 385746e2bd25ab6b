// An image over pixels that live elsewhere: read in place, copied whole.

#include "screen/ReadOnlyImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST (ReadOnlyImage, ReadsThePixelsWhereTheyLieAndCopiesThemWhole)
{
    constexpr int width = 5, height = 3;
    // Four bytes per pixel, rows packed with no padding, so a row is 20 bytes.
    std::vector<std::uint8_t> pixels ((size_t) (width * height * 4));

    // Byte i holds i*7+1, so byte 0 is 1, which the last check relies on.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (std::uint8_t) (i * 7 + 1);

    auto image = readOnlyImage (pixels.data(), width, height);
    ASSERT_EQ (image.getWidth(), width);
    ASSERT_EQ (image.getHeight(), height);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

    {
        const juce::Image::BitmapData all (image, juce::Image::BitmapData::readOnly);
        EXPECT_EQ (all.data, pixels.data()) << "no copy";
        EXPECT_EQ (all.lineStride, 4 * width);
        EXPECT_EQ (all.pixelStride, 4);

        // The area at column 2, row 1, three wide and two high starts 4*5 + 2*4 = 28 bytes in.
        const juce::Image::BitmapData part (image, 2, 1, 3, 2, juce::Image::BitmapData::readOnly);
        EXPECT_EQ (part.data, pixels.data() + 4 * width + 2 * 4);
        EXPECT_EQ (part.getLinePointer (1), pixels.data() + 2 * 4 * width + 2 * 4);
    }

    // A copy is an image of its own, writable, with the same bytes.
    auto copy = image.createCopy();
    ASSERT_EQ (copy.getWidth(), width);
    ASSERT_EQ (copy.getHeight(), height);
    {
        const juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);
        // The copy gets its own buffer rather than pointing into the vector.
        EXPECT_NE (data.data, pixels.data());

        for (int y = 0; y < height; ++y)
            EXPECT_EQ (std::memcmp (data.getLinePointer (y), pixels.data() + 4 * width * y, 4 * width), 0) << "row " << y;
    }

    copy.setPixelAt (0, 0, juce::Colours::white);
    // Byte 0 still holds its fill value 1 after the copy is painted white.
    EXPECT_EQ (pixels[0], 1) << "the copy writes to its own pixels";
}

TEST (ReadOnlyImage, TouchingPagesReadsOnlyWithinTheBytes)
{
    // Under AddressSanitizer a read past either end fails here.
    const std::vector<std::uint8_t> sizes[] { std::vector<std::uint8_t> (1), std::vector<std::uint8_t> (4095),
                                              std::vector<std::uint8_t> (4097), std::vector<std::uint8_t> (3 * 4096) };
    // An empty span has to be accepted without reading anything.
    touchPages ({});

    // Lengths of 1, one under and one over 4096, and exactly 3*4096 bytes cover both a partial and
    // an exact final block.
    for (const auto& bytes : sizes)
        touchPages (bytes);
}

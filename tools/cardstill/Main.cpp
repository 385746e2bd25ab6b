// Draws the test card's still picture and its grain through the card's
// Graphics form and writes them in the layout builtTestCardStill() gives:
// the picture's rows top to bottom, then the grain values. The build runs it
// and compiles the file into the module.
//
//   kolvantire_card_still OUTPUT

#include "screen/TestCard.h"

#include <cstdio>

// This program makes the still that the module carries; it has none itself.
std::span<const std::uint8_t> builtTestCardStill() noexcept
{
    return {};
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }

    juce::Image picture;
    std::vector<std::int8_t> grain;
    drawTestCardStill (picture, grain);

    std::vector<std::uint8_t> bytes;
    {
        const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
        const auto rowBytes = (size_t) data.width * (size_t) data.pixelStride;

        for (int y = 0; y < data.height; ++y)
            bytes.insert (bytes.end(), data.getLinePointer (y), data.getLinePointer (y) + rowBytes);
    }

    bytes.insert (bytes.end(), grain.begin(), grain.end());

    // Written whole or not at all: a half-written file must not look drawn.
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto temporary = output.getSiblingFile (output.getFileName() + ".part");

    if (! temporary.replaceWithData (bytes.data(), bytes.size()) || ! temporary.moveFileTo (output))
    {
        std::fprintf (stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }

    return 0;
}

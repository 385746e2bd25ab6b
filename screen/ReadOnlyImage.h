#pragma once

// An image over ARGB pixels that live elsewhere and never change, such as the
// module's read-only data: making it allocates and copies nothing. It is for
// reading; a copy of it (Image::createCopy) is an ordinary software image.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <span>

/** The width x height ARGB image whose rows, 4 x width bytes each, run top to
    bottom from pixels, in the image's own premultiplied byte order. The
    pixels must outlive the image and every image that shares it. */
juce::Image readOnlyImage (const std::uint8_t* pixels, int width, int height);

/** Reads one byte of every page the bytes lie on, so that whoever reads them
    first later (a frame) does not pay for mapping them in. */
void touchPages (std::span<const std::uint8_t> bytes) noexcept;

/*
 * Wraps ARGB bytes owned elsewhere as a JUCE image without copying them. ReadOnlyPixelData points
 * each BitmapData straight into the caller's buffer for reading. clone copies the bytes into an
 * ordinary software image, and any attempt to draw asserts and then draws on such a copy.
 * touchPages reads one byte per page ahead of use.
 */
#include "ReadOnlyImage.h"

#include <cstring>

namespace
{
class ReadOnlyPixelData final : public juce::ImagePixelData
{
public:
    ReadOnlyPixelData (const std::uint8_t* source, int w, int h)
        : juce::ImagePixelData (juce::Image::ARGB, w, h), pixels (source)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Nothing may draw on read-only pixels: a context over a copy keeps a
        // stray draw from faulting, and the assertion tells whoever tried.
        jassertfalse;
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (clone()));
    }

    Ptr clone() override
    {
        const juce::Image copy (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData data (copy, juce::Image::BitmapData::writeOnly);

        // Rows are copied one at a time, each to the start that getLinePointer gives for that
        // destination row.
        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), pixels + (size_t) y * lineStride(), lineStride());

        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<juce::SoftwareImageType>();
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // The const_cast below is only harmless while callers just read.
        jassert (mode == juce::Image::BitmapData::readOnly);
        juce::ignoreUnused (mode);

        // For example, x = 2, y = 1 and width 10 give 8 + 40 = 48 bytes in; size counts from there
        // to the buffer's end.
        const auto offset = (size_t) x * 4 + (size_t) y * lineStride();
        bitmap.data = const_cast<std::uint8_t*> (pixels + offset);
        bitmap.size = (size_t) height * lineStride() - offset;
        bitmap.pixelFormat = juce::Image::ARGB;
        bitmap.lineStride = (int) lineStride();
        bitmap.pixelStride = 4;
    }

private:
    // Rows are packed: width 640 gives 2560 bytes.
    size_t lineStride() const noexcept { return (size_t) width * 4; }

    const std::uint8_t* const pixels;
};
} // namespace

void touchPages (std::span<const std::uint8_t> bytes) noexcept
{
    // 4 KiB is the smallest page x86-64 has; a volatile read is one the
    // compiler cannot drop.
    constexpr size_t page = 4096;
    const volatile std::uint8_t* p = bytes.data();

    for (size_t i = 0; i < bytes.size(); i += page)
        (void) p[i];

    // This reaches the last page when the size is not a multiple of 4096: 5000 bytes reads 0, 4096
    // and 4999.
    if (! bytes.empty())
        (void) p[bytes.size() - 1];
}

juce::Image readOnlyImage (const std::uint8_t* pixels, int width, int height)
{
    return juce::Image (juce::ImagePixelData::Ptr (new ReadOnlyPixelData (pixels, width, height)));
}

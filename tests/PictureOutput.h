#pragma once

// Where the tests leave pictures for a person to look at: the folder
// "pictures" next to the test program, one PNG per name.

#include <juce_graphics/juce_graphics.h>

inline juce::File picturesFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory().getChildFile ("pictures");
    folder.createDirectory();
    return folder;
}

/** Replaces pictures/<name>.png with the image; false when the file could not be written. */
[[nodiscard]] inline bool writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = picturesFolder().getChildFile (name + ".png");

    if (! file.deleteFile())
        return false;

    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return false;

    // A full disk shows only once the buffered bytes go out.
    out.flush();
    return out.getStatus().wasOk();
}

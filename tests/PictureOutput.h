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

/** Replaces pictures/<name>.png with the image; false when the file could not
    be written. The test programs run once per vector level at the same time and
    write the same names, so the picture goes to a file of its own and is renamed
    over the old one: a reader, or another writer, never meets half a file. */
[[nodiscard]] inline bool writePng (const juce::Image& image, const juce::String& name)
{
    const juce::TemporaryFile temporary (picturesFolder().getChildFile (name + ".png"));

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;

        // A full disk shows only once the buffered bytes go out.
        out.flush();

        if (! out.getStatus().wasOk())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

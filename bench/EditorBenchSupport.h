#pragma once

// An open editor for the editor benchmarks, in a home folder of its own: the
// editor writes the window settings file, never into the user's own home.

#include "core/KolvantireProcessor.h"
#include "panel/KolvantireEditor.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace editorbench
{
struct PrivateHome
{
    PrivateHome()
    {
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        folder.createDirectory();
    }

    ~PrivateHome() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kolvantire-bench-" + juce::Uuid().toDashedString());
};

struct OpenEditor
{
    /** prepare sets the processor up before the editor opens. */
    explicit OpenEditor (const std::function<void (KolvantireProcessor&)>& prepare = {})
    {
        static PrivateHome home;
        juce::ignoreUnused (home);

        if (prepare)
            prepare (*processor);

        editor = std::make_unique<KolvantireEditor> (*processor);
    }

    std::unique_ptr<KolvantireProcessor> processor = std::make_unique<KolvantireProcessor>();
    std::unique_ptr<KolvantireEditor> editor;
};
} // namespace editorbench

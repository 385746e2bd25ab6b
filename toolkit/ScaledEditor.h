#pragma once

#include "KeepClickable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kqr
{

/** A plug-in editor that shows one content component, laid out once at its
    base size, scaled as a whole by an affine transform. The zoom is limited to
    a range, the window keeps the content's aspect ratio, host and resize corner
    may both resize it, and the last zoom is remembered per editor id in the
    window settings, so the next editor of that id opens at it. */
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    /** The content must already have its base size and must outlive this
        editor's destructor: it is added as a child, not owned. */
    ScaledEditor (juce::AudioProcessor& processor,
                  juce::Component& content,
                  const juce::String& editorId,
                  double minScale,
                  double maxScale,
                  double defaultScale);

    ~ScaledEditor() override;

    void resized() override;

private:
    juce::Component* content;
    juce::String editorId;
    double minScale;
    double maxScale;
    int baseWidth = 1;
    int baseHeight = 1;
    juce::ComponentBoundsConstrainer constrainer;
    hostwindows::KeepClickable keepClickable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};

} // namespace kqr

#pragma once

#include <juce_events/juce_events.h>

namespace juce { class AudioProcessorEditor; }

namespace kqr::hostwindows
{

/** A host-window timer that every scaled editor carries. Nothing starts it and
    its callback does nothing: it only lives and dies with its editor. */
class KeepClickable : public juce::Timer
{
public:
    explicit KeepClickable (juce::AudioProcessorEditor& editor) noexcept : owner (&editor) {}

    void timerCallback() override {}

private:
    [[maybe_unused]] juce::AudioProcessorEditor* owner;
    [[maybe_unused]] int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE (KeepClickable)
};

} // namespace kqr::hostwindows

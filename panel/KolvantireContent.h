#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KolvantireProcessor;

/** The front panel, laid out and painted at 760 x 680; the editor scales it.
    For now a plain case colour: the screen and the controls join it later. */
class KolvantireContent : public juce::Component
{
public:
    explicit KolvantireContent (KolvantireProcessor& processor);
    ~KolvantireContent() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KolvantireContent)
};

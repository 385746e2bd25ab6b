#include "PanelFont.h"

#include <FontResources.h>

juce::Font getPanelFont (float height)
{
    // Making a typeface from memory is costly: once per module, released at unload.
    static const juce::Typeface::Ptr panelTypeface =
        juce::Typeface::createSystemTypefaceFor (FontResources::MichromaRegular_ttf,
                                                 (size_t) FontResources::MichromaRegular_ttfSize);

    return juce::Font (panelTypeface).withHeight (height);
}

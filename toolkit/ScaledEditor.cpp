#include "ScaledEditor.h"
#include "WindowSettings.h"

#include <algorithm>

namespace kqr
{

ScaledEditor::ScaledEditor (juce::AudioProcessor& owner,
                            juce::Component& contentToShow,
                            const juce::String& id,
                            double smallest,
                            double largest,
                            double defaultScale)
    : juce::AudioProcessorEditor (owner),
      content (&contentToShow),
      editorId (id),
      minScale (smallest),
      maxScale (largest),
      keepClickable (*this)
{
    baseWidth = content->getWidth();
    baseHeight = content->getHeight();

    addAndMakeVisible (*content);

    constrainer.setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
    constrainer.setSizeLimits (juce::roundToInt (minScale * baseWidth),
                               juce::roundToInt (minScale * baseHeight),
                               juce::roundToInt (maxScale * baseWidth),
                               juce::roundToInt (maxScale * baseHeight));

    setConstrainer (&constrainer);
    setResizable (true, true);

    auto zoom = loadZoom (editorId, defaultScale);
    zoom = zoom < minScale ? minScale : std::min (maxScale, zoom);

    // The editor is still 0 x 0, so this always lays out (and stores the zoom) now.
    setSize (juce::roundToInt (baseWidth * zoom), juce::roundToInt (baseHeight * zoom));
}

ScaledEditor::~ScaledEditor() = default;

void ScaledEditor::resized()
{
    // A host may size the editor without asking the constrainer (JUCE's VST3
    // layer passes a host's size straight on). A window without area keeps the
    // last layout, whose transform can still be inverted, and stores nothing.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The constrainer keeps the height in proportion: the width alone gives the zoom.
    const auto scale = (double) getWidth() / (double) baseWidth;

    content->setTransform (juce::AffineTransform::scale ((float) scale));
    content->setBounds (0, 0, baseWidth, baseHeight);

    // The content fills whatever window the host gives it, but the zoom that
    // the next editor opens at stays within the limits.
    saveZoom (editorId, juce::jlimit (minScale, maxScale, juce::roundToInt (scale * 100.0) / 100.0));
}

} // namespace kqr

/*
 * Checks that the whole editor paints the same pixels through the software renderer as through a
 * context that only forwards to it. It runs at every zoom from 60 to 160 percent, repainting only
 * the screen's area of the window. Then it paints the whole editor at four zooms and writes each
 * result to a PNG.
 */
#include "WindowSettingsSandbox.h"

#include "panel/KolvantireEditor.h"
#include "tests/EditorFrames.h"
#include "tests/JuceDrawnContext.h"
#include "tests/PictureOutput.h"

#include <gtest/gtest.h>

#include <memory>

using screentest::differingPixels;

namespace
{
struct ZoomedEditorPaintTest : ::testing::Test
{
    // The window settings are reset before and after each test, so nothing stored by one run
    // reaches the next.
    void SetUp() override { testsettings::startAfresh(); }
    void TearDown() override { testsettings::startAfresh(); }

    std::unique_ptr<KolvantireProcessor> processor = std::make_unique<KolvantireProcessor>();
};

/** The editor painted as a window paints it, within one area; through the
    software renderer itself, or through a context that only forwards to it,
    so that JUCE resamples the screen's picture. */
juce::Image paintEditor (juce::Component& editor, juce::Rectangle<int> area, bool juceDrawn)
{
    // The image is cleared and sized to the editor's current size, so both paints start from the
    // same pixels.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::LowLevelGraphicsSoftwareRenderer software (image);
    JuceDrawnContext forwarded (software);
    juce::Graphics g (juceDrawn ? static_cast<juce::LowLevelGraphicsContext&> (forwarded) : software);
    g.reduceClipRegion (area);
    editor.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST_F (ZoomedEditorPaintTest, ScreenShowsJucesPictureAtEveryZoom)
{
    editorframes::prepareNoise (*processor);
    KolvantireEditor editor (*processor);
    editorframes::playNoise (*processor, editor);
    auto& screen = editorframes::screenOf (editor);

    for (int percent = 60; percent <= 160; ++percent)
    {
        const auto zoom = percent / 100.0;
        SCOPED_TRACE ("zoom " + juce::String (zoom));
        editor.setSize (juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));

        // A frame repaints the screen's own area of the window.
        const auto frame = editor.getLocalArea (&screen, screen.getLocalBounds());
        EXPECT_EQ (differingPixels (paintEditor (editor, frame, false), paintEditor (editor, frame, true)), 0);
    }

    for (const auto zoom : { 0.6, 0.9, 1.33, 1.6 })
    {
        SCOPED_TRACE ("whole editor at zoom " + juce::String (zoom));
        editor.setSize (juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));

        const auto ours = paintEditor (editor, editor.getLocalBounds(), false);
        EXPECT_EQ (differingPixels (ours, paintEditor (editor, editor.getLocalBounds(), true)), 0);
        // The software renderer's result is written, named after its zoom.
        EXPECT_TRUE (writePng (ours, "editor-noise-zoom-" + juce::String (zoom)));
    }
}

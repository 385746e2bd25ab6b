/*
 * Tests the plugin editor's life and zoom. A Window helper opens the editor through the processor
 * and closes it in host order, and the fixture calls startAfresh before and after each test. The
 * tests cover the default size and resize limits, the panel leaving the editor before it is
 * deleted, and a reopened panel keeping its zoom and parameter values. They also cover one zoom
 * shared by two instances, bad stored zooms and a settings folder that cannot be written.
 */
#include "WindowSettingsSandbox.h"

#include "core/KolvantireProcessor.h"
#include "panel/KolvantireContent.h"
#include "panel/KolvantireEditor.h"

#include <memory>

using namespace testsettings;

namespace
{
/** Opens and closes the editor the way a format layer does: the processor
    knows its active editor and is told before the editor goes. */
struct Window
{
    // Creating through createEditorIfNeeded makes the processor record this editor as its active
    // one, which the first test checks.
    explicit Window (KolvantireProcessor& p) : processor (p), editor (p.createEditorIfNeeded()) {}

    // The processor is told before the delete so it never holds a dangling active-editor pointer;
    // the deletion test checks getActiveEditor is null afterwards.
    ~Window()
    {
        processor.editorBeingDeleted (editor);
        delete editor;
    }

    // Child 0 is taken to be the panel; the cast gives null if it is not, which is why tests
    // assert non-null before using it.
    KolvantireContent* panel() const { return dynamic_cast<KolvantireContent*> (editor->getChildComponent (0)); }

    KolvantireProcessor& processor;
    // Owned raw pointer, freed in the destructor; the class is non-copyable so it is never deleted
    // twice.
    juce::AudioProcessorEditor* editor;

    JUCE_DECLARE_NON_COPYABLE (Window)
};

struct KolvantireEditorTest : ::testing::Test
{
    void SetUp() override { startAfresh(); }
    void TearDown() override { startAfresh(); }

    // Built with the fixture, before SetUp runs, so each test gets its own processor.
    std::unique_ptr<KolvantireProcessor> processor = std::make_unique<KolvantireProcessor>();
};

/** Notes whether the panel had left its editor when its deletion began. */
struct DeletionWatch : juce::ComponentListener
{
    void componentBeingDeleted (juce::Component& c) override
    {
        deleted = true;
        // Null here means the panel had already been removed from the editor when its deletion
        // started.
        parentAtDeletion = c.getParentComponent();
    }

    bool deleted = false;
    juce::Component* parentAtDeletion = nullptr;
};
}

TEST_F (KolvantireEditorTest, FirstWindowShowsThePanelAtTheDefaultZoom)
{
    const Window window (*processor);

    ASSERT_NE (dynamic_cast<KolvantireEditor*> (window.editor), nullptr);
    EXPECT_EQ (&window.editor->processor, processor.get());
    EXPECT_EQ (processor->getActiveEditor(), window.editor);

    // 684 × 612 is 0.9 of the 760 × 680 panel, matching the stored zoom of 0.9.
    EXPECT_EQ (window.editor->getWidth(), 684);
    EXPECT_EQ (window.editor->getHeight(), 612);
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "0.9");

    auto* constrainer = window.editor->getConstrainer();
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 760.0 / 680.0);
    // The limits are 0.6 and 1.6 times the panel: 456 × 408 and 1216 × 1088.
    EXPECT_EQ (juce::Rectangle<int> (constrainer->getMinimumWidth(), constrainer->getMinimumHeight()),
               juce::Rectangle<int> (456, 408));
    EXPECT_EQ (juce::Rectangle<int> (constrainer->getMaximumWidth(), constrainer->getMaximumHeight()),
               juce::Rectangle<int> (1216, 1088));

    // The panel is the editor's own child; JUCE adds its resize corner beside it.
    ASSERT_EQ (window.editor->getNumChildComponents(), 2);
    ASSERT_NE (window.panel(), nullptr);
    // The panel keeps its own 760 × 680 bounds at every zoom; the editor scales it by a transform
    // instead, as the unwritable-folder test shows.
    EXPECT_EQ (window.panel()->getBounds(), juce::Rectangle<int> (0, 0, 760, 680));
    EXPECT_TRUE (window.panel()->isVisible());
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (window.editor->getChildComponent (1)), nullptr);
}

TEST_F (KolvantireEditorTest, PanelIsDeletedAfterItLeftTheEditor)
{
    DeletionWatch watch;

    {
        const Window window (*processor);
        window.panel()->addComponentListener (&watch);
    }

    EXPECT_TRUE (watch.deleted);
    EXPECT_EQ (watch.parentAtDeletion, nullptr);
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}

TEST_F (KolvantireEditorTest, ReopeningBuildsAFreshPanelAtTheRememberedZoom)
{
    auto* bright = processor->parameters.getParameter ("bright");
    // A non-default brightness set before the first window must survive the reopen, so closing the
    // editor does not reset parameters.
    bright->setValueNotifyingHost (bright->convertTo0to1 (5.0f));
    const auto brightValue = bright->getValue();

    {
        const Window window (*processor);
        window.editor->setSize (1000, 895);
        window.panel()->getProperties().set ("firstPanel", true);
    }

    const auto before = backdateFile();
    const Window window (*processor);

    // 1.32 × 760 = 1003.2 and 1.32 × 680 = 897.6; 1003 / 760 is again 1.32, so nothing is written.
    EXPECT_EQ (window.editor->getWidth(), 1003);
    EXPECT_EQ (window.editor->getHeight(), 898);
    EXPECT_EQ (settingsFile().getLastModificationTime(), before);

    ASSERT_NE (window.panel(), nullptr);
    EXPECT_FALSE (window.panel()->getProperties().contains ("firstPanel"));
    EXPECT_EQ (window.panel()->getBounds(), juce::Rectangle<int> (0, 0, 760, 680));
    EXPECT_EQ (bright->getValue(), brightValue);
    EXPECT_NE (brightValue, bright->getDefaultValue());
}

TEST_F (KolvantireEditorTest, TwoInstancesOpenAtOneZoomAndResizeIndependently)
{
    auto other = std::make_unique<KolvantireProcessor>();

    const Window first (*processor);
    // This resize to the maximum becomes the zoom the second instance opens at.
    first.editor->setSize (1216, 1088);

    const Window second (*other);
    EXPECT_EQ (second.editor->getBounds(), juce::Rectangle<int> (0, 0, 1216, 1088));
    EXPECT_EQ (&second.editor->processor, other.get());

    second.editor->setSize (456, 408);
    EXPECT_EQ (first.editor->getBounds(), juce::Rectangle<int> (0, 0, 1216, 1088));
    // 456 / 760 is 0.6: the last resize by either instance is the one stored.
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "0.6");
}

TEST_F (KolvantireEditorTest, BadStoredZoomOpensWithinTheLimits)
{
    // None of these gives a usable zoom, yet each must still open between the width limits with
    // the panel's aspect ratio within 0.003.
    for (const auto* stored : { "big", "nan", "-3", "1e300", "" })
    {
        SCOPED_TRACE (stored);
        useStoredZoom (stored);

        const Window window (*processor);
        EXPECT_GE (window.editor->getWidth(), 456);
        EXPECT_LE (window.editor->getWidth(), 1216);
        EXPECT_NEAR ((double) window.editor->getWidth() / window.editor->getHeight(), 760.0 / 680.0, 0.003);
    }
}

TEST_F (KolvantireEditorTest, UnwritableSettingsFolderStillOpensAndResizes)
{
    blockSettingsFolder();

    const Window window (*processor);
    EXPECT_EQ (window.editor->getWidth(), 684);

    window.editor->setSize (912, 816);
    // 912 / 760 = 1.2, so the panel is scaled by 1.2 even though no settings file is created.
    EXPECT_EQ (window.panel()->getTransform(), juce::AffineTransform::scale ((float) (912.0 / 760.0)));
    EXPECT_FALSE (settingsFile().exists());
}

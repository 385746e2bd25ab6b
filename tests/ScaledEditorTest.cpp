/*
 * Checks the zooming editor made by open(). The zoom stored under "zoom.Kolvantire" sets the
 * opening size as 760 x 680 times the zoom, held to 0.6..1.6. A missing file or key, NaN or
 * infinity gives the default 0.9. Later resizes scale the content only through its transform, and
 * the zoom is stored to two decimals, but only when that stored value changes. Each test begins
 * and ends with startAfresh(), and backdateFile() with writtenSince() tells whether the file was
 * rewritten. A table of hostile files runs the same opening against malformed settings read on a
 * small stack.
 */
#include "HostileXml.h"
#include "WindowSettingsSandbox.h"

#include "core/KolvantireProcessor.h"
#include "toolkit/ScaledEditor.h"

#include <cmath>
#include <memory>

using namespace testsettings;

namespace
{
/** Content laid out once at 760 x 680, with one small child near its bottom
    right to aim clicks at. */
struct Content : juce::Component
{
    // The content is laid out once at 760 x 680, and the editor only ever changes its transform,
    // so these bounds must survive every resize below.
    Content()
    {
        setSize (760, 680);
        // The target spans 700..740 across and 620..660 down in content coordinates, so the
        // content point 720, 640 hits it and 690, 640 falls just beside it.
        target.setBounds (700, 620, 40, 40);
        addAndMakeVisible (target);
    }

    juce::Component target;
};

struct ScaledEditorTest : ::testing::Test
{
    // Resetting at both ends keeps one test's stored zoom from reaching the next.
    void SetUp() override { startAfresh(); }
    void TearDown() override { startAfresh(); }

    std::unique_ptr<kqr::ScaledEditor> open()
    {
        // Limits 0.6 and 1.6 and default 0.9 give the sizes the tests expect: 456 x 408, 1216 x
        // 1088 and 684 x 612.
        return std::make_unique<kqr::ScaledEditor> (*processor, content, "Kolvantire", 0.6, 1.6, 0.9);
    }

    std::unique_ptr<KolvantireProcessor> processor = std::make_unique<KolvantireProcessor>();
    Content content;
};

// Any change of the file's modification time counts as a write, measured against the time
// backdateFile() returned.
bool writtenSince (juce::Time before)
{
    return settingsFile().getLastModificationTime() != before;
}
}

TEST_F (ScaledEditorTest, OpensAtStoredZoomWithinTheRangeAndStoresWhatItShows)
{
    // Values out of range are clamped and written back. Values in range are used as stored and
    // left unwritten unless they carry more than two decimals: 0.937 opens at 712.12 rounded to
    // 712 by 637.16 rounded to 637, then stores 0.94. Text that is not a number opens at 0.6,
    // while NaN and infinity fall back to 0.9.
    const struct { const char* stored; int width, height; const char* after; bool written; } cases[] =
    {
        { "2.0",   1216, 1088, "1.6",  true },
        { "0.3",    456,  408, "0.6",  true },
        { "1.25",   950,  850, "1.25", false },
        { "1.6",   1216, 1088, "1.6",  false },
        { "0.6",    456,  408, "0.6",  false },
        { "0.937",  712,  637, "0.94", true },
        { "big",    456,  408, "0.6",  true },
        { "-3",     456,  408, "0.6",  true },
        { "1e300", 1216, 1088, "1.6",  true },
        { "nan",    684,  612, "0.9",  true },
        { "inf",    684,  612, "0.9",  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("stored ") + c.stored);
        useStoredZoom (c.stored);
        const auto before = backdateFile();

        const auto editor = open();

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (onDisk ("zoom.Kolvantire"), c.after);
        EXPECT_EQ (writtenSince (before), c.written);
    }
}

TEST_F (ScaledEditorTest, WithoutUsableSettingsOpensAtDefaultAndWritesIt)
{
    // The last file is well formed but spells the key in lower case, so the key match is
    // case-sensitive and this file too opens at the default.
    const char* const files[] = { nullptr, "", "garbage <<<", "<PROPERTIES><VALUE name=\"zoom.kolvantire\" val=\"1.5\"/></PROPERTIES>" };

    for (const auto* text : files)
    {
        SCOPED_TRACE (text == nullptr ? "no file" : text);

        if (text == nullptr)
            startAfresh();
        else
            useFileText (text);

        const auto editor = open();

        EXPECT_EQ (editor->getWidth(), 684);
        EXPECT_EQ (editor->getHeight(), 612);
        EXPECT_EQ (onDisk ("zoom.Kolvantire"), "0.9");
    }
}

TEST_F (ScaledEditorTest, SizeLimitsAspectRatioAndChildren)
{
    const auto editor = open();
    auto* constrainer = editor->getConstrainer();

    ASSERT_NE (constrainer, nullptr);
    // Both limits keep the 760 : 680 ratio, 456 x 408 at 0.6 and 1216 x 1088 at 1.6.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 760.0 / 680.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 456);
    EXPECT_EQ (constrainer->getMinimumHeight(), 408);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1216);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1088);
    EXPECT_TRUE (editor->isResizable());

    // The content and JUCE's resize corner, nothing else.
    ASSERT_EQ (editor->getNumChildComponents(), 2);
    EXPECT_EQ (editor->getChildComponent (0), &content);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor->getChildComponent (1)), nullptr);

    // Requests past either limit clamp to that limit, and an off-ratio request lands on the ratio
    // within 0.003.
    editor->setBoundsConstrained ({ 0, 0, 5000, 5000 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1216, 1088));

    editor->setBoundsConstrained ({ 0, 0, 10, 10 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 456, 408));

    editor->setBoundsConstrained ({ 0, 0, 900, 1000 });
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 760.0 / 680.0, 0.003);
    EXPECT_GE (editor->getWidth(), 456);
    EXPECT_LE (editor->getWidth(), 1216);
}

TEST_F (ScaledEditorTest, HostResizeScalesTheContentAndStoresTwoDecimals)
{
    const auto editor = open();

    // 1000 / 760 is 1.3158, stored as 1.32; the content keeps its own 760 x 680 bounds and only
    // its transform grows.
    editor->setSize (1000, 895);

    EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale ((float) (1000.0 / 760.0)));
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 760, 680));
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "1.32");

    // 1002 / 760 is 1.318…: the same two-decimal zoom, so the file stays as it is.
    const auto before = backdateFile();
    editor->setSize (1002, 897);
    editor->setSize (1000, 895);
    EXPECT_FALSE (writtenSince (before));

    // At the upper limit the zoom is exactly 1.6 and is stored as 1.6.
    editor->setSize (1216, 1088);
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "1.6");
}

TEST_F (ScaledEditorTest, HostSizesPastTheConstrainerStoreOnlyZoomsWithinTheLimits)
{
    // JUCE's VST3 layer holds the editor in a wrapper component and sets its
    // bounds to whatever size the host asks for, without the constrainer.
    juce::Component wrapper;
    auto editor = open();
    wrapper.addAndMakeVisible (*editor);

    // A zero or negative side leaves both the stored zoom and the transform as they were. Other
    // sizes scale the content by width / 760 even past the limits, while the stored zoom is
    // clamped to 0.6..1.6. The second 0 x 0 row checks that the scale from 100000 wide is kept.
    const struct { int width, height; const char* stored; double scale; } cases[] = {
        { 0,      0,      "0.9",  684.0 / 760.0 },
        { -20,    -20,    "0.9",  684.0 / 760.0 },
        { 684,    0,      "0.9",  684.0 / 760.0 },
        { 0,      612,    "0.9",  684.0 / 760.0 },
        { 1,      1,      "0.6",  1.0 / 760.0 },
        { 300,    268,    "0.6",  300.0 / 760.0 },
        { 100000, 100000, "1.6",  100000.0 / 760.0 },
        { 0,      0,      "1.6",  100000.0 / 760.0 },
        { 2000,   1790,   "1.6",  2000.0 / 760.0 },
        { 1000,   895,    "1.32", 1000.0 / 760.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setBounds (0, 0, c.width, c.height);

        EXPECT_EQ (onDisk ("zoom.Kolvantire"), c.stored);
        EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale ((float) c.scale));
        EXPECT_FALSE (content.getTransform().isSingularity());

        // The point mapped back through the transform must stay finite in every row, the tiny 1 x
        // 1 scale included.
        const auto inContent = content.getLocalPoint (editor.get(), juce::Point<float> (10.0f, 10.0f));
        EXPECT_TRUE (std::isfinite (inContent.x) && std::isfinite (inContent.y));
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 760, 680));
    }

    // The next editor opens within the limits, at what was stored last.
    editor.reset();
    editor = open();
    // The last stored zoom is 1.32, and 760 x 1.32 = 1003.2 rounds to 1003.
    EXPECT_EQ (editor->getWidth(), 1003);
}

TEST_F (ScaledEditorTest, ContentKeepsItsBoundsAndClicksArriveInItsCoordinates)
{
    const auto editor = open();
    editor->setVisible (true);

    for (const auto width : { 456, 684, 760, 1000, 1216 })
    {
        SCOPED_TRACE (width);
        // Heights follow the 760 : 680 ratio: 1000 wide gives 894.7, rounded to 895.
        editor->setSize (width, juce::roundToInt (width * 680.0 / 760.0));
        const auto scale = width / 760.0;

        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 760, 680));

        // The target's centre, 720, 640, scaled into window coordinates must map back to itself
        // within 0.01.
        const auto windowPoint = juce::Point<double> (720.0, 640.0) * scale;
        const auto local = content.getLocalPoint (editor.get(), windowPoint.toFloat());
        EXPECT_NEAR (local.x, 720.0f, 0.01f);
        EXPECT_NEAR (local.y, 640.0f, 0.01f);

        EXPECT_EQ (editor->getComponentAt (windowPoint.roundToInt()), &content.target);
        EXPECT_EQ (editor->getComponentAt ((juce::Point<double> (690.0, 640.0) * scale).roundToInt()), &content);
    }
}

TEST_F (ScaledEditorTest, ClosingLeavesTheContentAndTheFileAlone)
{
    auto editor = open();
    // 912 / 760 = 1.2, so 1.2 is stored before closing; backdating afterwards shows that
    // destroying the editor writes nothing.
    editor->setSize (912, 816);
    const auto before = backdateFile();

    editor.reset();

    EXPECT_EQ (content.getParentComponent(), nullptr);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 760, 680));
    EXPECT_FALSE (writtenSince (before));
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "1.2");
}

TEST_F (ScaledEditorTest, UnwritableSettingsFolderStillOpensAndResizes)
{
    blockSettingsFolder();

    // Opening and resizing must still work when nothing can be written, and the file never
    // appears.
    auto editor = open();
    EXPECT_EQ (editor->getWidth(), 684);
    EXPECT_EQ (editor->getHeight(), 612);

    editor->setSize (1000, 895);
    EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale ((float) (1000.0 / 760.0)));
    EXPECT_FALSE (settingsFile().exists());

    // Not on disk, but this process still remembers it.
    editor.reset();
    editor = open();
    EXPECT_EQ (editor->getWidth(), 1003);
    // 680 x 1.32 = 897.6 rounds to 898.
    EXPECT_EQ (editor->getHeight(), 898);
}

//==============================================================================
TEST_F (ScaledEditorTest, TheHostileTablesEntryIsReadFromAPlainFile)
{
    // What every hostile settings file carries: were any let through, its test would show it.
    useFileBytes ("<PROPERTIES>" + hostile::settingsEntry + "</PROPERTIES>");
    const auto editor = open();
    // 1140 is 760 x 1.5, so the entry every hostile file carries holds a zoom of 1.5 under the key
    // the editor reads.
    EXPECT_EQ (editor->getWidth(), 1140);
}

struct HostileSettings : ScaledEditorTest, ::testing::WithParamInterface<hostile::Text> {};

TEST_P (HostileSettings, StoreStartsEmptyEditorOpensAtDefaultAndFileIsWrittenAnew)
{
    const auto text = GetParam().make ("PROPERTIES", hostile::settingsEntry);

    // A module loaded now makes its store from this file, here on a small stack.
    putFileBytes (text);
    std::unique_ptr<juce::PropertiesFile> fresh;
    // A store made from the hostile file must finish on the small stack, hold nothing and leave no
    // settings file behind.
    EXPECT_TRUE (hostile::runOnSmallStack ([&] { fresh = kqr::makeWindowSettingsFile(); }));
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (fresh->getAllProperties().size() == 0);
    EXPECT_FALSE (settingsFile().exists());

    // The store of this module reads it again, and the first editor opens.
    useFileBytes (text);
    EXPECT_TRUE (kqr::windowSettings().getAllProperties().size() == 0);

    // Nothing of the 1.5 entry survives: the editor opens at the 0.9 default and writes it.
    const auto editor = open();
    EXPECT_EQ (editor->getWidth(), 684);
    EXPECT_EQ (editor->getHeight(), 612);
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "0.9");
}

// Each entry of hostile::texts becomes one case, named by hostile::nameOf.
INSTANTIATE_TEST_SUITE_P (Table, HostileSettings, ::testing::ValuesIn (hostile::texts), hostile::nameOf);

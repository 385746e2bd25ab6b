/*
 * Tests the front panel on its own and inside the editor: where its nine children sit, the artwork
 * it paints, the backdrop image its screen keeps, the logo, and how knob moves reach the screen's
 * readout. KolvantireContentProbe gives the tests the panel's tube, logo and knobs, and TubeProbe
 * then opens the tube's message and backdrop state. Every test builds a panel or editor on a fresh
 * processor from the fixture, and parameter changes from the host are only seen after pump() runs
 * the message loop.
 */
#include "ControlTestSupport.h"
#include "TubeProbe.h"
#include "WindowSettingsSandbox.h"

#include "core/KolvantireProcessor.h"
#include "panel/KolvantireContent.h"
#include "panel/KolvantireEditor.h"

#include <algorithm>
#include <memory>

// Hands tests direct references into a panel: its screen, its logo image and its four step knobs
// in the order size, sweep, bright, focus, the same order as the parameter ids used in
// AutomationMovesKnobsWithoutAReadout. The tube and logo references are set from content, so
// content must stay declared above them.
struct KolvantireContentProbe
{
    explicit KolvantireContentProbe (KolvantireContent& c) : content (c) {}

    KolvantireContent& content;
    Tube& tube = content.tube;
    juce::Image& logo = content.logo;
    controls::StepKnob* knobs[4] { &content.sizeKnob, &content.sweepKnob, &content.brightKnob, &content.focusKnob };
};

namespace
{
struct FrontPanelTest : ::testing::Test
{
    // Window settings are wiped both before and after each test, so sizes saved by one editor
    // cannot leak into the next test.
    void SetUp() override { testsettings::startAfresh(); }
    void TearDown() override { testsettings::startAfresh(); }

    std::unique_ptr<KolvantireProcessor> processor = std::make_unique<KolvantireProcessor>();

    // Parameter changes made through the host side reach the knobs and the screen asynchronously;
    // 30 ms of dispatch lets those messages arrive before anything is checked.
    void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    /** The panel's own artwork at its base size, without the children. */
    static juce::Image paintedPanel (KolvantireContent& panel)
    {
        // A cleared 760 by 680 ARGB image: calling paint directly draws only the panel itself, and
        // any pixel it leaves alone keeps alpha 0.
        juce::Image image (juce::Image::ARGB, 760, 680, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        panel.paint (g);
        return image;
    }
};
} // namespace

TEST_F (FrontPanelTest, ChildrenAreInPlaceRightAfterConstruction)
{
    KolvantireContent panel (*processor);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 760, 680));

    // In adding order: later children lie above earlier ones.
    const juce::Rectangle<int> expected[] = {
        { 58, 50, 644, 483 },                                           // screen
        { 60, 598, 86, 70 },                                            // power lever
        { 634, 598, 72, 70 },                                           // display slide
        { 179, 606, 53, 53 }, { 246, 606, 53, 53 }, { 313, 606, 53, 53 }, { 380, 606, 53, 53 },  // knobs
        { 457, 598, 66, 70 },                                           // hold lever
        { 543, 600, 65, 65 },                                           // channel dial
    };

    // Nine children: the screen, two levers, the display slide, four knobs and the channel dial.
    ASSERT_EQ (panel.getNumChildComponents(), 9);

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (panel.getChildComponent (i)->getBounds(), expected[i]) << "child " << i;
        EXPECT_TRUE (panel.getChildComponent (i)->isVisible());
    }

    // The screen must be child 0, since editorframes::screenOf finds the tube by taking the
    // panel's first child.
    EXPECT_NE (dynamic_cast<Tube*> (panel.getChildComponent (0)), nullptr);
}

TEST_F (FrontPanelTest, BackdropIsThePanelsOwnPaintingUnderTheScreen)
{
    KolvantireContent panel (*processor);
    // The backdrop is the same size as the screen's bounds, 644 by 483.
    const auto backdrop = TubeProbe (KolvantireContentProbe (panel).tube).backdropImage;
    ASSERT_EQ (backdrop.getBounds(), juce::Rectangle<int> (0, 0, 644, 483));

    // The same drawing at another origin: gradients may land one step apart,
    // nothing more, and the screen's origin itself matches exactly.
    const auto painted = paintedPanel (panel);
    // The screen's top-left corner sits at (58, 50) on the panel, so backdrop (0, 0) must equal
    // painted pixel (58, 50) exactly.
    EXPECT_EQ (backdrop.getPixelAt (0, 0), painted.getPixelAt (58, 50));

    int differing = 0;

    for (int y = 0; y < 483; ++y)
        for (int x = 0; x < 644; ++x)
        {
            const auto a = backdrop.getPixelAt (x, y), b = painted.getPixelAt (x + 58, y + 50);
            // The largest difference over the four channels; up to 1 is allowed for gradient
            // rounding, anything more is counted.
            const auto apart = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            differing += apart > 1 ? 1 : 0;
        }

    EXPECT_EQ (differing, 0);

    // The recess fills it but for the four corners, where the bezel shows.
    const auto recess = juce::Colour (0xff0a0a09);
    // The centre, points near the left, right, top and bottom edges, and (30, 30) all lie in the
    // recess.
    for (const auto& p : { juce::Point<int> (322, 241), { 10, 241 }, { 633, 241 }, { 322, 2 }, { 322, 480 }, { 30, 30 } })
        EXPECT_EQ (backdrop.getPixelAt (p.x, p.y), recess) << p.toString();

    // The four extreme corners fall outside the rounded recess.
    for (const auto& p : { juce::Point<int> (0, 0), { 643, 0 }, { 0, 482 }, { 643, 482 } })
        EXPECT_NE (backdrop.getPixelAt (p.x, p.y), recess) << p.toString();
}

TEST_F (FrontPanelTest, PaintsTheCaseStripAndLogoWhereTheyBelong)
{
    KolvantireContent panel (*processor);
    const auto image = paintedPanel (panel);

    // Corners of the case stay unpainted; the accent line runs along the strip's foot.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (759, 679).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (380, 666), juce::Colour (0xffe08a22));
    EXPECT_EQ (image.getPixelAt (40, 667), juce::Colour (0xffe08a22));

    // Ventilation slots on both sides: the last row is at 410, none at 420.
    auto slotAt = [&image] (int x, int y)
    {
        // A slot is found when the pixel 2 rows below y is darker by more than 0.02 than the pixel
        // 7 rows below.
        return image.getPixelAt (x, y + 2).getBrightness() + 0.02f < image.getPixelAt (x, y + 7).getBrightness();
    };

    for (const int x : { 15, 745 })
    {
        EXPECT_TRUE (slotAt (x, 140));
        EXPECT_TRUE (slotAt (x, 410));
        EXPECT_FALSE (slotAt (x, 420));
        EXPECT_FALSE (slotAt (x, 130));
    }

    // Separators: dark line at 156 with a lighter one beside it.
    EXPECT_LT (image.getPixelAt (156, 630).getBrightness(), image.getPixelAt (157, 630).getBrightness());

    // The logo's light ink lands inside its box at (86, 550, 82, 19) and nowhere left of it.
    int logoInk = 0;
    for (int y = 550; y < 569; ++y)
        for (int x = 86; x < 168; ++x)
            logoInk += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    EXPECT_GT (logoInk, 60);
    // Column 84 lies just left of the logo box, which starts at x = 86, so no bright ink may reach
    // it.
    for (int y = 545; y < 575; ++y)
        EXPECT_LT (image.getPixelAt (84, y).getBrightness(), 0.3f);
}

TEST_F (FrontPanelTest, LogoIsTheWordmarkAtItsSizeOrNothing)
{
    KolvantireContent panel (*processor);
    const auto& logo = KolvantireContentProbe (panel).logo;
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 164, 38));
    EXPECT_EQ (logo.getFormat(), juce::Image::ARGB);

    // Empty text, non-XML text and XML with no drawable shape must each give a null image, not a
    // broken one.
    for (const auto* bad : { "", "not xml at all", "<html><body/></html>" })
        EXPECT_TRUE (renderLogo (bad).isNull()) << bad;

    // A panel whose wordmark could not be made paints all the same, only without the logo.
    const auto withLogo = paintedPanel (panel);
    // Clearing the logo makes the panel paint the case without it, and the comparison below shows
    // that only the logo box changes.
    KolvantireContentProbe (panel).logo = {};
    const auto withoutLogo = paintedPanel (panel);
    const juce::Rectangle<int> logoBox (86, 550, 82, 19);
    int changedInBox = 0, changedElsewhere = 0;

    for (int y = 0; y < 680; ++y)
        for (int x = 0; x < 760; ++x)
            if (withLogo.getPixelAt (x, y) != withoutLogo.getPixelAt (x, y))
                ++(logoBox.contains (x, y) ? changedInBox : changedElsewhere);

    EXPECT_GT (changedInBox, 60);
    EXPECT_EQ (changedElsewhere, 0);
}

TEST_F (FrontPanelTest, KnobReadoutsReachTheScreenAndReplaceEachOther)
{
    KolvantireContent panel (*processor);
    KolvantireContentProbe probe (panel);
    TubeProbe screen (probe.tube);

    // Index 6 of the sweep knob gives the 20 ms/div roll setting, and the readout is held for 1.8
    // seconds.
    probe.knobs[1]->setIndex (6, true);
    EXPECT_EQ (screen.message, "Sweep 20 ms/div, roll");
    EXPECT_DOUBLE_EQ (screen.messageCountdown, 1.8);

    // The countdown is lowered first, so the check shows that a second knob's readout resets the
    // countdown to 1.8 rather than leaving 0.7.
    screen.messageCountdown = 0.7;
    probe.knobs[0]->setIndex (7, true);
    EXPECT_EQ (screen.message, "Size 2.8x, top -9 dB");
    EXPECT_DOUBLE_EQ (screen.messageCountdown, 1.8);

    // Through the mouse too: a drag upwards on the focus knob.
    controltest::SyntheticMouse mouse (*probe.knobs[3]);
    // Pressing at y = 30 and dragging to y = 0 moves the mouse 30 pixels upward.
    mouse.down (30.0f);
    mouse.drag (0.0f);
    mouse.up (0.0f);
    EXPECT_TRUE (screen.message.startsWith ("Focus ")) << screen.message;
}

TEST_F (FrontPanelTest, AutomationMovesKnobsWithoutAReadout)
{
    const char* ids[4] { "size", "sweep", "bright", "focus" };

    KolvantireContent panel (*processor);
    KolvantireContentProbe probe (panel);
    TubeProbe screen (probe.tube);
    juce::Image before[4];

    for (int k = 0; k < 4; ++k)
        before[k] = controltest::render (*probe.knobs[k], 1.0f);

    // The host moves each parameter to the other end of its range.
    auto target = [] (juce::RangedAudioParameter* p) { return p->getValue() > 0.5f ? 0.0f : 1.0f; };
    float targets[4] {};

    for (int k = 0; k < 4; ++k)
    {
        auto* p = processor->parameters.getParameter (ids[k]);
        targets[k] = target (p);
        p->setValueNotifyingHost (targets[k]);
    }

    // After the pump the knobs have followed the parameters, but no readout was set and its
    // countdown stayed at 0.
    pump();
    EXPECT_TRUE (screen.message.isEmpty()) << screen.message;
    EXPECT_EQ (screen.messageCountdown, 0.0);

    // Each knob now looks as a knob made at that value does, and no longer as it did.
    auto other = std::make_unique<KolvantireProcessor>();

    for (int k = 0; k < 4; ++k)
        other->parameters.getParameter (ids[k])->setValueNotifyingHost (targets[k]);

    // A second panel, built on a processor whose parameters already hold the targets, shows how
    // each knob should look.
    KolvantireContent reference (*other);

    for (int k = 0; k < 4; ++k)
    {
        const auto after = controltest::render (*probe.knobs[k], 1.0f);
        EXPECT_FALSE (controltest::samePixels (after, before[k])) << ids[k] << " did not move";
        EXPECT_TRUE (controltest::samePixels (after, controltest::render (*KolvantireContentProbe (reference).knobs[k], 1.0f)))
            << ids[k] << " is not where the parameter is";
    }
}

TEST_F (FrontPanelTest, ZoomChangesNeitherLayOutNorRepaintTheBackdrop)
{
    auto* editor = processor->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    auto* panel = dynamic_cast<KolvantireContent*> (editor->getChildComponent (0));
    ASSERT_NE (panel, nullptr);

    TubeProbe screen (KolvantireContentProbe (*panel).tube);
    // The address of the backdrop's pixel data is kept so later checks can tell whether the
    // backdrop was rendered again.
    const auto* backdropPixels = screen.backdropImage.getPixelData();

    for (const auto zoom : { 0.6, 1.0, 1.6, 0.9 })
    {
        // At zoom 0.6 the editor becomes 456 by 408, yet the panel keeps its 760 by 680 bounds.
        editor->setSize (juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 760, 680));
        EXPECT_EQ (screen.backdropImage.getPixelData(), backdropPixels) << "backdrop rendered again at zoom " << zoom;
        EXPECT_EQ (panel->getChildComponent (0)->getBounds(), juce::Rectangle<int> (58, 50, 644, 483));
    }

    // The processor is told first, so it drops its pointer to the editor before the editor is
    // deleted.
    processor->editorBeingDeleted (editor);
    delete editor;
}

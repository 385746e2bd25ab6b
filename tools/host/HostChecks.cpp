/*
 * Runs the test host's checks on a loaded VST3 module, each one reported through Host::expect,
 * which prints it and adds failures to the shared count in Host. Host::load must succeed first,
 * since createInstance builds every instance from the description load keeps. Most checks make
 * fresh instances, so one check's parameter changes do not reach the next. The parameter,
 * typed-text, audio and state checks need no window. runEditor starts an AudioThread, then opens
 * editors in EditorWindows and pumps the message loop between steps, so resizes and settings
 * writes have happened before they are read.
 */
#include "HostChecks.h"
#include "HostSupport.h"
#include "Snapshot.h"
#include "TestSignal.h"

#include <cmath>
#include <iostream>
#include <limits>

// Asks the VST3 format for every plug-in type in the bundle and keeps the first as the description
// every later createInstance uses. It returns false only when none is found; identity checks that
// fail are counted through expect but still return true, so the remaining checks run on whatever
// was loaded.
bool Host::load (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        std::cerr << "no VST3 plug-in found in " << bundle.getFullPathName() << "\n";
        return false;
    }

    description = *found[0];
    expect (found.size() == 1, "the bundle holds one plug-in");
    expect (description.name == "KOLVANTIRE", "plug-in name is KOLVANTIRE (" + description.name + ")");
    expect (description.manufacturerName == "zorvath", "vendor is zorvath (" + description.manufacturerName + ")");
    expect (description.version == "1.0.3", "version is 1.0.3 (" + description.version + ")");
    expect (description.category == "Fx|Analyzer", "category is Fx|Analyzer (" + description.category + ")");
    expect (! description.isInstrument, "not an instrument");
    return true;
}

// Builds a new instance from the kept description, so load must have found one first. A null
// result is already counted as a failure here, which is why callers just return when they get
// null.
std::unique_ptr<juce::AudioPluginInstance> Host::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    // The format's error text is appended only when it gave one, so a success reads 'instance
    // created' with no empty brackets.
    expect (instance != nullptr, "instance created" + (error.isEmpty() ? juce::String() : " (" + error + ")"));
    return instance;
}

// Returns ok unchanged, so callers can write if (! host.expect (...)) to skip work that depends on
// the check.
bool Host::expect (bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;

    if (! ok)
        ++failures;

    return ok;
}

//==============================================================================
namespace
{
// One row per plug-in parameter: its name, the text it shows at default, and that default as a
// normalised value in 0..1.
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
    float normalisedDefault;
};

// Row i is compared with host parameter i, so the order here must match the plug-in's parameter
// order. A stepped default is step / (steps - 1): Size is step 4 of 9 (4/8 = 0.5), Sweep step 3 of
// 9 (3/8 = 0.375), Focus step 4 of 8 (4/7).
const ExpectedParameter expectedParameters[] = {
    { "Size",    "1.0x, top 0 dB", 0.5f },
    { "Sweep",   "2 ms/div",       0.375f },
    { "Bright",  "5 / 8",          4.0f / 7.0f },
    { "Focus",   "5 / 8",          4.0f / 7.0f },
    { "Hold",    "Off",            0.0f },
    { "Channel", "1",              0.0f },
    { "Display", "Wave",           0.0f },
    { "Power",   "On",             1.0f },
};
} // namespace

// Checks each parameter's name, default text, normalised default and automation on a fresh
// instance, then reads the value text of every step of the stepped ones.
void checkParameters (Host& host)
{
    std::cout << "parameters\n";
    auto instance = host.createInstance();

    if (instance == nullptr)
        return;

    const auto& params = instance->getParameters();

    // The eight of the plug-in, then the bypass switch the format layer adds.
    host.expect (params.size() == 9, "nine host parameters (" + juce::String (params.size()) + ")");

    // jmin keeps the index inside both the parameter list and the eight-row table when the plug-in
    // reports fewer parameters.
    for (int i = 0; i < juce::jmin (8, params.size()); ++i)
    {
        auto* p = params[i];
        const auto& e = expectedParameters[i];
        std::cout << "        " << p->getName (100) << " = " << p->getCurrentValueAsText() << " (default "
                  << p->getDefaultValue() << ", " << p->getNumSteps() << " steps)\n";
        host.expect (p->getName (100) == e.name, juce::String ("parameter ") + juce::String (i) + " is " + e.name);
        host.expect (p->getCurrentValueAsText() == e.defaultText, juce::String (e.name) + " starts at " + e.defaultText);
        host.expect (std::abs (p->getDefaultValue() - e.normalisedDefault) < 1.0e-6f,
                     juce::String (e.name) + " default " + juce::String (e.normalisedDefault));
        host.expect (p->isAutomatable(), juce::String (e.name) + " is automatable");
    }

    // Only asked when a ninth parameter exists; the count check above has already reported its
    // absence.
    if (params.size() > 8)
        host.expect (params[8]->getName (100) == "Bypass", "the last parameter is Bypass (" + params[8]->getName (100) + ")");

    // Every step of the stepped parameters shows its value text in the host.
    const std::pair<const char*, juce::StringArray> steps[] = {
        { "Size", { "0.25x, top +12 dB", "0.35x, top +9 dB", "0.50x, top +6 dB", "0.71x, top +3 dB", "1.0x, top 0 dB",
                    "1.4x, top -3 dB", "2.0x, top -6 dB", "2.8x, top -9 dB", "4.0x, top -12 dB" } },
        { "Sweep", { "0.2 ms/div", "0.5 ms/div", "1 ms/div", "2 ms/div", "5 ms/div", "10 ms/div", "20 ms/div, roll",
                     "50 ms/div, roll", "100 ms/div, roll" } },
        { "Focus", { "Soft", "2 / 8", "3 / 8", "4 / 8", "5 / 8", "6 / 8", "7 / 8", "Sharp" } },
        { "Channel", { "1", "2", "3", "4", "5", "6", "U" } },
        { "Display", { "Wave", "X-Y", "Lab" } },
    };

    // A name the plug-in lacks is skipped here without a failure; the name checks above already
    // report it.
    for (const auto& [name, texts] : steps)
        if (auto* p = parameterNamed (*instance, name))
            for (int i = 0; i < texts.size(); ++i)
            {
                // Step i of n sits at i / (n - 1), e.g. Channel's "U" at 6 / 6 = 1.0 and Display's
                // "X-Y" at 1 / 2 = 0.5; the limit of 1024 lets long texts come back whole.
                const auto shown = p->getText ((float) i / (float) (texts.size() - 1), 1024);
                host.expect (shown == texts[i], juce::String (name) + " step " + juce::String (i) + " reads '" + shown + "'");
            }
}

// Applies the value getValueForText returns for each typed text, as a host's entry field would,
// and compares what the parameter then shows. All cases run on one instance in table order, and
// each one sets its parameter again before reading it.
void checkTypedTexts (Host& host)
{
    std::cout << "typed texts\n";
    auto instance = host.createInstance();

    if (instance == nullptr)
        return;

    // Besides exact step texts, the cases cover bare numbers, a number too long for any number
    // type, leading and trailing spaces, capitals and unrecognised words. The third column is the
    // text the plug-in must show afterwards; for example, Sweep typed as 'junk' must land on its
    // first step.
    const struct { const char* name; const char* typed; const char* shown; } cases[] = {
        { "Size", "2.8x, top -9 dB", "2.8x, top -9 dB" }, { "Size", "0.6", "0.71x, top +3 dB" }, { "Size", "inf", "4.0x, top -12 dB" },
        { "Sweep", "20 ms/div, roll", "20 ms/div, roll" }, { "Sweep", "7", "5 ms/div" }, { "Sweep", "junk", "0.2 ms/div" },
        { "Bright", "  4 / 8", "4 / 8" }, { "Bright", "99999999999999999999", "8 / 8" }, { "Focus", " SHARP ", "Sharp" },
        { "Focus", "medium", "Soft" }, { "Hold", "yes", "On" }, { "Hold", "0.9", "Off" }, { "Power", "off", "Off" },
        { "Channel", "U", "U" }, { "Display", "X-Y", "X-Y" },
    };

    for (const auto& c : cases)
    {
        if (auto* p = parameterNamed (*instance, c.name))
        {
            p->setValueNotifyingHost (p->getValueForText (c.typed));
            const auto shown = p->getCurrentValueAsText();
            host.expect (shown == c.shown, juce::String (c.name) + ": typed '" + c.typed + "' shows '" + shown + "'");
        }
        else
        {
            // Unlike the steps loop in checkParameters, a missing parameter counts as a failure
            // here.
            host.expect (false, juce::String ("no parameter ") + c.name);
        }
    }
}

//==============================================================================
namespace
{
// A block of the test signal with the awkward values a host may deliver mixed in.
void fillBlock (juce::AudioBuffer<float>& buffer, TestSignal& signal, int blockIndex)
{
    // Seven values cycled one per block: NaN, both infinities, a denormal, negative zero and two
    // values far outside ±1.
    const float awkward[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e-42f, -0.0f, 12.5f, -300.0f };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        float l, r;
        signal.next (l, r);
        buffer.setSample (0, i, l);

        if (buffer.getNumChannels() > 1)
            buffer.setSample (1, i, r);
    }

    // The awkward sample goes on channel 0 at (blockIndex × 7) mod the block size, so it moves
    // through the block: with 333 frames, block 19 puts it at 133; with one frame it is always at
    // 0.
    const auto spot = (blockIndex * 7) % buffer.getNumSamples();
    buffer.setSample (0, spot, awkward[blockIndex % 7]);
}
} // namespace

// For each layout and rate, plays 20 blocks at each of five block sizes, 100 blocks in all. Every
// output must match its input bit for bit, with no MIDI produced.
void checkAudioPassesThrough (Host& host)
{
    std::cout << "audio\n";

    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            // A new instance per layout and rate, prepared with 4096, the largest block size used
            // below. A null instance ends the whole check, since createInstance has already
            // counted it.
            auto instance = host.createInstance (rate, 4096);

            if (instance == nullptr)
                return;

            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (layout);
            buses.outputBuses.add (layout);

            // A refused layout is counted and that rate is skipped, as its audio would not run in
            // the layout being tested.
            if (! host.expect (instance->setBusesLayout (buses), layout.getDescription() + " layout accepted"))
                continue;

            bool allSame = true;
            int blocks = 0;

            for (const int blockSize : { 1, 32, 333, 512, 4096 })
            {
                // Re-prepared for each block size and given a fresh TestSignal, so each size
                // starts from the same signal.
                instance->prepareToPlay (rate, blockSize);
                TestSignal signal { rate };

                for (int b = 0; b < 20; ++b, ++blocks)
                {
                    juce::AudioBuffer<float> buffer (layout.size(), blockSize);
                    fillBlock (buffer, signal, b);
                    // The copy is taken after fillBlock, so the awkward value is part of what must
                    // come back unchanged.
                    const juce::AudioBuffer<float> before (buffer);
                    juce::MidiBuffer midi;
                    instance->processBlock (buffer, midi);
                    // sameBits compares bytes, so a NaN returned as the same NaN passes while a
                    // -0.0 turned into 0.0 fails; any MIDI output also fails this layout and rate.
                    allSame = allSame && sameBits (buffer, before) && midi.isEmpty();
                }

                instance->releaseResources();
            }

            host.expect (allSame, layout.getDescription() + " at " + juce::String (rate) + " Hz: " + juce::String (blocks)
                                      + " blocks of 1 to 4096 frames come out bit for bit as they went in");
        }
    }

    // A layout the plug-in does not take is refused, not half applied.
    auto instance = host.createInstance();

    if (instance != nullptr)
    {
        juce::AudioProcessor::BusesLayout mixed;
        mixed.inputBuses.add (juce::AudioChannelSet::mono());
        mixed.outputBuses.add (juce::AudioChannelSet::stereo());
        host.expect (! instance->checkBusesLayoutSupported (mixed), "mono in with stereo out is refused");
    }
}

// Sets every parameter away from its default on one instance, saves its state and restores it into
// a second, which must show the same texts and save the same bytes. The second is then fed random
// and crafted states, and its saved state must stay as it was.
void checkStateRoundTrip (Host& host)
{
    std::cout << "state\n";
    auto first = host.createInstance();
    auto second = host.createInstance();

    if (first == nullptr || second == nullptr)
        return;

    // Each text differs from its default in expectedParameters, so a restore that fell back to
    // defaults fails the per-parameter checks below.
    const std::pair<const char*, const char*> settings[] = {
        { "Size", "2.8x, top -9 dB" }, { "Sweep", "50 ms/div, roll" }, { "Bright", "2 / 8" }, { "Focus", "Sharp" },
        { "Hold", "On" }, { "Channel", "U" }, { "Display", "Lab" }, { "Power", "Off" },
    };

    for (const auto& [name, text] : settings)
        if (auto* p = parameterNamed (*first, name))
            p->setValueNotifyingHost (p->getValueForText (text));

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    host.expect (saved.getSize() > 0, "state saved (" + juce::String ((int) saved.getSize()) + " bytes)");

    second->setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& [name, text] : settings)
        if (auto* p = parameterNamed (*second, name))
            host.expect (p->getCurrentValueAsText() == text, juce::String ("restored ") + name + " is " + p->getCurrentValueAsText());

    juce::MemoryBlock resaved;
    second->getStateInformation (resaved);
    // Byte equality means the round trip keeps everything the plug-in writes, not just the eight
    // values read above.
    host.expect (resaved == saved, "the restored instance saves the same state");

    // Garbage from a broken project changes nothing.
    juce::MemoryBlock junk (777);
    // Seed 3 makes the 777 random bytes the same on every run, so a failure can be reproduced.
    juce::Random (3).fillBitsRandomly (junk.getData(), junk.getSize());
    second->setStateInformation (junk.getData(), (int) junk.getSize());
    juce::MemoryBlock afterJunk;
    second->getStateInformation (afterJunk);
    host.expect (afterJunk == saved, "a state of random bytes changes nothing");

    // A preset whose document type declares an entity that refers to itself, as
    // the plug-in's own blob inside the VST3 state a host keeps: XML parsers
    // that expand entities recurse on it until the stack runs out.
    const juce::String entityLoop = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE KOLVANTIRE [<!ENTITY loop \"x&loop;\">]>\n"
                                    "<KOLVANTIRE><PARAM id='bright' value='5'/>&loop;</KOLVANTIRE>";
    // The blob is a four-byte tag, the text's byte count, the text and a terminating zero byte.
    // setComponentState then wraps it as the instance's component state, the way the host keeps
    // it.
    juce::MemoryOutputStream pluginBlob;
    pluginBlob.write ("VC2!", 4);
    pluginBlob.writeInt ((int) entityLoop.getNumBytesAsUTF8());
    pluginBlob << entityLoop;
    pluginBlob.writeByte (0);

    setComponentState (*second, pluginBlob.getMemoryBlock());
    juce::MemoryBlock afterHostile;
    second->getStateInformation (afterHostile);
    // The state must still equal the first saved one, so the blob has to be refused whole.
    host.expect (afterHostile == saved, "a state whose entity refers to itself changes nothing");
}

//==============================================================================
namespace
{
/** Where the plug-in remembers its editor's zoom for this user (HOME). */
juce::File windowSettingsFile()
{
    // Lies under the user's application data folder, so whether checkEditorZoom sees fresh
    // settings depends on the HOME the host runs with.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("vuduvoze")
        .getChildFile ("Window.settings");
}

/** The zoom text the settings file on disk holds, as another process reads it. */
juce::String storedZoom()
{
    // Parses the file on each call rather than asking the plug-in, so a zoom only counts once it
    // has been written to disk.
    if (const auto xml = juce::parseXMLIfTagMatches (windowSettingsFile(), "PROPERTIES"))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "zoom.Kolvantire")
                return value->getStringAttribute ("val");

    // Returned when the file is absent or unreadable, has another root tag or holds no zoom entry;
    // it then appears in the check's message.
    return "(none)";
}

juce::String sizeText (juce::Component& c)
{
    return juce::String (c.getWidth()) + " x " + juce::String (c.getHeight());
}

/** The editor's zoom as the user sees it: the size it opens at on a fresh
    settings folder, a resize through the host reaching the settings file, and
    another instance opening at that zoom. */
void checkEditorZoom (Host& host, juce::AudioPluginInstance& instance)
{
    // Recorded before the editor opens, since opening it may create the folder. When settings
    // already exist, this check fails and the first-open checks are skipped.
    const auto fresh = ! windowSettingsFile().getParentDirectory().exists();
    host.expect (fresh, "no window settings yet in " + windowSettingsFile().getParentDirectory().getFullPathName());

    EditorWindow window (instance.createEditorIfNeeded());
    pump (300);

    if (fresh)
    {
        // 684 x 612 is 0.9 × the 760 x 680 panel.
        host.expect (window.getWidth() == 684 && window.getHeight() == 612,
                     "first editor opens at 684 x 612 (" + sizeText (window) + ")");
        host.expect (storedZoom() == "0.9", "settings file holds zoom 0.9 (" + storedZoom() + ")");
    }

    // resizeThroughHost pumps the message loop afterwards, so the settings file can be read
    // straight away; 1000 / 760 ≈ 1.316, stored as 1.32.
    resizeThroughHost (window, 1000, 895);
    host.expect (window.getWidth() == 1000 && window.getHeight() == 895,
                 "host resizes the editor to 1000 x 895 (" + sizeText (window) + ")");
    host.expect (storedZoom() == "1.32", "settings file holds zoom 1.32 (" + storedZoom() + ")");

    // 1216 x 1088 is 1.6 × 760 x 680.
    resizeThroughHost (window, 3000, 3000);
    host.expect (window.getWidth() == 1216 && window.getHeight() == 1088,
                 "a host resize beyond the largest zoom ends at 1216 x 1088 (" + sizeText (window) + ")");

    // Back to 1000 x 895, so the file holds 1.32 again before the second instance reads it.
    resizeThroughHost (window, 1000, 895);

    // 1.32 × 760 = 1003.2 and 1.32 × 680 = 897.6.
    auto other = host.createInstance();

    if (other == nullptr)
        return;

    EditorWindow second (other->createEditorIfNeeded());
    pump (300);
    // The second editor opens at the stored 1.32, not at the first editor's exact size, so it is a
    // few pixels larger.
    host.expect (second.getWidth() == 1003 && second.getHeight() == 898,
                 "a second instance opens at zoom 1.32: 1003 x 898 (" + sizeText (second) + ")");
    host.expect (window.getWidth() == 1000 && window.getHeight() == 895,
                 "the first editor keeps its size (" + sizeText (window) + ")");

    // Back to the default, so the editors opened after this show it again.
    resizeThroughHost (second, 684, 612);
    // Resizing the second editor alone is enough, as both instances use the one settings file.
    host.expect (storedZoom() == "0.9", "resized back to 684 x 612, the settings file holds 0.9 (" + storedZoom() + ")");
}


/** Writes what the editor's window shows to a PNG file. */
void savePicture (Host& host, EditorWindow& window, const juce::File& file)
{
    const auto picture = snapshot::captureFromScreen (window);

    if (! host.expect (picture.isValid(), "editor captured from the screen"))
        return;

    file.getParentDirectory().createDirectory();
    // The old file is deleted first because FileOutputStream writes at the end of an existing
    // file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    host.expect (out.openedOk() && png.writeImageToStream (picture, out), "picture written to " + file.getFullPathName());
}

/** The editor at the smallest, the default, a large and the largest zoom, then after a
    turn of the Size knob by the mouse, with its readout on the screen. */
void savePanelPictures (Host& host, juce::AudioPluginInstance& instance, EditorWindow& window, const juce::File& folder)
{
    // Each zoom sets the editor to round(760 × zoom) x round(680 × zoom), e.g. 0.6 gives 456 x 408
    // and 1.33 gives 1011 x 904, then waits 700 ms before the capture.
    for (const auto zoom : { 0.6, 0.9, 1.33, 1.6 })
    {
        resizeThroughHost (window, juce::roundToInt (760 * zoom), juce::roundToInt (680 * zoom));
        pump (700);
        host.expect (window.getWidth() == juce::roundToInt (760 * zoom), "editor at zoom " + juce::String (zoom) + ": " + sizeText (window));
        savePicture (host, window, folder.getChildFile ("editor-zoom-" + juce::String (zoom) + ".png"));
    }

    // The Size knob sits at (179, 606, 53, 53) on the panel, scaled by the zoom.
    resizeThroughHost (window, 684, 612);
    auto* size = parameterNamed (instance, "Size");
    const auto before = size != nullptr ? size->getCurrentValueAsText() : juce::String();
    // The zoom is read back from the window: 684 / 760 = 0.9 here.
    const auto zoom = (float) window.getWidth() / 760.0f;
    // The knob's centre is its corner plus half of 53; at zoom 0.9, (205.5, 632.5) becomes
    // (184.95, 569.25), rounded to (185, 569). The drag below goes 60 pixels straight up from
    // there.
    const auto knobCentre = (juce::Point<float> (179.0f + 26.5f, 606.0f + 26.5f) * zoom).roundToInt();

    host.expect (snapshot::dragOnScreen (window, knobCentre, knobCentre.translated (0, -60)), "mouse dragged on the Size knob");

    // A loaded machine may take a while to deliver the events.
    auto after = before;
    // Polls for up to 30 × 100 ms = 3 s and stops as soon as the text changes. With no Size
    // parameter the loop does not run, and the check below fails.
    for (int wait = 0; wait < 30 && size != nullptr && after == before; ++wait)
    {
        pump (100);
        after = size->getCurrentValueAsText();
    }

    host.expect (after != before, "the drag turned Size from " + before + " to " + after);
    savePicture (host, window, folder.getChildFile ("editor-knob-turn.png"));

    // The other displays and the test card, switched by the host as automation would.
    const struct { const char* name; const char* text; const char* picture; int settleMs; } settings[] = {
        { "Size", "1.0x, top 0 dB", nullptr, 0 },
        { "Display", "X-Y", "editor-xy.png", 1500 },
        { "Display", "Lab", "editor-lab.png", 1500 },
        { "Channel", "U", "editor-test-card.png", 2500 },
    };

    // Settings apply in table order on the same editor. Size goes back to its default first, with
    // no picture, so the later pictures show the default size.
    for (const auto& setting : settings)
    {
        if (auto* p = parameterNamed (instance, setting.name))
            p->setValueNotifyingHost (p->getValueForText (setting.text));

        if (setting.picture != nullptr)
        {
            // Each picture waits its own settle time; the test card gets the longest.
            pump (setting.settleMs);
            savePicture (host, window, folder.getChildFile (setting.picture));
        }
    }
}
} // namespace

void runEditor (Host& host, bool withChecks, const juce::File& snapshotFile, const juce::File& picturesFolder)
{
    std::cout << "editor\n";
    snapshot::installXErrorHandler();

    auto instance = host.createInstance();

    if (instance == nullptr)
        return;

    // The signal runs at AudioThread's own rate, which is the rate AudioThread prepares the
    // instance with.
    TestSignal signal { AudioThread::sampleRate };
    AudioThread audio (*instance, [&signal] (float& l, float& r) { signal.next (l, r); });
    pump (200);

    if (withChecks)
    {
        checkEditorZoom (host, *instance);

        // Open and close while audio runs, then open again.
        for (int round = 0; round < 3; ++round)
        {
            // Each round's EditorWindow owns the editor and deletes it at the end of the loop
            // body, so createEditorIfNeeded makes a new one in the next round.
            auto* editor = instance->createEditorIfNeeded();

            // A missing editor ends runEditor here, before the audio check at its end.
            if (! host.expect (editor != nullptr, "editor " + juce::String (round + 1) + " opened"))
                return;

            EditorWindow window (editor);
            pump (300);
            host.expect (window.getWidth() > 0 && window.getHeight() > 0,
                         "editor size " + juce::String (window.getWidth()) + " x " + juce::String (window.getHeight()));
        }
    }

    // One more editor, shared by the snapshot and the pictures, so the pictures start after the
    // snapshot's 2500 ms wait.
    if (snapshotFile != juce::File() || picturesFolder != juce::File())
    {
        EditorWindow window (instance->createEditorIfNeeded());

        // Long enough for the screen's power-on and a few sweeps of the signal.
        pump (2500);

        if (snapshotFile != juce::File())
            savePicture (host, window, snapshotFile);

        if (picturesFolder != juce::File())
            savePanelPictures (host, *instance, window, picturesFolder);
    }

    // Read while the audio thread still runs; it stops only when audio is destroyed as this
    // function returns.
    host.expect (audio.passedThrough(), "audio passed through untouched while the editor was open");
}

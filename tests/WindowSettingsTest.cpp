/*
 * Tests a single shared store of window settings kept in a per-user config file. The store is
 * reached through kqr::windowSettings, kqr::makeWindowSettingsFile, kqr::zoomKey, kqr::loadZoom,
 * kqr::saveZoom and kqr::approximatelyEqual. Sandbox helpers such as settingsFile, onDisk,
 * useFileText, putFileBytes, backdateFile and blockSettingsFolder let tests plant bytes in that
 * file or read them back. The tests cover where the file lives, how keys are named, the text
 * written for each number, skipping writes whose value is nearly unchanged, and how broken,
 * unreadable or unwritable files fall back to defaults while the zoom stays in memory.
 */
#include "WindowSettingsSandbox.h"

#include <cmath>
#include <limits>

using namespace testsettings;

namespace
{
// Calls startAfresh both before and after each test, so every test begins and ends from the same
// sandbox state.
struct WindowSettings : ::testing::Test
{
    void SetUp() override { startAfresh(); }
    void TearDown() override { startAfresh(); }
};
}

// HOME as read here must be the sandbox's home, so the file resolves inside it.
TEST_F (WindowSettings, OneFileInTheUsersConfigFolder)
{
    const auto home = juce::File (juce::String::fromUTF8 (std::getenv ("HOME")));
    const auto expected = home.getChildFile (".config/vuduvoze/Window.settings");

    EXPECT_EQ (home, privateHome->home);
    EXPECT_EQ (settingsFile(), expected);
    // Comparing addresses shows that every call to windowSettings returns one and the same object.
    EXPECT_EQ (&kqr::windowSettings(), &kqr::windowSettings());

    // A store made here is a separate object, yet it points at the same file as the shared one.
    const auto own = kqr::makeWindowSettingsFile();
    ASSERT_NE (own, nullptr);
    EXPECT_NE (own.get(), &kqr::windowSettings());
    EXPECT_EQ (own->getFile(), expected);
}

TEST_F (WindowSettings, ZoomKeyIsThePrefixAndTheId)
{
    EXPECT_EQ (kqr::zoomKey ("Kolvantire"), "zoom.Kolvantire");
    EXPECT_EQ (kqr::zoomKey ({}), "zoom.");
}

// Before any save, loadZoom returns whatever fallback it is given, even a negative one, and
// nothing is created on disk.
TEST_F (WindowSettings, FirstSaveMakesFolderAndFileThatAnotherModuleReads)
{
    EXPECT_EQ (kqr::loadZoom ("Kolvantire", 0.9), 0.9);
    EXPECT_EQ (kqr::loadZoom ("Kolvantire", -1.0), -1.0);
    EXPECT_FALSE (settingsFile().getParentDirectory().exists());

    kqr::saveZoom ("Kolvantire", 0.9);

    // The first save makes the folder and the file and leaves nothing pending. A store built
    // afterwards reads the value from the file.
    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "0.9");
    EXPECT_EQ (kqr::loadZoom ("Kolvantire", 1.0), 0.9);
    EXPECT_FALSE (kqr::windowSettings().needsToBeSaved());

    const auto otherModule = kqr::makeWindowSettingsFile();
    EXPECT_EQ (otherModule->getDoubleValue ("zoom.Kolvantire", -1.0), 0.9);
}

// Each text is the shortest one that reads back as exactly the same double. So 1.0 is written as
// "1", and 1/3 needs sixteen digits.
TEST_F (WindowSettings, ZoomIsWrittenAsItsShortestExactText)
{
    const struct { double zoom; const char* text; } cases[] =
    {
        { 0.94, "0.94" },
        { 1.32, "1.32" },
        { 0.6, "0.6" },
        { 1.0, "1" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 1e300, "1e+300" },
    };

    for (const auto& c : cases)
    {
        kqr::saveZoom ("Kolvantire", c.zoom);
        EXPECT_EQ (onDisk ("zoom.Kolvantire"), c.text);
        // A fresh store must read back exactly the value that was saved, not just something close
        // to it.
        EXPECT_EQ (kqr::makeWindowSettingsFile()->getDoubleValue ("zoom.Kolvantire", -1.0), c.zoom) << c.text;
    }
}

TEST_F (WindowSettings, EqualOrNearlyEqualZoomLeavesTheFileAlone)
{
    kqr::saveZoom ("Kolvantire", 0.94);
    // The file is backdated first, so any later write would show up as a changed modification
    // time.
    const auto before = backdateFile();

    kqr::saveZoom ("Kolvantire", 0.94);
    // Values one step away from 0.94 count as equal to it, so neither of these saves touches the
    // file.
    kqr::saveZoom ("Kolvantire", std::nextafter (0.94, 1.0));
    kqr::saveZoom ("Kolvantire", std::nextafter (0.94, 0.0));

    EXPECT_EQ (settingsFile().getLastModificationTime(), before);

    kqr::saveZoom ("Kolvantire", 0.95);

    EXPECT_NE (settingsFile().getLastModificationTime(), before);
    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "0.95");
}

TEST_F (WindowSettings, EachIdKeepsItsOwnKey)
{
    kqr::saveZoom ("Kolvantire", 1.1);
    kqr::saveZoom ("Other", 0.7);
    kqr::saveZoom ("Kolvantire", 1.2);

    EXPECT_EQ (onDisk ("zoom.Kolvantire"), "1.2");
    EXPECT_EQ (onDisk ("zoom.Other"), "0.7");
    EXPECT_EQ (kqr::loadZoom ("Other", 1.0), 0.7);
}

// Only the id whose case matches the stored key finds the value.
TEST_F (WindowSettings, KeysAreCaseSensitive)
{
    useFileText ("<PROPERTIES><VALUE name=\"zoom.kolvantire\" val=\"1.5\"/></PROPERTIES>");

    EXPECT_EQ (kqr::loadZoom ("Kolvantire", 0.9), 0.9);
    EXPECT_EQ (kqr::loadZoom ("kolvantire", 0.9), 1.5);
}

// The expected values describe a parse of the leading number. "2abc" reads as 2, and text with no
// number, such as "big" or "", reads as 0 rather than the fallback. NaN, both infinities and
// "1e999", which lies beyond the range of a double, all give the fallback.
TEST_F (WindowSettings, StoredTextsReadAsNumbersAndNonFiniteAsMissing)
{
    constexpr double fallback = 0.9;

    const struct { const char* text; double expected; } cases[] =
    {
        { "1.25",  1.25 },
        { "0.937", 0.937 },
        { "big",   0.0 },
        { "",      0.0 },
        { "-3",    -3.0 },
        { "1e300", 1e300 },
        { "2abc",  2.0 },
        { "nan",   fallback },
        { "NaN",   fallback },
        { "inf",   fallback },
        { "-inf",  fallback },
        { "1e999", fallback },
    };

    for (const auto& c : cases)
    {
        useStoredZoom (c.text);
        EXPECT_EQ (kqr::loadZoom ("Kolvantire", fallback), c.expected) << "stored \"" << c.text << "\"";
    }
}

// These are empty, malformed or wrongly rooted files. Each one loads as if empty, and the next
// save replaces it.
TEST_F (WindowSettings, UnusableFileReadsAsEmptyAndIsReplacedOnSave)
{
    const char* const texts[] =
    {
        "",
        "not xml at all <<<",
        "<PROPERTIES><VALUE name=\"zoom.Kolvantire\" val=\"1.4\"",
        "<SOMETHING><VALUE name=\"zoom.Kolvantire\" val=\"1.4\"/></SOMETHING>",
        "PROP\x01\x02\x03",
    };

    for (const auto* text : texts)
    {
        useFileText (text);
        EXPECT_EQ (kqr::loadZoom ("Kolvantire", 0.9), 0.9) << "file \"" << text << "\"";

        kqr::saveZoom ("Kolvantire", 1.1);
        EXPECT_EQ (onDisk ("zoom.Kolvantire"), "1.1") << "file \"" << text << "\"";
    }
}

// A file that the stricter check accepts is kept and read. Any file it refuses is deleted before a
// new store opens it, so that store falls back to its default.
TEST_F (WindowSettings, FileTheStrictReaderRefusesIsRemovedBeforeJuceReadsIt)
{
    const auto valid = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom.Kolvantire\" val=\"1.5\"/>\n</PROPERTIES>\n");
    // The padding is an XML comment whose "<!--" and "-->" take 7 bytes, so the result is exactly
    // total bytes long. paddedTo (8192) is still read, while 8193 is refused.
    const auto paddedTo = [&] (size_t total) { return valid + "<!--" + std::string (total - valid.size() - 7, 'x') + "-->"; };

    const struct { const char* what; std::string bytes; bool read; } cases[] = {
        { "JUCE's own form", valid, true },
        { "8 KB exactly", paddedTo (8192), true },
        { "one byte over 8 KB", paddedTo (8193), false },
        { "JUCE's binary form", std::string ("PROP\x01\x00\x00\x00" "zoom.Kolvantire" "\0" "1.5" "\0", 28), false },
        { "JUCE's compressed form", std::string ("CPRP\x1f\x8b\x08\x00", 8), false },
        { "a document type", "<!DOCTYPE PROPERTIES>" + valid.substr (valid.find ('<', 1)), false },
        { "a byte order mark", "\xef\xbb\xbf" + valid, false },
        { "text that is not XML", "zoom.Kolvantire=1.5", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        putFileBytes (c.bytes);

        // A module loaded now makes its store from this file.
        const auto fresh = kqr::makeWindowSettingsFile();

        EXPECT_EQ (fresh->getFile(), settingsFile());
        EXPECT_EQ (fresh->getDoubleValue ("zoom.Kolvantire", 0.9), c.read ? 1.5 : 0.9);
        EXPECT_EQ (settingsFile().existsAsFile(), c.read);
    }
}

TEST_F (WindowSettings, UnreadableFileIsIgnoredAndZoomKeptInMemory)
{
    // A folder where the file should be can neither be read nor replaced, even by root.
    ASSERT_TRUE (settingsFile().createDirectory());
    // The shared store rereads the file, which now finds a directory at that path.
    kqr::windowSettings().reload();

    EXPECT_EQ (kqr::loadZoom ("Kolvantire", 0.9), 0.9);
    // The save cannot reach the disk, yet the zoom is kept in memory and the directory stays in
    // place.
    kqr::saveZoom ("Kolvantire", 1.3);
    EXPECT_EQ (kqr::loadZoom ("Kolvantire", 0.9), 1.3);
    EXPECT_TRUE (settingsFile().isDirectory());
}

TEST_F (WindowSettings, UnwritableFolderKeepsZoomInMemory)
{
    blockSettingsFolder();

    kqr::saveZoom ("Kolvantire", 1.3);
    EXPECT_EQ (kqr::loadZoom ("Kolvantire", 0.9), 1.3);

    kqr::saveZoom ("Kolvantire", 1.4);
    EXPECT_EQ (kqr::loadZoom ("Kolvantire", 0.9), 1.4);
    // The settings folder's path is a plain file, so neither save can create the folder. Even so,
    // loadZoom returns each value as it is saved.
    EXPECT_TRUE (settingsFile().getParentDirectory().existsAsFile());
}

// Values one step apart, and 1e300 against 1e300 times (1 + eps), count as equal, but 1 against 1
// + 4 eps does not. Near zero, values within the smallest normal double match 0, while four times
// that does not. An infinity matches only an infinity of the same sign, and NaN matches nothing,
// not even itself.
TEST (ApproximatelyEqual, DefaultToleranceOfDoubles)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto eps = std::numeric_limits<double>::epsilon();
    constexpr auto tiny = std::numeric_limits<double>::min();

    const struct { double a, b; bool equal; } cases[] =
    {
        { 0.9, 0.9, true },
        { 0.94, std::nextafter (0.94, 1.0), true },
        { 1e300, 1e300 * (1.0 + eps), true },
        { 0.94, 0.95, false },
        { 1.0, 1.0 + 4.0 * eps, false },
        { -1.0, 0.9, false },
        { -0.5, 0.5, false },
        { 0.0, tiny, true },
        { 0.0, -tiny / 4.0, true },
        { 0.0, tiny * 4.0, false },
        { inf, inf, true },
        { -inf, -inf, true },
        { inf, -inf, false },
        { inf, std::numeric_limits<double>::max(), false },
        { nan, nan, false },
        { nan, 0.9, false },
    };

    for (const auto& c : cases)
    {
        // Both argument orders must give the same answer.
        EXPECT_EQ (kqr::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ (kqr::approximatelyEqual (c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

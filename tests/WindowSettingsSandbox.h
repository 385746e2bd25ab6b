#pragma once

#include "toolkit/WindowSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

/* The window settings live in the user's home folder and the settings object
   is made once per process. CTest runs test cases as parallel processes, so
   each test process gets a home folder of its own, in the temporary folder,
   before any test runs; a test then starts from an empty store. */

namespace testsettings
{

class PrivateHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A name no other test process can pick at the same moment.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("kolvantire-home-" + juce::Uuid().toDashedString());
        ASSERT_TRUE (home.createDirectory());

        // JUCE asks gsettings for the display scale; a slow gsettings may still
        // be writing its cache after this home is gone, so caches stay where
        // they were.
        if (std::getenv ("XDG_CACHE_HOME") == nullptr)
            ::setenv ("XDG_CACHE_HOME", juce::File ("~/.cache").getFullPathName().toRawUTF8(), 1);

        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { home.deleteRecursively(); }

    juce::File home;
};

inline auto* const privateHome = static_cast<PrivateHome*> (::testing::AddGlobalTestEnvironment (new PrivateHome));

inline juce::File settingsFile()
{
    return kqr::windowSettings().getFile();
}

/** As on a machine where no editor ever opened: no folder, no file, nothing in memory. */
inline void startAfresh()
{
    auto& settings = kqr::windowSettings();
    settings.getFile().getParentDirectory().deleteRecursively();
    settings.clear();
    settings.setNeedsToBeSaved (false);
}

/** Puts these bytes on disk as the settings file, without the store reading them. */
inline void putFileBytes (const std::string& bytes)
{
    startAfresh();
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));
}

/** Puts these bytes on disk as the settings file, then lets the store read it
    again as a freshly loaded module would: through the same check first. */
inline void useFileBytes (const std::string& bytes)
{
    putFileBytes (bytes);
    ASSERT_TRUE (kqr::makeSettingsFileSafeToRead (settingsFile()));
    kqr::windowSettings().reload();
}

inline void useFileText (const juce::String& text)
{
    useFileBytes (text.toStdString());
}

inline void useStoredZoom (const juce::String& valueText)
{
    useFileText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom.Kolvantire\" val=\""
                 + valueText + "\"/>\n</PROPERTIES>\n");
}

/** A plain file where the settings folder belongs: the folder can't be made,
    even by root. */
inline void blockSettingsFolder()
{
    startAfresh();
    const auto folder = settingsFile().getParentDirectory();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
}

/** The value text that the file on disk holds for a key, read as another
    process would; empty if the file or the key is missing. */
inline juce::String onDisk (const juce::String& key)
{
    if (const auto xml = juce::parseXMLIfTagMatches (settingsFile(), "PROPERTIES"))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

    return {};
}

/** Moves the file's modification time far back, so a later write shows. */
inline juce::Time backdateFile()
{
    const auto past = juce::Time (2001, 0, 1, 12, 0);
    settingsFile().setLastModificationTime (past);
    return settingsFile().getLastModificationTime();
}

} // namespace testsettings

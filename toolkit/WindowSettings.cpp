#include "WindowSettings.h"
#include "StrictXml.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace kqr
{

namespace
{
    // The shortest text that reads back as the same double: 0.94 is written as
    // "0.94", where JUCE's own double-to-text conversion gives "0.9399999999999999".
    juce::String shortestText (double value)
    {
        char text[32] {};
        const auto result = std::to_chars (std::begin (text), std::end (text) - 1, value);
        return juce::String (text, (size_t) (result.ptr - text));
    }

    // JUCE's properties reader takes its first look at only the first 8 KB of a
    // file, a cut that may split a character. Ours holds one short line per
    // editor id, so a longer file was not written by us.
    constexpr int largestSettingsFile = 8192;
}

bool makeSettingsFileSafeToRead (const juce::File& file)
{
    // A folder or a file that cannot be opened gives JUCE's reader nothing to read.
    if (! file.existsAsFile())
        return true;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return true;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, largestSettingsFile + 1);

    if (bytes.getSize() <= (size_t) largestSettingsFile && parseStrictXml (bytes.getData(), bytes.getSize()) != nullptr)
        return true;

    return file.deleteFile();
}

std::unique_ptr<juce::PropertiesFile> makeWindowSettingsFile()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Window";
    options.filenameSuffix = "settings";
    options.folderName = "vuduvoze";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

   #if JUCE_LINUX || JUCE_BSD
    // JUCE's own choice on Linux would be a visible folder straight in the home
    // folder; per-user settings belong in the user's configuration folder.
    auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                    .getChildFile (options.folderName)
                    .getChildFile (options.applicationName + "." + options.filenameSuffix);
   #else
    auto file = options.getDefaultFile();
   #endif

    // JUCE's properties object reads its file as it is made. A file that could
    // not be removed is not read at all: this process then keeps its zooms in
    // memory only.
    if (! makeSettingsFileSafeToRead (file))
        file = juce::File();

    return std::make_unique<juce::PropertiesFile> (file, options);
}

juce::PropertiesFile& windowSettings()
{
    // Never deleted: a module that unloads must not run file code from a
    // static destructor, and every value was written when it was set.
    static juce::PropertiesFile* const file = makeWindowSettingsFile().release();
    return *file;
}

juce::String zoomKey (const juce::String& editorId)
{
    return "zoom." + editorId;
}

double loadZoom (const juce::String& editorId, double fallback)
{
    const auto zoom = windowSettings().getDoubleValue (zoomKey (editorId), fallback);

    // "nan" and "inf" parse as numbers, but no window can be sized from them.
    return std::isfinite (zoom) ? zoom : fallback;
}

void saveZoom (const juce::String& editorId, double zoom)
{
    // A key never written reads as -1, which no zoom equals, so the first save writes.
    if (approximatelyEqual (loadZoom (editorId, -1.0), zoom))
        return;

    auto& settings = windowSettings();
    settings.setValue (zoomKey (editorId), shortestText (zoom));
    settings.getFile().getParentDirectory().createDirectory();
    settings.saveIfNeeded();
}

bool approximatelyEqual (double a, double b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<double>::min()
        || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

} // namespace kqr

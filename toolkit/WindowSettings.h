#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kqr
{

/** Makes sure JUCE's properties reader never sees a settings file that the
    strict XML reader refuses or that is longer than 8 KB: such a file is
    removed, so the store starts empty and its next save writes it anew. True
    when the file may be read: it is absent, not a plain file, readable text, or
    removed. */
bool makeSettingsFileSafeToRead (const juce::File& file);

/** A new settings-file object for the per-user file "Window.settings" in the
    folder "vuduvoze" of the user's application-data folder (~/.config on
    Linux), in JUCE's XML properties form. Reads the file if it exists and is
    safe to read (see makeSettingsFileSafeToRead); one that is neither safe nor
    removable leaves the object without a file, keeping values in memory. */
std::unique_ptr<juce::PropertiesFile> makeWindowSettingsFile();

/** The one settings-file object of this module: made on first use and never
    destroyed, so nothing is written while the module unloads. */
juce::PropertiesFile& windowSettings();

/** The key under which an editor's zoom is kept: "zoom." followed by the id. */
juce::String zoomKey (const juce::String& editorId);

/** The stored zoom of an editor, or the fallback when none is stored. A value
    that is not a finite number counts as none stored; a text that does not
    start with a number reads as 0. */
double loadZoom (const juce::String& editorId, double fallback);

/** Stores the zoom and writes the file at once, unless the stored zoom is
    already approximately equal. A failed write is not reported: the value then
    lives on in memory for the rest of the process. */
void saveZoom (const juce::String& editorId, double zoom);

/** True when two values differ by at most the larger magnitude times the double
    epsilon, or by at most the smallest normal double; an infinite or NaN value
    is only equal to what compares equal to it. */
bool approximatelyEqual (double a, double b) noexcept;

} // namespace kqr

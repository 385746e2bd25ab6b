// The trailer JUCE's VST3 layer appends to the module's state, and states from
// outside that end in its marker: a shared preset or project must never crash
// the host there, before the plug-in's own reading of the state runs.

#include "HostChecks.h"
#include "HostSupport.h"

#include <cstring>
#include <functional>
#include <iostream>

namespace
{
// What JUCE's VST3 layer writes after the plug-in's state: eight zero bytes,
// its private data, the size of that data (64 bits, little-endian) and this.
constexpr const char marker[] = "JUCEPrivateData";
constexpr size_t markerSize = sizeof (marker) - 1;
constexpr size_t sizeFieldSize = 8;

juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;

    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());

    return all;
}

juce::MemoryBlock zeros (size_t count) { return juce::MemoryBlock (count, true); }

juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

juce::MemoryBlock sizeField (juce::uint64 size)
{
    juce::MemoryOutputStream out;
    out.writeInt64 ((juce::int64) size);
    return out.getMemoryBlock();
}

/** The private data as the VST3 layer writes it for a plug-in without a bypass
    parameter of its own. */
juce::MemoryBlock bypassData (bool bypassed)
{
    juce::ValueTree data (marker);
    data.setProperty ("Bypass", bypassed, nullptr);
    juce::MemoryOutputStream out;
    data.writeToStream (out);
    return out.getMemoryBlock();
}

/** The bytes, then a size field made from the whole state's length, then the marker. */
juce::MemoryBlock endingInMarker (const juce::MemoryBlock& front, const std::function<juce::uint64 (juce::uint64 total)>& sizeFor)
{
    const auto total = (juce::uint64) (front.getSize() + sizeFieldSize + markerSize);
    return join ({ front, sizeField (sizeFor (total)), bytesOf (marker) });
}

/** The plug-in's own part of a state the VST3 layer wrote: what is left
    without its trailer. */
juce::MemoryBlock withoutTrailer (const juce::MemoryBlock& state)
{
    const auto size = state.getSize();

    if (size < markerSize + 2 * sizeFieldSize)
        return {};

    juce::uint64 privateSize = 0;
    state.copyTo (&privateSize, (int) (size - markerSize - sizeFieldSize), sizeFieldSize);
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const auto trailerSize = privateSize + markerSize + 2 * sizeFieldSize;

    if (trailerSize > size)
        return {};

    return juce::MemoryBlock (state.getData(), (size_t) (size - trailerSize));
}

bool isBypassed (juce::AudioPluginInstance& instance)
{
    auto* bypass = instance.getBypassParameter();
    return bypass != nullptr && bypass->getValue() >= 0.5f;
}

using Settings = std::initializer_list<std::pair<const char*, const char*>>;

/** The module's state with these settings and bypass as given. */
juce::MemoryBlock stateWith (Host& host, Settings settings, bool bypassed)
{
    auto instance = host.createInstance();

    if (instance == nullptr)
        return {};

    for (const auto& [name, text] : settings)
        host.expect (setParameterText (*instance, name, text), juce::String ("set ") + name + " to " + text);

    if (auto* bypass = instance->getBypassParameter())
        bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

    return componentState (*instance);
}
} // namespace

void checkStateTrailer (Host& host)
{
    std::cout << "state trailer\n";

    const Settings startSettings { { "Size", "2.0x, top -6 dB" }, { "Display", "X-Y" }, { "Hold", "On" } };
    const Settings namedSettings { { "Size", "0.35x, top +9 dB" }, { "Sweep", "10 ms/div" }, { "Channel", "3" },
                                   { "Power", "Off" } };

    const auto before = stateWith (host, startSettings, false);
    const auto beforeBypassed = stateWith (host, startSettings, true);
    const auto named = stateWith (host, namedSettings, false);
    const auto namedBypassed = stateWith (host, namedSettings, true);
    const auto document = withoutTrailer (named);

    if (! host.expect (document.getSize() > 0 && before != named && named != namedBypassed && before != beforeBypassed,
                       "reference states saved: settings and bypass show in the module's state"))
        return;

    // The trailers built here are the VST3 layer's own, byte for byte.
    const auto bypassOn = bypassData (true);
    const auto ownTrailer = [&] (bool bypassed)
    {
        const auto data = bypassData (bypassed);
        return join ({ zeros (sizeFieldSize), data, sizeField (data.getSize()), bytesOf (marker) });
    };
    host.expect (join ({ document, ownTrailer (false) }) == named && join ({ document, ownTrailer (true) }) == namedBypassed,
                 "the module writes its state as the plug-in's document, then the trailer with the bypass");

    // Beyond the plug-in's document, either nothing changes (a trailer that does
    // not fit marks the state as corrupt) or exactly what a valid state names.
    enum class Outcome { nothing, bypassOnly, documentOnly, documentAndBypass };
    const struct
    {
        const juce::MemoryBlock& state;
        bool bypassed;
        const char* text;
    } outcomes[] = {
        { before, false, "nothing changed" },
        { beforeBypassed, true, "only the bypass applied" },
        { named, false, "the document applied" },
        { namedBypassed, true, "the document and the bypass applied" },
    };

    const auto bypassAfterDocumentSized = [&] (const std::function<juce::uint64 (juce::uint64)>& sizeFor)
    {
        return endingInMarker (join ({ document, zeros (sizeFieldSize), bypassOn }), sizeFor);
    };
    const auto fillingPrivateSize = [] (juce::uint64 total) { return total - markerSize - 2 * sizeFieldSize; };

    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        Outcome expected;
    } cases[] = {
        { "the module's own state, bypass off", named, Outcome::documentOnly },
        { "the module's own state, bypass on", namedBypassed, Outcome::documentAndBypass },
        { "the plug-in's document alone, as older versions wrote it", document, Outcome::documentOnly },
        { "a trailer with no private data, as for plug-ins with a bypass of their own",
          join ({ document, zeros (sizeFieldSize), sizeField (0), bytesOf (marker) }), Outcome::documentOnly },
        { "a trailer whose private data fills the state exactly",
          endingInMarker (join ({ zeros (sizeFieldSize), bypassOn }), fillingPrivateSize), Outcome::bypassOnly },
        { "private data size 2^32 + 100", bypassAfterDocumentSized ([] (auto) { return (1ull << 32) + 100; }), Outcome::nothing },
        { "private data size 2^63", bypassAfterDocumentSized ([] (auto) { return 1ull << 63; }), Outcome::nothing },
        { "private data size 2^64 - 1", bypassAfterDocumentSized ([] (auto) { return ~0ull; }), Outcome::nothing },
        { "private data size one less than the whole state", bypassAfterDocumentSized ([] (auto total) { return total - 1; }), Outcome::nothing },
        { "private data that leaves no room for the zeros before it",
          endingInMarker (join ({ zeros (sizeFieldSize - 1), bypassOn }), [&] (auto total) { return fillingPrivateSize (total) + 1; }),
          Outcome::nothing },
        { "the marker alone", bytesOf (marker), Outcome::nothing },
        { "a size field and the marker, nothing before", join ({ sizeField (0), bytesOf (marker) }), Outcome::nothing },
        { "the document, then the marker cut off by a UTF-8 lead byte", join ({ document, bytesOf ("JUCEPrivateDat\xf0") }),
          Outcome::documentOnly },
        { "the marker ending in a cut-off three-byte sequence",
          join ({ zeros (sizeFieldSize), bytesOf ("JUCEPrivateDa\xe2\x82") }), Outcome::nothing },
    };

    for (const auto& c : cases)
    {
        auto instance = host.createInstance();

        if (instance == nullptr)
            return;

        // What the host keeps in a project hands these bytes, and only these, to
        // the module's IComponent::setState.
        const auto wrapped = hostStateWithComponent (c.state);
        host.expect (componentBytesOf (wrapped.getData(), wrapped.getSize()) == c.state,
                     juce::String (c.what) + ": the host passes its " + juce::String ((int) c.state.getSize()) + " bytes on unchanged");

        setComponentState (*instance, before);
        setComponentState (*instance, c.state);

        const auto after = componentState (*instance);
        const auto bypassed = isBypassed (*instance);
        juce::String seen = "something else applied";

        for (const auto& o : outcomes)
            if (after == o.state)
                seen = o.text;

        const auto& expected = outcomes[(size_t) c.expected];
        host.expect (after == expected.state && bypassed == expected.bypassed,
                     juce::String (c.what) + ": " + seen + (bypassed ? ", bypassed" : ", not bypassed"));
    }
}

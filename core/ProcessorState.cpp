#include "KolvantireProcessor.h"

#include "toolkit/StrictXml.h"

#include <vector>

namespace
{
// Value trees have no place for text; JUCE's conversion would stop at each piece
// with an assertion and leave it out, so it is left out first.
void removeTextPieces (juce::XmlElement& root)
{
    std::vector<juce::XmlElement*> pending { &root };

    while (! pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        element->deleteAllTextElements();

        for (auto* child : element->getChildIterator())
            pending.push_back (child);
    }
}
} // namespace

void KolvantireProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void KolvantireProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return;

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return;

    const auto length = (size_t) juce::jmin (sizeInBytes - 8, (int) declaredLength);

    // The blob comes from outside (a shared preset, someone else's project), so
    // it is read by the strict reader: JUCE's own parser expands entities,
    // recurses once per level and trusts its UTF-8.
    const auto xml = kqr::parseStrictXml (bytes + 8, length);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    removeTextPieces (*xml);

    // The tree keeps the canonical type whatever case the blob used, so later
    // saves still write the same root tag.
    juce::ValueTree restored (parameters.state.getType());
    restored.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // Parameters the blob does not name keep their values: without an entry of
    // their own the new tree would hold no value for them, and the next save
    // would write them out without one.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();

            if (! restored.getChildWithProperty ("id", id).isValid())
                restored.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                                  { "value", ranged->convertFrom0to1 (ranged->getValue()) } }),
                                      nullptr);
        }
    }

    parameters.replaceState (restored);
}

#include "KolvantireProcessor.h"
#include "StateBlob.h"

namespace
{
// A valid state is the root element and one level of parameter elements.
constexpr int deepestValidNesting = 2;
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

    if (xmlNestsDeeperThan (bytes + 8, length, deepestValidNesting))
        return;

    // The UTF-8 decoder may look a few bytes past a truncated sequence, so it
    // reads from a copy that ends in zeros rather than from the host's buffer.
    juce::MemoryBlock text (length + 4, true);
    text.copyFrom (bytes + 8, 0, length);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) length));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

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

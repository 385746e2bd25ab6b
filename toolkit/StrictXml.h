#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace kqr
{

/** The deepest nesting of elements a document from outside may have; the root
    is level 1. JUCE destroys, compares and converts element trees by recursing
    once per level, so this keeps every later step shallow. */
inline constexpr int strictXmlMaxDepth = 32;

/** The most elements, text pieces and attributes together that a document from
    outside may hold. JUCE keeps every tag and attribute name in its process-wide
    string pool, whose sorted inserts make many distinct names cost quadratic
    time; this bound keeps a document's cost to a few milliseconds. */
inline constexpr int strictXmlMaxNodes = 2048;

/** Reads XML that came from outside the program (a host's state blob, a file on
    disk) without recursing and without reading beyond data + numBytes. The text
    ends at numBytes or at its first NUL byte, as it does for JUCE's string
    conversion.

    A document it accepts gives the very tree juce::parseXML builds from the same
    text (whitespace-only text left out, text pieces split at CDATA sections and
    processing instructions, carriage returns in text read as line feeds). For
    everything else it returns nullptr: text that is not well-formed UTF-8 or
    holds characters XML does not allow, a document type declaration, an entity
    reference other than the five predefined ones and character references to
    allowed characters, malformed markup (missing or mismatched tags, names
    outside ASCII, duplicate attributes, '<' in an attribute value, text outside
    the root element, a declaration that is not UTF-8), markup that JUCE's
    parser cannot follow (text after a processing instruction inside an element,
    where it loops forever), and documents deeper or larger than the limits
    above. */
std::unique_ptr<juce::XmlElement> parseStrictXml (const void* data, std::size_t numBytes);

} // namespace kqr

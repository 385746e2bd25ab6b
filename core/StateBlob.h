#pragma once

#include <cstddef>

/** True when the XML text opens elements deeper than maxDepth levels. Restored
    state comes from outside, and the XML parser recurses once per level, so a
    blob that nests deeper than any valid state is refused before it is parsed.
    Comments, CDATA sections, declarations and quoted attribute values are
    skipped the way the parser skips them. */
bool xmlNestsDeeperThan (const char* text, std::size_t length, int maxDepth) noexcept;

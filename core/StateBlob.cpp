/*
 * Scans XML text once, without building a tree, to tell whether elements open deeper than a limit.
 * Each opening tag that is not self-closing counts as one level in, and each closing tag counts as
 * one level out. Comments, CDATA sections, processing instructions, declarations and quoted
 * attribute values are skipped, so angle brackets inside them are never counted.
 */
#include "StateBlob.h"

#include <cstring>
#include <string_view>

bool xmlNestsDeeperThan (const char* text, std::size_t length, int maxDepth) noexcept
{
    const std::string_view s (text, length);
    int depth = 0;
    std::size_t i = 0;

    auto skipPast = [&] (std::string_view terminator)
    {
        const auto end = s.find (terminator, i);
        // An unterminated section runs to the end of the text, so the scan stops there instead of
        // reading past it.
        i = end == std::string_view::npos ? s.size() : end + terminator.size();
    };

    while (i < s.size())
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        const auto rest = s.substr (i);

        if (rest.starts_with ("<!--"))           { i += 4; skipPast ("-->"); }
        else if (rest.starts_with ("<![CDATA[")) { i += 9; skipPast ("]]>"); }
        else if (rest.starts_with ("<?"))        { i += 2; skipPast ("?>"); }
        else if (rest.starts_with ("<!"))
        {
            // A document type, possibly with an internal subset in brackets.
            int brackets = 0;

            for (i += 2; i < s.size(); ++i)
            {
                if (s[i] == '[') ++brackets;
                else if (s[i] == ']') --brackets;
                else if (s[i] == '>' && brackets <= 0) { ++i; break; }
            }
        }
        else if (rest.starts_with ("</"))
        {
            // The closing tag's name is not read; only the count of open levels matters.
            --depth;
            i += 2;
            skipPast (">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            char quote = 0;
            bool selfClosing = false;

            for (++i; i < s.size(); ++i)
            {
                const auto c = s[i];

                if (quote != 0)              { if (c == quote) quote = 0; }
                else if (c == '"' || c == '\'') quote = c;
                else if (c == '>')           { selfClosing = s[i - 1] == '/'; ++i; break; }
            }

            // The depth is checked as each level opens, so the scan stops at the first element
            // past the limit; e.g. with maxDepth 2, the text <a><b><c> returns true at <c>.
            if (! selfClosing && ++depth > maxDepth)
                return true;
        }
    }

    return false;
}

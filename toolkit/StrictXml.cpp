/*
 * Checks XML text from outside and builds the matching juce::XmlElement tree in one forward pass,
 * refusing what JUCE's own parser would read differently or could not finish. parseStrictXml cuts
 * the bytes at the first NUL and hands them to Reader. read() checks that every character is
 * allowed UTF-8, then takes an optional declaration, comments and instructions, the root with its
 * content, and more comments and instructions up to the very end. Nesting lives on an explicit
 * stack of open elements, and one counter caps elements, attributes and text pieces together. Text
 * between markup collects in a buffer that goes into the innermost element when markup other than
 * a comment begins.
 */
#include "StrictXml.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kqr
{

namespace
{
    // The characters XML 1.0 allows: tab, LF, CR, and three ranges that leave out the other
    // control codes, the surrogates and U+FFFE/U+FFFF. The 64-bit argument lets a huge character
    // reference be compared whole.
    bool isXmlCharacter (std::uint64_t c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    /** The length of the well-formed UTF-8 sequence at text[at] when it encodes
        a character XML allows (storing its code point), else 0. */
    int readCharacter (std::string_view text, std::size_t at, std::uint32_t& codePoint) noexcept
    {
        const auto lead = (unsigned char) text[at];

        if (lead < 0x80)
        {
            codePoint = lead;
            return isXmlCharacter (lead) ? 1 : 0;
        }

        // Unicode's table of well-formed sequences: the narrowed range of the
        // second byte rules out overlong forms, surrogates and code points
        // beyond U+10FFFF.
        int length = 0;
        std::uint32_t value = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
            value = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            value = lead & 0x0fu;
            // After E0 the second byte must be A0..BF, so nothing below U+0800 takes three bytes;
            // after ED it must be 80..9F, which keeps out U+D800..U+DFFF.
            low = lead == 0xe0 ? 0xa0 : low;
            high = lead == 0xed ? 0x9f : high;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            value = lead & 0x07u;
            // After F0 the second byte must be 90..BF, so nothing below U+10000 takes four bytes;
            // after F4 it must be 80..8F, so nothing passes U+10FFFF.
            low = lead == 0xf0 ? 0x90 : low;
            high = lead == 0xf4 ? 0x8f : high;
        }
        else
        {
            return 0;
        }

        if (text.size() - at < (std::size_t) length)
            return 0;

        for (int i = 1; i < length; ++i)
        {
            const auto byte = (unsigned char) text[at + (std::size_t) i];

            if (byte < low || byte > high)
                return 0;

            low = 0x80;
            high = 0xbf;
            // Example E2 82 AC: value starts at 0x2, becomes (0x2 << 6) | 0x02 = 0x82, then (0x82
            // << 6) | 0x2C = 0x20AC.
            value = (value << 6) | (byte & 0x3fu);
        }

        codePoint = value;
        // A well-formed sequence can still name a character XML refuses, such as EF BF BE for
        // U+FFFE.
        return isXmlCharacter (value) ? length : 0;
    }

    // Writes a code point as one to four UTF-8 bytes; every caller passes a code point that passed
    // isXmlCharacter, so no surrogate or value past U+10FFFF arrives here.
    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    bool isSpace (char c) noexcept          { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Names are ASCII only: a letter, '_' or ':' starts one, and digits, '-' and '.' may follow. A
    // name running into a non-ASCII byte ends there, and the markup around it then fails.
    bool isNameStart (char c) noexcept      { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
    bool isNameCharacter (char c) noexcept  { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // JUCE tells whitespace-only text from real text with the C library's
    // wide-character test; asking the same test gives the same text pieces.
    bool isJuceWhitespace (std::uint32_t c) noexcept
    {
        return juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c);
    }

    bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size())
            return false;

        for (std::size_t i = 0; i < a.size(); ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a[i])
                 != juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) b[i]))
                return false;

        return true;
    }

    int digitValue (char c, bool hex) noexcept
    {
        if (c >= '0' && c <= '9')           return c - '0';
        if (hex && c >= 'a' && c <= 'f')    return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')    return c - 'A' + 10;
        return -1;
    }

    /** One pass over the text with an explicit stack of open elements. Every
        read checks the position against the end of the text first. */
    class Reader
    {
    public:
        explicit Reader (std::string_view textToRead) : text (textToRead) {}

        std::unique_ptr<juce::XmlElement> read()
        {
            // The character check covers the whole text before any markup is read, so later steps
            // meet only allowed UTF-8 and can step byte by byte through ASCII markup.
            if (! allCharactersAllowed() || ! readDeclaration() || ! skipOutsideRoot())
                return {};

            // The tree is handed out only when the text is used up, so anything after the root's
            // trailing comments and instructions gives nullptr.
            if (! readRootAndContent() || ! skipOutsideRoot() || pos != text.size())
                return {};

            return std::move (root);
        }

    private:
        // element points into the tree owned by root; name views the text, so an end tag is
        // matched against the start tag's exact bytes.
        struct OpenElement
        {
            juce::XmlElement* element;
            std::string_view name;
        };

        std::string_view text;
        std::size_t pos = 0;
        int nodes = 0;
        std::unique_ptr<juce::XmlElement> root;
        std::vector<OpenElement> open;

        // The text piece being read inside the innermost open element.
        std::string piece;
        // Set once the piece holds a character JUCE does not count as whitespace.
        bool pieceHasContent = false;
        // True only while every character so far was whitespace written literally, not as a
        // reference.
        bool pieceIsPlainSpace = true;
        bool afterInstruction = false;

        bool lookingAt (std::string_view s) const noexcept  { return text.substr (pos).starts_with (s); }
        // Counts elements, attributes and nonempty text pieces together; the increment comes
        // first, so node number strictXmlMaxNodes passes and the next one fails.
        bool countNode() noexcept                           { return ++nodes <= strictXmlMaxNodes; }

        bool skipSpace() noexcept
        {
            const auto start = pos;

            while (pos < text.size() && isSpace (text[pos]))
                ++pos;

            return pos != start;
        }

        bool allCharactersAllowed() const noexcept
        {
            std::uint32_t c = 0;

            for (std::size_t at = 0; at < text.size();)
            {
                const auto length = readCharacter (text, at, c);

                if (length == 0)
                    return false;

                at += (std::size_t) length;
            }

            return true;
        }

        /** An ASCII name with at most one colon, not at either end (JUCE's value
            trees turn "base64:" names into empty ones); empty if there is none. */
        std::string_view readName() noexcept
        {
            const auto start = pos;

            if (pos < text.size() && isNameStart (text[pos]))
                while (++pos < text.size() && isNameCharacter (text[pos])) {}

            const auto name = text.substr (start, pos - start);
            const auto colon = name.find (':');

            // Examples: "a:b" passes, while ":a", "a:" and "a:b:c" read as no name.
            if (colon != std::string_view::npos
                 && (colon == 0 || colon == name.size() - 1 || name.find (':', colon + 1) != std::string_view::npos))
                return {};

            return name;
        }

        /** '=' with optional whitespace around it. */
        bool readEquals() noexcept
        {
            skipSpace();

            if (! lookingAt ("="))
                return false;

            ++pos;
            skipSpace();
            return true;
        }

        bool readDeclaration()
        {
            // Called at the start of the text, so text[5] is the byte after "<?xml"; without a
            // declaration nothing is read. "<?xml?>" is not one here and is later refused as an
            // instruction named xml.
            if (! (lookingAt ("<?xml") && text.size() > 5 && isSpace (text[5])))
                return true;

            pos += 5;
            std::vector<std::pair<std::string_view, std::string>> items;

            for (;;)
            {
                const auto spaced = skipSpace();

                if (lookingAt ("?>"))
                {
                    pos += 2;
                    break;
                }

                const auto name = readName();
                std::string value;

                if (! spaced || name.empty() || ! readEquals() || ! readAttributeValue (value))
                    return false;

                items.emplace_back (name, std::move (value));
            }

            std::size_t next = 0;

            // Items must come in the order version, encoding, standalone: take hands out the next
            // item only when its name matches, so an item out of place or repeated is left over
            // and fails the last check.
            auto take = [&] (std::string_view name) -> const std::string*
            {
                return next < items.size() && items[next].first == name ? &items[next++].second : nullptr;
            };

            const auto* version = take ("version");

            // "1." followed by one or more digits: "1.0" and "1.10" pass, "1." and "1.0a" fail.
            if (version == nullptr || version->size() < 3 || ! version->starts_with ("1.")
                 || version->substr (2).find_first_not_of ("0123456789") != std::string::npos)
                return false;

            // The bytes are read as UTF-8 whatever a declaration says.
            if (const auto* encoding = take ("encoding"); encoding != nullptr && ! equalsIgnoringCase (*encoding, "UTF-8"))
                return false;

            if (const auto* standalone = take ("standalone"); standalone != nullptr && *standalone != "yes" && *standalone != "no")
                return false;

            return next == items.size();
        }

        bool skipComment() noexcept
        {
            // Starts after "<!--" so its own dashes are not found; the first "--" after it must be
            // followed by '>', so "--" inside a comment is refused.
            const auto end = text.find ("--", pos + 4);

            if (end == std::string_view::npos || end + 2 >= text.size() || text[end + 2] != '>')
                return false;

            pos = end + 3;
            return true;
        }

        // Called at "<?". The target must be a name other than "xml" in any case, and any content
        // must be set off from it by whitespace; the instruction itself is dropped from the tree.
        bool skipProcessingInstruction() noexcept
        {
            pos += 2;
            const auto target = readName();

            if (target.empty() || equalsIgnoringCase (target, "xml"))
                return false;

            if (lookingAt ("?>"))
            {
                pos += 2;
                return true;
            }

            if (! skipSpace())
                return false;

            const auto end = text.find ("?>", pos);

            if (end == std::string_view::npos)
                return false;

            pos = end + 2;
            return true;
        }

        /** Whitespace, comments and processing instructions, as allowed before
            and after the root element. A document type stops here and is then
            refused as a tag without a name. */
        bool skipOutsideRoot() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (lookingAt ("<!--"))
                {
                    if (! skipComment())
                        return false;
                }
                else if (lookingAt ("<?"))
                {
                    if (! skipProcessingInstruction())
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** A reference at text[pos] ('&'): one of the five predefined entities or a
            character reference, with no more digits than JUCE's parser reads. */
        bool readReference (std::uint32_t& codePoint) noexcept
        {
            // rest starts after the '&'. Any other named reference, such as "&nbsp;", is refused.
            const auto rest = text.substr (pos + 1);

            static constexpr std::pair<std::string_view, char> predefined[] = {
                { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
            };

            for (const auto& [name, character] : predefined)
            {
                if (rest.starts_with (name))
                {
                    pos += 1 + name.size();
                    codePoint = (std::uint32_t) character;
                    return true;
                }
            }

            if (! rest.starts_with ('#'))
                return false;

            const auto hex = rest.starts_with ("#x");
            const auto maxDigits = hex ? 8u : 12u;
            std::size_t at = hex ? 2 : 1;
            // At most 12 decimal or 8 hex digits keep value below 10^12 or 16^8, well inside 64
            // bits, so isXmlCharacter sees it without wrapping.
            std::uint64_t value = 0;
            unsigned digits = 0;

            // Stops at ';' or the end of the text; a missing ';' leaves at equal to rest.size(),
            // which is refused below.
            for (; at < rest.size() && rest[at] != ';'; ++at)
            {
                const auto digit = digitValue (rest[at], hex);

                if (digit < 0 || ++digits > maxDigits)
                    return false;

                value = value * (hex ? 16u : 10u) + (std::uint64_t) digit;
            }

            // Examples: "&#x41;" reads 0x41 and passes; "&#;" has no digits and "&#0;" names a
            // character XML refuses.
            if (digits == 0 || at >= rest.size() || ! isXmlCharacter (value))
                return false;

            // With "&#65;", rest is "#65;" and at is 3 at the ';', so pos moves 5 bytes, past the
            // ';'.
            pos += 1 + at + 1;
            codePoint = (std::uint32_t) value;
            return true;
        }

        // Either quote may open the value and only the same quote closes it, so 'a"b' keeps its
        // double quote; references are expanded into value as UTF-8.
        bool readAttributeValue (std::string& value)
        {
            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto quote = text[pos++];

            while (pos < text.size())
            {
                const auto c = text[pos];

                if (c == quote)
                {
                    ++pos;
                    return true;
                }

                if (c == '<')
                    return false;

                if (c == '&')
                {
                    std::uint32_t codePoint = 0;

                    if (! readReference (codePoint))
                        return false;

                    appendUtf8 (value, codePoint);
                }
                else
                {
                    // The bytes of a multi-byte character are never a quote, '<' or '&'.
                    value += c;
                    ++pos;
                }
            }

            return false;
        }

        bool readStartTag()
        {
            ++pos;
            const auto name = readName();

            // open.size() is the parent's depth, so the root passes with an empty stack and an
            // element at depth strictXmlMaxDepth + 1 is refused.
            if (name.empty() || (int) open.size() >= strictXmlMaxDepth || ! countNode())
                return false;

            auto element = std::make_unique<juce::XmlElement> (juce::String (name.data(), name.size()));
            bool empty = false;

            for (;;)
            {
                const auto spaced = skipSpace();

                if (lookingAt ("/>"))
                {
                    pos += 2;
                    empty = true;
                    break;
                }

                if (lookingAt (">"))
                {
                    ++pos;
                    break;
                }

                const auto attributeName = readName();
                std::string value;

                // Attributes need whitespace before them: in <a x='1'y='2'> the second name
                // follows the quote directly and the tag is refused.
                if (! spaced || attributeName.empty() || ! readEquals() || ! readAttributeValue (value))
                    return false;

                const juce::String nameText (attributeName.data(), attributeName.size());

                // A repeated attribute name is refused, and each attribute counts as one node.
                if (element->hasAttribute (nameText) || ! countNode())
                    return false;

                element->setAttribute (juce::Identifier (nameText), juce::String::fromUTF8 (value.data(), (int) value.size()));
            }

            auto* const added = element.get();

            if (open.empty())
                root = std::move (element);
            else
                open.back().element->addChildElement (element.release());

            if (! empty)
                open.push_back ({ added, name });

            return true;
        }

        bool readEndTag() noexcept
        {
            // Called at "</" with at least one element open. The name must match the innermost
            // start tag byte for byte, and whitespace may come before '>'.
            pos += 2;

            if (readName() != open.back().name)
                return false;

            skipSpace();

            if (! lookingAt (">"))
                return false;

            ++pos;
            open.pop_back();
            return true;
        }

        bool readCharacterData()
        {
            // Skips the nine bytes of "<![CDATA["; the content up to the first "]]>" becomes a
            // text element of its own, copied as is, and an empty section still adds one.
            const auto start = pos + 9;
            const auto end = text.find ("]]>", start);

            if (end == std::string_view::npos || ! countNode())
                return false;

            open.back().element->addChildElement (
                juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data() + start, (int) (end - start))));
            pos = end + 3;
            return true;
        }

        void addToPiece (std::uint32_t c, bool literal)
        {
            appendUtf8 (piece, c);
            const auto space = isJuceWhitespace (c);
            pieceHasContent = pieceHasContent || ! space;
            pieceIsPlainSpace = pieceIsPlainSpace && space && literal;
        }

        /** Ends the text piece at markup other than a comment. JUCE keeps a piece
            that is not only whitespace, and after a processing instruction it
            loops forever on anything but plain whitespace before the next tag. */
        bool endPiece()
        {
            if (afterInstruction && ! pieceIsPlainSpace)
                return false;

            // A whitespace-only piece is dropped but the buffer is still cleared, so whitespace
            // between tags never reaches the tree.
            if (pieceHasContent)
            {
                if (! countNode())
                    return false;

                open.back().element->addChildElement (
                    juce::XmlElement::createTextElement (juce::String::fromUTF8 (piece.data(), (int) piece.size())));
            }

            piece.clear();
            pieceHasContent = false;
            pieceIsPlainSpace = true;
            return true;
        }

        bool readRootAndContent()
        {
            // Anything other than a start tag where the root should begin, such as stray text,
            // fails here.
            if (! lookingAt ("<") || ! readStartTag())
                return false;

            while (! open.empty())
            {
                if (pos >= text.size())
                    return false;

                const auto c = text[pos];

                if (c == '<')
                {
                    // A comment does not end the text piece, so "a<!--x-->b" gives the one text
                    // "ab".
                    if (lookingAt ("<!--"))
                    {
                        if (! skipComment())
                            return false;

                        continue;
                    }

                    if (! endPiece())
                        return false;

                    // Set before the dispatch and checked at the next endPiece. The text right
                    // after an instruction must therefore be literal whitespace up to the next
                    // markup other than a comment.
                    afterInstruction = lookingAt ("<?");

                    const auto ok = lookingAt ("</")          ? readEndTag()
                                  : lookingAt ("<![CDATA[")   ? readCharacterData()
                                  : afterInstruction          ? skipProcessingInstruction()
                                                              : readStartTag();
                    if (! ok)
                        return false;
                }
                else if (c == '&')
                {
                    std::uint32_t codePoint = 0;

                    if (! readReference (codePoint))
                        return false;

                    addToPiece (codePoint, false);
                }
                else
                {
                    if (lookingAt ("]]>"))
                        return false;

                    std::uint32_t codePoint = 0;
                    const auto length = readCharacter (text, pos, codePoint);

                    if (length == 0)
                        return false;

                    pos += (std::size_t) length;

                    // A line break of CR LF reads as LF, a lone CR as LF.
                    if (codePoint == '\r')
                    {
                        // In CR LF the CR is dropped and the LF is read on the next round:
                        // "a\r\nb" gives "a\nb".
                        if (lookingAt ("\n"))
                            continue;

                        codePoint = '\n';
                    }

                    addToPiece (codePoint, true);
                }
            }

            return true;
        }
    };
} // namespace

std::unique_ptr<juce::XmlElement> parseStrictXml (const void* data, std::size_t numBytes)
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, numBytes));
    const auto length = nul != nullptr ? (std::size_t) (nul - bytes) : numBytes;

    // JUCE's strings count their bytes in an int.
    if (length > (std::size_t) std::numeric_limits<int>::max())
        return {};

    return Reader ({ bytes, length }).read();
}

} // namespace kqr

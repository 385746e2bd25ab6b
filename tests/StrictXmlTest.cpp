/*
 * Checks a strict XML reader against JUCE's parser. The reader must build exactly JUCE's tree for
 * fixed documents, for 1500 random documents from DocumentWriter and for trees that JUCE itself
 * writes, and it must refuse malformed, oversized and hostile input. Each text goes through
 * strict() on an exact-sized heap block, and through juceParse or juceParseAsFile. sameTrees then
 * compares the results in three ways. The hostile table is checked twice: once for how JUCE's
 * parser treats each entry, and once for whether the strict reader refuses it on a small stack.
 */
#include "HostileXml.h"

#include "toolkit/StrictXml.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
/** The strict reader on a heap block of exactly the text's bytes, with no NUL
    behind them, so AddressSanitizer sees any read beyond the input. */
std::unique_ptr<juce::XmlElement> strict (const std::string& text)
{
    // The block holds exactly the text's bytes and no terminator, so even one byte read past the
    // end lands outside the allocation; empty text gives a zero-length block, which covers the
    // "empty" case.
    const auto bytes = std::make_unique<char[]> (text.size());
    std::memcpy (bytes.get(), text.data(), text.size());
    return kqr::parseStrictXml (bytes.get(), text.size());
}

std::unique_ptr<juce::XmlElement> juceParse (const std::string& text)
{
    // The explicit length keeps any bytes after a NUL in the input, leaving JUCE's own conversion
    // to decide where the text ends.
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

/** JUCE's parser as the window settings store runs it: on the file's bytes. */
std::unique_ptr<juce::XmlElement> juceParseAsFile (const std::string& text)
{
    // The temporary file is deleted when this object goes out of scope, but the parsed tree owns
    // its content and outlives it.
    const juce::TemporaryFile temporary;
    const auto& file = temporary.getFile();

    // A failed write returns null, which sameTrees reports as JUCE giving no tree, so the test
    // fails instead of comparing against nothing.
    if (! file.replaceWithData (text.data(), text.size()))
        return {};

    // Here JUCE decodes the file's raw bytes itself, a different route from the String conversion,
    // so both routes are compared against the strict reader.
    return juce::parseXML (file);
}

// JUCE's single-line form crashes on a text piece followed by an element with
// children (it writes a null line break), so trees are compared in the plain form.
juce::String written (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().withoutHeader());
}

::testing::AssertionResult sameTrees (const juce::XmlElement* ours, const juce::XmlElement* theirs)
{
    // Two nulls also fail, so this helper only suits inputs that both parsers are expected to
    // accept.
    if (ours == nullptr || theirs == nullptr)
        return ::testing::AssertionFailure() << (ours == nullptr ? "the strict reader" : "JUCE") << " gave no tree";

    // Passing false to isEquivalentTo makes attribute order count; the sub-text and written-form
    // checks add the text content and how the text pieces are laid out among the elements.
    if (! ours->isEquivalentTo (theirs, false) || ours->getAllSubText() != theirs->getAllSubText()
         || written (*ours) != written (*theirs))
        return ::testing::AssertionFailure() << "\n  ours: " << written (*ours) << "\n  JUCE: " << written (*theirs);

    return ::testing::AssertionSuccess();
}

/** The strict reader accepts the text and builds exactly JUCE's tree of it. */
::testing::AssertionResult readLikeJuce (const std::string& text)
{
    const auto ours = strict (text);
    const auto theirs = juceParse (text);
    auto result = sameTrees (ours.get(), theirs.get());

    // The input text is appended only on failure, which keeps passing runs quiet and lets failing
    // random documents be read in full.
    if (! result)
        result << "\n  text: " << text;

    return result;
}

//==============================================================================
/** Random documents in the forms the strict reader accepts, written with
    random layout: attributes in either quote with spaces around '=', text with
    references, non-ASCII characters, line breaks of every kind and
    whitespace-only pieces, comments, CDATA sections and processing
    instructions (inside elements only where tags follow them). */
class DocumentWriter
{
public:
    // Seeding the generator makes each document reproducible from the seed number printed on
    // failure.
    explicit DocumentWriter (juce::int64 seed) : random (seed) {}

    std::string document()
    {
        std::string s;

        // Every declaration offered has version 1.0 or 1.1 and a UTF-8 encoding, if any; other
        // versions and encodings are among the refused cases.
        if (chance (0.5))
            s += pick ({ "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version='1.0'?>",
                         "<?xml version=\"1.0\" encoding='utf-8' standalone=\"yes\" ?>", "<?xml version=\"1.1\"?>" });

        // Whitespace, comments and instructions may stand before and after the root, but text may
        // not.
        s += misc();
        element (s, 1);
        s += misc();
        return s;
    }

private:
    juce::Random random;
    // Set when the last thing written inside the current element was an instruction. Start tags,
    // end tags and CDATA clear it, but comments do not, so whitespace-only text is still forced
    // after an instruction followed by a comment.
    bool instructionBefore = false;

    bool chance (double p)  { return random.nextDouble() < p; }
    // nextInt (n + 1) returns 0 to n, so n itself is included.
    int upTo (int n)        { return random.nextInt (n + 1); }

    std::string pick (std::initializer_list<const char*> choices)
    {
        // The index runs from 0 to size - 1, so every choice can come up.
        return *(choices.begin() + random.nextInt ((int) choices.size()));
    }

    std::string space() { return pick ({ "", " ", "  ", "\n", "\t", "\r\n", " \n  " }); }

    std::string misc()
    {
        std::string s;

        // The countdown loop runs exactly upTo (2) times, giving zero, one or two items.
        for (int i = upTo (2); --i >= 0;)
            s += pick ({ " ", "\n", "<!-- note -->", "<?pi data?>", "<!---->", "<?tool?>\n" });

        return s;
    }

    std::string name()
    {
        return pick ({ "a", "PARAM", "VALUE", "x.y", "n-1", "_u", "ns:tag", "KOLVANTIRE", "B52" });
    }

    /** Characters that text and attributes share: plain, escaped, referenced, wide. */
    std::string character (char quote)
    {
        // Values 10 to 13 fall to the default, so a plain letter comes up with a chance of 5 in
        // 14. text() passes a quote of 0, so it gets &apos; from case 3 and a double quote from
        // case 9.
        switch (random.nextInt (14))
        {
            case 0:  return "&lt;";
            case 1:  return "&gt;";
            case 2:  return "&amp;";
            case 3:  return quote == '"' ? "&quot;" : "&apos;";
            // This gives decimal references from 32 to 8223, all of them characters XML allows.
            case 4:  return "&#" + std::to_string (32 + random.nextInt (0x2000)) + ";";
            case 5:  return pick ({ "&#x1F600;", "&#xe9;", "&#x3000;", "&#xA0;", "&#10;", "&#9;", "&#13;", "&#x20;" });
            case 6:  return pick ({ "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe3\x80\x80", "\xc2\xa0", "\xc2\x85", "\xef\xbf\xbd" });
            case 7:  return pick ({ " ", "  ", "\t", "\n", "\r\n", "\r" });
            case 8:  return ">";
            // Always the quote opposite to the one delimiting the value, so it never closes the
            // attribute early.
            case 9:  return quote == '"' ? "'" : "\"";
            default: return std::string (1, (char) ('a' + random.nextInt (26)));
        }
    }

    std::string text (bool onlySpace)
    {
        std::string s;

        // Between one and seven pieces, so a text node is never empty.
        for (int i = 1 + upTo (6); --i >= 0;)
            s += onlySpace ? pick ({ " ", "\n", "\t", "\r\n", "\r" }) : character (0);

        return s;
    }

    void element (std::string& s, int depth)
    {
        const auto tag = name();
        s += "<" + tag;

        std::vector<std::string> used;

        // A name already used is skipped instead of drawn again, so an element gets at most three
        // attributes and never a duplicate, which the reader refuses.
        for (int i = upTo (3); --i >= 0;)
        {
            auto attribute = pick ({ "id", "value", "name", "val", "x", "p:q", "note" });

            if (std::find (used.begin(), used.end(), attribute) != used.end())
                continue;

            used.push_back (attribute);
            const auto quote = chance (0.5) ? '"' : '\'';
            // The separator before each attribute is never empty, since attributes without space
            // between them are refused.
            s += pick ({ " ", "\n  ", "\t" }) + attribute + space() + "=" + space() + quote;

            for (int c = upTo (6); --c >= 0;)
                s += character (quote);

            s += quote;
        }

        s += space();

        // Deeper than five levels the element is always empty, which bounds nesting at six; above
        // that, one element in five is empty anyway.
        if (depth > 5 || chance (0.2))
        {
            s += "/>";
            instructionBefore = false;
            return;
        }

        s += ">";
        instructionBefore = false;

        // Each of up to five children is an element with a chance of 2 in 6, otherwise text, a
        // comment, CDATA or an instruction.
        for (int i = upTo (5); --i >= 0;)
        {
            switch (random.nextInt (6))
            {
                case 0:
                case 1:
                    element (s, depth + 1);
                    break;

                case 2:
                    // After a processing instruction JUCE's parser takes only plain
                    // whitespace before the next tag.
                    s += text (instructionBefore || chance (0.3));
                    break;

                case 3:
                    // A single hyphen and '>' are allowed inside comments; a double hyphen is not
                    // and is kept out.
                    s += pick ({ "<!-- c -->", "<!-- a > b - c -->", "<!---->" });
                    break;

                case 4:
                    s += pick ({ "<![CDATA[<not a tag> & ]]>", "<![CDATA[]]>", "<![CDATA[  ]]>", "<![CDATA[x\r\ny]]>",
                                 "<![CDATA[\xe2\x82\xac]]]>" });
                    instructionBefore = false;
                    break;

                default:
                    s += pick ({ "<?pi?>", "<?pi some data ?>", "<?xml-stylesheet href='a'?>" });
                    instructionBefore = true;
                    break;
            }
        }

        // An instruction may also stand last: the end tag follows it.
        s += "</" + tag + space() + ">";
        instructionBefore = false;
    }
};

/** A random tree built through JUCE's own interface, to be written by JUCE. */
std::unique_ptr<juce::XmlElement> randomTree (juce::Random& random, int depth = 1)
{
    // The values carry markup characters, both quotes, "]]>", an empty string, padding spaces,
    // tabs and line breaks, so JUCE's writer has to escape or keep each of them.
    static const char* const tags[] = { "KOLVANTIRE", "PARAM", "PROPERTIES", "VALUE", "a", "ns:b" };
    static const char* const values[] = { "0.9", "x < y & z", "\"quoted\" 'both'", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80",
                                          "tab\tnew\nline", "", "  spaced  ", "]]>" };

    auto element = std::make_unique<juce::XmlElement> (tags[random.nextInt ((int) std::size (tags))]);

    // Names att0 to att(n - 1) are distinct by construction, with up to three attributes.
    for (int i = random.nextInt (4); --i >= 0;)
        element->setAttribute ("att" + juce::String (i), juce::String::fromUTF8 (values[random.nextInt ((int) std::size (values))]));

    // Below depth 5 an element gets up to four children, each an element or a text piece with
    // equal chance; at depth 5 it gets none.
    for (int i = depth < 5 ? random.nextInt (5) : 0; --i >= 0;)
    {
        if (random.nextBool())
            element->addChildElement (randomTree (random, depth + 1).release());
        else
            element->addTextElement (juce::String::fromUTF8 (values[random.nextInt ((int) std::size (values))]));
    }

    return element;
}
} // namespace

//==============================================================================
TEST (StrictXml, ReadsWhatJuceReadsFromWrittenForms)
{
    // Hand-written forms, including a state document and a settings file, with attributes,
    // references, line-break kinds, comments, instructions and CDATA in the placements the reader
    // accepts.
    const char* const documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KOLVANTIRE><PARAM id=\"size\" value=\"4.0\"/><PARAM id=\"power\" value=\"1.0\"/></KOLVANTIRE>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"zoom.Kolvantire\" val=\"0.9\"/>\n</PROPERTIES>\n",
        "<a/>",
        "<a></a>",
        "<a b='1' c=\"2\" />",
        "<a\n  b = \"1\"\n\tc\t=\t'2'></a >",
        "<a>hello</a>",
        "<a>  hello  </a>",
        "<a> \n\t </a>",
        "<a>\n  <b/>\n  <c/>\n</a>",
        "<a>x<b/>y<c/>z</a>",
        "<a t=\"&lt;&gt;&amp;&quot;&apos;\">&lt;tag&gt; &amp; &#65;&#x42;&#x1F600;</a>",
        "<a>&#32;&#10;&#9;</a>",
        "<a>&#32;x</a>",
        "<a>&#x3000;</a>",
        "<a>\xe3\x80\x80</a>",
        "<a>\xc2\xa0</a>",
        "<a v=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\">Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 \xf0\x9f\x98\x80</a>",
        "<a>x\r\ny\rz\r</a>",
        "<a v=\"x\r\ny\rz\"/>",
        "<a>1 > 0</a>",
        "<!-- c --><a><!-- in -->x<!-- mid -->y<b/><!----></a><!-- after -->",
        "<a> <!-- c --> x <!-- d --> </a>",
        "<?xml version=\"1.0\"?><?pi data?><a><?p?><b/>x<?q r?></a><?end?>",
        "<a><?p?>  <b/></a>",
        "<a>x<?p?>\n<!-- c -->\n<?q?></a>",
        "<a><![CDATA[<not> &amp; ]]></a>",
        "<a>x<![CDATA[]]>y</a>",
        "<a><![CDATA[  ]]></a>",
        "<a><![CDATA[x\r\ny]]></a>",
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?><a/>",
        "<?xml version=\"1.1\"?>\n<a/>\n",
        "<ns:a x.y-z=\"1\" p:q=\"2\" _u='3'/>",
        "<a b=\"x\ty\nz\"/>",
        "<a b=\">\" c='\"' d=\"'\"/>",
    };

    // Each document is checked twice: against JUCE reading the string and against JUCE reading a
    // file of the same bytes.
    for (const auto* text : documents)
    {
        EXPECT_TRUE (readLikeJuce (text));

        // The window settings store lets JUCE read the file's bytes directly.
        const auto ours = strict (text);
        const auto fromFile = juceParseAsFile (text);
        EXPECT_TRUE (sameTrees (ours.get(), fromFile.get())) << text;
    }
}

TEST (StrictXml, ReadsWhatJuceReadsFromRandomDocuments)
{
    // Each seed gives one fixed document, so a failure names the seed that reproduces it.
    for (int seed = 1; seed <= 1500; ++seed)
    {
        const auto text = DocumentWriter (seed).document();
        EXPECT_TRUE (readLikeJuce (text)) << "seed " << seed;
    }
}

TEST (StrictXml, ReadsWhatJuceWrites)
{
    // A fixed seed gives the same 500 trees on every run.
    juce::Random random (77);

    for (int i = 0; i < 500; ++i)
    {
        const auto tree = randomTree (random);

        // Each tree is written with and without the XML header, so both outputs of JUCE's writer
        // must read back identically.
        for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().withoutHeader() })
        {
            const auto text = tree->toString (format).toStdString();
            EXPECT_TRUE (readLikeJuce (text)) << "tree " << i;
        }
    }
}

TEST (StrictXml, RefusesWhatIsNotPlainWellFormedXml)
{
    const struct { const char* why; std::string text; } cases[] = {
        // Not well-formed UTF-8, or characters XML does not allow.
        { "lead byte at the end", "<a>\xc3" },
        { "lead byte before ASCII", "<a>\xc3(</a>" },
        { "overlong two bytes", "<a>\xc0\xaf</a>" },
        { "overlong three bytes", "<a>\xe0\x80\xaf</a>" },
        { "overlong four bytes", "<a>\xf0\x80\x80\xaf</a>" },
        { "surrogate", "<a>\xed\xa0\x80</a>" },
        { "beyond U+10FFFF", "<a>\xf4\x90\x80\x80</a>" },
        { "five-byte lead", "<a>\xf8\x88\x80\x80\x80</a>" },
        { "stray continuation", "<a>\x80</a>" },
        { "stray continuation in a name", "<a\xbf/>" },
        { "byte 0xff", "<a v='\xff'/>" },
        { "U+FFFE", "<a>\xef\xbf\xbe</a>" },
        { "control character", "<a>\x01</a>" },
        { "form feed between attributes", "<a\x0c" "b='1'/>" },
        { "byte order mark", "\xef\xbb\xbf<a/>" },
        // Document types and entities.
        { "document type", "<!DOCTYPE a><a/>" },
        { "empty internal subset", "<!DOCTYPE a []><a/>" },
        { "document type in lower case", "<!doctype a><a/>" },
        { "document type inside", "<a><!DOCTYPE a></a>" },
        { "undeclared entity", "<a>&e;</a>" },
        { "entity in an attribute", "<a v='&e;'/>" },
        { "predefined entity in upper case", "<a>&AMP;</a>" },
        { "reference without semicolon", "<a>&amp</a>" },
        { "bare ampersand", "<a>fish & chips</a>" },
        { "empty character reference", "<a>&#;</a>" },
        { "empty hex reference", "<a>&#x;</a>" },
        { "hex marker in upper case", "<a>&#X41;</a>" },
        { "reference to NUL", "<a>&#0;</a>" },
        { "reference to a control character", "<a v='&#1;'/>" },
        { "reference to a surrogate", "<a>&#xD800;</a>" },
        { "reference beyond U+10FFFF", "<a>&#x110000;</a>" },
        { "reference to U+FFFF", "<a>&#65535;</a>" },
        { "letter in a decimal reference", "<a>&#65a;</a>" },
        { "nine hex digits", "<a>&#x000000041;</a>" },
        { "thirteen decimal digits", "<a>&#0000000000065;</a>" },
        // Malformed markup.
        { "empty", "" },
        { "only whitespace", "  \n" },
        { "only text", "text" },
        { "unclosed root", "<a>" },
        { "unclosed child", "<a><b></a>" },
        { "mismatched end tag", "<a></b>" },
        { "end tag in another case", "<a></A>" },
        { "extra end tag", "<a></a></a>" },
        { "two roots", "<a/><b/>" },
        { "text after the root", "<a/>text" },
        { "text before the root", "text<a/>" },
        { "space after <", "< a/>" },
        { "attribute without value", "<a b/>" },
        { "unquoted value", "<a b=1/>" },
        { "attributes without space", "<a b='1'c='2'/>" },
        { "duplicate attribute", "<a b='1' b='2'/>" },
        { "< in a value", "<a b='<'/>" },
        { "unclosed value", "<a b='1/>" },
        { "name starting with a digit", "<1a/>" },
        { "name outside ASCII", "<\xc3\xa9/>" },
        { "name ending in a colon", "<a:/>" },
        { "attribute name ending in a colon", "<a base64:='AAAA'/>" },
        { "name starting with a colon", "<:a/>" },
        { "name with two colons", "<a:b:c/>" },
        { "double hyphen in a comment", "<a><!-- x -- y --></a>" },
        { "comment ending in a hyphen", "<a><!-- x ---></a>" },
        { "unclosed comment", "<a><!-- x </a>" },
        { "unclosed CDATA", "<a><![CDATA[x</a>" },
        { "CDATA outside the root", "<![CDATA[x]]><a/>" },
        { "]]> in text", "<a>]]></a>" },
        { "declaration without version", "<?xml encoding='UTF-8'?><a/>" },
        { "declaration not at the start", " <?xml version='1.0'?><a/>" },
        { "declaration of version 2", "<?xml version='2.0'?><a/>" },
        { "declaration of another encoding", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>" },
        { "declaration out of order", "<?xml standalone='yes' version='1.0'?><a/>" },
        { "declaration with an unknown item", "<?xml version='1.0' x='y'?><a/>" },
        { "unclosed declaration", "<?xml version='1.0'" },
        { "instruction named xml", "<a><?XML x?></a>" },
        { "instruction without a target", "<a><?" "?></a>" },
        { "unclosed instruction", "<a><?p x</a>" },
        { "markup declaration", "<a><!ELEMENT x></a>" },
        // JUCE's parser loops forever on these: after a processing instruction
        // inside an element it only stops at a tag.
        { "text after an instruction", "<a>x<?p?>y</a>" },
        { "reference after an instruction", "<a><?p?>&#32;<b/></a>" },
        { "text after an instruction and a comment", "<a><?p?><!--c-->x</a>" },
    };

    // A null result is the only way the reader refuses; the label names the case that slipped
    // through.
    for (const auto& c : cases)
        EXPECT_EQ (strict (c.text), nullptr) << c.why;
}

TEST (StrictXml, LimitsOfDepthAndSize)
{
    // nested (n) yields n start tags followed by n end tags, that is, n levels.
    auto nested = [] (int levels) { return hostile::repeated ("<a>", levels) + hostile::repeated ("</a>", levels); };
    auto children = [] (const std::string& child, int count) { return "<r>" + hostile::repeated (child, count) + "</r>"; };

    // Builds attributes a0 to a(N - 1) with N = strictXmlMaxNodes; the "most attributes" case cuts
    // this text before " a(N - 1)=", which leaves N - 1 attributes.
    std::string attributes = "<r";
    for (int i = 0; i < kqr::strictXmlMaxNodes; ++i)
        attributes += " a" + std::to_string (i) + "='" + std::to_string (i) + "'";

    constexpr auto depth = kqr::strictXmlMaxDepth;
    constexpr auto nodes = kqr::strictXmlMaxNodes;

    // In each accepted case the root plus its children or attributes comes to strictXmlMaxNodes
    // nodes, and one more is refused. An empty element counts as a level of depth: depth - 1 start
    // tags plus "<a/>" pass, while depth start tags plus "<a/>" fail.
    const struct { const char* what; std::string text; bool accepted; } cases[] = {
        { "deepest nesting", nested (depth), true },
        { "one level deeper", nested (depth + 1), false },
        { "deepest nesting ending in an empty element", hostile::repeated ("<a>", depth - 1) + "<a/>" + hostile::repeated ("</a>", depth - 1), true },
        { "one empty element deeper", hostile::repeated ("<a>", depth) + "<a/>" + hostile::repeated ("</a>", depth), false },
        { "most elements", children ("<b/>", nodes - 1), true },
        { "one element more", children ("<b/>", nodes), false },
        { "most text pieces", children ("<![CDATA[x]]>", nodes - 1), true },
        { "one text piece more", children ("<![CDATA[x]]>", nodes), false },
        { "most attributes", attributes.substr (0, attributes.find (" a" + std::to_string (nodes - 1) + "=")) + "/>", true },
        { "one attribute more", attributes + "/>", false },
    };

    for (const auto& c : cases)
    {
        // Accepted cases must also equal JUCE's tree; a non-null result alone is not enough.
        if (c.accepted)
            EXPECT_TRUE (readLikeJuce (c.text)) << c.what;
        else
            EXPECT_EQ (strict (c.text), nullptr) << c.what;
    }
}

TEST (StrictXml, ReadsOnlyUpToTheEndOrTheFirstNul)
{
    const std::string document = "<?xml version=\"1.0\"?><a b=\"\xe2\x82\xac\"><c>\xf0\x9f\x98\x80</c><!-- x --></a>";

    // Every cut of the document short of the whole is refused; a cut inside a
    // character leaves it truncated at the very end of the input.
    for (size_t length = 0; length < document.size(); ++length)
        EXPECT_EQ (strict (document.substr (0, length)), nullptr) << length;

    EXPECT_TRUE (readLikeJuce (document));

    // JUCE's string conversion ends the text at a NUL; so does the reader.
    const auto withTail = document + std::string ("\0<b>\xc3", 5);
    const auto ours = strict (withTail);
    const auto theirs = juceParse (withTail);
    EXPECT_TRUE (sameTrees (ours.get(), theirs.get()));
    // Input starting with a NUL reads as empty and is refused.
    EXPECT_EQ (strict (std::string ("\0<a/>", 5)), nullptr);
    // A null pointer gives null whatever the stated length.
    EXPECT_EQ (kqr::parseStrictXml (nullptr, 10), nullptr);
}

TEST (StrictXml, WhatJucesParserMakesOfTheHostileTexts)
{
    // Records what JUCE's parser does with each hostile text, so the table's classification stays
    // checked against it.
    for (const auto& hostileText : hostile::texts)
    {
        SCOPED_TRACE (hostileText.what);

        // Entries that crash or hang JUCE's parser are skipped, because running them would stop
        // the whole test run.
        if (hostileText.juce == hostile::Juce::crashes || hostileText.juce == hostile::Juce::hangs)
            continue;

        // Each hostile text is wrapped as a settings file around the settings entry and read from
        // the file, as the settings store does.
        const auto xml = juceParseAsFile (hostileText.make ("PROPERTIES", hostile::settingsEntry));

        // True if any VALUE child carries the settings entry's name and value.
        auto holdsTheEntry = [&]
        {
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "zoom.Kolvantire" && value->getStringAttribute ("val") == "1.5")
                    return true;

            return false;
        };

        if (hostileText.juce == hostile::Juce::refuses)
        {
            EXPECT_EQ (xml, nullptr);
            continue;
        }

        ASSERT_NE (xml, nullptr);

        // Here JUCE expanded entities, so its text holds at least a thousand x's in a row.
        if (hostileText.juce == hostile::Juce::expands)
        {
            EXPECT_TRUE (xml->getAllSubText().contains (juce::String::repeatedString ("x", 1000))) << written (*xml);
        }
        else
        {
            EXPECT_TRUE (holdsTheEntry()) << written (*xml);

            // Here JUCE keeps more child elements than the strict reader's node limit allows.
            if (hostileText.juce == hostile::Juce::accepts)
            {
                EXPECT_GT (xml->getNumChildElements(), kqr::strictXmlMaxNodes);
            }
        }
    }
}

//==============================================================================
class HostileXml : public ::testing::TestWithParam<hostile::Text> {};

TEST_P (HostileXml, RefusedOnASmallStack)
{
    const auto& hostileText = GetParam();

    // Every hostile text is tried inside both documents: the state root with its entry and the
    // settings root with its entry.
    for (const auto& [root, entry] : { std::pair { "KOLVANTIRE", hostile::stateEntry }, std::pair { "PROPERTIES", hostile::settingsEntry } })
    {
        const auto text = hostileText.make (root, entry);
        bool refused = false;

        // The reader must finish on the small stack, which the helper reports as true, and must
        // also return null; the two checks report separately.
        EXPECT_TRUE (hostile::runOnSmallStack ([&] { refused = strict (text) == nullptr; })) << root;
        EXPECT_TRUE (refused) << root;
    }
}

// nameOf turns each table entry into the name of its test instance.
INSTANTIATE_TEST_SUITE_P (Table, HostileXml, ::testing::ValuesIn (hostile::texts), hostile::nameOf);

/*
 * Tests how KolvantireProcessor saves and restores its state. The blob is a JUCE binary XML frame:
 * the four magic bytes "VC2!", a little-endian 32-bit text length, the XML text and a closing NUL.
 * Helpers build such frames around hand-written XML, and leavesStateAlone restores one into a
 * processor moved away from its defaults. It then requires that the values and the next save stay
 * byte for byte as before. The cases cover the exact save format, round trips, rejected and
 * lenient frames, partial and extended documents, and the hostile texts from HostileXml.h on a
 * small stack. A fuzz loop mutates a valid blob and checks that a mutated restore either changes
 * nothing or matches a processor fed JUCE's own re-encoding of the same document.
 */
#include "HostileXml.h"

#include "core/KolvantireProcessor.h"
#include "toolkit/StrictXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The order matters: setAwayFromDefaults pairs these with its values by index, and expected[1] in
// the partial test is "sweep".
const char* const ids[] = { "size", "sweep", "bright", "focus", "hold", "channel", "display", "power" };

// Reads the raw atomic value, so results are in the parameter's natural units rather than 0..1.
float raw (KolvantireProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Goes through the host-facing path with a value converted to 0..1, so out-of-range input is held
// to the parameter's range.
void setRaw (KolvantireProcessor& p, const char* id, float natural)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (natural));
}

std::vector<float> allRaw (KolvantireProcessor& p)
{
    std::vector<float> v;
    for (auto* id : ids)
        v.push_back (raw (p, id));
    return v;
}

std::string textOf (const juce::MemoryBlock& b)
{
    return std::string (static_cast<const char*> (b.getData()), b.getSize());
}

// lengthAdjust is added to the real text size before it is written. For example, blobOf (good,
// -(int) good.size()) writes a length of 0 ahead of the full text, and blobOf (xml, 1000) claims
// 1000 bytes more than are present.
juce::MemoryBlock blobOf (const std::string& xml, int lengthAdjust = 0, bool withNul = true)
{
    juce::MemoryBlock b;
    b.append ("VC2!", 4);
    // swapIfBigEndian puts the length in little-endian order on any host, matching how the frame
    // is read back.
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) ((int) xml.size() + lengthAdjust));
    b.append (&length, 4);
    b.append (xml.data(), xml.size());
    if (withNul)
        b.append ("", 1);
    return b;
}

// The declaration and the single space before the root match what a save writes, which
// BlobHasTheBinaryXmlFrame checks.
std::string stateXml (const std::string& params, const std::string& tag = "KOLVANTIRE")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + ">" + params + "</" + tag + ">";
}

void restore (KolvantireProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation (b.getData(), (int) b.getSize());
}

// Settings away from every default, so a reset would show.
void setAwayFromDefaults (KolvantireProcessor& p)
{
    // Paired with ids by index, so size gets 7 and power gets 0.
    const float values[] = { 7, 8, 1, 6, 1, 6, 2, 0 };
    for (int i = 0; i < 8; ++i)
        setRaw (p, ids[i], values[i]);
}

/** Restores the blob into a processor away from its defaults (on a thread with
    a 256 KB stack if asked) and checks that its values and its next save are
    exactly as before. */
::testing::AssertionResult leavesStateAlone (const juce::MemoryBlock& blob, bool onSmallStack = false)
{
    auto p = std::make_unique<KolvantireProcessor>();
    setAwayFromDefaults (*p);
    // Both the raw values and the full saved blob are snapshotted, so a change that leaves values
    // equal but alters the kept tree still fails.
    const auto before = allRaw (*p);
    juce::MemoryBlock savedBefore;
    p->getStateInformation (savedBefore);

    // The small-stack path runs the restore on another thread. A false result means that thread
    // did not finish in time.
    if (! onSmallStack)
    {
        restore (*p, blob);
    }
    else if (! hostile::runOnSmallStack ([&] { restore (*p, blob); }))
    {
        // The thread still uses the processor.
        p.release();
        return ::testing::AssertionFailure() << "the restore did not finish";
    }

    juce::MemoryBlock savedAfter;
    p->getStateInformation (savedAfter);

    // Compared as whole vectors, so any one of the eight ids moving fails the check.
    if (allRaw (*p) != before)
        return ::testing::AssertionFailure() << "values changed";

    if (savedAfter != savedBefore)
        return ::testing::AssertionFailure() << "the next save differs: " << textOf (savedAfter);

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (State, BlobHasTheBinaryXmlFrame)
{
    auto p = std::make_unique<KolvantireProcessor>();
    // The block starts with 27 unrelated bytes, so the size checks below fail unless the save
    // replaces the contents rather than appending to them.
    juce::MemoryBlock blob ("leftover bytes that must go", 27);
    p->getStateInformation (blob);

    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // Nine bytes sit outside the text: four magic bytes, four length bytes and the final NUL.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const std::string text (bytes + 8, blob.getSize() - 9);
    // The save must be single-line XML, with no newline or carriage return anywhere in the text.
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KOLVANTIRE>", 0), 0u) << text;

    for (auto* id : ids)
    {
        const auto needle = std::string ("<PARAM id=\"") + id + "\" value=\"";
        const auto at = text.find (needle);
        EXPECT_NE (at, std::string::npos) << id;
        // Searching again from one past the first hit makes sure no parameter is written twice.
        EXPECT_EQ (text.find (needle, at + 1), std::string::npos) << id << " twice";
    }
}

TEST (State, SaveAndRestoreRoundTrips)
{
    auto a = std::make_unique<KolvantireProcessor>();
    setAwayFromDefaults (*a);
    juce::MemoryBlock blob;
    a->getStateInformation (blob);

    auto b = std::make_unique<KolvantireProcessor>();
    restore (*b, blob);
    EXPECT_EQ (allRaw (*b), allRaw (*a));

    juce::MemoryBlock again;
    b->getStateInformation (again);
    // A second save must equal the first byte for byte, not merely carry the same values.
    EXPECT_EQ (again, blob);
}

TEST (State, InvalidBlobsChangeNothing)
{
    const auto good = stateXml ("<PARAM id=\"size\" value=\"0\"/>");
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;

    // Cuts from 0 to 8 bytes stop before any text, up to a full header with nothing after it.
    for (int n = 0; n <= 8; ++n)
        cases.push_back ({ "only " + std::to_string (n) + " bytes", juce::MemoryBlock (blobOf (good).getData(), (size_t) n) });

    auto wrongMagic = blobOf (good);
    static_cast<char*> (wrongMagic.getData())[3] = '?';
    cases.push_back ({ "wrong magic", wrongMagic });

    cases.push_back ({ "length 0", blobOf (good, -(int) good.size()) });

    auto topBit = blobOf (good);
    // Byte 7 is the high byte of the little-endian length, so setting its top bit makes the length
    // negative when read as a signed 32-bit value.
    static_cast<unsigned char*> (topBit.getData())[7] |= 0x80;
    cases.push_back ({ "length with top bit", topBit });

    cases.push_back ({ "not xml", blobOf ("this is not xml <<") });
    cases.push_back ({ "other root", blobOf (stateXml ("<PARAM id=\"size\" value=\"0\"/>", "SOMETHINGELSE")) });
    cases.push_back ({ "unclosed root", blobOf ("<KOLVANTIRE><PARAM id=\"size\" value=\"0\"/>") });
    cases.push_back ({ "empty text", blobOf ("") });
    // Thirty bytes leave the eight-byte header and 22 characters of the declaration, with no
    // closing NUL.
    cases.push_back ({ "cut mid declaration", juce::MemoryBlock (blobOf (good).getData(), 30) });

    std::string deep = "<KOLVANTIRE>";
    // Run on the normal stack; deep nesting like this must still be rejected without changing
    // anything.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    cases.push_back ({ "nested far too deep", blobOf (deep) });

    juce::MemoryBlock junk (4096);
    juce::Random rng (7);
    rng.fillBitsRandomly (junk.getData(), junk.getSize());
    cases.push_back ({ "random bytes", junk });
    auto junkWithMagic = junk;
    // Overwriting the first four bytes lets the random data pass the magic check, so the random
    // length and text reach the parser.
    junkWithMagic.copyFrom ("VC2!", 0, 4);
    cases.push_back ({ "random bytes after the magic", junkWithMagic });

    for (const auto& [what, blob] : cases)
        EXPECT_TRUE (leavesStateAlone (blob)) << what;
}

TEST (State, LenientFramesStillLoad)
{
    const auto xml = stateXml ("<PARAM id=\"bright\" value=\"2\"/>");
    // These frames depart from what a save writes but must still be applied: a claimed length past
    // the end of the data, a missing NUL, a root tag matched without regard to case, and text
    // without a declaration.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "length larger than the data", blobOf (xml, 1000) },
        { "no final NUL", blobOf (xml, 0, false) },
        { "root tag in another case", blobOf (stateXml ("<PARAM id=\"bright\" value=\"2\"/>", "Kolvantire")) },
        { "no declaration", blobOf ("<KOLVANTIRE><PARAM id=\"bright\" value=\"2\"/></KOLVANTIRE>") },
    };

    for (const auto& [what, blob] : cases)
    {
        auto p = std::make_unique<KolvantireProcessor>();
        restore (*p, blob);
        EXPECT_EQ (raw (*p, "bright"), 2.0f) << what;

        // A later save writes the canonical root tag.
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        EXPECT_NE (textOf (saved).find ("<KOLVANTIRE>"), std::string::npos) << what;
    }
}

TEST (State, PartialBlobsChangeOnlyWhatTheyName)
{
    auto p = std::make_unique<KolvantireProcessor>();
    setAwayFromDefaults (*p);
    auto expected = allRaw (*p);

    // The restore also carries an unknown id, a child that is not PARAM and a PARAM with no id.
    // None of these may touch the eight known values; only sweep changes.
    restore (*p, blobOf (stateXml ("<PARAM id=\"sweep\" value=\"1\"/><PARAM id=\"nonsense\" value=\"5\"/>"
                                   "<OTHER id=\"x\"/><PARAM value=\"3\"/>")));
    expected[1] = 1.0f;
    EXPECT_EQ (allRaw (*p), expected);

    // The parameters the blob left out are still saved with their values.
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    auto q = std::make_unique<KolvantireProcessor>();
    restore (*q, saved);
    EXPECT_EQ (allRaw (*q), expected);

    // Unknown children come back in later saves.
    EXPECT_NE (textOf (saved).find ("nonsense"), std::string::npos);
}

TEST (State, ExtraChildrenAndAttributesAreAppliedAndSavedAgain)
{
    // Nested elements, escaped markup and a multi-byte UTF-8 character inside a PARAM, which must
    // come back intact in later saves.
    const std::string extra = "<extra kind=\"a\"><deeper n=\"1\"><deepest t=\"&lt;x&gt; \xe2\x82\xac\"/></deeper><deeper n=\"2\"/></extra>";
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KOLVANTIRE mode=\"m\"><PARAM id=\"bright\" value=\"2\" note=\"kept\">"
                     + extra + "</PARAM><OTHER x=\"1\"><y><z/></y></OTHER></KOLVANTIRE>";

    auto p = std::make_unique<KolvantireProcessor>();
    restore (*p, blobOf (xml));
    EXPECT_EQ (raw (*p, "bright"), 2.0f);

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    // Parses the save with JUCE's own reader, so the checks below see the document as a host
    // would.
    const auto savedXml = p->getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("mode"), "m");

    const auto* param = savedXml->getChildByAttribute ("id", "bright");
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->getStringAttribute ("note"), "kept");
    // With false, isEquivalentTo also requires attributes in the same order, so the kept subtree
    // must come back unchanged.
    EXPECT_TRUE (param->getFirstChildElement() != nullptr
                 && param->getFirstChildElement()->isEquivalentTo (juce::parseXML (juce::String::fromUTF8 (extra.c_str())).get(), false))
        << textOf (saved);
    EXPECT_TRUE (savedXml->getChildByName ("OTHER") != nullptr
                 && savedXml->getChildByName ("OTHER")->isEquivalentTo (juce::parseXML ("<OTHER x=\"1\"><y><z/></y></OTHER>").get(), false));

    // The saved state restores to itself.
    auto q = std::make_unique<KolvantireProcessor>();
    restore (*q, saved);
    juce::MemoryBlock again;
    q->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

TEST (State, TextInsideAStateIsLeftOut)
{
    auto p = std::make_unique<KolvantireProcessor>();
    // Loose text before a PARAM, plus text and a CDATA section inside it, must not stop the value
    // being applied.
    restore (*p, blobOf (stateXml ("words<PARAM id=\"bright\" value=\"3\">more<![CDATA[x]]></PARAM>")));

    EXPECT_EQ (raw (*p, "bright"), 3.0f);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    EXPECT_EQ (textOf (saved).find ("words"), std::string::npos);
    EXPECT_EQ (textOf (saved).find ("more"), std::string::npos);
}

//==============================================================================
TEST (State, TheHostileTablesEntryIsAppliedFromAPlainDocument)
{
    // What every hostile text carries: were any let through, its test would show it.
    EXPECT_FALSE (leavesStateAlone (blobOf ("<KOLVANTIRE>" + hostile::stateEntry + "</KOLVANTIRE>")));
}

// Runs the same check once for each entry of hostile::texts, named through hostile::nameOf.
class HostileState : public ::testing::TestWithParam<hostile::Text> {};

TEST_P (HostileState, ChangesNothingOnASmallStack)
{
    // Each hostile text is built around the real root tag and the state entry, and restored on the
    // small stack.
    EXPECT_TRUE (leavesStateAlone (blobOf (GetParam().make ("KOLVANTIRE", hostile::stateEntry)), true));
}

INSTANTIATE_TEST_SUITE_P (Table, HostileState, ::testing::ValuesIn (hostile::texts), hostile::nameOf);

//==============================================================================
namespace
{
/** Changes one or two random things in the bytes: a byte or a digit set, a
    stretch cut out or doubled, a fragment of markup, a broken character or a
    NUL put in, the end cut off, the length field changed. */
void mutate (std::string& blob, juce::Random& random)
{
    // Markup pieces, entity and character references, a DOCTYPE with an internal entity, comment
    // and CDATA openers, partial UTF-8 sequences, lone high bytes, a valid PARAM and the root tag
    // in two cases.
    static const char* const fragments[] = {
        "<", ">", "/>", "</", "&", "&amp;", "&#x41;", "&#0;", "&e;", "<!DOCTYPE KOLVANTIRE [<!ENTITY e \"<a>\">]>",
        "<!--", "-->", "<![CDATA[", "]]>", "<?p ", "?>", "\"", "'", "=", " ", "\xc3", "\xe2\x82", "\xf0\x9f\x98",
        "\x80", "\xff", "<a>", "</a>", "<PARAM id=\"size\" value=\"2\"/>", "KOLVANTIRE", "kolvantire", "\r\n",
    };

    // nextInt (2) gives 0 or 1, so the loop applies one or two changes.
    for (int changes = 1 + random.nextInt (2); --changes >= 0;)
    {
        // The position can equal the size, so inserts at the very end are possible.
        const auto at = (size_t) random.nextInt ((int) blob.size() + 1);
        const auto span = (size_t) random.nextInt (12);

        // Values 0 to 7; 7 has no case of its own and goes to default, which rewrites the length
        // field.
        switch (random.nextInt (8))
        {
            case 6:
            {
                // Another value, or another id where a digit ends up in one.
                const auto digit = blob.find_first_of ("0123456789", at);
                // If no digit follows the position, this change does nothing.
                if (digit != std::string::npos)
                    blob[digit] = (char) ('0' + random.nextInt (10));
                break;
            }

            // A position equal to the size has no byte to overwrite.
            case 0:  if (at < blob.size()) blob[at] = (char) random.nextInt (256); break;
            case 1:  blob.erase (at, span); break;
            case 2:  blob.insert (at, blob.substr (at, span)); break;
            case 3:  blob.insert (at, fragments[random.nextInt ((int) std::size (fragments))]); break;
            // Cuts the blob at the chosen position but keeps at least the eight header bytes.
            case 4:  blob.resize (juce::jmax ((size_t) 8, at)); break;
            case 5:  blob.insert (at, 1, '\0'); break;
            default:
            {
                // Lengths chosen from: exactly the text length, the whole blob size, zero, the top
                // bit alone, or a random value below 600.
                const juce::uint32 lengths[] = { (juce::uint32) blob.size() - 9, (juce::uint32) blob.size(), 0, 0x80000000u,
                                                 (juce::uint32) random.nextInt (600) };
                const auto length = juce::ByteOrder::swapIfBigEndian (lengths[random.nextInt (5)]);
                // Skipped when earlier cuts left no complete length field.
                if (blob.size() >= 8)
                    blob.replace (4, 4, reinterpret_cast<const char*> (&length), 4);
                break;
            }
        }
    }
}
// Drops text nodes at every depth, since a saved state keeps none.
void withoutText (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        withoutText (*child);
}
} // namespace

TEST (State, RandomMutationsOfAValidBlobApplyAllOrNothing)
{
    // Covers a comment, an attribute with a UTF-8 character and entity references, a nested child
    // under a PARAM and a CDATA section, so mutations land in varied markup.
    const auto valid = blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KOLVANTIRE><!-- saved --><PARAM id=\"size\" value=\"2.0\"/>"
                               "<PARAM id=\"sweep\" value=\"5.0\" note='\xe2\x82\xac &amp; &#x1F600;'/><PARAM id=\"bright\" value=\"6.0\">"
                               "<x><y z=\"1\"/></x></PARAM><PARAM id=\"focus\" value=\"2.0\"/><PARAM id=\"hold\" value=\"1.0\"/>"
                               "<PARAM id=\"channel\" value=\"3.0\"/><PARAM id=\"display\" value=\"1.0\"/><PARAM id=\"power\" value=\"0.0\"/>"
                               "<![CDATA[<a>]]></KOLVANTIRE>");

    // Two processors, set back to the same state by installing a tree directly
    // before every try: one takes the mutated blob, the other JUCE's own reading
    // of the same document, written out afresh.
    auto mutated = std::make_unique<KolvantireProcessor>();
    auto reference = std::make_unique<KolvantireProcessor>();
    setAwayFromDefaults (*mutated);
    // The snapshot taken after moving away from the defaults is the start point of each try.
    const auto start = mutated->parameters.copyState();
    juce::MemoryBlock startBlob;
    mutated->getStateInformation (startBlob);

    // Installing a copy of the tree puts both processors back in one state without going through
    // setStateInformation, the code under test.
    auto reset = [&] (KolvantireProcessor& p) { p.parameters.replaceState (start.createCopy()); };

    // A fixed seed makes each failing try reproducible by its number.
    juce::Random random (20240611);
    int applied = 0, ignored = 0;

    // Runs on the small-stack thread, so mutations that nest deeply must be handled there too.
    const auto finished = hostile::runOnSmallStack ([&]
    {
        for (int i = 0; i < 10000; ++i)
        {
            auto bytes = textOf (valid);
            mutate (bytes, random);

            reset (*mutated);
            mutated->setStateInformation (bytes.data(), (int) bytes.size());
            juce::MemoryBlock saved;
            mutated->getStateInformation (saved);

            // The document the restore looks at, framed as it reads the blob.
            std::unique_ptr<juce::XmlElement> document;
            int textLength = 0;

            // Mirrors how the restore frames the blob: more than eight bytes and the right magic
            // first.
            if (bytes.size() > 8 && bytes.compare (0, 4, "VC2!") == 0)
            {
                // Read as signed, so a length with the top bit set is negative and yields no
                // document.
                const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes.data() + 4);
                // The text length is the claimed length clamped to the bytes present. For example,
                // 50 bytes claiming 600 give 42.
                textLength = juce::jmin ((int) bytes.size() - 8, length);

                if (length > 0)
                    document = kqr::parseStrictXml (bytes.data() + 8, (size_t) textLength);
            }

            for (auto* id : ids)
            {
                const auto value = raw (*mutated, id);
                // Whatever the outcome, every known value stays a whole number from 0 to 8.
                EXPECT_TRUE (value == std::floor (value) && value >= 0.0f && value <= 8.0f) << id << " " << value;
            }

            // The root is matched without regard to case, as in the lenient frames above.
            if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("KOLVANTIRE"))
            {
                ++ignored;
                // A rejected blob must leave the next save exactly as before the try.
                EXPECT_EQ (saved, startBlob) << "try " << i << ": " << bytes;
                continue;
            }

            ++applied;
            // JUCE's parser is safe on what the strict reader accepts. Its text
            // pieces go: a state keeps none, and JUCE's single-line writer
            // cannot write some of them.
            const auto juceDocument = juce::parseXML (juce::String::fromUTF8 (bytes.data() + 8, textLength));
            ASSERT_NE (juceDocument, nullptr) << bytes;
            withoutText (*juceDocument);
            juce::MemoryBlock clean;
            // Rewrites JUCE's reading into a fresh frame in JUCE's own format for the reference
            // processor.
            juce::AudioProcessor::copyXmlToBinary (*juceDocument, clean);

            reset (*reference);
            restore (*reference, clean);
            juce::MemoryBlock referenceSaved;
            reference->getStateInformation (referenceSaved);

            // The mutated restore must produce the same save and values as the reference built
            // from the same document.
            EXPECT_EQ (saved, referenceSaved) << "try " << i << ": " << bytes;
            EXPECT_EQ (allRaw (*mutated), allRaw (*reference)) << "try " << i;
            // The root follows the eight header bytes and the 39-character declaration with its
            // trailing space: 8 + 39 = 47.
            EXPECT_EQ (textOf (saved).find ("<KOLVANTIRE"), 47u) << textOf (saved);
        }
    });

    EXPECT_TRUE (finished);
    // Both outcomes come up often enough to mean something.
    EXPECT_GT (applied, 1000);
    // Out of 10000 tries, both accepted and rejected blobs must each exceed 1000.
    EXPECT_GT (ignored, 1000);
}

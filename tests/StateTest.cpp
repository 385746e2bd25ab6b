#include "core/KolvantireProcessor.h"
#include "core/StateBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const char* const ids[] = { "size", "sweep", "bright", "focus", "hold", "channel", "display", "power" };

float raw (KolvantireProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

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

juce::MemoryBlock blobOf (const std::string& xml, int lengthAdjust = 0, bool withNul = true)
{
    juce::MemoryBlock b;
    b.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) ((int) xml.size() + lengthAdjust));
    b.append (&length, 4);
    b.append (xml.data(), xml.size());
    if (withNul)
        b.append ("", 1);
    return b;
}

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
    const float values[] = { 7, 8, 1, 6, 1, 6, 2, 0 };
    for (int i = 0; i < 8; ++i)
        setRaw (p, ids[i], values[i]);
}
} // namespace

TEST (State, BlobHasTheBinaryXmlFrame)
{
    auto p = std::make_unique<KolvantireProcessor>();
    juce::MemoryBlock blob ("leftover bytes that must go", 27);
    p->getStateInformation (blob);

    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const std::string text (bytes + 8, blob.getSize() - 9);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KOLVANTIRE>", 0), 0u) << text;

    for (auto* id : ids)
    {
        const auto needle = std::string ("<PARAM id=\"") + id + "\" value=\"";
        const auto at = text.find (needle);
        EXPECT_NE (at, std::string::npos) << id;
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
    EXPECT_EQ (again, blob);
}

TEST (State, InvalidBlobsChangeNothing)
{
    const auto good = stateXml ("<PARAM id=\"size\" value=\"0\"/>");
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;

    for (int n = 0; n <= 8; ++n)
        cases.push_back ({ "only " + std::to_string (n) + " bytes", juce::MemoryBlock (blobOf (good).getData(), (size_t) n) });

    auto wrongMagic = blobOf (good);
    static_cast<char*> (wrongMagic.getData())[3] = '?';
    cases.push_back ({ "wrong magic", wrongMagic });

    cases.push_back ({ "length 0", blobOf (good, -(int) good.size()) });

    auto topBit = blobOf (good);
    static_cast<unsigned char*> (topBit.getData())[7] |= 0x80;
    cases.push_back ({ "length with top bit", topBit });

    cases.push_back ({ "not xml", blobOf ("this is not xml <<") });
    cases.push_back ({ "other root", blobOf (stateXml ("<PARAM id=\"size\" value=\"0\"/>", "SOMETHINGELSE")) });
    cases.push_back ({ "unclosed root", blobOf ("<KOLVANTIRE><PARAM id=\"size\" value=\"0\"/>") });
    cases.push_back ({ "empty text", blobOf ("") });
    cases.push_back ({ "cut mid declaration", juce::MemoryBlock (blobOf (good).getData(), 30) });

    std::string deep = "<KOLVANTIRE>";
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    cases.push_back ({ "nested far too deep", blobOf (deep) });
    cases.push_back ({ "nested one level too deep", blobOf (stateXml ("<PARAM id=\"size\" value=\"0\"><x/><y><z/></y></PARAM>")) });

    juce::MemoryBlock junk (4096);
    juce::Random rng (7);
    rng.fillBitsRandomly (junk.getData(), junk.getSize());
    cases.push_back ({ "random bytes", junk });
    auto junkWithMagic = junk;
    junkWithMagic.copyFrom ("VC2!", 0, 4);
    cases.push_back ({ "random bytes after the magic", junkWithMagic });

    for (const auto& [what, blob] : cases)
    {
        auto p = std::make_unique<KolvantireProcessor>();
        setAwayFromDefaults (*p);
        const auto before = allRaw (*p);
        juce::MemoryBlock savedBefore;
        p->getStateInformation (savedBefore);

        restore (*p, blob);

        EXPECT_EQ (allRaw (*p), before) << what;
        juce::MemoryBlock savedAfter;
        p->getStateInformation (savedAfter);
        EXPECT_EQ (savedAfter, savedBefore) << what;
    }
}

TEST (State, LenientFramesStillLoad)
{
    const auto xml = stateXml ("<PARAM id=\"bright\" value=\"2\"/>");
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

TEST (State, NestingDepthScanner)
{
    const struct { const char* xml; int depth; } cases[] = {
        { "<a/>", 0 }, { "<a></a>", 1 }, { "<a><b/></a>", 1 }, { "<a><b></b></a>", 2 },
        { "<?xml version=\"1.0\"?><a><b x=\"/>\"></b></a>", 2 },
        { "<a><!-- <b><c><d> --><b/></a>", 1 },
        { "<a><![CDATA[<b><c><d>]]></a>", 1 },
        { "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a></a>", 1 },
        { "<a x='>'><b y=\">\"><c>", 3 },
    };

    for (const auto& c : cases)
    {
        const auto len = std::strlen (c.xml);
        EXPECT_FALSE (xmlNestsDeeperThan (c.xml, len, c.depth)) << c.xml;
        if (c.depth > 0)
        {
            EXPECT_TRUE (xmlNestsDeeperThan (c.xml, len, c.depth - 1)) << c.xml;
        }
    }
}

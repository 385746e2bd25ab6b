#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

/* Texts that a preset, a project or a settings file from elsewhere may hold.
   Each is written around a root tag and one entry that a careless reader would
   take in (a parameter value in a state, a zoom in the window settings), so a
   reader that let any of them through would show it. The same table goes in as
   a state blob and as a settings file. */

namespace hostile
{

/** What JUCE's own parser makes of the text when it reads it as the settings
    store's file (its bytes as they are). Crashes and hangs are never run. */
enum class Juce
{
    crashes,          // runs out of stack, or reads beyond the text (when it reads it from a string)
    hangs,            // or runs for many seconds
    refuses,
    takesTheEntry,    // a tree that holds the entry where a strict reader sees none
    expands,          // a tree holding text made by expanding entities
    accepts,          // a tree, as plain XML would give too, only far too large
};

/** The entry the texts carry: a parameter value for a state blob (the tests'
    processors hold another), a zoom for the window settings (not the default). */
inline const std::string stateEntry = "<PARAM id='bright' value='5'/>";
inline const std::string settingsEntry = "<VALUE name='zoom.Kolvantire' val='1.5'/>";

struct Text
{
    const char* what;
    std::string (*make) (const std::string& root, const std::string& entry);
    Juce juce;
};

inline std::string repeated (const std::string& piece, int times)
{
    std::string s;
    s.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        s += piece;

    return s;
}

inline std::string deep (int levels)
{
    return repeated ("<a>", levels) + repeated ("</a>", levels);
}

inline const Text texts[] = {
    { "self-referencing entity",
      [] (const std::string& r, const std::string& e)
      { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE " + r + " [<!ENTITY loop \"x&loop;\">]>\n<" + r + ">" + e + "&loop;</" + r + ">"; },
      Juce::crashes },

    { "mutually referencing entities",
      [] (const std::string& r, const std::string& e)
      { return "<!DOCTYPE " + r + " [<!ENTITY a \"x&b;\"> <!ENTITY b \"yyyy&a;\">]><" + r + ">" + e + "&a;</" + r + ">"; },
      Juce::crashes },

    { "entity expansion",
      [] (const std::string& r, const std::string& e)
      {
          return "<!DOCTYPE " + r + " [<!ENTITY ten \"xxxxxxxxxx\">]><" + r + ">" + e + "<note>" + repeated ("&ten;", 100)
                 + "</note></" + r + ">";
      },
      Juce::expands },

    { "entity made of elements",
      [] (const std::string& r, const std::string& e)
      { return "<!DOCTYPE " + r + " [<!ENTITY inside \"" + e + "\">]><" + r + ">&inside;</" + r + ">"; },
      Juce::takesTheEntry },

    { "document type closed early",
      [] (const std::string& r, const std::string& e)
      { return "<!DOCTYPE " + r + " [<!ENTITY gt \">\"><" + r + ">" + e + "</" + r + ">]><" + r + "/>"; },
      Juce::takesTheEntry },

    { "document type read from another file",
      [] (const std::string& r, const std::string& e)
      { return "<!DOCTYPE " + r + " SYSTEM \"/dev/zero\"><" + r + ">" + e + "&z;</" + r + ">"; },
      Juce::hangs },

    { "two-byte lead byte hiding a tag",
      [] (const std::string& r, const std::string& e) { return "<" + r + ">\xc3</" + r + ">" + e + "</" + r + ">"; },
      Juce::takesTheEntry },

    { "three-byte lead byte hiding a tag",
      [] (const std::string& r, const std::string& e) { return "<" + r + ">\xe2</" + r + ">" + e + "</" + r + ">"; },
      Juce::takesTheEntry },

    { "four-byte lead byte hiding a tag",
      [] (const std::string& r, const std::string& e) { return "<" + r + ">\xf1</" + r + ">" + e + "</" + r + ">"; },
      Juce::takesTheEntry },

    { "truncated sequence at the end",
      [] (const std::string& r, const std::string& e) { return "<" + r + ">" + e + "\xe2\x82"; },
      Juce::crashes },

    { "truncated sequence inside an attribute",
      [] (const std::string& r, const std::string& e) { return "<" + r + " note=\"\xe2\x82\">" + e + "</" + r + ">"; },
      Juce::refuses },

    { "comment, then 100000 levels",
      [] (const std::string& r, const std::string& e) { return "<!-- a note --><" + r + ">" + e + deep (100000) + "</" + r + ">"; },
      Juce::crashes },

    { "processing instruction, then 100000 levels",
      [] (const std::string& r, const std::string& e) { return "<?note x?><" + r + ">" + e + deep (100000) + "</" + r + ">"; },
      Juce::crashes },

    { "CDATA, then 100000 levels",
      [] (const std::string& r, const std::string& e) { return "<" + r + ">" + e + "<![CDATA[<a>]]>" + deep (100000) + "</" + r + ">"; },
      Juce::crashes },

    { "100000 levels",
      [] (const std::string& r, const std::string& e) { return "<" + r + ">" + deep (100000) + e + "</" + r + ">"; },
      Juce::crashes },

    { "200000 siblings",
      [] (const std::string& r, const std::string& e) { return "<" + r + ">" + e + repeated ("<a/>", 200000) + "</" + r + ">"; },
      Juce::accepts },

    { "100000 attributes",
      [] (const std::string& r, const std::string& e)
      {
          std::string attributes;
          for (int i = 0; i < 100000; ++i)
              attributes += " a" + std::to_string ((i * 7919) % 100000) + "=\"1\"";
          return "<" + r + attributes + ">" + e + "</" + r + ">";
      },
      Juce::hangs },
};

inline std::string nameOf (const ::testing::TestParamInfo<Text>& info)
{
    std::string name;

    for (const auto* c = info.param.what; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';

    return name;
}

/** Runs the call on a thread with a 256 KB stack, as a host's own threads may
    have; false if it did not finish within a minute. */
inline bool runOnSmallStack (std::function<void()> call)
{
    struct Runner : juce::Thread
    {
        explicit Runner (std::function<void()> c) : juce::Thread ("small stack", 256 * 1024), work (std::move (c)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    auto runner = std::make_unique<Runner> (std::move (call));

    if (! runner->startThread())
        return false;

    if (runner->waitForThreadToExit (60000))
        return true;

    // Still running: it cannot be stopped, so it is left to the end of the process.
    runner.release();
    return false;
}

} // namespace hostile

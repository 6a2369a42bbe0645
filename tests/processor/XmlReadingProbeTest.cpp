// The probe reads a text as JUCE's XML parser does: for every trick that hides
// nesting from a simpler reading (a quote in a closing tag, markup inside
// comments, CDATA, processing instructions, attribute values and entities), the
// depth it finds equals the depth of the tree JUCE's parser builds. Texts the
// parser cannot survive are not parsed here, only probed.

#include "XmlReadingProbe.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qor;

namespace
{
// The deepest element level of a parsed tree (text elements not counted).
int treeDepth(const juce::XmlElement& e)
{
    int deepest = 0;
    for (const auto* child : e.getChildIterator())
        if (!child->isTextElement())
            deepest = juce::jmax(deepest, treeDepth(*child));
    return deepest + 1;
}

juce::String times(int n, const juce::String& s)
{
    return juce::String::repeatedString(s, n);
}

struct Trick
{
    const char* name;
    // A root whose content nests `n` levels through the trick, closed so that
    // JUCE's parser reads it without error.
    std::function<juce::String(int n)> text;
    // Levels of the tree besides the n the trick adds.
    int extraLevels;
};

const Trick tricks[] = {
    {"a closing tag ends at its first '>', quotes or not",
     [](int n) { return "<r><x></x \">" + times(n, "<a>") + times(n, "</a>") + "</r>"; }, 1},
    {"single quotes in a closing tag",
     [](int n) { return "<r><x></x '>" + times(n, "<a>") + times(n, "</a>") + "</r>"; }, 1},
    {"a comment hides a closing tag",
     [](int n) { return "<r>" + times(n, "<a><!-- </a> -->") + times(n, "</a>") + "</r>"; }, 1},
    {"a comment's start inside an attribute value is text",
     [](int n) { return "<r>" + times(n, "<a t=\"<!--\">") + "<b u=\"-->\"/>" + times(n, "</a>") + "</r>"; },
     2},
    {"CDATA hides a closing tag",
     [](int n) { return "<r>" + times(n, "<a><![CDATA[</a>]]>") + times(n, "</a>") + "</r>"; }, 1},
    {"CDATA's start inside an attribute value is text",
     [](int n) { return "<r>" + times(n, "<a t='<![CDATA['>") + "<b u=']]>'/>" + times(n, "</a>") + "</r>"; },
     2},
    {"a processing instruction hides a closing tag",
     [](int n) { return "<r>" + times(n, "<a><?p </a> ?>") + times(n, "</a>") + "</r>"; }, 1},
    {"a processing instruction inside a start tag hides its '/>'",
     [](int n) { return "<r>" + times(n, "<a <?/>?>>") + times(n, "</a>") + "</r>"; }, 1},
    {"a comment inside a start tag hides its '/>'",
     [](int n) { return "<r>" + times(n, "<a <!-- /> -->>") + times(n, "</a>") + "</r>"; }, 1},
    {"a decimal character reference swallows a closing tag",
     [](int n) { return "<r>" + times(n, "<a>&#1</a>;") + times(n, "</a>") + "</r>"; }, 1},
    {"a hexadecimal character reference steps over a '<'",
     [](int n) { return "<r>" + times(n, "<a>&#x</a>") + times(n, "</a>") + "</r>"; }, 1},
    {"an unknown entity swallows a closing tag",
     [](int n) { return "<r>" + times(n, "<a>&x</a>;") + times(n, "</a>") + "</r>"; }, 1},
    {"an unknown entity's markup is read as elements",
     [](int n) { return "<r><b>&" + times(n, "<a>") + times(n, "</a>") + ";</b></r>"; }, 2},
    {"a value without quotes ends its element", [](int n) { return "<r>" + times(n, "<a t=x>") + "</r>"; },
     0},
    {"a '>' or '/>' inside a quoted value",
     [](int n) { return "<r>" + times(n, "<a t=\"/>\" u='>'>") + times(n, "</a>") + "</r>"; }, 1},
};
} // namespace

TEST(XmlReadingProbe, FindsTheDepthJucesParserBuilds)
{
    for (const auto& trick : tricks)
        for (const int n : {1, 5, 40})
        {
            const auto text = trick.text(n);
            SCOPED_TRACE(testing::Message() << trick.name << ", " << n << ": " << text.substring(0, 120));
            const auto parsed = juce::parseXML(text);
            ASSERT_NE(parsed, nullptr);
            // n = 1 may add no level where the trick's own element is a leaf.
            const int expected = treeDepth(*parsed);
            ASSERT_GE(expected, trick.extraLevels + juce::jmin(n, 1));
            const auto reading = probeXmlReading(text, 1000);
            EXPECT_TRUE(reading.readable);
            EXPECT_EQ(reading.depth, expected);
        }
}

TEST(XmlReadingProbe, StopsOnceTheLimitIsPassed)
{
    const auto deep = "<r>" + times(100000, "<a>");
    EXPECT_EQ(probeXmlReading(deep, 32).depth, 33);
    EXPECT_EQ(probeXmlReading("<r>" + times(31, "<a>"), 32).depth, 32);
    // Each trick at a depth no stack survives.
    for (const auto& trick : tricks)
    {
        if (juce::String(trick.name).startsWith("a value without quotes"))
            continue;
        SCOPED_TRACE(trick.name);
        EXPECT_EQ(probeXmlReading(trick.text(50000), 32).depth, 33);
    }
}

// What the parser would not finish: it loops for ever on a processing
// instruction before text inside an element, steps past the end of a text that
// ends in "&#x", and expands a document type's entities without a cap.
TEST(XmlReadingProbe, TextsTheParserCannotFinishAreUnreadable)
{
    struct Case
    {
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {"<r>x<?p?>y</r>", false},
        {"<r><a/> <?p?>x</r>", false},
        {"<r><?p?><a/></r>", true},
        {"<?xml version=\"1.0\"?><?p?><r/>", true},
        {"<r>&#x", false},
        {"<r a=\"&#x", false},
        {"<r>&<a>&#x;</r>", false},
        {"<r>&#x3c;</r>", true},
        {"<r>&#", true},
        {"<r>&#12", true},
        {"<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>", false},
        {"<?xml version=\"1.0\"?> <!DOCTYPE r><r/>", false},
        {"<!doctype r><r/>", true},
        {"", true},
        {"<", true},
        {"<r", true},
        {"<r a=\"", true},
        {"<r><!--", true},
        {"<r><![CDATA[", true},
        {"<r></", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(probeXmlReading(juce::String::fromUTF8(c.text), 32).readable, c.readable) << c.text;
}

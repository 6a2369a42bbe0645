// The editor's JSON texts for the page: what JUCE writes must be JSON that the
// page's JSON.parse takes, and what JSON.stringify writes must not make JUCE's
// parser drop a whole message.

#include "PageJson.h"

#include <gtest/gtest.h>

namespace
{

TEST(PageJson, WritesBelAsAJsonEscape)
{
    struct Case
    {
        juce::String text;
        juce::String json;
    };
    const Case cases[] = {
        {juce::String::fromUTF8("a\x07z"), R"("a\u0007z")"},
        {juce::String::fromUTF8("\x07\x07"), R"("\u0007\u0007")"},
        {"back\\a", R"("back\\a")"}, // a backslash and an 'a' stay as they are
        {"\\\\a", R"("\\\\a")"},
        {juce::String::fromUTF8("\\\x07"), R"("\\\u0007")"},
        {"plain", R"("plain")"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(qor::toPageJson(c.text, true), c.json) << c.json;
        EXPECT_EQ(qor::parsePageJson("[" + c.json + "]")[0].toString(), c.text) << c.json;
    }
}

TEST(PageJson, ReadsAnEscapedNulAsAReplacementCharacter)
{
    struct Case
    {
        juce::String json;
        juce::String text;
    };
    const Case cases[] = {
        {R"(["a\u0000b"])", juce::String::fromUTF8(u8"a\uFFFDb")},
        {R"(["\\u0000"])", "\\u0000"}, // an escaped backslash, then text
        {R"(["\\\u0000"])", juce::String::fromUTF8(u8"\\\uFFFD")},
        {R"(["\u0007\n"])", juce::String::fromUTF8("\x07\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qor::parsePageJson(c.json)[0].toString(), c.text) << c.json;

    // One such name must not lose the list that carries it.
    const auto message = qor::parsePageJson(R"({"t":"userSave","list":[{"name":"x\u0000"},{"name":"y"}]})");
    ASSERT_TRUE(message["list"].isArray());
    EXPECT_EQ(message["list"].size(), 2);
}

TEST(PageJson, KeepsLoneSurrogatesAndLargeNumbersThroughARoundTrip)
{
    const auto value = qor::parsePageJson(R"({"s":"half \ud83c, \udf89","big":1e21,"tiny":1e-300})");
    EXPECT_EQ(static_cast<double>(value["big"]), 1e21);
    EXPECT_EQ(static_cast<double>(value["tiny"]), 1e-300);
    const auto text = qor::toPageJson(value, true);
    EXPECT_TRUE(text.contains(R"("half \ud83c, \udf89")")) << text;
    EXPECT_EQ(qor::toPageJson(qor::parsePageJson(text), true), text);
}

} // namespace

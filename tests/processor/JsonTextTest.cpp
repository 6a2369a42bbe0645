// JSON texts for the page and the per-user files: what JUCE writes must be
// JSON that JSON.parse takes, and what JSON.stringify writes must not make
// JUCE's parser drop a whole message.

#include "JsonText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

TEST(JsonText, WritesBelAsAJsonEscape)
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
        EXPECT_EQ(qor::toJsonText(c.text, true), c.json) << c.json;
        // The brackets make the input an array, so [0] takes out the single string.
        EXPECT_EQ(qor::parseJsonText("[" + c.json + "]")[0].toString(), c.text) << c.json;
    }
}

// Whole doubles are written without a fraction (48000.0 as "48000"), 1e21 in exponent form, and
// 1/3 with 16 digits. NaN and infinity become null, since JSON has no such numbers. The object
// keeps its properties in insertion order, with no blanks.
TEST(JsonText, WritesOneLineWithoutBlanksAndNumbersInTheirFewestDigits)
{
    struct Case
    {
        juce::var value;
        juce::String json;
    };
    auto* object = new juce::DynamicObject();
    object->setProperty("t", "tick");
    object->setProperty("held", juce::Array<juce::var>{60, 64});
    object->setProperty("x", juce::var());
    const Case cases[] = {
        {0.0, "0"},
        {0.1, "0.1"},
        {-0.25, "-0.25"},
        {48000.0, "48000"},
        {1e21, "1e+21"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {7, "7"},
        {juce::int64(1) << 40, "1099511627776"},
        {true, "true"},
        {juce::var(object), R"({"t":"tick","held":[60,64],"x":null})"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(qor::toJsonText(c.value, true), c.json) << c.json;
        // Every expected text must also be unchanged after a parse and a second write; for
        // example, the null written for NaN is written as null again.
        EXPECT_EQ(qor::toJsonText(qor::parseJsonText("[" + qor::toJsonText(c.value, true) + "]")[0], true),
                  c.json);
    }
}

TEST(JsonText, ReadsAnEscapedNulAsAReplacementCharacter)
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
        EXPECT_EQ(qor::parseJsonText(c.json)[0].toString(), c.text) << c.json;

    // One such name must not lose the list that carries it.
    const auto message = qor::parseJsonText(R"({"t":"userSave","list":[{"name":"x\u0000"},{"name":"y"}]})");
    // Both entries survive, so a NUL in one name does not make the whole message fail to parse.
    ASSERT_TRUE(message["list"].isArray());
    EXPECT_EQ(message["list"].size(), 2);
}

TEST(JsonText, KeepsLoneSurrogatesAndLargeNumbersThroughARoundTrip)
{
    // Lone surrogate halves come back as the same escapes, 1e21 and 1e-300 read back as the exact
    // doubles, and writing the reparsed value again gives the identical text.
    const auto value = qor::parseJsonText(R"({"s":"half \ud83c, \udf89","big":1e21,"tiny":1e-300})");
    EXPECT_EQ(static_cast<double>(value["big"]), 1e21);
    EXPECT_EQ(static_cast<double>(value["tiny"]), 1e-300);
    const auto text = qor::toJsonText(value, true);
    EXPECT_TRUE(text.contains(R"("half \ud83c, \udf89")")) << text;
    EXPECT_EQ(qor::toJsonText(qor::parseJsonText(text), true), text);
}

} // namespace

// The helper's JSON check and field readers: it accepts exactly one JSON value
// (any escape, paired or not), finds members as spans of the original bytes,
// and quotes texts so that JavaScript reads them back unchanged.

#include "JsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

bool isOneValue(const std::string& text, guint maxDepth = 64)
{
    return jsonIsOneValue(text.data(), text.size(), maxDepth);
}

std::string member(const std::string& text, const char* name)
{
    JsonSpan span{};
    if (!jsonFindMember(text.data(), text.size(), name, &span))
        return "<none>";
    return text.substr(span.start, span.end - span.start);
}

std::string stringOf(const std::string& value)
{
    gchar* s = jsonGetString(value.data(), JsonSpan{0, value.size()});
    const std::string out = s != nullptr ? s : "<null>";
    g_free(s);
    return out;
}

std::string quoted(const std::string& text)
{
    GString* out = g_string_new(nullptr);
    jsonAppendQuoted(out, text.data(), text.size());
    std::string result(out->str, out->len);
    g_string_free(out, TRUE);
    return result;
}

TEST(JsonText, AcceptsExactlyOneJsonValue)
{
    const std::string nested64 = std::string(64, '[') + std::string(64, ']');
    const std::string nested65 = std::string(65, '[') + std::string(65, ']');
    struct Case
    {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"{}", true},
        {" [ ] \r\n\t", true},
        {R"({"a":[1,-0.5e+3,0,1E2,true,false,null,{}],"b":{"c":""}})", true},
        {R"("lone \ud83c, low \udf89, nul \u0000, \"\\\/\b\f\n\r\t")", true},
        {"1e21", true},
        {"1e-320", true},
        {"-0", true},
        {"\"\xc3\xa9\xf0\x9f\x8e\x89\x7f\"", true}, // raw UTF-8 and DEL
        {nested64, true},
        {"", false},
        {" ", false},
        {"{", false},
        {"{} {}", false},
        {"{}x", false},
        {R"({"a":1,})", false},
        {"[1,]", false},
        {"[,1]", false},
        {R"({"a" 1})", false},
        {R"({a:1})", false},
        {"'x'", false},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"1e", false},
        {"-", false},
        {"NaN", false},
        {"Infinity", false},
        {"tru", false},
        {"nulls", false},
        {R"("\a")", false}, // JUCE's BEL escape
        {R"("\u12")", false},
        {R"("\x41")", false},
        {"\"tab\there\"", false}, // a raw control character
        {"\"open", false},
        {"\"\xff\"", false},                 // not UTF-8
        {"\"\xed\xa0\xbc\"", false},         // a surrogate encoded in UTF-8
        {std::string("\"a\0b\"", 5), false}, // a NUL byte
        {nested65, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOneValue(c.text), c.accepted) << c.text;
}

TEST(JsonText, FindsTopLevelMembersAsTheirOriginalBytes)
{
    const std::string frame =
        R"( { "type" : "event" , "eventId":"x","payload": {"big":1e21,"s":"\ud83c"} , "type":"last" } )";
    ASSERT_TRUE(isOneValue(frame));
    EXPECT_EQ(member(frame, "payload"), R"({"big":1e21,"s":"\ud83c"})");
    EXPECT_EQ(member(frame, "type"), R"("last")"); // the last one, as JUCE's parser keeps it
    EXPECT_EQ(member(frame, "big"), "<none>");     // not at the top level
    EXPECT_EQ(member(R"({"t\u0079pe":"x"})", "type"), "<none>");
    EXPECT_EQ(member(R"(["type","x"])", "type"), "<none>");
    EXPECT_EQ(member("{}", "type"), "<none>");
}

TEST(JsonText, ReadsStringsAndIntegers)
{
    EXPECT_EQ(stringOf(R"("a\nb\"\\\/\u00e9")"), "a\nb\"\\/\xc3\xa9");
    EXPECT_EQ(stringOf(R"("\ud83c\udf89")"), "\xf0\x9f\x8e\x89");
    EXPECT_EQ(stringOf("\"\xf0\x9f\x8e\x89\""), "\xf0\x9f\x8e\x89");
    EXPECT_EQ(stringOf(R"("\ud83c")"), "<null>");
    EXPECT_EQ(stringOf(R"("\udf89\ud83c")"), "<null>");
    EXPECT_EQ(stringOf(R"("a\u0000")"), "<null>");
    EXPECT_EQ(stringOf("12"), "<null>");

    struct Case
    {
        std::string text;
        bool ok;
        gint64 value;
    };
    const Case cases[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"9223372036854775807", true, G_MAXINT64},
        {"9223372036854775808", false, 0},
        {"1.0", false, 0},
        {"1e2", false, 0},
        {R"("1")", false, 0},
        {"true", false, 0},
    };
    for (const auto& c : cases)
    {
        gint64 value = 0;
        EXPECT_EQ(jsonGetInteger(c.text.data(), JsonSpan{0, c.text.size()}, &value), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(JsonText, QuotesTextsSoThatJavaScriptReadsThemUnchanged)
{
    EXPECT_EQ(quoted(R"({"s":"a\"b\\c\ud83c"})"), R"("{\"s\":\"a\\\"b\\\\c\\ud83c\"}")");
    EXPECT_EQ(quoted("\x01\n\x1f\x7f"), R"("\u0001\u000a\u001f)"
                                        "\x7f\"");
    // U+2028 and U+2029 end a line in older JavaScript; other UTF-8 stays raw.
    EXPECT_EQ(quoted("\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa\xc3\xa9"),
              "\"\\u2028\\u2029\xe2\x80\xaa\xc3\xa9\"");
    // Every quoted text is itself one JSON string value.
    EXPECT_TRUE(isOneValue(quoted("any \x01 text \xf0\x9f\x8e\x89 \"\\")));
}

} // namespace

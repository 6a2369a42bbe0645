#include "PageJson.h"

#include <cstring>

namespace qor
{

namespace
{
// The text with each escape "\<from>" written as `to` instead. Every
// backslash in JSON text starts an escape of two or more ASCII characters
// (outside strings there are none), so a byte scan that steps over each pair
// finds exactly those escapes.
juce::String replaceEscape(const juce::String& text, const char* from, const char* to)
{
    const char* bytes = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    const size_t fromLength = std::strlen(from);
    juce::MemoryOutputStream out(size + 64);
    size_t copied = 0;
    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (bytes[i] != '\\')
            continue;
        if (size - i - 1 >= fromLength && std::memcmp(bytes + i + 1, from, fromLength) == 0)
        {
            out.write(bytes + copied, i - copied);
            out << to;
            copied = i + 1 + fromLength;
        }
        ++i;
    }
    if (copied == 0)
        return text;
    out.write(bytes + copied, size - copied);
    return out.toUTF8();
}
} // namespace

juce::String toPageJson(const juce::var& value, bool allOnOneLine)
{
    return replaceEscape(juce::JSON::toString(value, allOnOneLine), "a", "\\u0007");
}

juce::var parsePageJson(const juce::String& text)
{
    return juce::JSON::parse(replaceEscape(text, "u0000", "\\ufffd"));
}

} // namespace qor

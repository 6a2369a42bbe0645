#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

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

void writeNumber(juce::OutputStream& out, double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof(text), value);
    if (std::isfinite(value) && written.ec == std::errc())
        out.write(text, (size_t)(written.ptr - text));
    else
        out << "null";
}

void writeJson(juce::OutputStream& out, const juce::var& value)
{
    if (value.isString())
        out << '"' << juce::JSON::escapeString(value.toString()) << '"';
    else if (const auto* items = value.getArray())
    {
        out << '[';
        for (int i = 0; i < items->size(); ++i)
        {
            if (i > 0)
                out << ',';
            writeJson(out, items->getReference(i));
        }
        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        out << '{';
        for (int i = 0; i < properties.size(); ++i)
        {
            if (i > 0)
                out << ',';
            out << '"' << juce::JSON::escapeString(properties.getName(i).toString()) << "\":";
            writeJson(out, properties.getValueAt(i));
        }
        out << '}';
    }
    else if (value.isDouble())
        writeNumber(out, (double)value);
    else
        out << juce::JSON::toString(value, true); // null, true, false, integers
}

// Text in a buffer that doubles as it grows. JUCE's MemoryOutputStream grows
// by at most 1 MiB at a time, which copies a 16 MiB preset list about 16
// times over while it is written.
class GrowingText : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64)text.size(); }
    bool write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
        return true;
    }
    bool writeByte(char byte) override // JUCE's JSON writer writes most text byte by byte
    {
        text.push_back(byte);
        return true;
    }
    juce::String toString() const { return juce::String::fromUTF8(text.data(), (int)text.size()); }

private:
    std::string text;
};

} // namespace

juce::String toJsonText(const juce::var& value, bool allOnOneLine)
{
    GrowingText out;
    if (allOnOneLine)
        writeJson(out, value);
    else
        juce::JSON::writeToStream(out, value, false);
    return replaceEscape(out.toString(), "a", "\\u0007");
}

juce::var parseJsonText(const juce::String& text)
{
    return juce::JSON::parse(replaceEscape(text, "u0000", "\\ufffd"));
}

} // namespace qor

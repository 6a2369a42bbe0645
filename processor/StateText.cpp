/*
 * Screens a saved state before it is parsed. The state must be well-formed UTF-8, checked with
 * libunistring's u8_check, and must stay within maxStateDepth, measured by a nesting probe.
 */
#include "StateText.h"

#include "XmlReadingProbe.h"

#include <juce_core/juce_core.h>

#include <unistr.h>

#include <cstring>

namespace qor
{

bool isWellFormedUtf8(const char* bytes, size_t size)
{
    return u8_check(reinterpret_cast<const uint8_t*>(bytes), size) == nullptr;
}

bool isParseableState(const void* data, int sizeInBytes)
{
    // AudioProcessor::copyXmlToBinary's header: a magic number, then the text's length.
    constexpr juce::uint32 xmlMagic = 0x21324356;
    // Data without this header is let through, leaving it to later parsing to judge.
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != xmlMagic)
        return true;
    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return true;
    const auto* text = static_cast<const char*>(data) + 8;
    // Stops at the first NUL or at the smaller of the header's length and the bytes present: 100
    // bytes with a declared length of 200 read at most 92.
    const size_t size = strnlen(text, (size_t)juce::jmin(sizeInBytes - 8, length));
    if (!isWellFormedUtf8(text, size))
        return false;
    const auto reading = probeXmlReading(juce::String::fromUTF8(text, (int)size), maxStateDepth);
    return reading.readable && reading.depth <= maxStateDepth;
}

} // namespace qor

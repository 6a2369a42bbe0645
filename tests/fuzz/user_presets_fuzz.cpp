// Fuzz target: the text of "UserPresets.json" as the processor reads it, then
// the list written back as the processor writes it.
#include "UserFileParsing.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    const auto text = juce::String::createStringFromData(data, (int) size);
    const auto list = qor::parseUserPresets(text);
    const auto written = juce::JSON::toString(juce::var(list), false);
    // What the processor writes it must read back as a list of the same length.
    if (qor::parseUserPresets(written).size() != list.size())
        __builtin_trap();
    return 0;
}

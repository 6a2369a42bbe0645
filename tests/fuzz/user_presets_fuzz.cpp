// Fuzz target: the text of "UserPresets.json" as the processor reads it, then
// the list written back as the processor writes it.
#include "JsonText.h"
#include "SafeFileWrite.h"
#include "UserFileParsing.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    const auto text = juce::String::createStringFromData(data, (int) size);
    const auto read = qor::readUserPresetsText(text);
    if (!read.isReadable())
        return 0;
    // What the processor writes it must read back as a list of the same length.
    const auto written = qor::readUserPresetsText(qor::withCrLfLineEnds(qor::toJsonText(read.value, false)));
    if (!written.isReadable() || written.value.size() != read.value.size())
        __builtin_trap();
    return 0;
}

// Fuzz target: the text of "MidiLearn.json" as the processor reads it. Every
// assignment must name a controller 0..127 and a parameter of the table.
#include "ParameterTable.h"
#include "UserFileParsing.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    const auto text = juce::String::createStringFromData(data, (int) size);
    for (const auto& [controller, index] : qor::midiLearnAssignments(qor::readMidiLearnText(text).value))
        if (controller < 0 || controller > 127 || index < 0 || index >= qor::NUM_PARAMETERS)
            __builtin_trap();
    return 0;
}

// Fuzz target: a host state blob restored into the processor. Whatever the
// blob, every parameter must stay a finite value within its range, and the
// state written afterwards must restore.
#include "QorProcessor.h"

#include <cstdint>

namespace
{
struct Harness
{
    Harness() { processor.stopThread(4000); }
    juce::ScopedJuceInitialiser_GUI juce;
    qor::QorProcessor processor;
};

void checkParameters(qor::QorProcessor& p)
{
    const auto& specs = qor::getParameterSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const float v = p.rawParameterValues[i]->load();
        if (!std::isfinite(v) || v < specs[i].minimum || v > specs[i].maximum)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness harness;
    auto& p = harness.processor;
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    p.setStateInformation(data, (int) size);
    checkParameters(p);

    // Every state the processor writes must restore.
    juce::MemoryBlock state;
    p.getStateInformation(state);
    const int version = p.stateVersion.load();
    p.setStateInformation(state.getData(), (int) state.getSize());
    if (p.stateVersion.load() == version)
        __builtin_trap();
    checkParameters(p);
    return 0;
}

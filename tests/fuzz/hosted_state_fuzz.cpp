// Fuzz target: a module state, as a VST3 host keeps it in a project (the
// processor's state followed by the wrapper's private data and trailer),
// restored into the built plug-in through JUCE's VST3 hosting. Whatever the
// bytes, the host lives on, every parameter stays a finite value in its range,
// and the state the plug-in writes afterwards restores to the same state.
#include "../vst3host/ModuleState.h"
#include "HostedStateHarness.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qor::fuzz
{

namespace
{
struct Host
{
    Host()
    {
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        formats.addFormat(new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat(0)->findAllTypesForFile(found, QOR_VST3_BUNDLE);
        juce::String error;
        if (found.size() == 1)
            plugin = formats.createPluginInstance(*found[0], 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::fprintf(stderr, "cannot load %s: %s\n", QOR_VST3_BUNDLE, error.toRawUTF8());
            std::abort();
        }
    }

    ~Host()
    {
        plugin.reset();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home = juce::File::createTempFile("qor-fuzz-home");
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

void checkParameters(juce::AudioPluginInstance& plugin)
{
    for (const auto* p : plugin.getParameters())
    {
        const float v = p->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            __builtin_trap();
    }
}
} // namespace

juce::AudioPluginInstance& hostedPlugin()
{
    static Host host;
    return *host.plugin;
}

juce::MemoryBlock realComponentState()
{
    auto& plugin = hostedPlugin();
    plugin.setCurrentProgram(7);
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < parameters.size(); i += 5)
        parameters[i]->setValueNotifyingHost(0.3f);
    return host::componentState(plugin);
}

} // namespace qor::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qor::fuzz::hostedPlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& plugin = qor::fuzz::hostedPlugin();
    const auto state = qor::host::hostStateOf(data, size);
    plugin.setStateInformation(state.getData(), (int)state.getSize());
    qor::fuzz::checkParameters(plugin);

    juce::MemoryBlock written, again;
    plugin.getStateInformation(written);
    plugin.setStateInformation(written.getData(), (int)written.getSize());
    qor::fuzz::checkParameters(plugin);
    plugin.getStateInformation(again);
    if (again != written)
        __builtin_trap();
    return 0;
}

#pragma once

// A VST3 module's state as JUCE's host keeps it in a project: base64 under
// "IComponent" in the host's state of the instance. The module state is the
// processor's own state followed by the wrapper's private data and trailer.

#include <juce_audio_processors/juce_audio_processors.h>

namespace qor::host
{

// The module state inside the host's state of the instance.
inline juce::MemoryBlock componentState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    const auto host = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    const auto* component = host != nullptr ? host->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock inner;
    if (component != nullptr)
        inner.fromBase64Encoding(component->getAllSubText());
    return inner;
}

// A host state of the plug-in holding the given module state.
inline juce::MemoryBlock hostStateOf(const void* component, size_t size)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(component, size).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

inline juce::MemoryBlock hostStateOf(const juce::MemoryBlock& component)
{
    return hostStateOf(component.getData(), component.getSize());
}

} // namespace qor::host

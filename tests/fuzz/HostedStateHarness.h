#pragma once

// The built VST3 bundle (QOR_VST3_BUNDLE) loaded once through JUCE's VST3
// hosting, with a private per-user folder, for the hosted-state fuzzer and the
// mutation counter that shares its harness.

#include <juce_audio_processors/juce_audio_processors.h>

namespace qor::fuzz
{

// The instance every input is restored into; created on first use.
juce::AudioPluginInstance& hostedPlugin();

// A module state as the plug-in writes it for a host's project: program 7 with
// a few parameters moved.
juce::MemoryBlock realComponentState();

} // namespace qor::fuzz

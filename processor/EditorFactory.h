#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qor
{

class QorProcessor;

// Creates the processor's editor. The program defines it with the page editor;
// a build without the editor (the processor tests) falls back to JUCE's
// generic editor.
juce::AudioProcessorEditor* createQorEditor(QorProcessor& processor);

} // namespace qor

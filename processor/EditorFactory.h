#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qor
{

class QorProcessor;

// Creates the processor's editor: the page editor in the plug-in and the
// standalone program (editor/), JUCE's generic editor in builds without it.
juce::AudioProcessorEditor* createQorEditor(QorProcessor& processor);

} // namespace qor

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qor
{

class QorProcessor;

// Creates the processor's editor: the page editor in the plug-in and the
// programs that link qor_editor (editor/CreateEditor.cpp), JUCE's generic
// editor in those that link qor_processor (GenericEditorFactory.cpp). Each
// program compiles exactly one of the two.
juce::AudioProcessorEditor* createQorEditor(QorProcessor& processor);

} // namespace qor

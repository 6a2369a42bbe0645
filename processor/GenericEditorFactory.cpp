// The editor of programs without the page editor (the processor's tests and
// tools): JUCE's generic editor. The qor_processor target compiles this file
// into each program that links it; programs with the page editor compile
// editor/CreateEditor.cpp instead.

#include "EditorFactory.h"

#include "QorProcessor.h"

namespace qor
{

juce::AudioProcessorEditor* createQorEditor(QorProcessor& processor)
{
    return new juce::GenericAudioProcessorEditor(processor);
}

} // namespace qor

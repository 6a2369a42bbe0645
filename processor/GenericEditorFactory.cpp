// The editor of builds without the page editor (the processor's tests and
// tools): JUCE's generic editor. The plug-in leaves this file out and links
// the page editor's createQorEditor instead.

#include "EditorFactory.h"

#include "QorProcessor.h"

namespace qor
{

juce::AudioProcessorEditor* createQorEditor(QorProcessor& processor)
{
    return new juce::GenericAudioProcessorEditor(processor);
}

} // namespace qor

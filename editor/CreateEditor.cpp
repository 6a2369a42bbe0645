/*
 * Makes a new QorEditor for the processor and returns it to the caller.
 */
#include "EditorFactory.h"
#include "QorEditor.h"

namespace qor
{

juce::AudioProcessorEditor* createQorEditor(QorProcessor& processor)
{
    return new QorEditor(processor);
}

} // namespace qor

/*
 * Builds the processor's editor through createQorEditor, whichever variant the program links.
 */
#include "EditorFactory.h"

#include "QorProcessor.h"

namespace qor
{

juce::AudioProcessorEditor* QorProcessor::createEditor()
{
    return createQorEditor(*this);
}

} // namespace qor

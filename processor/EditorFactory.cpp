#include "EditorFactory.h"

#include "QorProcessor.h"

namespace qor
{

juce::AudioProcessorEditor* QorProcessor::createEditor()
{
    return createQorEditor(*this);
}

} // namespace qor

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qor::QorProcessor();
}

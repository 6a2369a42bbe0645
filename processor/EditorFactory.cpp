#include "EditorFactory.h"

#include "QorProcessor.h"

namespace qor
{

__attribute__((weak)) juce::AudioProcessorEditor* createQorEditor(QorProcessor& processor)
{
    return new juce::GenericAudioProcessorEditor(processor);
}

juce::AudioProcessorEditor* QorProcessor::createEditor()
{
    return createQorEditor(*this);
}

} // namespace qor

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qor::QorProcessor();
}

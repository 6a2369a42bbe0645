// The plug-in's entry point: JUCE's VST3 and standalone wrappers call it to make
// the processor. Built into the plug-in only.

#include "QorProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qor::QorProcessor();
}

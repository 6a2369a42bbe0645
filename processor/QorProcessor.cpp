/*
 * Builds the processor and tears it down in reverse order. The constructor sets up a stereo output
 * bus, the worker thread and the parameter tree from the parameter specs. It caches each
 * parameter's raw value pointer and listens to every parameter, so any change moves stateVersion.
 * It then loads presets and MIDI learn, applies the first program and only then starts the worker.
 * The destructor stops the worker and the convolvers before removing the listeners.
 */
#include "QorProcessor.h"

namespace qor
{

QorProcessor::QorProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      // Linux keeps thread names of at most 15 characters.
      juce::Thread("Quorlith worker"), valueTreeState(*this, nullptr, "QuorlithOneState", createLayout(*this))
{
    const auto& specs = getParameterSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        // createLayout handed this array's address to the float parameters' text conversions
        // before any entry was set; the entries are filled only here.
        rawParameterValues[i] = valueTreeState.getRawParameterValue(specs[i].id);
        valueTreeState.addParameterListener(specs[i].id, this);
    }
    // -1 marks a controller with no learned parameter until loadMidiLearn fills the map.
    for (auto& c : ccMap)
        c = -1;

    loadFactoryPresets();
    loadUserPresets();
    loadMidiLearn();

    // With no factory presets, index 0 is not below a size of 0, so setCurrentProgram returns
    // without changing anything.
    setCurrentProgram(0);

    // Started last, so the worker's first cycle sees the parameters, presets and program already
    // in place.
    startThread(juce::Thread::Priority::low);
}

QorProcessor::~QorProcessor()
{
    // Waits up to 4000 ms for run to return before any member the worker uses is destroyed.
    stopThread(4000);
    // The convolvers' background threads stop before anything is released.
    hallConvolution.release();
    for (const auto& spec : getParameterSpecs())
        valueTreeState.removeParameterListener(spec.id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout QorProcessor::createLayout(QorProcessor& processor)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto& specs = getParameterSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& s = specs[i];
        const juce::ParameterID pid {s.id, 1};
        // Float and any unlisted type both become a float parameter.
        switch (s.type)
        {
        case ParameterType::Int:
            // The spec's float bounds and default are truncated to integers, e.g. 2.9 becomes 2.
            layout.add(std::make_unique<juce::AudioParameterInt>(pid, s.name, (int) s.minimum, (int) s.maximum,
                                                                 (int) s.defaultValue));
            break;
        case ParameterType::Bool:
            // A default above 0.5 means on.
            layout.add(std::make_unique<juce::AudioParameterBool>(pid, s.name, s.defaultValue > 0.5f));
            break;
        case ParameterType::Choice:
            // The default value is used as an index into the choice list.
            layout.add(std::make_unique<juce::AudioParameterChoice>(pid, s.name, s.choices, (int) s.defaultValue));
            break;
        case ParameterType::Float:
        default:
        {
            const auto raw = processor.rawParameterValues.data();
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withStringFromValueFunction(ValueToText(raw, (int) i))
                                  .withValueFromStringFunction(TextToValue(raw, (int) i));
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                pid, s.name, juce::NormalisableRange<float>(s.minimum, s.maximum), s.defaultValue, attributes));
            break;
        }
        }
    }
    return layout;
}

bool QorProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Only a stereo main output is accepted; mono and surround layouts are refused.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void QorProcessor::parameterChanged(const juce::String&, float)
{
    // The value is ignored: any change only marks the state as newer.
    ++stateVersion;
}

juce::File QorProcessor::getAppDataFile(const juce::String& fileName)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Quorlith Instruments One")
        .getChildFile(fileName);
}

int QorProcessor::intValue(int index) const
{
    const float v = rawParameterValues[(size_t) index]->load();
    // Casting truncates toward zero: 3.9 gives 3 and -2.7 gives -2. NaN, infinities and magnitudes
    // of 1e6 or more give 0, which keeps the cast within int's range.
    return std::isfinite(v) && std::abs(v) < 1.0e6f ? (int) v : 0;
}

juce::String QorProcessor::getPresetName() const
{
    const juce::ScopedLock lock(presetNameLock);
    return presetName;
}

void QorProcessor::setPresetName(const juce::String& name)
{
    // Cut before taking the lock; substring counts whole code points.
    const auto kept = name.length() > maxPresetNameLength ? name.substring(0, maxPresetNameLength) : name;
    const juce::ScopedLock lock(presetNameLock);
    presetName = kept;
}

void QorProcessor::pushUiEvent(int note, float velocity)
{
    // A note event from the page carries its note number and velocity.
    uiEventFifo.push({Note, note, velocity});
}

void QorProcessor::pushUiEvent(const UiEvent& event)
{
    uiEventFifo.push(event);
}

} // namespace qor

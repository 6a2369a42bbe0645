// The user-preset file and MIDI learn with its file.

#include "QorProcessor.h"

#include "SafeFileWrite.h"

namespace qor
{

namespace
{
// Files larger than this are not read: neither file is ever near it.
constexpr juce::int64 maxUserFileBytes = 16 << 20;

juce::var readJsonFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxUserFileBytes)
        return {};
    return juce::JSON::parse(file.loadFileAsString());
}

bool writeJsonFile(const juce::File& file, const juce::var& value)
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    return writeTextFileSafely(file, juce::JSON::toString(value, false));
}
} // namespace

void QorProcessor::loadUserPresets()
{
    const auto parsed = readJsonFile(getAppDataFile("UserPresets.json"));
    if (const auto* list = parsed.getArray())
        userPresetList = *list;
}

void QorProcessor::saveUserPresets(const juce::var& list)
{
    userPresetList.clear();
    if (const auto* items = list.getArray())
        userPresetList = *items;
    writeJsonFile(getAppDataFile("UserPresets.json"), juce::var(userPresetList));
}

void QorProcessor::loadMidiLearn()
{
    const auto parsed = readJsonFile(getAppDataFile("MidiLearn.json"));
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;
    for (const auto& property : object->getProperties())
    {
        const int controller = property.name.toString().getIntValue();
        const int index = findParameterIndex(property.value.toString());
        if (controller >= 0 && controller <= 127 && index >= 0)
            ccMap[(size_t) controller] = index;
    }
}

juce::var QorProcessor::midiLearnToVar() const
{
    auto* object = new juce::DynamicObject();
    const auto& specs = getParameterSpecs();
    for (int c = 0; c < 128; ++c)
    {
        const int index = ccMap[(size_t) c].load();
        if (index >= 0 && index < (int) specs.size())
            object->setProperty(juce::String(c), juce::String(specs[(size_t) index].id));
    }
    return juce::var(object);
}

void QorProcessor::saveMidiLearn()
{
    const juce::ScopedLock lock(midiLearnWriteLock);
    writeJsonFile(getAppDataFile("MidiLearn.json"), midiLearnToVar());
}

void QorProcessor::setLearnTarget(const juce::String& id, bool clear)
{
    int index = findParameterIndex(id);
    if (clear && index != -1)
    {
        for (auto& c : ccMap)
            if (c.load() == index)
                c = -1;
        saveMidiLearn();
        index = -1;
    }
    learnTarget = index;
    ++learnVersion;
}

void QorProcessor::handleControllerEvent(const ControllerEvent& event)
{
    if (event.controller < 0 || event.controller > 127)
        return;

    if (event.type == Learn)
    {
        const int target = learnTarget.exchange(-1);
        if (target < 0)
            return;
        for (auto& c : ccMap)
            if (c.load() == target)
                c = -1;
        ccMap[(size_t) event.controller] = target;
        saveMidiLearn();
        ++learnVersion;
    }

    const int index = ccMap[(size_t) event.controller].load();
    if (index < 0 || index >= NUM_PARAMETERS)
        return;
    const auto& spec = getParameterSpecs()[(size_t) index];
    double v = spec.minimum + event.value * (double) (spec.maximum - spec.minimum) / 127.0;
    if (index == ParamIndex::geo && intValue(ParamIndex::shape) == 5)
        v = std::floor(3.0 * v + 0.5) / 3.0;
    if (auto* parameter = valueTreeState.getParameter(spec.id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1((float) v));
}

} // namespace qor

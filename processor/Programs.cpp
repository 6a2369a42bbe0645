// Factory programs, plug-in state and setting parameters by id.

#include "QorProcessor.h"

#include "QorFactoryPresets.h"

namespace qor
{

namespace
{
// Host state blobs above this size are refused before parsing: a deeply nested
// document could overflow the parser's stack.
constexpr int maxStateBytes = 1 << 20;

bool isNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}
} // namespace

void QorProcessor::loadFactoryPresets()
{
    const auto parsed = juce::JSON::parse(juce::String::fromUTF8(QorFactoryPresets::presets_json,
                                                                 QorFactoryPresets::presets_jsonSize));
    if (const auto* list = parsed.getArray())
        factoryPresetList = *list;
}

int QorProcessor::getNumPrograms()
{
    return juce::jmax(1, factoryPresetList.size());
}

int QorProcessor::getCurrentProgram()
{
    return juce::jlimit(0, juce::jmax(factoryPresetList.size() - 1, 0), currentProgram.load());
}

const juce::String QorProcessor::getProgramName(int index)
{
    if (index >= 0 && index < factoryPresetList.size())
        return factoryPresetList.getReference(index).getProperty("name", {}).toString();
    return {};
}

void QorProcessor::setCurrentProgram(int index)
{
    if ((unsigned) index >= (unsigned) factoryPresetList.size())
        return;

    const auto& record = factoryPresetList.getReference(index);
    const auto values = record.getProperty("p", {});
    for (const auto& spec : getParameterSpecs())
    {
        if (spec.global)
            continue;
        const auto v = values.getProperty(spec.id, {});
        setParameterById(spec.id, isNumber(v) ? (double) v : (double) spec.defaultValue);
    }
    currentProgram = index;
    setPresetName(record.getProperty("name", {}).toString());
    ++stateVersion;
}

void QorProcessor::setParameterById(const juce::String& id, double value)
{
    const int index = findParameterIndex(id);
    if (index < 0 || !std::isfinite(value))
        return;
    auto* parameter = valueTreeState.getParameter(id);
    if (parameter == nullptr)
        return;

    const auto& spec = getParameterSpecs()[(size_t) index];
    const float v = juce::jlimit(spec.minimum, spec.maximum, (float) value);
    if (std::abs(v - rawParameterValues[(size_t) index]->load()) < 1.0e-7f)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(v));
    parameter->endChangeGesture();
}

void QorProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();
    std::unique_ptr<juce::XmlElement> xml(state.createXml());
    if (xml == nullptr)
        return;
    xml->setAttribute("presetName", getPresetName());
    xml->setAttribute("program", currentProgram.load());
    copyXmlToBinary(*xml, destData);
}

void QorProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(valueTreeState.state.getType()))
        return;

    // Refuse a state whose parameter values are not finite numbers: JUCE's
    // number parsing accepts "nan" and "inf", and the clamp lets NaN through.
    for (const auto* child : xml->getChildIterator())
        if (child->hasAttribute("value") && !std::isfinite(child->getDoubleAttribute("value")))
            return;

    valueTreeState.replaceState(juce::ValueTree::fromXml(*xml));
    currentProgram = xml->getIntAttribute("program", 0);
    setPresetName(xml->getStringAttribute("presetName"));
    ++stateVersion;
}

} // namespace qor

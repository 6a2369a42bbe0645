// Factory programs, plug-in state and setting parameters by id.

#include "QorProcessor.h"

#include "QorFactoryPresets.h"
#include "StateText.h"

#include <set>

namespace qor
{

namespace
{
// Whether an element of the tree names an attribute twice. XML forbids it and
// JUCE's parser keeps both, while a ValueTree keeps one: such a state would be
// restored as a different tree from the one it is written back as.
bool repeatsAnAttribute(const juce::XmlElement& e)
{
    std::set<juce::String> names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (!names.insert(e.getAttributeName(i)).second)
            return true;
    for (const auto* child : e.getChildIterator())
        if (repeatsAnAttribute(*child))
            return true;
    return false;
}

bool isNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

// Leaves only what the processor itself writes in a state: the root's
// "presetName" and "program", and the "PARAM" children with their "id" and
// "value".
void keepOnlyOwnContent(juce::XmlElement& xml)
{
    const auto keepOnly = [](juce::XmlElement& e, const juce::StringArray& names)
    {
        for (int i = e.getNumAttributes(); --i >= 0;)
            if (!names.contains(e.getAttributeName(i)))
                e.removeAttribute(e.getAttributeName(i));
    };
    keepOnly(xml, {"presetName", "program"});
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName("PARAM"))
        {
            keepOnly(*child, {"id", "value"});
            child->deleteAllChildElements();
        }
        else
            xml.removeChildElement(child, true);
        child = next;
    }
}
} // namespace

void QorProcessor::loadFactoryPresets()
{
    const auto parsed = juce::JSON::parse(
        juce::String::fromUTF8(QorFactoryPresets::presets_json, QorFactoryPresets::presets_jsonSize));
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
    if ((unsigned)index >= (unsigned)factoryPresetList.size())
        return;

    const auto& record = factoryPresetList.getReference(index);
    const auto values = record.getProperty("p", {});
    for (const auto& spec : getParameterSpecs())
    {
        if (spec.global)
            continue;
        const auto v = values.getProperty(spec.id, {});
        setParameterById(spec.id, isNumber(v) ? (double)v : (double)spec.defaultValue);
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

    const auto& spec = getParameterSpecs()[(size_t)index];
    const float v = juce::jlimit(spec.minimum, spec.maximum, (float)value);
    // 1e-7 as a float (1.0000000116860974e-07), compared in float as the
    // parameters store their values: smaller changes reach no host.
    if (std::abs(v - rawParameterValues[(size_t)index]->load()) < 1.0e-7f)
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
    // The tree keeps its old value when a new one differs by less than 2.2e-16
    // (juce::var compares doubles approximately), so a value set close to zero
    // would be written as its predecessor: write each parameter's own value.
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
        if (const int index = findParameterIndex(child->getStringAttribute("id")); index >= 0)
            child->setAttribute("value", rawValue(index));
    xml->setAttribute("presetName", getPresetName());
    xml->setAttribute("program", currentProgram.load());
    copyXmlToBinary(*xml, destData);

    // Content that a restored state brought along and the processor does not
    // use can grow when written (JUCE escapes characters the reader took
    // raw). A state that would pass the size a restore accepts leaves it out.
    if (destData.getSize() > (size_t)maxStateBytes)
    {
        keepOnlyOwnContent(*xml);
        copyXmlToBinary(*xml, destData);
    }
}

void QorProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;
    if (!isParseableState(data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(valueTreeState.state.getType()) || repeatsAnAttribute(*xml))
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

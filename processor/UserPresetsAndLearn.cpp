// The user-preset file and MIDI learn with its file.

#include "QorProcessor.h"

#include "ObjectCatalogue.h"
#include "SafeFileWrite.h"
#include "UserFileParsing.h"

namespace qor
{

namespace
{
// Deeper nesting than any preset list needs; JUCE's parser and juce::var
// recurse once per level.
constexpr int maxJsonDepth = 64;

juce::String readUserFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxUserFileBytes)
        return {};
    return file.loadFileAsString();
}

juce::var parseJson(const juce::String& text)
{
    if (!jsonNestingWithin(text, maxJsonDepth))
        return {};
    return juce::JSON::parse(text);
}

// A value's text as the per-user files hold it: JUCE's multi-line JSON with
// CR LF line ends.
juce::String userFileText(const juce::var& value)
{
    return withCrLfLineEnds(juce::JSON::toString(value, false));
}

bool fitsUserFile(const juce::String& text)
{
    return (juce::int64)text.getNumBytesAsUTF8() <= maxUserFileBytes;
}

bool writeUserFile(const juce::File& file, const juce::String& text)
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    return writeTextFileSafely(file, text, false);
}
} // namespace

bool jsonNestingWithin(const juce::String& text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0; // JUCE reads strings in double and in single quotes
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == '\\' && !p.isEmpty())
                p.getAndAdvance();
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

int parseControllerNumber(const juce::String& name)
{
    auto p = name.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int v = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        v = juce::jmin(128, v * 10 + (int) (c - '0'));
    if (v > 127 || (negative && v != 0))
        return -1;
    return v;
}

juce::Array<juce::var> parseUserPresets(const juce::String& text)
{
    const auto parsed = parseJson(text);
    if (const auto* list = parsed.getArray())
        return *list;
    return {};
}

std::vector<std::pair<int, int>> parseMidiLearn(const juce::String& text)
{
    std::vector<std::pair<int, int>> assignments;
    auto parsed = parseJson(text);
    if (auto* object = parsed.getDynamicObject())
        for (const auto& property : object->getProperties())
        {
            const int controller = parseControllerNumber(property.name.toString());
            const int index = findParameterIndex(property.value.toString());
            if (controller >= 0 && index >= 0)
                assignments.emplace_back(controller, index);
        }
    return assignments;
}

void QorProcessor::loadUserPresets()
{
    userPresetList = parseUserPresets(readUserFile(getAppDataFile("UserPresets.json")));
}

void QorProcessor::saveUserPresets(const juce::var& list)
{
    juce::Array<juce::var> presets;
    if (const auto* items = list.getArray())
        presets = *items;
    // A list whose file the reader would refuse at the next start is not taken:
    // it would replace a file that reads with one that loses every preset.
    const auto text = userFileText(juce::var(presets));
    if (!fitsUserFile(text))
        return;
    userPresetList = std::move(presets);
    writeUserFile(getAppDataFile("UserPresets.json"), text);
}

void QorProcessor::loadMidiLearn()
{
    for (const auto& [controller, index] : parseMidiLearn(readUserFile(getAppDataFile("MidiLearn.json"))))
        ccMap[(size_t) controller] = index;
}

juce::var QorProcessor::midiLearnToVar() const
{
    auto* object = new juce::DynamicObject();
    const auto& specs = getParameterSpecs();
    for (int c = 0; c < NUM_MIDI_CONTROLLERS; ++c)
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
    writeUserFile(getAppDataFile("MidiLearn.json"), userFileText(midiLearnToVar()));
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
    if (index == ParamIndex::geo && intValue(ParamIndex::shape) == Shape::koch)
        v = std::floor(3.0 * v + 0.5) / 3.0; // whole iterations
    if (auto* parameter = valueTreeState.getParameter(spec.id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1((float) v));
}

} // namespace qor

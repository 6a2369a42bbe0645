/*
 * Merges one instance's changes into a per-user file's current content. Presets are matched by
 * name for puts and by exact one-line JSON text for deletes. Learn maps are merged controller by
 * controller against the map the instance last saw.
 */
#include "UserFileMerge.h"

#include "JsonText.h"

namespace qor
{
namespace
{

// The index of the first element that is a preset of this name, or -1.
int findPreset(const juce::Array<juce::var>& list, const juce::String& name)
{
    // Only objects with a string "name" match; with duplicate names the first wins.
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference(i).getDynamicObject() != nullptr)
            if (const auto n = list.getReference(i).getProperty("name", {});
                n.isString() && n.toString() == name)
                return i;
    return -1;
}

// The index of the first element whose JSON text is `text`, or -1.
int findEqual(const juce::Array<juce::var>& list, const juce::String& text)
{
    for (int i = 0; i < list.size(); ++i)
        if (toJsonText(list.getReference(i), true) == text)
            return i;
    return -1;
}

} // namespace

juce::Array<juce::var> mergeUserPresets(const juce::Array<juce::var>& current,
                                        const UserPresetChanges& changes)
{
    auto merged = current;
    // Deletes run before puts, so a preset deleted and put in one change ends up appended. A
    // preset renamed elsewhere no longer matches its old text and stays.
    for (const auto& deleted : changes.removed)
        merged.remove(findEqual(merged, toJsonText(deleted, true))); // -1 removes nothing
    for (const auto& preset : changes.put)
    {
        // A non-object, or an object without a string name, gets index -1 and is appended.
        const auto name = preset.getDynamicObject() != nullptr ? preset.getProperty("name", {}) : juce::var();
        const int i = name.isString() ? findPreset(merged, name.toString()) : -1;
        if (i >= 0)
            merged.set(i, preset);
        else
            merged.add(preset);
    }
    return merged;
}

ControllerMap mergeMidiLearn(const ControllerMap& before, const ControllerMap& local,
                             const ControllerMap& now)
{
    ControllerMap merged = now;
    // A controller unchanged here keeps `now`'s value. One cleared here stays assigned if another
    // instance reassigned it: before 3, local -1, now 5 gives 5.
    for (size_t c = 0; c < merged.size(); ++c)
    {
        if (local[c] == before[c])
            continue;
        if (local[c] >= 0)
            merged[c] = local[c];
        else if (now[c] == before[c])
            merged[c] = -1;
    }
    // A parameter learned here leaves only its local controllers. With local[10] newly 4 and
    // now[20] 4 but local[20] -1, merged[20] becomes -1.
    for (size_t c = 0; c < merged.size(); ++c)
    {
        if (local[c] < 0 || local[c] == before[c])
            continue;
        for (size_t d = 0; d < merged.size(); ++d)
            if (merged[d] == local[c] && local[d] != local[c])
                merged[d] = -1;
    }
    return merged;
}

} // namespace qor

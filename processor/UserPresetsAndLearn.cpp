// The user-preset file and MIDI learn with its file. Both files are shared by
// every instance: each save merges this processor's changes into the file as
// it is now (UserFile, UserFileMerge), and the editor's timer has changes made
// elsewhere read again.

#include "QorProcessor.h"

#include "ObjectCatalogue.h"

namespace qor
{

namespace
{

ControllerMap noControllers()
{
    ControllerMap map;
    map.fill(-1);
    return map;
}

// Assignments are applied in file order, so for a controller named twice, as "7" and "07", the
// later one wins.
ControllerMap controllerMapOf(const juce::var& object)
{
    auto map = noControllers();
    for (const auto& [controller, index] : midiLearnAssignments(object))
        map[(size_t)controller] = index;
    return map;
}

// {"0": id, ...} in ascending controller order.
juce::var controllerMapToVar(const ControllerMap& map)
{
    // Indices outside the parameter table are left out, and keys are decimal strings written in
    // ascending order.
    auto* object = new juce::DynamicObject();
    const auto& specs = getParameterSpecs();
    for (int c = 0; c < NUM_MIDI_CONTROLLERS; ++c)
    {
        const int index = map[(size_t)c];
        if (index >= 0 && index < (int)specs.size())
            object->setProperty(juce::String(c), juce::String(specs[(size_t)index].id));
    }
    return juce::var(object);
}

// Lets a refresh bump a version only when the user must be told something new.
bool sameNotice(const UserFile::Notice& a, const UserFile::Notice& b)
{
    return a.unreadable == b.unreadable && a.why == b.why && a.keptAs == b.keptAs &&
           a.lastError == b.lastError;
}

} // namespace

void QorProcessor::loadUserPresets()
{
    const auto contents = userPresetsFile.read();
    // An absent or unreadable file leaves the list as it was.
    if (contents.isReadable())
        userPresetList = *contents.value.getArray();
}

FileWriteError QorProcessor::saveUserPresets(const UserPresetChanges& changes)
{
    // The list last held is the base for an unreadable file, and the result when save fails before
    // the plan runs.
    auto stored = userPresetList;
    juce::Array<juce::var> merged;
    const auto error = userPresetsFile.save(
        [&](const UserFileContents& now) -> UserFile::Plan
        {
            // An unreadable file's presets are those this processor last read.
            if (now.isReadable())
                stored = *now.value.getArray();
            else if (now.state != UserFileContents::State::unreadable)
                stored.clear();
            merged = mergeUserPresets(stored, changes);
            if (!userListFitsPage(juce::var(merged)))
                return {{}, FileWriteError::tooLarge};
            return {juce::var(merged), FileWriteError::none};
        });
    // On failure the list becomes the file's as read, dropping this save's changes. The version is
    // bumped either way, so the page always hears the outcome.
    userPresetList = error == FileWriteError::none ? merged : stored;
    ++userPresetsVersion;
    return error;
}

void QorProcessor::loadMidiLearn()
{
    const juce::ScopedLock lock(midiLearnWriteLock);
    // With the baseline all -1, only controllers unset here take the file's value; those set here
    // stay as unsaved changes.
    midiLearnFileMap = noControllers();
    takeMidiLearnFile(midiLearnFile.read());
}

void QorProcessor::refreshUserFiles()
{
    if (userPresetsFile.changedOnDisk())
    {
        // An unreadable file changes nothing but the notice: its presets are
        // those last read.
        const auto noticeBefore = userPresetsFile.notice();
        const auto now = userPresetsFile.read();
        if (now.state != UserFileContents::State::unreadable)
        {
            // An absent file or a non-file empties the list.
            userPresetList = now.isReadable() ? *now.value.getArray() : juce::Array<juce::var>();
            ++userPresetsVersion;
        }
        else if (!sameNotice(noticeBefore, userPresetsFile.notice()))
            ++userPresetsVersion;
    }

    const juce::ScopedLock lock(midiLearnWriteLock);
    if (midiLearnFile.changedOnDisk())
    {
        const auto noticeBefore = midiLearnFile.notice();
        // The version rises when the map or the notice changed.
        if (takeMidiLearnFile(midiLearnFile.read()) || !sameNotice(noticeBefore, midiLearnFile.notice()))
            ++learnVersion;
    }
}

bool QorProcessor::takeMidiLearnFile(const UserFileContents& contents)
{
    // An unreadable file changes nothing: its map is the one last read.
    if (contents.state == UserFileContents::State::unreadable)
        return false;
    const auto now = contents.isReadable() ? controllerMapOf(contents.value) : noControllers();
    bool changed = false;
    // A controller takes the file's value only when its local value equals the map last read. With
    // file map 2, local 2 and file now 5, it becomes 5; a local 9 learned but not saved stays 9.
    for (size_t c = 0; c < ccMap.size(); ++c)
        if (ccMap[c].load() == midiLearnFileMap[c] && ccMap[c].load() != now[c]) // no unsaved change here
        {
            ccMap[c] = now[c];
            changed = true;
        }
    midiLearnFileMap = now;
    return changed;
}

UserFile::Notice QorProcessor::getMidiLearnNotice() const
{
    const juce::ScopedLock lock(midiLearnWriteLock);
    return midiLearnFile.notice();
}

juce::var QorProcessor::midiLearnToVar() const
{
    ControllerMap map;
    for (size_t c = 0; c < map.size(); ++c)
        map[c] = ccMap[c].load();
    return controllerMapToVar(map);
}

void QorProcessor::saveMidiLearn()
{
    // stored starts as the last file map for an unreadable file.
    ControllerMap local, stored = midiLearnFileMap, merged;
    for (size_t c = 0; c < local.size(); ++c)
        local[c] = ccMap[c].load();
    const auto error = midiLearnFile.save(
        [&](const UserFileContents& now) -> UserFile::Plan
        {
            if (now.isReadable())
                stored = controllerMapOf(now.value);
            else if (now.state != UserFileContents::State::unreadable)
                stored = noControllers();
            // The map last read is `before`, so only differences from it count as this instance's
            // changes.
            merged = mergeMidiLearn(midiLearnFileMap, local, stored);
            return {controllerMapToVar(merged), FileWriteError::none};
        });
    // Mappings made elsewhere are taken; this processor's own stay unsaved
    // (different from the stored map) until a later write succeeds.
    midiLearnFileMap = error == FileWriteError::none ? merged : stored;
    for (size_t c = 0; c < ccMap.size(); ++c)
        ccMap[c] = merged[c];
}

void QorProcessor::setLearnTarget(const juce::String& id, bool clear)
{
    int index = findParameterIndex(id);
    // Clearing removes every controller mapped to the parameter, saves, and leaves no learn
    // target. An unknown id gives no target.
    if (clear && index != -1)
    {
        const juce::ScopedLock lock(midiLearnWriteLock);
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
    // Rejected before ccMap, which has an entry per controller 0..127, is indexed.
    if (event.controller < 0 || event.controller > 127)
        return;

    if (event.type == Learn)
    {
        // The target is consumed, so only the first controller event after setLearnTarget is
        // learned.
        const int target = learnTarget.exchange(-1);
        if (target < 0)
            return;
        {
            const juce::ScopedLock lock(midiLearnWriteLock);
            // The parameter's other controllers are cleared, so this instance maps it from one
            // controller. The event then falls through and also sets the value.
            for (auto& c : ccMap)
                if (c.load() == target)
                    c = -1;
            ccMap[(size_t)event.controller] = target;
            saveMidiLearn();
        }
        ++learnVersion;
    }

    const int index = ccMap[(size_t)event.controller].load();
    if (index < 0 || index >= NUM_PARAMETERS)
        return;
    const auto& spec = getParameterSpecs()[(size_t)index];
    // Scales 0..127 onto the parameter's range: with range 0..10, 127 gives 10 and 64 gives about
    // 5.04.
    double v = spec.minimum + event.value * (double)(spec.maximum - spec.minimum) / 127.0;
    if (index == ParamIndex::geo && intValue(ParamIndex::shape) == Shape::koch)
        v = std::floor(3.0 * v + 0.5) / 3.0; // whole iterations
    if (auto* parameter = valueTreeState.getParameter(spec.id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1((float)v));
}

} // namespace qor

/*
 * Turns each page message, chosen by its "t" field, into a call on the processor or on a dialog,
 * clipboard or launcher service, and answers through the emitter. Before "ready" the timer step
 * sends nothing. After it, each step compares the processor's state, learn and user-preset
 * counters with the last values sent, re-sends whatever moved, and then sends a tick. Changes the
 * page made itself are folded into lastStateVersion so they are not echoed back.
 */
#include "PageBridge.h"

#include "PageMessages.h"
#include "PresetFiles.h"
#include "QorProcessor.h"
#include "SafeFileWrite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace qor
{
namespace
{

double readNumber(const juce::var& message, const char* field)
{
    return static_cast<double>(message.getProperty(field, {}));
}

juce::String readText(const juce::var& message, const char* field)
{
    return message.getProperty(field, {}).toString();
}

// A field read as an integer flag: true when it truncates to a non-zero value.
// A value that is not a finite number is not read as an integer at all.
bool readFlag(double value)
{
    // Example: 0.9 reads false, 1 and -1.5 read true, and NaN reads false, the same as truncating
    // to int and testing for non-zero.
    return std::isfinite(value) && std::abs(value) >= 1.0;
}

// A note number from the page, truncated like an integer conversion; -1 for a
// value that is not a finite number from 0 to 127.
int noteNumber(double value)
{
    // Example: 60.7 gives 60 and 127.9 gives 127, while 128 and -0.5 give -1.
    return std::isfinite(value) && value >= 0.0 && value < 128.0 ? (int)value : -1;
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

} // namespace

PageBridge::PageBridge(QorProcessor& processorToUse, Emitter emitToPage, FileDialogs& fileDialogs,
                       Clipboard& systemClipboard, FileLauncher& fileLauncher, ManualSource manualSource)
    : processor(processorToUse), emit(std::move(emitToPage)), dialogs(fileDialogs),
      clipboard(systemClipboard), launcher(fileLauncher), manual(std::move(manualSource))
{
}

PageBridge::~PageBridge() = default;

void PageBridge::onMessage(const juce::var& message)
{
    const auto type = readText(message, "t");

    if (type == "ready")
        handleReady();
    else if (type == "set")
        handleSet(message);
    else if (type == "on")
        handleNoteOn(message);
    else if (type == "off")
        handleNoteOff(message);
    else if (type == "sus")
        handleSustain(message);
    else if (type == "panic")
        processor.pushUiEvent(UiEvent{Panic, 0, 0.0f});
    else if (type == "presetName")
        handlePresetName(message);
    else if (type == "userSave")
        handleUserSave(message);
    else if (type == "learn")
        handleLearn(message);
    else if (type == "copy")
        handleCopy(message);
    else if (type == "manual")
        handleManual();
    else if (type == "export")
        handleExport(message);
    else if (type == "import")
        handleImport();
}

void PageBridge::handleReady()
{
    pageReady = true;
    // Clearing lastTick lets the next shown tick go out without the quiet-tick wait. User, learn
    // and state are then sent at once, so the page starts complete.
    lastTick = juce::var();
    sendUser();
    sendLearn();
    sendState();
}

void PageBridge::handleSet(const juce::var& message)
{
    const double value = readNumber(message, "v");
    const auto id = readText(message, "k");

    // An unknown id gives index -1, so nothing is compared and the set counts as no change.
    const int index = findParameterIndex(id);
    const float valueBefore = index >= 0 ? processor.rawParameterValues[(size_t)index]->load() : 0.0f;
    const int versionBefore = processor.stateVersion.load();

    processor.setParameterById(id, value);

    // Setting the parameter counts once, on this thread.
    const bool changed = index >= 0 && processor.rawParameterValues[(size_t)index]->load() != valueBefore;
    // Example: with lastStateVersion 5, a set that moves the value and the counter to 6 records 6,
    // so the timer does not echo the state. Had another writer also moved it to 7, 5 stays and the
    // state is sent.
    recordOwnStateChange(versionBefore, changed ? 1 : 0);
}

void PageBridge::handleNoteOn(const juce::var& message)
{
    const double velocity = readNumber(message, "v");
    const int note = noteNumber(readNumber(message, "n"));
    if (note < 0 || !std::isfinite(velocity))
        return;
    // Velocity is clamped to 0..1, so a zero velocity makes the same event as a note-off.
    processor.pushUiEvent(note, (float)juce::jlimit(0.0, 1.0, velocity));
}

void PageBridge::handleNoteOff(const juce::var& message)
{
    const int note = noteNumber(readNumber(message, "n"));
    if (note >= 0)
        processor.pushUiEvent(note, 0.0f);
}

void PageBridge::handleSustain(const juce::var& message)
{
    const double value = readNumber(message, "v");
    if (std::isfinite(value))
        processor.pushUiEvent(UiEvent{Sustain, readFlag(value) ? 1 : 0, 0.0f});
}

void PageBridge::handlePresetName(const juce::var& message)
{
    const int versionBefore = processor.stateVersion.load();
    processor.setPresetName(readText(message, "name"));
    // The bridge moves the counter itself. If setPresetName moved it too, the check below sees two
    // steps and the state is still sent.
    ++processor.stateVersion;
    recordOwnStateChange(versionBefore, 1);
}

void PageBridge::recordOwnStateChange(int versionBefore, int ownIncrements)
{
    // The page counts as up to date only when the counter stood where this bridge last sent it and
    // moved by exactly its own steps.
    if (lastStateVersion == versionBefore && processor.stateVersion.load() == versionBefore + ownIncrements)
        lastStateVersion = versionBefore + ownIncrements;
}

void PageBridge::handleUserSave(const juce::var& message)
{
    // Without a list there is nothing to save: the stored list stays.
    const auto* list = message.getProperty("list", {}).getArray();
    if (list == nullptr)
        return;

    // The presets this save added or changed are the list's elements at the
    // "changed" indices; "removed" holds those it deleted.
    UserPresetChanges changes;
    if (const auto* changed = message.getProperty("changed", {}).getArray())
        for (const auto& index : *changed)
        {
            // Strings, booleans and other types become -1. Example: with three elements, 2 and 2.0
            // select the third, while 2.5, 3 and -1 are skipped; an equal preset is added once.
            const double i = index.isInt() || index.isInt64() || index.isDouble() ? (double)index : -1.0;
            if (i >= 0.0 && i < list->size() && i == std::floor(i))
                changes.put.addIfNotAlreadyThere((*list)[(int)i]);
        }
    if (const auto* removed = message.getProperty("removed", {}).getArray())
        changes.removed = *removed;

    if (!changes.isEmpty())
        processor.saveUserPresets(changes);
    // The list is sent back even when nothing was saved, so the page shows what is stored.
    sendUser();
}

void PageBridge::handleLearn(const juce::var& message)
{
    const bool clear = readFlag(readNumber(message, "clear"));
    processor.setLearnTarget(readText(message, "id"), clear);
}

void PageBridge::handleCopy(const juce::var& message)
{
    const auto text = readText(message, "text");
    // Longer text is dropped without telling the page.
    if (text.getNumBytesAsUTF8() <= maxCopyBytes)
        clipboard.copyText(text);
}

// The manual is written and opened; when either fails the page hears of it,
// with the file's path when the file is there to open by hand.
void PageBridge::handleManual()
{
    const auto file = manual();
    if (!file.write())
    {
        // An empty path tells the page that there is no file to open by hand.
        sendManualFailed({});
        return;
    }
    // The launcher may report a failure after this bridge is gone; the weak reference then turns
    // that report into nothing.
    juce::WeakReference<PageBridge> bridge(this);
    const auto path = file.target.getFullPathName();
    launcher.open(file.target,
                  [bridge, path]
                  {
                      if (bridge != nullptr)
                          bridge->sendManualFailed(path);
                  });
}

void PageBridge::sendManualFailed(const juce::String& path)
{
    juce::DynamicObject::Ptr failed(new juce::DynamicObject());
    failed->setProperty("t", "manualFailed");
    failed->setProperty("path", path);
    emitToPage(failed);
}

void PageBridge::handleExport(const juce::var& message)
{
    const auto text = readText(message, "text");
    const auto name = readText(message, "name");
    // What could not be imported again is not written.
    if ((juce::int64)text.getNumBytesAsUTF8() > maxPresetFileBytes)
        return;

    FileDialogRequest request;
    request.title = "Save preset file";
    request.initialFileOrDirectory = documentsFolder().getChildFile(legalPresetFileName(name));
    request.filePatterns = "*.json";
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;

    // The callback holds the text by value and not the bridge, so it needs no weak reference.
    dialogs.open(request,
                 [text](const juce::Array<juce::File>& files)
                 {
                     if (files.isEmpty() || files.getFirst().getFullPathName().isEmpty())
                         return;
                     writeTextFileSafely(files.getFirst(), text);
                 });
}

void PageBridge::handleImport()
{
    FileDialogRequest request;
    request.title = "Load preset files";
    request.initialFileOrDirectory = documentsFolder();
    request.filePatterns = "*.json";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::canSelectMultipleItems;

    juce::WeakReference<PageBridge> bridge(this);
    dialogs.open(request,
                 [bridge](const juce::Array<juce::File>& files)
                 {
                     for (const auto& file : files)
                     {
                         // The bridge is checked again for each file, so the loop stops as soon as
                         // it is gone; each file becomes its own "imported" message.
                         if (bridge == nullptr)
                             return;
                         juce::DynamicObject::Ptr imported(new juce::DynamicObject());
                         imported->setProperty("t", "imported");
                         imported->setProperty("text", readPresetFileText(file));
                         bridge->emitToPage(imported);
                     }
                 });
}

void PageBridge::timerCallback(bool pageShown, juce::uint32 nowMs)
{
    if (!pageReady)
        return;
    // The files are refreshed first, so the user-preset counter compared below already counts
    // changes made elsewhere.
    processor.refreshUserFiles();
    if (processor.getUserPresetsVersion() != lastUserPresetsVersion)
        sendUser();
    if (processor.stateVersion.load() != lastStateVersion)
        sendState();
    if (processor.learnVersion.load() != lastLearnVersion)
        sendLearn();
    if (!pageShown)
    {
        // Clearing lastTick while hidden makes the first tick after the page shows again differ
        // from it, so that tick goes out at once.
        lastTick = juce::var();
        return;
    }
    const auto tick = makeTickMessage(processor);
    const juce::var message(tick.get());
    // Unsigned subtraction copes with the counter wrapping. Example: an unchanged tick 100 ms
    // after the last one is skipped, and one at 250 ms is sent; a last send at 4294967200 and now
    // at 50 are 146 ms apart.
    if (ticksAgreeApartFromLoad(message, lastTick) && nowMs - lastTickMs < quietTickMs)
        return;
    lastTick = message;
    lastTickMs = nowMs;
    emitToPage(tick);
}

void PageBridge::sendUser()
{
    // The version is read before the message is built. A change made during building leaves the
    // counter ahead, so the next step sends again instead of missing it.
    lastUserPresetsVersion = processor.getUserPresetsVersion();
    emitToPage(makeUserMessage(processor));
}

void PageBridge::sendState()
{
    lastStateVersion = processor.stateVersion.load();
    emitToPage(makeStateMessage(processor));
}

void PageBridge::sendLearn()
{
    lastLearnVersion = processor.learnVersion.load();
    emitToPage(makeLearnMessage(processor));
}

void PageBridge::emitToPage(const juce::DynamicObject::Ptr& message)
{
    if (emit)
        emit(juce::var(message.get()));
}

} // namespace qor

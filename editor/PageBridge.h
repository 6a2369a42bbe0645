#pragma once

#include "ManualFile.h"
#include "PageServices.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace qor
{

class QorProcessor;

// The editor's side of the page protocol, without the browser: handles each
// message the page sends, and on every timer step sends what changed in the
// processor and a tick. Runs on the message thread only.
class PageBridge
{
public:
    using Emitter = std::function<void(const juce::var&)>;
    using ManualSource = std::function<ManualFile()>;

    // Largest "copy" text (UTF-8 bytes); larger ones are ignored.
    static constexpr size_t maxCopyBytes = 1 << 20;

    PageBridge(QorProcessor& processor, Emitter emitToPage, FileDialogs& dialogs, Clipboard& clipboard,
               FileLauncher& launcher, ManualSource manual = &ManualFile::embedded);
    ~PageBridge();

    // One message from the page ("toPlugin").
    void onMessage(const juce::var& message);

    // A tick that tells the page nothing new but the engine load waits this
    // long after the last one sent, so that an idle page is not woken thirty
    // times a second to draw the same; the load read-out still follows.
    static constexpr juce::uint32 quietTickMs = 250;

    // The editor's 33 ms timer step at nowMs (a millisecond counter): nothing
    // before the page is ready, then the per-user files read again when they
    // changed elsewhere, "user", "state" and "learn" when their counters
    // moved, and a "tick" while the page is shown (a repeated one only every
    // quietTickMs). A hidden page shows nothing of the ticks (meters,
    // pictures, read-outs), and the first tick after it shows again brings
    // them up to date.
    void timerCallback(bool pageShown = true, juce::uint32 nowMs = juce::Time::getMillisecondCounter());

    bool isPageReady() const { return pageReady; }

private:
    void handleReady();
    void handleSet(const juce::var& message);
    void handleNoteOn(const juce::var& message);
    void handleNoteOff(const juce::var& message);
    void handleSustain(const juce::var& message);
    void handlePresetName(const juce::var& message);
    void handleUserSave(const juce::var& message);
    void handleLearn(const juce::var& message);
    void handleCopy(const juce::var& message);
    void handleManual();
    void handleExport(const juce::var& message);
    void handleImport();

    // Records a state change the page made itself, unless something else
    // moved the counter too (that change must still reach the page).
    void recordOwnStateChange(int versionBefore, int ownIncrements);

    void sendUser();
    void sendState();
    void sendLearn();
    void sendManualFailed(const juce::String& path);
    void emitToPage(const juce::DynamicObject::Ptr& message);

    QorProcessor& processor;
    Emitter emit;
    FileDialogs& dialogs;
    Clipboard& clipboard;
    FileLauncher& launcher;
    ManualSource manual;

    bool pageReady = false;
    int lastStateVersion = 0;
    int lastLearnVersion = 0;
    int lastUserPresetsVersion = 0;
    juce::var lastTick; // void until a tick is sent, and again while the page is hidden
    juce::uint32 lastTickMs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PageBridge)
    JUCE_DECLARE_NON_COPYABLE(PageBridge)
};

} // namespace qor

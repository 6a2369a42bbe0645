// Fuzz target: page messages through the editor's page bridge. The input is
// JSON text: one message object, or an array of messages handled in order;
// after them the timer step runs once. Dialogs answer at once with a small
// preset file (import) or with nothing (export); clipboard and launcher do
// nothing. The processor's per-user files go to a temporary home folder.
#include "JsonText.h"
#include "PageBridge.h"
#include "QorProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{

struct AnsweringDialogs : qor::FileDialogs
{
    juce::File presetFile;

    void open(const qor::FileDialogRequest& request, ResultCallback done) override
    {
        const bool saving = (request.flags & juce::FileBrowserComponent::saveMode) != 0;
        done(saving ? juce::Array<juce::File>() : juce::Array<juce::File>{presetFile, presetFile});
    }
};

struct IgnoringClipboard : qor::Clipboard
{
    void copyText(const juce::String&) override {}
};

struct IgnoringLauncher : qor::FileLauncher
{
    void open(const juce::File&, Failed) override {}
};

// JUCE's parser and juce::var recurse once per nesting level: keep it shallow.
bool shallow(const uint8_t* data, size_t size)
{
    int depth = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '[' || data[i] == '{')
            ++depth;
        else if (data[i] == ']' || data[i] == '}')
            --depth;
        if (depth > 32)
            return false;
    }
    return true;
}

struct Session
{
    Session()
    {
        home = juce::File::createTempFile("qor-fuzz-home");
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
        dialogs.presetFile = home.getChildFile("preset.json");
        dialogs.presetFile.replaceWithText(R"([{"name": "A", "p": {"decay": 0.5}}])");
        processor = std::make_unique<qor::QorProcessor>();
        bridge = std::make_unique<qor::PageBridge>(
            *processor, [this](const juce::var& m) { sent += juce::JSON::toString(m, true).length(); },
            dialogs, clipboard, launcher, [] { return qor::ManualFile{}; });
    }

    ~Session()
    {
        bridge.reset();
        processor.reset();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    AnsweringDialogs dialogs;
    IgnoringClipboard clipboard;
    IgnoringLauncher launcher;
    std::unique_ptr<qor::QorProcessor> processor;
    std::unique_ptr<qor::PageBridge> bridge;
    size_t sent = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session session;
    if (size > (size_t)std::numeric_limits<int>::max() || !shallow(data, size))
        return 0;

    const auto parsed = qor::parseJsonText(juce::String::createStringFromData(data, (int)size));
    if (const auto* messages = parsed.getArray())
        for (const auto& message : *messages)
            session.bridge->onMessage(message);
    else
        session.bridge->onMessage(parsed);
    session.bridge->timerCallback();
    return 0;
}

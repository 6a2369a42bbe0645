#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qor
{

// What the page bridge asks of the system: file dialogs, the clipboard and
// opening a file in the user's browser. The editor passes the real ones; tests
// and the page console pass their own.

struct FileDialogRequest
{
    juce::String title;
    juce::File initialFileOrDirectory;
    juce::String filePatterns;
    int flags = 0; // juce::FileBrowserComponent::FileChooserFlags
};

class FileDialogs
{
public:
    using ResultCallback = std::function<void(const juce::Array<juce::File>&)>;

    virtual ~FileDialogs() = default;

    // Opens a dialog without waiting for it. `done` receives the chosen files
    // (none when the dialog was cancelled). A new dialog replaces an open one,
    // whose `done` then never runs.
    virtual void open(const FileDialogRequest& request, ResultCallback done) = 0;
};

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void copyText(const juce::String& text) = 0;
};

class FileLauncher
{
public:
    using Failed = std::function<void()>;

    virtual ~FileLauncher() = default;
    // Opens a local file with the desktop's default application. `failed` runs
    // on the message thread, at once or a little later, when that application
    // could not be started or said that it failed; never after a success.
    virtual void open(const juce::File& file, Failed failed) = 0;
};

} // namespace qor

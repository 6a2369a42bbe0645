#pragma once

#include "PageServices.h"

#include <functional>

namespace qor
{

// The console's system services: each request is reported as one output line
// ({"dialog": {...}}, {"clipboard": text}, {"open": path}) instead of reaching
// the desktop. A dialog stays open until the next "choose" control answers it.
class ConsoleServices : public FileDialogs, public Clipboard, public FileLauncher
{
public:
    using Writer = std::function<void(const juce::var&)>;

    explicit ConsoleServices(Writer writeLine) : write(std::move(writeLine)) {}

    void open(const FileDialogRequest& request, ResultCallback done) override;
    void copyText(const juce::String& text) override;
    // Reports the file; the console's desktop never fails to open it.
    void open(const juce::File& file, Failed failed) override;

    // Answers the open dialog with these files (none: cancelled).
    void choose(const juce::Array<juce::File>& files);

private:
    Writer write;
    ResultCallback pending;
};

} // namespace qor

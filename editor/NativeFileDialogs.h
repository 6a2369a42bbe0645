#pragma once

#include "PageServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qor
{

// The platform's file dialogs through juce::FileChooser. One chooser at a
// time: a new dialog destroys the previous chooser, and a destroyed chooser's
// callback never runs (also when this object is destroyed).
class NativeFileDialogs : public FileDialogs
{
public:
    void open(const FileDialogRequest& request, ResultCallback done) override;

private:
    std::unique_ptr<juce::FileChooser> fileChooser;
};

// The system clipboard.
class SystemClipboardText : public Clipboard
{
public:
    void copyText(const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard(text); }
};

} // namespace qor

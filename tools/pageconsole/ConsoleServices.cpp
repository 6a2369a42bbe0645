/*
 * Turns each service request into a one-line JSON object for the writer, and keeps the last
 * dialog's callback until choose answers it.
 */
#include "ConsoleServices.h"

namespace qor
{
namespace
{
juce::var line(const char* name, const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty(name, value);
    return juce::var(object);
}
} // namespace

void ConsoleServices::open(const FileDialogRequest& request, ResultCallback done)
{
    // A second dialog replaces the first one's callback, which is then never called.
    pending = std::move(done);
    auto* dialog = new juce::DynamicObject();
    dialog->setProperty("title", request.title);
    dialog->setProperty("initial", request.initialFileOrDirectory.getFullPathName());
    dialog->setProperty("patterns", request.filePatterns);
    dialog->setProperty("flags", request.flags);
    write(line("dialog", juce::var(dialog)));
}

void ConsoleServices::copyText(const juce::String& text)
{
    write(line("clipboard", text));
}

void ConsoleServices::open(const juce::File& file, Failed)
{
    write(line("open", file.getFullPathName()));
}

void ConsoleServices::choose(const juce::Array<juce::File>& files)
{
    // pending is cleared before the call, so a choose with no dialog open does nothing and each
    // dialog is answered at most once.
    if (auto done = std::exchange(pending, nullptr))
        done(files);
}

} // namespace qor

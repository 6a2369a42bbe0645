/*
 * Opens one asynchronous juce::FileChooser and forwards the files it returns to the callback.
 */
#include "NativeFileDialogs.h"

namespace qor
{

void NativeFileDialogs::open(const FileDialogRequest& request, ResultCallback done)
{
    // Replacing the pointer destroys any chooser still open, so only the newest request can
    // answer.
    fileChooser = std::make_unique<juce::FileChooser>(request.title, request.initialFileOrDirectory,
                                                      request.filePatterns);
    fileChooser->launchAsync(request.flags,
                             [done = std::move(done)](const juce::FileChooser& chooser)
                             {
                                 if (done)
                                     done(chooser.getResults());
                             });
}

} // namespace qor

#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// The per-user folder for the browser's data and other files that must not be
// shared with other users: $XDG_CACHE_HOME (or ~/.cache), then
// "Quorlith Instruments One", then the given child. Each of the two folders is
// created with mode 0700 and tightened to it when it already exists. Returns
// an invalid File when the folder cannot be made private (a symbolic link,
// another owner, a failed mkdir).
juce::File getPrivateCacheFolder(const juce::String& childName);

// Creates the folder with mode 0700 (or tightens an existing one) and checks
// that it is a real directory of this user; false when it is not.
bool makePrivateFolder(const juce::File& folder);

} // namespace qor

#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// Preset files that the page exports and imports through the editor.

// The largest preset file read or written (a bank of every user preset is far
// smaller).
constexpr juce::int64 maxPresetFileBytes = 4 << 20;

// A plain file name for a name the page suggests: only its last path segment,
// without control characters or leading dots, at most 200 bytes before the
// ending, and ending in ".json". Gives "preset.quorlith.json" when nothing is
// left.
juce::String legalPresetFileName(const juce::String& suggested);

// The text of a regular file of at most maxPresetFileBytes; the empty text for
// anything else (a folder, a device, a larger file, a file that cannot be read).
juce::String readPresetFileText(const juce::File& file);

} // namespace qor

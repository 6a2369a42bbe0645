#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// Writes a whole text file safely: the text goes to a temporary file beside the
// target, every write and the flush are checked, and only then is the temporary
// renamed over the target. On any failure the old file is left as it was and
// false is returned. Line ends are written as CR LF, UTF-8 without a byte-order
// mark; with `crlf` false the bytes are written unchanged.
bool writeTextFileSafely(const juce::File& target, const juce::String& text, bool crlf = true);

// The text with every line end written as CR LF (a lone LF gains its CR; CR LF
// and a lone CR stay as they are), in one pass over it.
juce::String withCrLfLineEnds(const juce::String& text);

// The same for raw bytes.
bool writeDataFileSafely(const juce::File& target, const void* data, size_t size);

} // namespace qor

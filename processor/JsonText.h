#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// JSON texts that other programs read: the frames the editor exchanges with
// the page (the helper carries them byte for byte to the page's JSON.parse and
// from its JSON.stringify) and the per-user files. JUCE's writer and parser
// with the two gaps between them and JSON closed.

// JSON text of a value. On one line (allOnOneLine): without blanks, strings
// escaped as juce::JSON writes them and numbers in the fewest digits that read
// back as the same double, so that a tick, over a thousand numbers, stays small
// enough for the browser to pass inline (an idle tick under 4 KB). Otherwise
// juce::JSON's multi-line text. Either way BEL is written as \u0007: JUCE
// writes "\a", which is no JSON, so JSON.parse (and the helper's check, and
// any other tool) would refuse the whole text.
juce::String toJsonText(const juce::var& value, bool allOnOneLine);

// JSON text parsed by juce::JSON::parse, except that an escaped U+0000 reads
// as U+FFFD: no juce::String holds U+0000, and JUCE's parser refuses the whole
// text for it, so one such character in a preset name would lose the message
// or file that carries the whole list.
juce::var parseJsonText(const juce::String& text);

} // namespace qor

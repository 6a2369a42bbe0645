#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// JSON texts of the frames the editor exchanges with the page. The helper
// carries them byte for byte, so JUCE's writer and parser meet the page's
// JSON.stringify and JSON.parse directly; these close the two gaps between
// them.

// JSON text of a value on one line without blanks: strings escaped as
// juce::JSON writes them, except that BEL is written as \u0007 (JUCE writes
// "\a", which is no JSON, so the page's JSON.parse and the helper's check
// would refuse the whole text); numbers in the fewest digits that read back as
// the same double. A tick, over a thousand numbers, stays small enough for the
// browser to pass inline (an idle tick under 4 KB).
juce::String toPageJson(const juce::var& value);

// JSON text parsed by juce::JSON::parse, except that an escaped U+0000 reads
// as U+FFFD: no juce::String holds U+0000, and JUCE's parser refuses the whole
// text for it, so one such character in a preset name would lose the message
// that carries the whole list.
juce::var parsePageJson(const juce::String& text);

} // namespace qor

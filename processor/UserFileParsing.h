#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace qor
{

// Readers of the texts of the two per-user files, apart from the file access.

// The largest per-user file read (bytes); a larger one reads as absent. The
// processor writes no file larger than this.
constexpr juce::int64 maxUserFileBytes = 16 << 20;

// The user-preset list of a "UserPresets.json" text: its JSON array, or an
// empty list for anything else.
juce::Array<juce::var> parseUserPresets(const juce::String& text);

// The assignments of a "MidiLearn.json" text in file order, each {controller,
// parameter table index}; properties whose controller lies outside 0..127 or
// whose value is no parameter id are left out. Nothing for text that is not a
// JSON object.
std::vector<std::pair<int, int>> parseMidiLearn(const juce::String& text);

// The controller number of a learn-file property name, read like
// String::getIntValue (leading white space, a minus sign, digits up to the
// first other character, no digits giving 0) but without its overflow: any
// number outside 0..127 gives -1.
int parseControllerNumber(const juce::String& name);

// Whether a JSON text nests arrays and objects no deeper than `maxDepth`
// (brackets inside strings not counted). JUCE's parser recurses once per
// level, so a deeply nested file would overflow the stack.
bool jsonNestingWithin(const juce::String& text, int maxDepth);

} // namespace qor

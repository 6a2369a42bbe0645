#pragma once

#include "../editor/webview-helper/HelperProtocol.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace qor
{

// Readers of the texts of the two per-user files, apart from the file access,
// and the limits of what they take.

// The largest per-user file read (bytes); a larger one is unreadable. The
// processor writes no file larger than this.
constexpr juce::int64 maxUserFileBytes = 16 << 20;

// The user-preset list travels to the page and back inside frames of the
// helper channel, two levels deep ({"payload": {"list": ...}}) and with a
// little text around it. Every list the processor reads or stores fits them,
// so the page always receives the list it may save over.
constexpr int userListFrameDepth = 2;
constexpr int maxUserListDepth = QOR_FRAME_MAX_DEPTH - userListFrameDepth;
constexpr juce::int64 userListFrameReserve = 64 << 10; // the message's other fields, paths included
// The list's one-line JSON text (toJsonText), in bytes.
constexpr juce::int64 maxUserListBytes = (juce::int64)QOR_FRAME_MAX_BYTES - userListFrameReserve;

// What a per-user file holds, as far as its reader is concerned.
struct UserFileContents
{
    enum class State
    {
        absent,     // no file (or a link that leads nowhere)
        notAFile,   // a folder, a device or a pipe of that name
        unreadable, // a file that cannot be read or makes no sense
        readable
    };
    State state = State::absent;
    juce::String why; // unreadable: "denied", "damaged" or "tooLarge"
    juce::var value;  // readable: the parsed JSON value

    bool isReadable() const { return state == State::readable; }
};

// Whether the page channel carries a user-preset list (maxUserListDepth,
// maxUserListBytes).
bool userListFitsPage(const juce::var& list);

// A "UserPresets.json" text: readable when it holds a JSON array that the
// page channel carries.
UserFileContents readUserPresetsText(const juce::String& text);

// A "MidiLearn.json" text: readable when it holds a JSON object.
UserFileContents readMidiLearnText(const juce::String& text);

// The assignments of a learn file's object in file order, each {controller,
// parameter table index}; properties whose controller lies outside 0..127 or
// whose value is no parameter id are left out.
std::vector<std::pair<int, int>> midiLearnAssignments(const juce::var& object);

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

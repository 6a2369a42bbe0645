#pragma once

#include <juce_core/juce_core.h>

namespace qor
{

// Why a file was not written (the old one is left as it was).
enum class FileWriteError
{
    none,
    readOnly, // the file has no write permission
    notAFile, // a folder (or a device, a pipe) has the file's name
    folder,   // the folder cannot be created or written in
    full,     // the disk or the process's file-size limit is full
    failed,   // anything else the system refused
    busy,     // another writer held the file's lock too long (UserFile)
    tooLarge  // the text would be larger than its reader takes (UserFile)
};

// The error's name as the page receives it: "readOnly", "notAFile" ...
const char* fileWriteErrorName(FileWriteError error);

// Writes a whole file safely: the bytes go to a new file beside the target,
// every write and the flush to disk are checked, and only then is it renamed
// over the target, so any failure leaves the old file as it was. A symbolic
// link stays a link: the file it leads to (through any chain of links) is the
// one replaced. A target without write permission is not replaced, even for a
// user whom permissions do not stop. The new file keeps the old one's
// permissions.
FileWriteError writeDataFile(const juce::File& target, const void* data, size_t size);

// The same, with only success or failure.
bool writeDataFileSafely(const juce::File& target, const void* data, size_t size);

// A whole text file, written as writeDataFile writes; line ends as CR LF,
// UTF-8 without a byte-order mark. With `crlf` false the text is written
// unchanged.
bool writeTextFileSafely(const juce::File& target, const juce::String& text, bool crlf = true);

// The text with every line end written as CR LF (a lone LF gains its CR; CR LF
// and a lone CR stay as they are), in one pass over it.
juce::String withCrLfLineEnds(const juce::String& text);

// The file a path leads to after following its symbolic links (a link's
// relative target is read from the link's folder); the path itself when it is
// no link. A dangling link gives the file it names; a chain of more than 40
// links (a loop) gives juce::File().
juce::File followLinks(const juce::File& path);

} // namespace qor

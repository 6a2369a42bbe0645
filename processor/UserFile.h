#pragma once

#include "SafeFileWrite.h"
#include "UserFileParsing.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

namespace qor
{

// One per-user JSON file that every instance of the instrument shares (the
// standalone program, several plug-in instances in one or more hosts). Saves
// from all of them follow one another under a lock file beside the file, each
// merging its own changes into the file as it is at that moment; a change made
// elsewhere is noticed by the file's identity; a file that cannot be read is
// never written over but kept aside under a name that says so. Not thread-safe:
// its owner calls it from one thread at a time.
class UserFile
{
public:
    using Reader = std::function<UserFileContents(const juce::String& text)>;

    // `path` is the file in the per-user folder (it may be a symbolic link);
    // `reader` decides whether a text is readable.
    UserFile(juce::File path, Reader reader);

    // Reads the file as it is now and remembers which version was read.
    UserFileContents read();

    // Whether the file was written, replaced or removed since it was last read
    // or written here (one stat, cheap enough for every timer step).
    bool changedOnDisk() const;

    // What a save writes: a value, or why nothing is written.
    struct Plan
    {
        juce::var value;
        FileWriteError refusal = FileWriteError::none;
    };

    // Under the lock, reads the file as it is now and hands it to `plan`, then
    // writes the value it returns: an unreadable file is first kept aside, then
    // the value's text (JUCE's multi-line JSON, CR LF) replaces the file
    // safely. Returns why nothing was written (none: written).
    FileWriteError save(const std::function<Plan(const UserFileContents& now)>& plan);

    // What the user should be told about the file.
    struct Notice
    {
        juce::File unreadable; // the file as it is: it could not be read
        juce::String why;      // ... for this reason ("denied", "damaged", "tooLarge")
        juce::File keptAs;     // an unreadable file was moved here
        FileWriteError lastError = FileWriteError::none; // the last save's
    };
    const Notice& notice() const { return state; }

    const juce::File& getPath() const { return path; }

private:
    // What distinguishes one version of the file from another.
    struct Identity
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0, changed = 0; // ns
        bool operator==(const Identity& other) const;
    };
    static Identity identityOf(const juce::File& file);

    UserFileContents readNow();
    // Moves an unreadable file to a new name beside it, given in `kept`.
    static FileWriteError keepAside(const juce::File& file, juce::File& kept);
    void noteReadable(const UserFileContents& contents);

    const juce::File path;
    const Reader reader;
    Identity seen;
    Notice state;

    JUCE_DECLARE_NON_COPYABLE(UserFile)
};

} // namespace qor

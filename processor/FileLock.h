#pragma once

#include "SafeFileWrite.h"

#include <juce_core/juce_core.h>

namespace qor
{

// An exclusive lock on a lock file, held from construction to destruction. The
// lock is flock(2)'s: it holds between processes and between two opens of the
// file in one process (two plug-in instances in one host), and the system
// releases it when its holder ends. The lock file is never removed, so every
// writer always locks the same file.
class FileLock
{
public:
    // Longest wait for another holder; a writer that takes longer is taken to
    // be stuck, and this lock fails as busy rather than hang the caller.
    static constexpr int maxWaitMs = 3000;

    explicit FileLock(const juce::File& lockFile);
    ~FileLock();

    // FileWriteError::none while held; else why the lock was not taken (busy,
    // or the folder refused the lock file).
    FileWriteError error() const { return failure; }

private:
    int fd = -1;
    FileWriteError failure = FileWriteError::none;

    JUCE_DECLARE_NON_COPYABLE(FileLock)
};

} // namespace qor

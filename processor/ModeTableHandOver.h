#pragma once

#include "ModeTable.h"

#include <juce_core/juce_core.h>

namespace qor
{

// The shared mode table between the worker (publishes), the audio thread
// (takes it over with a try-lock only) and prepareToPlay (delivers it again).
// modeTableLock guards the table and both flags; it is held only to copy one
// table or to set a flag.
class ModeTableHandOver
{
public:
    // Worker: copy the table in and mark it pending and built.
    void publish(const ModeTable& table)
    {
        const juce::SpinLock::ScopedLockType lock(modeTableLock);
        sharedModeTable = table;
        modeTablePending = true;
        modeTableBuilt = true;
    }

    // Audio thread: when the lock is free and a table is pending, give it to
    // `take` and clear the flag. A busy lock leaves the table for a later block,
    // unless `wait` (offline), which waits for the lock.
    template <typename Take> bool takeIfPending(Take&& take, bool wait = false)
    {
        if (wait)
            modeTableLock.enter();
        else if (!modeTableLock.tryEnter())
            return false;
        const bool taken = modeTablePending;
        if (taken)
        {
            take(static_cast<const ModeTable&>(sharedModeTable));
            modeTablePending = false;
        }
        modeTableLock.exit();
        return taken;
    }

    // prepareToPlay: the reset engine has no table, so the last published one
    // becomes pending again.
    void redeliver()
    {
        const juce::SpinLock::ScopedLockType lock(modeTableLock);
        if (modeTableBuilt)
            modeTablePending = true;
    }

    bool isBuilt()
    {
        const juce::SpinLock::ScopedLockType lock(modeTableLock);
        return modeTableBuilt;
    }

    juce::SpinLock modeTableLock;

private:
    ModeTable sharedModeTable;
    bool modeTablePending = false;
    bool modeTableBuilt = false;
};

} // namespace qor

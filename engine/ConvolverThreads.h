#pragma once

class Convproc;

namespace qor
{

// The scheduling of a convolver's background threads: SCHED_OTHER, or SCHED_FIFO at
// `priority` for the most urgent thread (zita-convolver lowers it for each longer
// partition).
struct ConvolverScheduling
{
    int policy = 0; // SCHED_OTHER
    int priority = 0;

    bool operator==(const ConvolverScheduling& o) const
    {
        return policy == o.policy && priority == o.priority;
    }
};

// Scheduling for the threads that serve an audio thread of the given real-time priority
// (0: not a real-time thread): SCHED_FIFO one step below it when this process may create
// such threads, else normal scheduling, which works without any privilege. Never at or
// above the audio thread, so a long partition's work cannot delay a callback.
ConvolverScheduling chooseConvolverScheduling(int audioRealtimePriority);

// The name every background thread of a convolver carries (15 characters at most).
constexpr const char* convolverThreadName = "Quorlith hall";

// Starts the level threads of a configured convolver, named convolverThreadName and
// flushing denormals to zero, and returns once every one of them runs. False when they did not all start
// within a few seconds: the convolver must then not be used, and not be freed either, since a late thread
// could still begin on it.
bool startConvolverThreads(Convproc& convolver, ConvolverScheduling scheduling);

// Stops a started convolver's threads and returns once every one has left it, so that
// it may be freed. False after a few seconds without that (the convolver must then not
// be freed).
bool stopConvolverThreads(Convproc& convolver);

} // namespace qor

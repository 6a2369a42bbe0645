// Counts the crashes among random mutations of a real module state restored
// through the hosted plug-in (the hosted-state fuzzer's harness): each
// mutation overwrites 1 to 8 consecutive bytes at a random place with random
// values. Built in the fuzz build (scripts/fuzz), where the bundle and this
// program are compiled with AddressSanitizer, which turns every memory fault
// into a crash.
//
//   state_mutations [count [seed [findings folder]]]
//
// The mutations run in a child process; when it dies (a signal, a sanitizer
// report, or 10 s on one input), the parent counts a crash, keeps the input in
// the findings folder and goes on with the next mutation in a new child.
// Prints the count and exits non-zero when there was any.

#include "HostedStateHarness.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
constexpr unsigned perInputSeconds = 10;

// Mutation `index` of `state`: the same for the same seed in every process.
juce::MemoryBlock mutation(const juce::MemoryBlock& state, juce::int64 seed, int index)
{
    juce::Random random(seed * 1000003 + index);
    juce::MemoryBlock mutated(state);
    const int count = 1 + random.nextInt(8);
    const int start = random.nextInt((int)mutated.getSize() - count + 1);
    for (int i = 0; i < count; ++i)
        mutated[(size_t)(start + i)] = (char)random.nextInt(256);
    return mutated;
}

// What a child shares with the parent: the real state, once the plug-in has
// loaded and written it, and the mutation it is on.
struct Shared
{
    static constexpr size_t stateCapacity = 1 << 20;
    volatile int current;
    volatile size_t stateSize; // 0 until the child has the real state
    char state[stateCapacity];
};

// Runs mutations from `first` on, noting in `shared` the one it is on.
[[noreturn]] void runChild(int first, int count, juce::int64 seed, Shared& shared)
{
    const auto state = qor::fuzz::realComponentState();
    if (state.getSize() == 0 || state.getSize() > Shared::stateCapacity)
        _exit(3);
    std::memcpy(shared.state, state.getData(), state.getSize());
    shared.stateSize = state.getSize();
    for (int i = first; i < count; ++i)
    {
        shared.current = i;
        const auto input = mutation(state, seed, i);
        alarm(perInputSeconds);
        LLVMFuzzerTestOneInput(static_cast<const uint8_t*>(input.getData()), input.getSize());
        alarm(0);
    }
    shared.current = count;
    // Leave without destroying the plug-in's statics: the parent only wants the count.
    std::fflush(stdout);
    _exit(0);
}
} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const juce::int64 seed = argc > 2 ? std::atoll(argv[2]) : 1;
    const juce::File findings(argc > 3 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[3])
                                       : juce::File());

    // The parent loads no plug-in, so that it forks without JUCE's threads.
    auto* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED)
        return 2;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    int crashes = 0, hangs = 0;
    for (int next = 0; next < count;)
    {
        shared->current = next;
        shared->stateSize = 0;
        std::fflush(stdout); // or the children would write it again
        const pid_t child = fork();
        if (child < 0)
            return 2;
        if (child == 0)
            runChild(next, count, seed, *shared);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && shared->current == count)
            break;
        if (shared->stateSize == 0)
        {
            std::fprintf(stderr, "the plug-in did not load or write its state (status %d)\n", status);
            return 2;
        }
        const int failed = shared->current;
        const bool hang = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
        (hang ? hangs : crashes) += 1;
        std::printf("mutation %d: %s\n", failed, hang ? "hang" : "crash");
        if (findings != juce::File())
        {
            const juce::MemoryBlock state(shared->state, shared->stateSize);
            const auto input = mutation(state, seed, failed);
            findings.createDirectory();
            findings.getChildFile("mutation-" + juce::String(failed))
                .replaceWithData(input.getData(), input.getSize());
        }
        next = failed + 1;
    }
    std::printf("%d mutations of a real state (seed %lld): %d crashes, %d hangs, %.0f s\n", count,
                (long long)seed, crashes, hangs,
                (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    return crashes + hangs > 0 ? 1 : 0;
}

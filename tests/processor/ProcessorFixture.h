/*
 * Shared harness for the processor tests. An accessor struct reaches private engine-side members.
 * A fixture points HOME at a fresh temporary folder for each test, so per-user files start empty
 * and the real HOME comes back afterwards. Two helpers wrap any text in a state blob and read a
 * parameter's current plain value by id.
 */
#pragma once

#include "QorProcessor.h"

#include "../HostileStates.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qor
{

// Reaches the processor's engine-side members for tests.
struct QorProcessorTestAccess
{
    static Engine& engine(QorProcessor& p) { return p.engine; }
    static bool hallActive(QorProcessor& p) { return p.hallActive.load(); }
    static int maxBlockSize(QorProcessor& p) { return p.maxBlockSize; }
    // Waits up to 4000 ms for the worker to stop, so a test can then do the worker's work on its
    // own thread.
    static void stopWorker(QorProcessor& p) { p.stopThread(4000); }
    static ModeTableHandOver& handOver(QorProcessor& p) { return p.modeTableHandOver; }
    static double hallBuiltSeconds(QorProcessor& p) { return p.hallBuiltSeconds; }
    static double hallBuiltRate(QorProcessor& p) { return p.hallBuiltRate; }
    static float appliedMicGain(QorProcessor& p, int i) { return p.appliedMicGains[i]; }
    static bool hallRestart(QorProcessor& p) { return p.hallRestart.load(); }
    static HallConvolution& hall(QorProcessor& p) { return p.hallConvolution; }
    static bool useHall(QorProcessor& p) { return p.useHall; }
};

// Gives every test its own per-user folder (HOME) and a JUCE message manager.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks a fresh path; createDirectory then makes that path a folder.
        home = juce::File::createTempFile("qor-home");
        home.createDirectory();
        // An unset HOME is restored as an empty value, not left unset.
        previousHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    // Resolves under the redirected HOME because SetUp has already run.
    juce::File appData(const juce::String& name) const { return QorProcessor::getAppDataFile(name); }

    // Built before each test body runs, so code that needs JUCE's message manager finds one.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    juce::String previousHome;
};

// A state blob in the processor's format around any text, well formed or not.
inline juce::MemoryBlock stateBlobOf(const juce::String& text)
{
    return stateBlobOfBytes(text.toStdString());
}

inline float paramValue(QorProcessor& p, const char* id)
{
    // findParameterIndex gives -1 for an unknown id, so only real ids may be passed here.
    return p.rawParameterValues[(size_t)findParameterIndex(id)]->load();
}

} // namespace qor

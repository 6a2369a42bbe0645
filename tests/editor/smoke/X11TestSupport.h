#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Creates the window-manager atoms that JUCE expects to find. A bare X server
// (Xvfb with no window manager) has none, and JUCE's windows then fail. Call
// before JUCE opens its display; the atoms live as long as the server.
void createWindowManagerAtoms();

// Reads what an X11 window shows on the screen, embedded child windows
// included. Returns an invalid image when the window cannot be read.
juce::Image grabWindow(unsigned long window);

// Clicks at a point of the screen, then presses the keys that type the given
// characters all at once (no time between their key-downs), then releases
// them (through the XTEST extension).
void clickAndType(int x, int y, const char* characters);

// Watches what an X11 window shows, from a thread and a display connection of
// its own: a few rows across it, read every 2 ms, and the time of each change
// (juce::Time::getMillisecondCounter). Reading rows rather than the whole
// window keeps the X server nearly idle while a page starts.
class WindowChangeLog
{
public:
    explicit WindowChangeLog(unsigned long window);
    ~WindowChangeLog();

    // The time of the first change at or after `from`, or 0 when none yet.
    juce::uint32 firstChangeFrom(juce::uint32 from) const;

private:
    void run(unsigned long window);

    mutable std::mutex lock;
    std::vector<juce::uint32> changes;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

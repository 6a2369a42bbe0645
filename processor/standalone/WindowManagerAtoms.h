#pragma once

namespace qor
{

// Makes sure the X server knows the atoms through which a window manager (and
// a taskbar, through it) asks a window to close, before JUCE looks them up.
// JUCE only looks up atoms that exist already, so in a program started before
// any window manager (or another client) created them its window would offer
// no WM_DELETE_WINDOW: closing it from the desktop would do nothing, or kill
// the program without saving. Holds its own connection to the display open
// while it lives (an X server forgets its atoms when its last client leaves).
// libX11 is loaded at run time, as JUCE loads it; without a display this does
// nothing.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;

private:
    void* library = nullptr;
    void* display = nullptr;
};

} // namespace qor

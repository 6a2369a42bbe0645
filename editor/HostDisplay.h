#pragma once

namespace qor
{

// True when JUCE has a connection to an X11 display, which embedding a
// foreign window needs.
bool hasX11Display();

// True when the X11 window and every window above it are mapped, so that it
// can be seen: false in a hidden or minimised window, or one whose host has
// unmapped its own. Message thread only.
bool isWindowViewable(unsigned long window);

// While it exists, X errors about the given window (a helper's embedded
// window, which vanishes whenever the helper ends) are ignored; every other
// error goes to the handler that was installed before. Inside a plug-in the
// host's handler may end the process on any error, so the editor's calls on a
// window that has just gone must never reach it. The handler is installed with
// the first guard and removed with the last, after the display has been
// synchronised so that no error for the window is still on its way. Message
// thread only.
class ForeignWindowErrorGuard
{
public:
    explicit ForeignWindowErrorGuard(unsigned long window);
    ~ForeignWindowErrorGuard();

    ForeignWindowErrorGuard(const ForeignWindowErrorGuard&) = delete;
    ForeignWindowErrorGuard& operator=(const ForeignWindowErrorGuard&) = delete;

private:
    const unsigned long window;
};

} // namespace qor

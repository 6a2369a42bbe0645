// JUCE's X11 window system class is only visible with the X headers, which
// bring their macros along; they stay inside this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostDisplay.h"

#include <array>
#include <atomic>

namespace qor
{
namespace
{

// The guarded windows. The handler may run on any thread that uses Xlib, so
// the slots are atomics; 0 marks a free slot.
std::array<std::atomic<unsigned long>, 16> guardedWindows{};
XErrorHandler previousHandler = nullptr;
int guardCount = 0;

bool isGuarded(unsigned long window)
{
    for (const auto& slot : guardedWindows)
        if (window != 0 && slot.load() == window)
            return true;
    return false;
}

int filterErrors(::Display* display, XErrorEvent* event)
{
    if (event != nullptr && isGuarded(event->resourceid))
        return 0;
    return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

::Display* getJuceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

} // namespace

bool hasX11Display()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->isX11Available() && windowSystem->getDisplay() != nullptr;
}

bool isWindowViewable(unsigned long window)
{
    auto* display = getJuceDisplay();
    XWindowAttributes attributes{};
    return display != nullptr && window != 0 &&
           juce::X11Symbols::getInstance()->xGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

ForeignWindowErrorGuard::ForeignWindowErrorGuard(unsigned long windowToGuard) : window(windowToGuard)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& slot : guardedWindows)
    {
        unsigned long expected = 0;
        if (slot.compare_exchange_strong(expected, window))
            break;
    }

    if (guardCount++ == 0)
        previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler(filterErrors);
}

ForeignWindowErrorGuard::~ForeignWindowErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* display = getJuceDisplay())
        juce::X11Symbols::getInstance()->xSync(display, False);

    for (auto& slot : guardedWindows)
    {
        unsigned long expected = window;
        if (slot.compare_exchange_strong(expected, 0))
            break;
    }

    if (--guardCount == 0)
    {
        // Put the old handler back unless someone has replaced ours meanwhile.
        auto* current = juce::X11Symbols::getInstance()->xSetErrorHandler(previousHandler);
        if (current != filterErrors)
            juce::X11Symbols::getInstance()->xSetErrorHandler(current);
        previousHandler = nullptr;
    }
}

} // namespace qor

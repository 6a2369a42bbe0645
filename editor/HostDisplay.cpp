// JUCE's X11 window system class is only visible with the X headers, which
// bring their macros along; they stay inside this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostDisplay.h"

namespace qor
{

bool hasX11Display()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->isX11Available() && windowSystem->getDisplay() != nullptr;
}

} // namespace qor

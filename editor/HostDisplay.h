#pragma once

namespace qor
{

// True when JUCE has a connection to an X11 display, which embedding a
// foreign window needs.
bool hasX11Display();

} // namespace qor

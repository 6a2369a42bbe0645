#pragma once

#include <juce_graphics/juce_graphics.h>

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

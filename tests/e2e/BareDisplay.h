#pragma once

#include <string>

// Waits until the X server `display` (":N") accepts connections, then creates the window-manager
// atoms that JUCE looks up without creating them. A bare X server has no window manager to make
// them, and a window opened with atom 0 gets the program ended by the server; the server must run
// with -noreset so they stay. Kept apart from the rest because the X headers define macros (None,
// Status, Bool) that clash with other code.
bool prepareBareDisplay (const std::string& display, int timeoutMs);

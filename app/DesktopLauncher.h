#pragma once

#include <juce_core/juce_core.h>

// Opens files and web addresses with the user's default application (xdg-open). The target is
// passed as one argument, never through a shell, so no character of a path or address can
// change what runs. The launch is detached: Zentrel neither waits for it nor keeps a handle.
namespace DesktopLauncher
{
    // Returns false when the launcher could not be started at all.
    bool open (const juce::String& fileOrUrl);
}

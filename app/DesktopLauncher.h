#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace zentrel::app
{
    // Opens files and web addresses with the user's default application (xdg-open). The target is
    // passed as one argument, never through a shell, so no character of a path or address can
    // change what runs. The launch is detached: Zentrel neither waits for it nor keeps a handle.
    namespace DesktopLauncher
    {
        // Returns false when the launcher could not be started at all (also when Zentrel is at its
        // limit of threads). When it was started and `onFailed` is set, `onFailed` is called on the
        // message thread if the launcher then ends with an error (no browser, no application for
        // the file).
        bool open (const juce::String& fileOrUrl, std::function<void()> onFailed = {});
    }
}

#pragma once

#include <juce_core/juce_core.h>

namespace zentrel::app
{
    // Starts another program detached from Zentrel: the arguments are handed over as they are (no
    // shell, no quoting, so blanks and quotes in paths are safe), the program runs in a session of
    // its own, inherits no file or socket of Zentrel's and writes its output to /dev/null. Zentrel
    // neither waits for it nor keeps a handle; it is reaped when it ends.
    namespace ProgramLauncher
    {
        // `arguments[0]` is the program's full path. Returns whether it was started (false when the
        // file cannot be executed: missing, a folder, not a program, no permission).
        bool start (const juce::StringArray& arguments);
    }
}

#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <string>
#include <vector>

namespace zentrel::app
{
    // Starts another program detached from Zentrel: the arguments are handed over as they are (no
    // shell, no quoting, so blanks and quotes in paths are safe), the program runs in a session of
    // its own and inherits no file or socket of Zentrel's. Zentrel neither waits for it nor keeps a
    // handle; it is reaped when it ends.
    namespace ProgramLauncher
    {
        // `arguments[0]` is the program's full path; its output goes to /dev/null. Returns whether
        // it was started (false when the file cannot be executed: missing, a folder, not a program,
        // no permission; or when Zentrel is at its limit of threads, see `spawn`).
        bool start (const juce::StringArray& arguments);

        // What `start` and the desktop opener share. `arguments[0]` is the program, looked up in
        // PATH when `searchPath` is set; with `silenced`, its standard input and output are
        // /dev/null, otherwise it keeps Zentrel's. When the program ends, `onEnded` (when set) is
        // called on the thread that reaped it, with whether it exited with status 0. The thread
        // that waits for it is started first: when none can be had, nothing is started and the
        // result is false, as for a program that cannot be executed.
        bool spawn (const juce::StringArray& arguments, bool searchPath, bool silenced,
                    std::function<void (bool exitedCleanly)> onEnded);

        // Texts in the form posix_spawn takes them: a null-terminated array of C strings that
        // lives as long as this object (which therefore is neither copied nor moved).
        class CStrings
        {
        public:
            explicit CStrings (const juce::StringArray& items);
            explicit CStrings (std::vector<std::string> items);
            CStrings (const CStrings&) = delete;
            CStrings& operator= (const CStrings&) = delete;

            char* const* data() { return pointers.data(); }
            const std::string& front() const { return texts.front(); }

        private:
            std::vector<std::string> texts;
            std::vector<char*> pointers;
        };
    }
}

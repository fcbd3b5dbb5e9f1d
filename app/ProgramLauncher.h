#pragma once

#include <juce_core/juce_core.h>
#include <sys/types.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zentrel::app
{
    // Every other program Zentrel starts (the media tool, the desktop's opener, the desktop's file
    // chooser) starts here. The arguments are handed over as they are (no shell, no quoting, so
    // blanks and quotes in paths are safe); the program is spawned without a fork of this
    // many-threaded process and inherits no file or socket of Zentrel's. It is collected when it
    // ends, so it never lingers as a zombie.
    namespace ProgramLauncher
    {
        // `arguments[0]` is the program's full path; it runs in a session of its own with its
        // output going to /dev/null, and nobody waits for it. Returns whether it was started (false
        // when the file cannot be executed: missing, a folder, not a program, no permission; or
        // when Zentrel is at its limit of threads, see `run`).
        bool start (const juce::StringArray& arguments);

        // How a program that was started ended.
        struct Ending
        {
            bool exited = false;   // it exited (otherwise a signal ended it)
            int status = 0;        // its exit status when it exited, else the signal's number
            std::string output;    // its standard output, when that was asked for

            bool exitedCleanly() const { return exited && status == 0; }
            // "exit status 3" or "signal 9 (Killed)", for the log.
            juce::String describe() const;
        };

        struct Options
        {
            // `arguments[0]` is the program: a full path, or a name looked up in PATH when
            // `searchPath` is set.
            juce::StringArray arguments;
            bool searchPath = false;

            // A session of its own: it outlives Zentrel and no signal meant for Zentrel's terminal
            // reaches it.
            bool ownSession = true;

            // Standard input, output and error: Zentrel's own (`inherit`), all /dev/null
            // (`discard`), or input and error /dev/null with the output read into `Ending::output`
            // (`capture`).
            enum class Streams { inherit, discard, capture };
            Streams streams = Streams::discard;

            // Where it starts; Zentrel's working folder when none.
            juce::File workingFolder;

            // Variables of Zentrel's environment replaced for the program (an empty value removes
            // the variable).
            std::vector<std::pair<std::string, std::string>> environment;

            // Called when the program has ended and been collected, on the thread that collected it.
            std::function<void (const Ending&)> onEnded;
        };

        class Child;

        // Starts the program. The thread that collects it (and reads its output) is started first:
        // when none can be had, nothing is started. Returns the running program, or null with the
        // reason in `whyNot` (when given): the system's text for a program that cannot be
        // executed, or "no thread to wait for it".
        std::shared_ptr<Child> run (Options options, juce::String* whyNot = nullptr);

        // A program that was started, until it has been collected.
        class Child
        {
        public:
            // Asks the program to end (SIGTERM). Does nothing once it has been collected, so the
            // signal never reaches a process that has taken its number since.
            void terminate();

        private:
            friend std::shared_ptr<Child> run (Options, juce::String*);
            pid_t pid = 0;
            std::mutex lock;
            bool collected = false;   // under the lock
        };
    }
}

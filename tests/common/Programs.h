#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

// Starting the built programs (and the tools their tests need) as processes of their own.
namespace zentrel::test
{
    // A program started as a user would start it. An override with an empty value removes that
    // variable from the environment the program gets; standard error goes to `errorFile` when
    // one is given. The program is killed when the object goes and it still runs.
    struct StartedProgram
    {
        StartedProgram (const juce::File& executable, const juce::StringArray& arguments,
                        const std::map<std::string, std::string>& overrides, const juce::File& errorFile = {});
        ~StartedProgram();

        StartedProgram (const StartedProgram&) = delete;
        StartedProgram& operator= (const StartedProgram&) = delete;

        bool running();
        // Runs the message loop while it waits; false when the program still runs at the timeout.
        bool waitForExit (int timeoutMilliseconds);
        // Kills it at once.
        void stop();
        // Asks it to end (SIGTERM), and kills it when it has not ended within the timeout.
        void terminate (int timeoutMilliseconds);

        pid_t pid = -1;
        int exitCode = -1;          // 128 + the signal when a signal ended it
        bool endedBySignal = false;
    };

    // An X display name (":N") on which no server answers: what DISPLAY holds when the program
    // is started over ssh or with a stale DISPLAY. Empty when xdpyinfo cannot be run.
    juce::String displayNoServerHas();

    // An X server of the test's own that notes every client connection with the process that
    // made it, so a test can count the connections a program opens. Stopped when the object goes.
    struct AuditedDisplay
    {
        explicit AuditedDisplay (const juce::File& folder);
        ~AuditedDisplay();

        bool started() const { return name.isNotEmpty(); }
        // The connections the given process has opened to this server so far.
        int connectionsOpenedBy (pid_t process) const;

        juce::String name;          // ":N"; empty when the server did not start
        juce::File log;

    private:
        std::unique_ptr<StartedProgram> server;
    };
}

/*
 * Runs child processes for tests and follows them by pid, then builds an X server with a
 * connection log on top of that. A pid of -1 means there is no child to wait for: the start failed
 * or the child has been reaped. running() is the check the other methods go through, and it also
 * collects the exit state, so they call it before they send a signal.
 */
#include "Programs.h"
#include "TestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zentrel::test
{
    StartedProgram::StartedProgram (const juce::File& executable, const juce::StringArray& arguments,
                                    const std::map<std::string, std::string>& overrides, const juce::File& errorFile)
    {
        // Inherited entries that are overridden are left out first and the new values added after,
        // so an override never stands beside the old value. With DISPLAY set to "" the old entry
        // is dropped and none is added.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (overrides.count (entry.substr (0, entry.find ('='))) == 0)
                env.push_back (entry);
        }
        for (auto& [name, value] : overrides)
            if (! value.empty())
                env.push_back (name + "=" + value);

        std::vector<std::string> args { executable.getFullPathName().toStdString() };
        for (auto& a : arguments)
            args.push_back (a.toStdString());

        // These arrays point into the strings of args and env, so neither vector may change before
        // the spawn.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : env) envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        const auto errorPath = errorFile.getFullPathName().toStdString();
        if (errorFile != juce::File())
            ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn does not search PATH, so the executable must be given by its path.
        if (::posix_spawn (&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        ::posix_spawn_file_actions_destroy (&actions);
    }

    StartedProgram::~StartedProgram() { stop(); }

    bool StartedProgram::running()
    {
        if (pid < 0) return false;
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        // Zero means the child has not ended; otherwise this call has reaped it.
        if (r == 0) return true;
        // A program killed by SIGKILL (9) gives 137, one that exits with 3 gives 3.
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        endedBySignal = WIFSIGNALED (status);
        // Once reaped, the number may pass to another process, so it is forgotten here.
        pid = -1;
        return false;
    }

    bool StartedProgram::waitForExit (int timeoutMilliseconds)
    {
        return waitUntil ([this] { return ! running(); }, timeoutMilliseconds);
    }

    void StartedProgram::stop()
    {
        // The check matters: kill with a pid of -1 would signal every process this user may
        // signal.
        if (running())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    void StartedProgram::terminate (int timeoutMilliseconds)
    {
        if (running())
            ::kill (pid, SIGTERM);
        // The wait reaps through running(), so a program that ends in time has its exit code
        // recorded.
        if (! waitForExit (timeoutMilliseconds))
            stop();
    }

    juce::String displayNoServerHas()
    {
        // Whether an X server answers on that display number (xdpyinfo ends with 0 only then).
        auto serverIsThere = [] (int number) -> std::optional<bool>
        {
            juce::ChildProcess xdpyinfo;
            if (! xdpyinfo.start (juce::StringArray { "xdpyinfo", "-display", ":" + juce::String (number) }, 0))
                return std::nullopt;
            // A probe still unfinished after 30 s counts as a server, so that display is not taken
            // for a free one.
            return ! xdpyinfo.waitForProcessToFinish (30000) || xdpyinfo.getExitCode() == 0;
        };
        for (int number = 4711; number < 4711 + 1000; ++number)
        {
            const auto there = serverIsThere (number);
            // The probe could not be started, which says nothing about the display, so the search
            // ends.
            if (! there.has_value())
                return {};
            if (! *there)
                return ":" + juce::String (number);
        }
        return {};
    }

    AuditedDisplay::AuditedDisplay (const juce::File& folder)
    {
        // The server picks a free display number itself and writes it to the file.
        const auto numberFile = folder.getChildFile ("audited-display");
        log = folder.getChildFile ("audited-display.log");
        // A number left by an earlier server would end the wait below too soon.
        numberFile.deleteFile();
        // The shell opens descriptor 3 for the number and 2 for the log; exec then puts Xvfb in
        // its place under the same pid, so signals reach the server itself. The paths go in as $1
        // and $2, so spaces in them do no harm.
        server = std::make_unique<StartedProgram> (juce::File ("/bin/sh"),
            juce::StringArray { "-c", "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -audit 4 3>\"$1\" 2>\"$2\"",
                                "sh", numberFile.getFullPathName(), log.getFullPathName() },
            std::map<std::string, std::string> {});
        // The wait also ends when the server dies, hence the second check; name then stays empty.
        if (waitUntil ([&] { return numberFile.loadFileAsString().trim().isNotEmpty() || ! server->running(); }, 20000)
            && server->running())
            name = ":" + numberFile.loadFileAsString().trim();
    }

    AuditedDisplay::~AuditedDisplay()
    {
        // Asked to end, the server removes its socket and lock file.
        server->terminate (10000);
    }

    int AuditedDisplay::connectionsOpenedBy (pid_t process) const
    {
        // "AUDIT: <time>: <server pid>: client 2 connected from local host ( uid=0 gid=0 pid=123 )"
        int count = 0;
        // The closing " )" keeps pid 12 from matching pid=123.
        const auto pidMark = "pid=" + juce::String ((int) process) + " )";
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.contains ("connected from") && line.contains (pidMark))
                ++count;
        return count;
    }
}

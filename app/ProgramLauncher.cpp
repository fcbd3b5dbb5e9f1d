/*
 * Starts other programs with posix_spawn and collects each on a detached thread of its own. That
 * thread is made before the spawn and blocks on a promise until it is given the new pid, or -1
 * when the spawn failed. With a pid it reads the captured output to its end, waits for the
 * program, collects it and then reports an Ending to the caller's callback. The waiter and the
 * caller share the Child, whose lock keeps a signal and the collecting of the program apart.
 */
#include "app/ProgramLauncher.h"
#include "app/ThreadStart.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace zentrel::app
{
    namespace ProgramLauncher
    {
        namespace
        {
            // Texts in the form posix_spawn takes them: a null-terminated array of C strings that
            // lives as long as this object (which therefore is neither copied nor moved).
            class CStrings
            {
            public:
                // The texts reach their final place before a pointer to them is taken.
                explicit CStrings (std::vector<std::string> items) : texts (std::move (items))
                {
                    for (auto& text : texts)
                        pointers.push_back (text.data());
                    pointers.push_back (nullptr);
                }

                CStrings (const CStrings&) = delete;
                CStrings& operator= (const CStrings&) = delete;

                char* const* data() { return pointers.data(); }
                // Needs at least one text; run refuses an empty argument list before it builds
                // one.
                const std::string& front() const { return texts.front(); }

            private:
                // Must stay unchanged once the pointers are filled: growing the vector could move
                // the strings, and a short one may hold its characters inside itself.
                std::vector<std::string> texts;
                std::vector<char*> pointers;
            };

            std::vector<std::string> toStrings (const juce::StringArray& items)
            {
                std::vector<std::string> converted;
                for (auto& item : items)
                    converted.push_back (item.toStdString());
                return converted;
            }

            // Zentrel's environment with the given variables replaced (or removed, when empty).
            std::vector<std::string> environmentWith (const std::vector<std::pair<std::string, std::string>>& changes)
            {
                std::vector<std::string> result;
                for (auto** e = environ; *e != nullptr; ++e)
                {
                    const std::string entry (*e);
                    const bool changed = std::any_of (changes.begin(), changes.end(), [&entry] (const auto& change)
                    {
                        // The "=" is part of the match, so a change to PATH drops "PATH=/bin" but
                        // keeps "PATHS=x".
                        return entry.rfind (change.first + "=", 0) == 0;
                    });
                    if (! changed)
                        result.push_back (entry);
                }
                // A changed variable was dropped above, so adding it here gives one entry: LANG
                // with value C turns "LANG=de" into "LANG=C". A variable that was not there before
                // is added.
                for (auto& [name, value] : changes)
                    if (! value.empty())
                        result.push_back (name + "=" + value);
                return result;
            }

            std::string readToEnd (int fd)
            {
                std::string text;
                char buffer[4096];
                for (;;)
                {
                    // Zero means that the last writer has closed the pipe. A read interrupted by a
                    // signal is tried again; another error ends the loop and keeps what was read
                    // so far.
                    const auto n = ::read (fd, buffer, sizeof (buffer));
                    if (n > 0)
                        text.append (buffer, (size_t) n);
                    else if (n == 0 || errno != EINTR)
                        break;
                }
                return text;
            }

            // Takes the error as an argument because pipe2 leaves it in errno while posix_spawn
            // returns it.
            juce::String errorText (int error)
            {
                return std::generic_category().message (error);
            }
        }

        juce::String Ending::describe() const
        {
            if (exited)
                return "exit status " + juce::String (status);
            // Signal numbers start at 1, so 0 without an exit is free to mean that collecting the
            // program failed.
            if (status == 0)
                return "an end that could not be learned";
            const char* name = ::sigdescr_np (status);
            return "signal " + juce::String (status) + (name != nullptr ? " (" + juce::String (name) + ")" : juce::String());
        }

        void Child::terminate()
        {
            const std::lock_guard<std::mutex> guard (lock);
            // A pid of 0 would make kill signal Zentrel's own process group.
            if (pid > 0 && ! collected)
                ::kill (pid, SIGTERM);
        }

        bool start (const juce::StringArray& arguments)
        {
            Options options;
            options.arguments = arguments;
            // The returned Child is dropped at once; the waiting thread holds its own reference
            // and still collects the program.
            return run (std::move (options)) != nullptr;
        }

        std::shared_ptr<Child> run (Options options, juce::String* whyNot)
        {
            auto fail = [whyNot] (const juce::String& reason)
            {
                if (whyNot != nullptr)
                    *whyNot = reason;
                return std::shared_ptr<Child>();
            };

            if (options.arguments.isEmpty() || options.arguments[0].isEmpty())
                return fail ("no program named");

            const bool capture = options.streams == Options::Streams::capture;
            int output[2] = { -1, -1 };
            // Both ends are close-on-exec from the moment they exist, so a program started
            // meanwhile on another thread cannot keep the write end open and hold back the end of
            // the output.
            if (capture && ::pipe2 (output, O_CLOEXEC) != 0)
                return fail (errorText (errno));

            // The thread that collects the program comes first: a program started without one could
            // not be collected, and a process at its thread limit must report a failed start, not end.
            auto child = std::make_shared<Child>();
            std::promise<pid_t> started;
            // From here the thread owns the read end, which is -1 unless output is captured, and
            // the callback, which is moved out of the options.
            const bool waiting = startDetachedThread ([child, readEnd = output[0], pid = started.get_future(),
                                                       onEnded = std::move (options.onEnded)]() mutable
            {
                nameCurrentThread ("Program waiter");
                const pid_t p = pid.get();
                std::string text;
                if (readEnd >= 0)
                {
                    // The output is drained before the wait: a program that writes more than the
                    // pipe holds would otherwise block and never end. After a failed start there
                    // is nothing to read, but the read end is still closed.
                    if (p > 0)
                        text = readToEnd (readEnd);
                    ::close (readEnd);
                }
                if (p <= 0)
                    return;

                // It is waited for without being collected, then collected under the lock, so that
                // `terminate` never signals a process that has taken its number since.
                siginfo_t ended {};
                // This long wait runs without the lock, so terminate can get in while the program
                // runs. The waitpid below then finds it already ended and holds the lock only
                // briefly.
                while (::waitid (P_PID, (id_t) p, &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
                int status = 0;
                pid_t reaped;
                {
                    const std::lock_guard<std::mutex> guard (child->lock);
                    while ((reaped = ::waitpid (p, &status, 0)) < 0 && errno == EINTR) {}
                    child->collected = true;
                }

                // Exit code 3 gives exited with status 3, and a kill by SIGKILL gives status 9
                // without exited. If waitpid failed, both fields keep their defaults.
                Ending ending;
                if (reaped == p && WIFEXITED (status))
                {
                    ending.exited = true;
                    ending.status = WEXITSTATUS (status);
                }
                else if (reaped == p && WIFSIGNALED (status))
                {
                    ending.status = WTERMSIG (status);
                }
                ending.output = std::move (text);
                if (onEnded)
                    onEnded (ending);
            });
            if (! waiting)
            {
                // No thread took over the read end, so both ends are closed here; without capture
                // both are -1.
                for (const int fd : output)
                    if (fd >= 0)
                        ::close (fd);
                return fail ("no thread to wait for it");
            }

            CStrings argv (toStrings (options.arguments));
            std::unique_ptr<CStrings> changedEnvironment;
            if (! options.environment.empty())
                changedEnvironment = std::make_unique<CStrings> (environmentWith (options.environment));

            // Nothing above standard error is inherited.
            posix_spawnattr_t attributes;
            // The child carries out these actions in the order they are added. With inherit none
            // of them touches descriptors 0 to 2.
            posix_spawn_file_actions_t actions;
            posix_spawnattr_init (&attributes);
            if (options.ownSession)
                posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
            posix_spawn_file_actions_init (&actions);
            if (options.streams == Options::Streams::discard)
            {
                posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
                posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
                posix_spawn_file_actions_adddup2 (&actions, 1, 2);
            }
            else if (capture)
            {
                posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
                posix_spawn_file_actions_adddup2 (&actions, output[1], 1);
                posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
            }
            // Comes after the dup2 calls, since it also closes the child's copy of the pipe's
            // write end.
            posix_spawn_file_actions_addclosefrom_np (&actions, 3);
            const auto folder = options.workingFolder.getFullPathName().toStdString();
            if (options.workingFolder != juce::File())
                posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

            pid_t pid = 0;
            auto* const envp = changedEnvironment != nullptr ? changedEnvironment->data() : environ;
            const int result = options.searchPath ? ::posix_spawnp (&pid, argv.front().c_str(), &actions, &attributes, argv.data(), envp)
                                                  : ::posix_spawn (&pid, argv.front().c_str(), &actions, &attributes, argv.data(), envp);

            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);
            // Only the program writes to its output now: the reader sees its end when the program ends.
            if (output[1] >= 0)
                ::close (output[1]);

            if (result != 0)
            {
                // Releases the waiter, which returns without calling onEnded: a failed start is
                // reported only by the null result and its reason.
                started.set_value (-1);
                return fail (errorText (result));
            }
            {
                // The pid is stored before the waiter is released, so it is in place before
                // collected can become true.
                const std::lock_guard<std::mutex> guard (child->lock);
                child->pid = pid;
            }
            // A short program may end at once, so onEnded can run on the waiter before this
            // function has returned.
            started.set_value (pid);
            return child;
        }
    }
}

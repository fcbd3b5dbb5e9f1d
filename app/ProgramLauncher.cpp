#include "app/ProgramLauncher.h"

#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zentrel::app
{
    namespace ProgramLauncher
    {
        CStrings::CStrings (const juce::StringArray& items)
            : CStrings ([&items]
              {
                  std::vector<std::string> converted;
                  for (auto& item : items)
                      converted.push_back (item.toStdString());
                  return converted;
              }())
        {
        }

        CStrings::CStrings (std::vector<std::string> items) : texts (std::move (items))
        {
            for (auto& text : texts)
                pointers.push_back (text.data());
            pointers.push_back (nullptr);
        }

        bool start (const juce::StringArray& arguments)
        {
            return spawn (arguments, false, true, {});
        }

        bool spawn (const juce::StringArray& arguments, bool searchPath, bool silenced,
                    std::function<void (bool exitedCleanly)> onEnded)
        {
            if (arguments.isEmpty() || arguments[0].isEmpty())
                return false;

            CStrings argv (arguments);

            // The program is collected when it ends, so it never lingers as a zombie. The thread
            // that does it comes first: a program started without one could not be collected, and
            // a process at its thread limit must report a failed start, not end.
            std::promise<pid_t> started;
            try
            {
                std::thread ([pid = started.get_future(), onEnded = std::move (onEnded)]() mutable
                {
                    const pid_t child = pid.get();
                    if (child <= 0)
                        return;
                    int status = 0;
                    pid_t reaped;
                    while ((reaped = ::waitpid (child, &status, 0)) < 0 && errno == EINTR) {}
                    if (onEnded)
                        onEnded (reaped == child && WIFEXITED (status) && WEXITSTATUS (status) == 0);
                }).detach();
            }
            catch (const std::system_error&)
            {
                return false;
            }

            // Spawned directly (no fork of this many-threaded process, no shell), in a session of its
            // own, with nothing above standard error inherited.
            posix_spawnattr_t attributes;
            posix_spawn_file_actions_t actions;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
            posix_spawn_file_actions_init (&actions);
            if (silenced)
            {
                posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
                posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
                posix_spawn_file_actions_adddup2 (&actions, 1, 2);
            }
            posix_spawn_file_actions_addclosefrom_np (&actions, 3);

            pid_t child = 0;
            const int result = searchPath ? ::posix_spawnp (&child, argv.front().c_str(), &actions, &attributes, argv.data(), environ)
                                          : ::posix_spawn (&child, argv.front().c_str(), &actions, &attributes, argv.data(), environ);

            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);

            started.set_value (result == 0 ? child : -1);
            return result == 0;
        }
    }
}

#include "app/DesktopLauncher.h"

#include <juce_events/juce_events.h>

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zentrel::app
{
    namespace DesktopLauncher
    {
        bool open (const juce::String& fileOrUrl, std::function<void()> onFailed)
        {
            if (fileOrUrl.isEmpty())
                return false;

            std::string target = fileOrUrl.toStdString();
            std::string program = "xdg-open";
            char* const args[] = { program.data(), target.data(), nullptr };

            // Spawned directly (no fork of this many-threaded process), in a session of its own, with
            // nothing above stderr inherited, so no file or socket Zentrel holds leaks into the browser.
            posix_spawnattr_t attributes;
            posix_spawn_file_actions_t actions;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addclosefrom_np (&actions, 3);

            pid_t child = 0;
            const int result = ::posix_spawnp (&child, program.c_str(), &actions, &attributes, args, environ);

            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);

            if (result != 0)
                return false;

            // Collected when it ends, so it never lingers as a zombie; nobody waits for the result,
            // but an error exit is reported to the message thread.
            std::thread ([child, onFailed = std::move (onFailed)]
            {
                int status = 0;
                pid_t reaped;
                while ((reaped = ::waitpid (child, &status, 0)) < 0 && errno == EINTR) {}
                const bool failed = reaped != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0;
                if (failed && onFailed)
                    juce::MessageManager::callAsync (onFailed);
            }).detach();
            return true;
        }
    }
}

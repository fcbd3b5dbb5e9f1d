#include "app/ProgramLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zentrel::app
{
    namespace ProgramLauncher
    {
        bool start (const juce::StringArray& arguments)
        {
            if (arguments.isEmpty() || arguments[0].isEmpty())
                return false;

            std::vector<std::string> texts;
            for (auto& a : arguments)
                texts.push_back (a.toStdString());
            std::vector<char*> argv;
            for (auto& t : texts)
                argv.push_back (t.data());
            argv.push_back (nullptr);

            // Spawned directly (no fork of this many-threaded process, no shell), in a session of its
            // own; standard input and output are /dev/null and nothing above them is inherited.
            posix_spawnattr_t attributes;
            posix_spawn_file_actions_t actions;
            posix_spawnattr_init (&attributes);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
            posix_spawn_file_actions_addclosefrom_np (&actions, 3);

            pid_t child = 0;
            const int result = ::posix_spawn (&child, texts[0].c_str(), &actions, &attributes, argv.data(), environ);

            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);

            if (result != 0)
                return false;

            // Collected when it ends, so it never lingers as a zombie.
            std::thread ([child]
            {
                int status = 0;
                while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
            }).detach();
            return true;
        }
    }
}

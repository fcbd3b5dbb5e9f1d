#include "app/DesktopLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace DesktopLauncher
{
    bool open (const juce::String& fileOrUrl)
    {
        if (fileOrUrl.isEmpty())
            return false;

        const std::string target = fileOrUrl.toStdString();
        const char* const innerArgs[] = { "xdg-open", target.c_str(), nullptr };

        // A short-lived middle process starts xdg-open in a session of its own and ends at once,
        // so the opener is re-parented and never lingers as a child of Zentrel.
        const pid_t middle = ::fork();
        if (middle < 0)
            return false;

        if (middle == 0)
        {
            ::setsid();
            // Everything above stderr is closed, so nothing Zentrel holds open leaks into the browser.
            for (int fd = 3; fd < 1024; ++fd)
                ::close (fd);
            pid_t child = 0;
            const int result = ::posix_spawnp (&child, "xdg-open", nullptr, nullptr,
                                               const_cast<char* const*> (innerArgs), environ);
            ::_exit (result == 0 ? 0 : 1);
        }

        int status = 0;
        while (::waitpid (middle, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
}

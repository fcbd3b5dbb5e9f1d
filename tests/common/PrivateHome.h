#pragma once

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The tests build the programs' real windows and components, which read and write settings,
// logs, show files and runtime files below HOME and the XDG folders. A test run must never touch
// the user's own, so the tests run only inside the private home that the test command makes for
// each run (scripts/test-services.sh): ZENTREL_TEST_HOME names it, a fresh folder of this user
// with mode 0700 in the temporary folder, and HOME and every XDG folder lie inside it.
// Returns what is wrong, or nothing.
inline std::string privateHomeProblem()
{
    auto resolved = [] (const char* path) -> std::string
    {
        char buffer[PATH_MAX];
        return path != nullptr && *path != 0 && ::realpath (path, buffer) != nullptr ? std::string (buffer) : std::string();
    };

    const char* marker = std::getenv ("ZENTREL_TEST_HOME");
    if (marker == nullptr || *marker == 0)
        return "ZENTREL_TEST_HOME is not set";

    const auto home = resolved (marker);
    struct stat info {};
    if (home.empty() || ::lstat (home.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return std::string ("ZENTREL_TEST_HOME (") + marker + ") is not a folder";
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return "ZENTREL_TEST_HOME (" + home + ") is not a private folder of this user (mode 0700)";

    const char* tmpdir = std::getenv ("TMPDIR");
    const auto temporary = resolved (tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp");
    const std::string expectedStart = temporary + "/zentrel-test-home.";
    if (temporary.empty() || home.compare (0, expectedStart.size(), expectedStart) != 0
        || home.find ('/', expectedStart.size()) != std::string::npos)
        return "ZENTREL_TEST_HOME (" + home + ") is not a test home in the temporary folder";

    for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
    {
        const auto folder = resolved (std::getenv (variable));
        if (folder != home && folder.compare (0, home.size() + 1, home + "/") != 0)
            return std::string (variable) + " does not name a folder inside ZENTREL_TEST_HOME (" + home + ")";
    }
    return {};
}

// Says on stderr why a test program will not run outside the private home, and returns true
// then; returns false inside it.
inline bool refuseOutsidePrivateHome (const char* program)
{
    const auto problem = privateHomeProblem();
    if (problem.empty())
        return false;
    std::fprintf (stderr,
                  "%s: refusing to run: %s.\n"
                  "The tests open the programs' real windows, which read and write the settings, logs and\n"
                  "documents of the home they run in. Run them with scripts/test-all.sh, which gives every\n"
                  "run a private home (arguments go to ctest, for example: scripts/test-all.sh -R Name).\n",
                  program, problem.c_str());
    return true;
}

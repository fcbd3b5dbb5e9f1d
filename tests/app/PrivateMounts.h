#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <thread>

namespace zentrel::test
{
    // Runs `body` on a thread of its own in a private mount namespace, in which `folder` is a file
    // system of its own (tmpfs with the given options) holding what `fill` put there, made
    // read-only after `fill` when asked: unlike a folder's mode, that holds for root too. `fill`
    // may mount more in it and says whether it could. False (nothing run) when this process may
    // not make such a namespace.
    inline bool runWithPrivateFolder (const juce::File& folder, const char* options, bool readOnly,
                                      const std::function<bool()>& fill, const std::function<void()>& body)
    {
        bool made = false;
        std::thread t ([&]
        {
            const auto path = folder.getFullPathName().toStdString();
            if (::unshare (CLONE_FS | CLONE_NEWNS) != 0
                || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount ("zentrel-test", path.c_str(), "tmpfs", 0, options) != 0)
                return;
            if (! fill())
                return;
            if (readOnly && ::mount (nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return;
            made = true;
            body();
        });
        t.join();
        return made;
    }

    // `folder` read-only, holding what `fill` put there.
    inline bool runWithReadOnlyFolder (const juce::File& folder, const std::function<bool()>& fill, const std::function<void()>& body)
    {
        return runWithPrivateFolder (folder, "size=1m", true, fill, body);
    }
}

#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

namespace zentrel::ui::exchange
{
    // Finds and starts Lumbrex, the media export tool, with the current show file. The tool is
    // looked for first as the release build of a source tree that Zentrel was built in, then
    // beside Zentrel's executable, then in the parent of that folder; the first that exists is
    // started and no later one is tried, also when that start fails.
    struct MediaToolLauncher
    {
        // What the launch needs of the program.
        std::function<void (const juce::String&)> log;
        std::function<void (const juce::String&, int)> showStatus;
        // Starts the program with these arguments (the first is its path); returns whether it started.
        std::function<bool (const juce::StringArray&)> startProgram;

        static constexpr const char* toolName = "Lumbrex";

        // The root of the source tree that a build's program folder (<root>/<build>/bin) lies in:
        // the second ancestor of the program folder (the file system's root stays the root).
        static juce::File rootFolder (const juce::File& programFolder);

        // The places looked at, in order: <root>/build-release/bin/Lumbrex (the release build that
        // scripts/start-zentrel.sh makes), beside the program, the folder above it.
        static std::vector<juce::File> candidates (const juce::File& programFolder);

        // Logs every step and shows the outcome in the status line for 3000 ms. `currentConfig` is
        // handed over only when it names an existing file.
        void launch (const juce::File& programFolder, const juce::File& currentConfig) const;
    };
}

/*
 * Tries a fixed, ordered list of paths derived from the program folder and starts the first one
 * that exists, with the show file as an optional second argument. Process start, log and status
 * line are reached only through the struct's callbacks, each of which may be left unset. A launch
 * ends with one outcome: opened, failed to open, or not found.
 */
#include "ui/exchange/MediaToolLauncher.h"

namespace zentrel::ui::exchange
{
    juce::File MediaToolLauncher::rootFolder (const juce::File& programFolder)
    {
        // Two steps up: /src/zentrel/build/bin gives /src/zentrel.
        return programFolder.getParentDirectory().getParentDirectory();
    }

    std::vector<juce::File> MediaToolLauncher::candidates (const juce::File& programFolder)
    {
        return { rootFolder (programFolder).getChildFile ("build-release").getChildFile ("bin").getChildFile (toolName),
                 programFolder.getChildFile (toolName),
                 programFolder.getParentDirectory().getChildFile (toolName) };
    }

    void MediaToolLauncher::launch (const juce::File& programFolder, const juce::File& currentConfig) const
    {
        // Both helpers test their callback on each use, so the steps below can report without
        // checks of their own.
        auto say = [this] (const juce::String& line) { if (log) log (line); };
        auto status = [this] (const juce::String& text) { if (showStatus) showStatus (text, 3000); };

        say ("App directory: " + programFolder.getFullPathName());
        say ("Zentrel root directory: " + rootFolder (programFolder).getFullPathName());

        const auto places = candidates (programFolder);
        for (auto& tool : places)
        {
            const bool exists = tool.getFullPathName().isNotEmpty() && tool.exists();
            say ("Checking path: " + tool.getFullPathName() + " (exists: " + (exists ? "YES" : "NO") + ")");
            if (! exists)
                continue;

            say ("Launching Lumbrex from: " + tool.getFullPathName());
            juce::StringArray arguments { tool.getFullPathName() };
            if (currentConfig != juce::File() && currentConfig.existsAsFile())
            {
                say ("Passing config file to Lumbrex: " + currentConfig.getFullPathName());
                arguments.add (currentConfig.getFullPathName());
            }
            else
            {
                say ("No config file currently loaded");
            }

            // An unset startProgram counts as a failed start and is reported as such.
            if (startProgram && startProgram (arguments))
            {
                say ("Lumbrex launched successfully");
                status ("Lumbrex opened");
            }
            else
            {
                say ("ERROR: Failed to launch Lumbrex at: " + tool.getFullPathName());
                status ("ERROR: Failed to open Lumbrex");
            }
            // Leaves after a failed start too, so the report below is reached only when none of
            // the places held the tool.
            return;
        }

        say ("ERROR: Lumbrex not found in any expected location:");
        for (auto& tool : places)
            say ("  - " + tool.getFullPathName());
        status ("ERROR: Lumbrex not found");
    }
}

#pragma once

#include <juce_core/juce_core.h>

namespace lumbrex
{
    // The tool's own per-user temporary folder, created with mode 0700 and checked to be a real
    // folder owned by this user: $XDG_CACHE_HOME/Lumbrex, or ~/.cache/Lumbrex without it. It is
    // on disk (a ZIP export copies the whole show into it) and never in the shared /tmp.
    // Returns an invalid File when no such folder can be had.
    juce::File userTemporaryFolder();

    // A new, empty work folder "Lumbrex_Export_<milliseconds>_<random>" inside the per-user
    // temporary folder, mode 0700. Invalid File when it cannot be made.
    juce::File createExportWorkFolder();

    // The work folder of a ZIP run while the run holds it: a new folder made by
    // createExportWorkFolder, marked as in use and locked. The system lets go of the lock when the
    // run's process ends, however it ends, so a folder still marked that nobody holds was left by
    // a run that was killed half-way (see removeLeftWorkFolders).
    class ExportWorkFolder
    {
    public:
        ExportWorkFolder();    // getFolder() is an invalid File when no folder could be made
        ~ExportWorkFolder();   // lets go of the lock and leaves the folder as it is

        const juce::File& getFolder() const { return folder; }

        // The run ended and leaves its copies here for the user: the folder is no leftover.
        void keep();

    private:
        juce::File folder;
        int lockDescriptor = -1;

        JUCE_DECLARE_NON_COPYABLE (ExportWorkFolder)
    };

    // Removes from the per-user temporary folder the work folders that runs killed half-way left
    // behind: those still marked as in use that no run holds. Returns the folders removed.
    juce::Array<juce::File> removeLeftWorkFolders();

    // "Lumbrex_Debug.log" in the per-user temporary folder.
    juce::File debugLogFile();

    // "5 Dec 2026 9:05:07": the time stamp of a debug log line.
    juce::String formatLogTime (const juce::Time& time);

    // Appends "[time] message" to the debug log with CR LF line ends. A log that cannot be
    // written is ignored.
    void writeDebugLog (const juce::String& message);
}

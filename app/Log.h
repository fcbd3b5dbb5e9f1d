#pragma once

#include <juce_core/juce_core.h>
#include <functional>

// The program's diagnostic log: one line per call, CR LF line ends, no time stamp.
// Calls are serialised, so lines written from several threads never interleave.
// While no log file is set, logging does nothing.
namespace zentrel::log
{
    void setFile (const juce::File& file);
    juce::File getFile();
    void write (const juce::String& line);

    // The log's file name.
    inline constexpr const char* fileName = "ZentrelLog.txt";

    // Starts the log of a new run: deletes the previous run's "ZentrelLog.txt" in
    // `preferredFolder` (normally the executable's folder) and logs there from now on. When that
    // folder cannot be written, the log goes to `fallbackFolder` instead (normally the settings
    // folder, asked for only when it is needed); when neither can, lines are dropped. Returns
    // the file that is set.
    juce::File startNewRun (const juce::File& preferredFolder, const std::function<juce::File()>& fallbackFolder);
}

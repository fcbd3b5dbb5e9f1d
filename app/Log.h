#pragma once

#include <juce_core/juce_core.h>
#include <functional>

// The program's diagnostic log: one line per call, CR LF line ends, no time stamp.
// Calls are serialised, so lines written from several threads never interleave. The file stays
// open for the run and every line is handed to the system before write() returns, so a crash
// loses nothing that was logged. When the file is deleted or replaced under the program (another
// program started from the same folder begins its own run in it), or could not be opened, the
// program notices within a fraction of a second and opens it again. While no log file is set,
// logging does nothing.
namespace zentrel::app::log
{
    void setFile (const juce::File& file);
    juce::File getFile();
    void write (const juce::String& line);

    // A call's text is kept up to this many bytes of UTF-8; a longer one is cut and marked, so a
    // runaway message cannot fill the disk.
    inline constexpr size_t maxLineBytes = 4096;

    // Marks the calling thread as one that must never wait on the disk (an audio callback):
    // its lines are dropped.
    void setRealtimeThread (bool isRealtime) noexcept;

    // The log's file name.
    inline constexpr const char* fileName = "ZentrelLog.txt";

    // Starts the log of a new run: deletes the previous run's "ZentrelLog.txt" in
    // `preferredFolder` (normally the executable's folder) and logs there from now on. When that
    // folder cannot be written, the log goes to `fallbackFolder` instead (normally the settings
    // folder, asked for only when it is needed); when neither can, lines are dropped. Returns
    // the file that is set.
    juce::File startNewRun (const juce::File& preferredFolder, const std::function<juce::File()>& fallbackFolder);
}

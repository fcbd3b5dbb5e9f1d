#pragma once

#include <juce_core/juce_core.h>

// The program's diagnostic log: one line per call, CR LF line ends, no time stamp.
// Calls are serialised, so lines written from several threads never interleave.
// While no log file is set, logging does nothing.
namespace zentrel::log
{
    void setFile (const juce::File& file);
    juce::File getFile();
    void write (const juce::String& line);
}

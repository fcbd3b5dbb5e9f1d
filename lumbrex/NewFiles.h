#pragma once

#include <juce_core/juce_core.h>
#include <functional>

// Every file an export writes is a new file at a name that nothing had before. The destination
// is a folder the user picked and may hold anything, links included: writing through a link
// there would put the export's data wherever the link points while the run reports success.
namespace lumbrex
{
    // Whether anything has this name: a file, a folder, or a link, also one that points nowhere.
    bool nameIsTaken (const juce::File& file);

    // Creates `target` as a new file and lets `write` fill it. The file is created only when
    // nothing has the name (a link is never followed, also one put there after the name was
    // chosen). When `write` returns false or writing fails, the new file is removed. True when
    // the whole file was written.
    bool writeNewFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

    // The same through a hidden temporary file beside `target`, which takes the name only once
    // everything was written, and only while the name is still free: nothing that has the name
    // by then is replaced or followed. Nothing is left behind on failure.
    bool writeNewFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

    // Copies `source` to the new file `target` (see writeNewFile). True when every byte was
    // copied; a copy onto itself is a success without copying.
    bool copyToNewFile (const juce::File& source, const juce::File& target);
}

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

    // Creates `target` as a new file and lets `write` fill it, through a partial file beside it
    // (".<target name>.lumbrex-part-<16 hex digits>") that takes the name only once everything was
    // written and put on the disk, and only while the name is still free: nothing that has the
    // name by then is replaced or followed. The partial file is locked while it is written and
    // removed on failure. True when the whole file is in place.
    bool writeNewFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

    // Removes from `folder` the partial files that runs killed half-way left behind: files with
    // the partial files' name that nobody holds a lock on. Those of a run that is writing, in
    // this program or another, links and everything else stay. Returns the files removed.
    juce::Array<juce::File> removeLeftPartialFiles (const juce::File& folder);

    // Copies `source` to the new file `target` (see writeNewFileAtomically). True when every
    // byte was copied; a copy onto itself is a success without copying.
    bool copyToNewFile (const juce::File& source, const juce::File& target);
}

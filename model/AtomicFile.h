#pragma once

#include <juce_core/juce_core.h>

namespace zentrel::model
{
    // Replaces a file's content so that either the old or the new content is on disk, never a
    // mix or nothing: the text goes to a temporary file in the same folder, is flushed to the
    // disk, and is then renamed over the target. The folder is created when missing. A target
    // that is a folder, a full disk or a folder without write access fails, and the old file
    // stays as it was. `mode` is the permission of the new file (0600 for secrets). The temporary
    // files that earlier saves of the same file left behind when they were killed half-way are
    // removed; those of a save that is still writing, and everything else in the folder, stay.
    juce::Result writeFileAtomically (const juce::File& target, const juce::String& text, int mode = 0644);
}

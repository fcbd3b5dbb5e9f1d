#pragma once

#include <juce_core/juce_core.h>

namespace lumbrex
{
    // The archive for a configuration: "<configuration name without extension>.zip" in the
    // destination folder, or a free clash name when that is taken.
    juce::File chooseZipPath (const juce::File& destinationFolder, const juce::String& configFileName);

    // Packs the plain files directly inside `folder` into a ZIP archive at `zipFile`, each at the
    // archive's root under its own name (deflate level 6). The archive is written to a temporary
    // file beside the target and takes the target's name only when the builder and the stream
    // both succeeded, and only while nothing has that name: an existing file or link of the name
    // is never replaced or written through. True when the archive is in place.
    bool createZipFile (const juce::File& folder, const juce::File& zipFile);
}

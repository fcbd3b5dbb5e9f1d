#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <utility>
#include <vector>

namespace lumbrex
{
    // True when the file is a Zentrel configuration: a JSON object whose "pages" array has at
    // least one element, the first of them an object with a "slots" array.
    bool isValidConfigFile (const juce::File& file);

    enum class MediaListResult
    {
        ok,          // read and walked; the lists may be empty
        failed,      // missing file, not a JSON object, no "pages" array
        exception    // an exception while reading
    };

    // The media a configuration refers to: each "filePath" once (exact text), in the order found.
    // On failure the list keeps what it held.
    MediaListResult collectReferencedMedia (const juce::File& configFile, juce::StringArray& mediaPaths);

    // Source paths as the configuration spells them, each with the copy the export wrote of it,
    // in the order of the media list.
    using PathMapping = std::vector<std::pair<juce::String, juce::File>>;

    // Writes a copy of the configuration into the export folder whose "filePath" and
    // "relativeFilePath" of every slot and playlist item that names a source of `pathMapping`
    // point at the copy that the export wrote. The copy takes the configuration's name, or a clash
    // name when that is taken. Returns the written file, or an invalid File on failure (then
    // nothing is left behind at the output path).
    juce::File copyAndUpdateConfigFile (const juce::File& configFile,
                                        const juce::File& exportFolder,
                                        const PathMapping& pathMapping);

    // Writes text as UTF-8 with CR LF line ends as the new file `target`, through a temporary
    // file beside it that takes the name only once everything was written. Nothing that already
    // has the name, a link included, is replaced or written through. False when anything failed.
    bool writeTextWithCrLf (const juce::File& target, const juce::String& text);
}

#pragma once

#include <juce_core/juce_core.h>

namespace lumbrex
{
    // The name of a file in a path as a configuration spells it: the text after the last "\" or
    // "/", so paths written on Windows give the right name too.
    juce::String fileNameOf (const juce::String& path);

    // A name that may be used for a file inside the export folder: not empty, not "." or "..".
    bool isUsableFileName (const juce::String& name);

    // The name without its extension, and the extension with its dot ("" when there is none),
    // split as the framework splits a file name: the extension runs from the last dot on; the
    // base ends before that dot unless the dot is the name's first character, when the base is
    // the whole name. So ".show" is both base and extension, and its clash name ".show_NNNNNN.show".
    juce::String baseNameOf (const juce::String& name);
    juce::String extensionOf (const juce::String& name);

    // base + "_" + the last six digits of the given milliseconds + extension.
    juce::String clashName (const juce::String& name, juce::int64 milliseconds);

    // The file to write `name` to inside `folder`: the name itself when nothing of that name is
    // there yet, else the first clash name (from the current time on) that is free. Each
    // candidate is tested; a link, also one that points nowhere, takes its name. Returns an
    // invalid File when no free name is found.
    juce::File findFreeTarget (const juce::File& folder, const juce::String& name);

    // A regular file (links followed): a device or a pipe named by a show would never end a read.
    bool isPlainFile (const juce::File& file);

    // The media file of a configuration entry: its full path, when that names a plain file.
    // Invalid File otherwise.
    juce::File resolveMediaSource (const juce::String& filePath);
}

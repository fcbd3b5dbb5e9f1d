#pragma once

#include <juce_core/juce_core.h>

namespace zentrel::model
{
    // What reading a whole file found.
    struct WholeFile
    {
        enum class Status { ok, missing, notRegular, unreadable, tooLarge } status = Status::missing;
        juce::MemoryBlock data;              // the content when ok
        juce::String reason;                 // the system's reason when unreadable
    };

    // Reads a whole regular file (a link to one counts) of at most `maxBytes`. Anything else, a
    // folder, a named pipe, a device or a socket, is refused before it is read: a pipe without a
    // writer would wait for ever and a device such as /dev/zero never ends. The limit holds for
    // the bytes actually read, not for the size the system reports, so a file that grows while
    // it is read is refused too; at most maxBytes + 1 bytes are ever read.
    WholeFile readWholeFile (const juce::File& file, juce::int64 maxBytes);
}

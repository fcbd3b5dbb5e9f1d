#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace zentrel::app
{
    // The manual that the program carries: written to the user's private temporary folder as
    // "zentrel_help.html" and opened in the default browser. The manual picks its language itself
    // (English or Swedish).
    namespace HelpViewer
    {
        // The file the manual is written to.
        juce::File helpFile();

        // Writes the embedded manual over `target` (UTF-16 with byte-order mark, CR LF line ends),
        // through a temporary file beside it that then replaces it. Returns false when the file
        // cannot be created.
        bool writeManual (const juce::File& target);

        // Writes the manual to helpFile() and opens it. When the file cannot be made, shows an
        // alert ("Could not open help documentation. Please check file permissions.") instead.
        // When the manual was written but no browser could show it, `onNotOpened` is called on the
        // message thread with the manual's file, so the operator can be told where it lies.
        void open (std::function<void (const juce::File&)> onNotOpened = {});
    }
}

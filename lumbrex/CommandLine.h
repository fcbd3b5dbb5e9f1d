#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace lumbrex
{
    // What the tool's command line asks for: the first argument names the configuration; later
    // "--language=" arguments choose the language (the last one wins).
    struct CommandLineRequest
    {
        juce::String configArgument;       // the first argument as it came (quotes kept)
        std::optional<int> languageFlag;   // 0 English, 1 Swedish, when an option was given
    };

    // Reads the program's arguments as the system handed them over, one file name each, whatever
    // blanks and quotes it holds. An empty "--language=" value means the system language.
    CommandLineRequest parseArguments (const juce::StringArray& arguments);

    // The configuration path named by the first argument: one pair of surrounding double quotes is
    // removed; a relative path is taken against the current working folder. The text is only
    // ever a file name. Invalid File for an empty path.
    juce::File configFileFromArgument (const juce::String& argument);

    // The argument without its one pair of surrounding double quotes.
    juce::String unquoteArgument (const juce::String& argument);
}

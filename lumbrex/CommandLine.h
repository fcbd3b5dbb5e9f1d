#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace lumbrex
{
    // What the tool's command line asks for: the first argument that is not a "--language="
    // option names the configuration; the options before and after it choose the language (the
    // last one wins).
    struct CommandLineRequest
    {
        juce::String configArgument;       // the configuration's argument as it came (quotes kept)
        std::optional<int> languageFlag;   // 0 English, 1 Swedish, when an option was given
    };

    // Reads the program's arguments as the system handed them over, one file name each, whatever
    // blanks and quotes it holds. The Windows form is understood too: one argument holding the
    // whole command line, the path in double quotes with options before or after it. An empty
    // "--language=" value means the system language. Arguments that are all options take the
    // first of them as the configuration's path.
    CommandLineRequest parseArguments (const juce::StringArray& arguments);

    // The configuration path named by the first argument: one pair of surrounding double quotes is
    // removed; a relative path is taken against the current working folder. The text is only
    // ever a file name. Invalid File for an empty path.
    juce::File configFileFromArgument (const juce::String& argument);

    // The argument without its one pair of surrounding double quotes.
    juce::String unquoteArgument (const juce::String& argument);
}

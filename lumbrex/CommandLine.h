#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace lumbrex
{
    // What the tool's command line asks for: the first token names the configuration; later
    // "--language=" tokens choose the language (the last one wins).
    struct CommandLineRequest
    {
        juce::String configArgument;       // the first token as it came (quotes kept)
        std::optional<int> languageFlag;   // 0 English, 1 Swedish, when an option was given
    };

    // Splits the parameter string at every blank outside double quotes (the quotes stay in the
    // tokens; two blanks give an empty token).
    juce::StringArray splitCommandLine (const juce::String& parameters);

    // Reads the parameter string. An empty "--language=" value means the system language.
    CommandLineRequest parseCommandLine (const juce::String& parameters);

    // The configuration path named by the first token: one pair of surrounding double quotes is
    // removed; a relative path is taken against the current working folder. The text is only
    // ever a file name. Invalid File for an empty path.
    juce::File configFileFromArgument (const juce::String& argument);

    // The argument without its one pair of surrounding double quotes.
    juce::String unquoteArgument (const juce::String& argument);
}

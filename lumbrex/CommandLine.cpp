#include "lumbrex/CommandLine.h"

#include "lumbrex/Texts.h"

namespace lumbrex
{
    CommandLineRequest parseArguments (const juce::StringArray& arguments)
    {
        CommandLineRequest request;
        request.configArgument = arguments[0];

        const juce::String option ("--language=");
        for (int i = 1; i < arguments.size(); ++i)
        {
            if (! arguments[i].startsWith (option))
                continue;

            const auto value = arguments[i].substring (option.length()).toLowerCase();
            if (value.isEmpty())
                request.languageFlag = systemLanguageFlag();
            else
                request.languageFlag = (value == "sv" || value == "swedish") ? 1 : 0;
        }
        return request;
    }

    juce::String unquoteArgument (const juce::String& argument)
    {
        if (argument.length() >= 1 && argument.startsWithChar ('"') && argument.endsWithChar ('"'))
            return argument.length() >= 2 ? argument.substring (1, argument.length() - 1) : juce::String();
        return argument;
    }

    juce::File configFileFromArgument (const juce::String& argument)
    {
        const auto path = unquoteArgument (argument);
        if (path.isEmpty())
            return {};
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

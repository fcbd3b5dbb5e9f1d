#include "lumbrex/CommandLine.h"

#include "lumbrex/Texts.h"

#include <algorithm>

namespace lumbrex
{
    namespace
    {
        const juce::String languageOption ("--language=");

        bool isLanguageOption (const juce::String& argument)
        {
            return argument.startsWith (languageOption);
        }

        // A path in double quotes, with no quote inside.
        bool isQuotedPath (const juce::String& token)
        {
            return token.length() >= 2 && token.startsWithChar ('"') && token.endsWithChar ('"')
                && token.substring (1, token.length() - 1).indexOfChar ('"') < 0;
        }

        // Splits a text as a Windows command line is split: a blank outside double quotes ends a
        // token, a quote opens or closes a quoted stretch and stays in the token. Empty tokens
        // (from blanks in a row) are left out.
        juce::StringArray splitLikeWindows (const juce::String& text)
        {
            juce::StringArray tokens;
            juce::String current;
            bool quoted = false;
            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const auto c = *p;
                if (c == '"')
                    quoted = ! quoted;

                if ((c == ' ' || c == '\t') && ! quoted)
                {
                    if (current.isNotEmpty())
                        tokens.add (current);
                    current.clear();
                }
                else
                {
                    current += juce::String::charToString (c);
                }
            }
            if (current.isNotEmpty())
                tokens.add (current);
            return tokens;
        }

        // The parts of an argument that holds a whole Windows command line ("<show>" --language=sv,
        // or the option first), or nothing when the argument is a file name as it stands. Only a
        // text made of quoted paths and "--" options, with a blank outside the quotes, is taken
        // apart, and only when nothing has its name as a whole: a Linux file name may hold quotes,
        // blanks and "--" (Windows names hold no quote, so no quoted Windows path is lost).
        std::optional<juce::StringArray> windowsCommandLineParts (const juce::String& argument)
        {
            const auto tokens = splitLikeWindows (argument);
            if (tokens.isEmpty() || (tokens.size() == 1 && tokens[0] == argument))
                return std::nullopt;

            bool hasPath = false;
            for (const auto& token : tokens)
            {
                if (isQuotedPath (token))
                    hasPath = true;
                else if (! token.startsWith ("--"))
                    return std::nullopt;
            }
            if (! hasPath)
                return std::nullopt;

            const auto asFile = configFileFromArgument (argument);
            if (asFile != juce::File() && (asFile.exists() || asFile.isSymbolicLink()))
                return std::nullopt;
            return tokens;
        }

        int firstNonOption (const juce::StringArray& items)
        {
            for (int i = 0; i < items.size(); ++i)
                if (! isLanguageOption (items[i]))
                    return i;
            return -1;
        }
    }

    CommandLineRequest parseArguments (const juce::StringArray& arguments)
    {
        // A whole Windows command line in one argument is taken apart where the path is looked
        // for, also when it begins with an option.
        auto items = arguments;
        for (int at = 0; at < items.size(); ++at)
        {
            if (const auto parts = windowsCommandLineParts (items[at]))
            {
                items.remove (at);
                for (int i = parts->size(); --i >= 0;)
                    items.insert (at, (*parts)[i]);
                break;
            }
            if (! isLanguageOption (items[at]))
                break;
        }

        // The configuration is the first item that is not a language option; options may stand
        // before or after it. Items that are all options leave the first one to be taken as the
        // path, as it always was.
        const auto configIndex = std::max (0, firstNonOption (items));

        CommandLineRequest request;
        request.configArgument = items[configIndex];

        for (int i = 0; i < items.size(); ++i)
        {
            if (i == configIndex || ! isLanguageOption (items[i]))
                continue;

            const auto value = items[i].substring (languageOption.length()).toLowerCase();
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

#include "ui/exchange/ExchangeFiles.h"

#include "model/AtomicFile.h"
#include "model/ConfigurationFile.h"
#include "model/FileReading.h"
#include "model/JsonValues.h"

#include <sys/stat.h>

namespace zentrel::ui::exchange
{
    LoadedConfiguration readConfigurationFile (const juce::File& file)
    {
        LoadedConfiguration loaded;
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        {
            loaded.error = "file not found";
            return loaded;
        }

        auto whole = zentrel::model::readWholeFile (file, zentrel::model::ConfigurationReader::maxFileSize);
        if (whole.status != zentrel::model::WholeFile::Status::ok)
        {
            loaded.error = whole.reason.isNotEmpty() ? whole.reason : juce::String ("cannot read the file");
            return loaded;
        }

        // Any JSON value but null loads (a file without pages simply shows none). The text is read
        // as the show loader reads it, through the same guard against what the framework's
        // parser cannot take (deep nesting, huge numbers, broken UTF-8).
        const auto text = zentrel::model::json::textFromBytes (whole.data.getData(), whole.data.getSize());
        juce::var parsed;
        juce::String parseError;
        if (! zentrel::model::json::parseAnyValue (text, parsed, parseError))
        {
            loaded.error = "not a JSON document";
            return loaded;
        }
        loaded.ok = true;
        loaded.configuration = parsed;
        return loaded;
    }

    juce::String withCrLf (const juce::String& text)
    {
        // Pairs already present become single line feeds first, so they are not doubled.
        return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    }

    juce::String toFileText (const juce::var& configuration)
    {
        return withCrLf (juce::JSON::toString (configuration, false, 15));
    }

    juce::Result writeConfigurationFile (const juce::File& target, const juce::var& configuration)
    {
        if (! target.existsAsFile())
            return juce::Result::fail ("the file " + target.getFullPathName() + " no longer exists");
        return zentrel::model::writeFileAtomically (target, toFileText (configuration));
    }

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        if (a.getFullPathName().isEmpty() || b.getFullPathName().isEmpty())
            return false;
        if (a == b)
            return true;
        struct stat sa {}, sb {};
        if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
            return false;
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
}

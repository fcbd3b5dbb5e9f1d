#include "ui/exchange/ExchangeFiles.h"

#include "model/AtomicFile.h"
#include "model/ConfigurationFile.h"
#include "model/FileReading.h"
#include "model/JsonValues.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
        // parser cannot take (deep nesting, huge numbers, broken UTF-8). A number too large to be
        // finite is no document either: it would be written back as null.
        const auto text = zentrel::model::json::textFromBytes (whole.data.getData(), whole.data.getSize());
        juce::var parsed;
        juce::String parseError;
        if (! zentrel::model::json::parseAnyValue (text, parsed, parseError)
            || (parsed.isDouble() && ! std::isfinite ((double) parsed)))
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
        // Every line feed gets a carriage return before it; a pair already present is not
        // doubled, and a lone carriage return stays as it is. One pass over the bytes: the
        // framework's replace copies the whole text at every line, which takes seconds for a
        // large show.
        const auto* bytes = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        std::string out;
        out.reserve (size + size / 16 + 2);
        for (size_t i = 0; i < size; ++i)
        {
            if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
                continue;   // the line feed that follows writes the pair
            if (bytes[i] == '\n')
                out += '\r';
            out += bytes[i];
        }
        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }

    juce::String toJsonText (const juce::var& configuration)
    {
        return juce::JSON::toString (configuration, false, 15);
    }

    juce::String toFileText (const juce::var& configuration)
    {
        return withCrLf (toJsonText (configuration));
    }

    juce::Result writeConfigurationFile (const juce::File& target, const juce::var& configuration)
    {
        return writeConfigurationText (target, toJsonText (configuration));
    }

    juce::Result writeConfigurationText (const juce::File& target, const juce::String& jsonText)
    {
        if (! target.existsAsFile())
            return juce::Result::fail ("the file " + target.getFullPathName() + " no longer exists");
        return zentrel::model::writeFileAtomically (target, withCrLf (jsonText));
    }

    //==============================================================================
    KeptFile::~KeptFile()
    {
        if (kept != juce::File())
            ::unlink (kept.getFullPathName().toRawUTF8());
    }

    juce::Result KeptFile::keep (const juce::File& file)
    {
        if (! file.existsAsFile())
            return juce::Result::fail ("the file " + file.getFullPathName() + " no longer exists");
        // The file that the writer replaces: a link's target.
        target = file.isSymbolicLink() ? file.getLinkedTarget() : file;
        const auto folder = target.getParentDirectory();

        // A name of its own: the file's name may be as long as a name can be.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const auto name = folder.getChildFile (".zentrel-kept-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            if (::link (target.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()) == 0)
            {
                kept = name;
                return juce::Result::ok();
            }
            if (errno == EEXIST)
                continue;
            const auto reason = juce::String (std::strerror (errno));
            if (name.exists())
                continue;
            // A file system without hard links (a memory stick, a network share) gets a copy.
            if (target.copyFileTo (name))
            {
                kept = name;
                return juce::Result::ok();
            }
            name.deleteFile();
            return juce::Result::fail ("cannot keep a copy of " + target.getFullPathName() + ": " + reason);
        }
        return juce::Result::fail ("cannot keep a copy of " + target.getFullPathName());
    }

    juce::Result KeptFile::restore()
    {
        if (kept == juce::File())
            return juce::Result::fail ("nothing was kept");
        if (std::rename (kept.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return juce::Result::fail ("cannot put back " + target.getFullPathName() + ": " + juce::String (std::strerror (errno)));
        kept = juce::File();
        return juce::Result::ok();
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

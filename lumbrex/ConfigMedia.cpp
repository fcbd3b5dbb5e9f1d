#include "lumbrex/ConfigMedia.h"

#include "lumbrex/DebugLog.h"
#include "lumbrex/MediaPaths.h"
#include "lumbrex/NewFiles.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

namespace lumbrex
{
    namespace
    {
        // A JSON object. The framework's var::isObject() is true for arrays as well, so an array
        // where an object belongs would pass it and be taken for an object without properties.
        bool isJsonObject (const juce::var& value)
        {
            return value.getDynamicObject() != nullptr;
        }

        bool has (const juce::var& object, const char* key)
        {
            auto* dynamic = object.getDynamicObject();
            return dynamic != nullptr && dynamic->hasProperty (key);
        }

        // A text's int as the framework's var reads it (C's atoi: leading blanks, an optional
        // sign, the digits), but a number beyond the int range is the nearest int, as Zentrel
        // reads it: atoi's result is undefined there (in practice it wraps around).
        int intOfText (const juce::String& text)
        {
            auto p = text.getCharPointer();
            while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
                ++p;
            const bool negative = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            constexpr auto beyond = (juce::int64) std::numeric_limits<int>::max() + 1;
            juce::int64 value = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                value = juce::jmin (beyond, value * 10 + (*p - '0'));
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), negative ? -value : value);
        }

        // A value as a whole number, as the framework's var converts it ("1" and 1.5 read 1, a
        // word 0), except that a number beyond the int range is the nearest int, as Zentrel reads
        // it: the framework's conversion wraps such a number around, or is undefined (a double).
        int toInt (const juce::var& value)
        {
            if (value.isString())
                return intOfText (value.toString());
            if (value.isDouble())
            {
                const auto d = (double) value;
                if (std::isnan (d))
                    return 0;
                return d >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                     : d <= (double) std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                     : (int) d;
            }
            if (value.isInt64())
                return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                           (juce::int64) std::numeric_limits<int>::max(), (juce::int64) value);
            return (int) value;
        }

        // A value as a boolean, as the framework's var converts it: a text is true when its int is
        // not 0 or it is "true" or "yes" (trimmed, any case), an object or array is true.
        bool toBool (const juce::var& value)
        {
            if (value.isString())
            {
                const auto text = value.toString();
                const auto trimmed = text.trim();
                return intOfText (text) != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
            }
            return (bool) value;
        }

        bool isPlaylistSlot (const juce::var& slot)
        {
            return has (slot, "slotMode") && toInt (slot["slotMode"]) == 1;
        }

        bool slotHasFile (const juce::var& slot)
        {
            return has (slot, "hasFile") && toBool (slot["hasFile"]);
        }

        // The framework's JSON parser overflows a 64-bit integer on number tokens of more than 18
        // integer digits (or a huge exponent), recurses once per nesting level and reads past the
        // end of a text that ends in a minus sign. No show file holds such numbers, nesting or
        // signs, so text that does is refused before it is parsed. The
        // text is valid UTF-8 (see textOf), so every byte below 0x80 is the character the
        // parser reads there; strings are skipped as the parser reads them, in double or single
        // quotes (it takes both as values), so no bracket hides inside a string it does not see.
        bool isSafeToParse (const juce::String& text)
        {
            constexpr int maxDepth = 64;
            const char* s = text.toRawUTF8();
            int depth = 0;

            for (size_t i = 0; s[i] != 0;)
            {
                const char c = s[i];
                if (c == '"' || c == '\'')
                {
                    for (++i; s[i] != 0 && s[i] != c; i += (s[i] == '\\' && s[i + 1] != 0) ? 2 : 1) {}
                    if (s[i] != 0)
                        ++i;
                    continue;
                }
                if (c == '[' || c == '{')
                {
                    if (++depth > maxDepth)
                        return false;
                }
                else if (c == ']' || c == '}')
                {
                    --depth;
                }
                else if (c == '-')
                {
                    // The parser skips blanks after a minus sign and then takes the next character
                    // for a digit, whatever it is: the end of the text too, after which it reads on
                    // past it. A minus sign must stand before a number.
                    for (++i; s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'); ++i) {}
                    if (s[i] < '0' || s[i] > '9')
                        return false;
                    continue;
                }
                else if (c >= '0' && c <= '9')
                {
                    int intDigits = 0, expDigits = 0;
                    while (s[i] >= '0' && s[i] <= '9') { ++i; ++intDigits; }
                    if (s[i] == '.')
                        for (++i; s[i] >= '0' && s[i] <= '9'; ++i) {}
                    if (s[i] == 'e' || s[i] == 'E')
                    {
                        ++i;
                        if (s[i] == '+' || s[i] == '-')
                            ++i;
                        bool leading = true;
                        for (; s[i] >= '0' && s[i] <= '9'; ++i)
                        {
                            if (leading && s[i] == '0')
                                continue;
                            leading = false;
                            ++expDigits;
                        }
                    }
                    if (intDigits > 18 || expDigits > 4)
                        return false;
                    continue;
                }
                ++i;
            }
            return true;
        }

        bool isSurrogate (juce::juce_wchar c)     { return c >= 0xd800 && c <= 0xdfff; }
        bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
        bool isLowSurrogate (juce::juce_wchar c)  { return c >= 0xdc00 && c <= 0xdfff; }

        // The text's UTF-8 holds a surrogate: the only sequence that starts with ED A0 to ED BF.
        bool holdsSurrogate (const juce::String& text)
        {
            for (auto* p = std::strchr (text.toRawUTF8(), '\xed'); p != nullptr; p = std::strchr (p + 1, '\xed'))
                if ((unsigned char) p[1] >= 0xa0)
                    return true;
            return false;
        }

        // A high surrogate followed by a low one becomes their character; any other surrogate '?'.
        juce::String withoutSurrogates (const juce::String& text)
        {
            juce::String mended;
            mended.preallocateBytes (text.getNumBytesAsUTF8());
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                auto c = p.getAndAdvance();
                if (isHighSurrogate (c) && isLowSurrogate (*p))
                    c = (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00));
                else if (isSurrogate (c))
                    c = '?';
                mended += c;
            }
            return mended;
        }

        // The framework's parser makes each "\u" escape a character of its own, so a character
        // beyond U+FFFF, which a show spells as an escaped UTF-16 surrogate pair (as Zentrel and
        // the framework's writer write it), would read as two surrogates, which are no
        // characters: a media path would name no file. Mends every text of the parsed document,
        // object keys too (a mended key keeps its place). Only escapes can leave surrogates: the
        // text is strict UTF-8 (see textOf). The document is at most 64 deep (isSafeToParse).
        void mendSurrogates (juce::var& value)
        {
            if (value.isString())
            {
                if (holdsSurrogate (value.toString()))
                    value = withoutSurrogates (value.toString());
            }
            else if (auto* items = value.getArray())
            {
                for (auto& item : *items)
                    mendSurrogates (item);
            }
            else if (auto* object = value.getDynamicObject())
            {
                auto& properties = object->getProperties();
                bool keyHoldsSurrogate = false;
                for (int i = 0; i < properties.size(); ++i)
                {
                    mendSurrogates (*properties.getVarPointerAt (i));
                    keyHoldsSurrogate = keyHoldsSurrogate || holdsSurrogate (properties.getName (i).toString());
                }
                if (keyHoldsSurrogate)
                {
                    const auto asRead = properties;
                    properties.clear();
                    for (auto& property : asRead)
                        properties.set (juce::Identifier (withoutSurrogates (property.name.toString())), property.value);
                }
            }
        }

        juce::var parseText (const juce::String& text)
        {
            if (! isSafeToParse (text))
                return {};
            auto document = juce::JSON::parse (text);
            mendSurrogates (document);
            return document;
        }

        // Length of the UTF-8 sequence at `bytes` in its strict form (0 when it is not one): no
        // over-long forms (the framework's reader decodes the two bytes C1 9B as '['), no
        // surrogates, nothing above U+10FFFF, no sequence cut short.
        size_t strictSequenceLength (const juce::uint8* bytes, size_t remaining)
        {
            static const juce::uint32 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
            const auto lead = bytes[0];
            size_t length = 0;
            juce::uint32 value = 0;
            if (lead < 0x80)                return 1;
            else if ((lead & 0xe0) == 0xc0) { length = 2; value = lead & 0x1fu; }
            else if ((lead & 0xf0) == 0xe0) { length = 3; value = lead & 0x0fu; }
            else if ((lead & 0xf8) == 0xf0) { length = 4; value = lead & 0x07u; }
            else                            return 0;
            if (length > remaining)
                return 0;
            for (size_t k = 1; k < length; ++k)
            {
                if ((bytes[k] & 0xc0) != 0x80)
                    return 0;
                value = (value << 6) | (bytes[k] & 0x3fu);
            }
            if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return 0;
            return length;
        }

        void appendUtf8 (std::string& out, juce::uint32 c)
        {
            if (c < 0x80)
                out += (char) c;
            else if (c < 0x800)
                out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
            else if (c < 0x10000)
                out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
            else
                out += { (char) (0xf0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3f)),
                         (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
        }

        // The bytes of a file as text, read as Zentrel reads its show file, which is how the
        // framework reads a file as text: UTF-16 with a byte-order mark (either byte order)
        // decoded, a UTF-8 mark skipped, UTF-8 taken as it is and bytes that are not UTF-8 read as
        // Windows-1252 (a show saved by an editor in a Windows code page); the text ends at a NUL.
        // The result is always strict UTF-8, so that the byte walk of isSafeToParse sees every
        // character the parser reads: a UTF-16 surrogate pair becomes its character, a lone
        // UTF-16 surrogate one '?', and each byte of an over-long form or an encoded surrogate in
        // UTF-8 a '?' of its own.
        juce::String textOf (const juce::uint8* bytes, size_t size)
        {
            if (size == 0)
                return {};
            if (size == 1)
                return bytes[0] == 0 ? juce::String() : juce::String::charToString ((juce::juce_wchar) bytes[0]);

            std::string text;
            text.reserve (size);
            const bool bigEndian = bytes[0] == 0xfe && bytes[1] == 0xff;
            if (bigEndian || (bytes[0] == 0xff && bytes[1] == 0xfe))
            {
                const size_t units = size / 2 - 1;
                auto unit = [&] (size_t i) -> juce::uint32
                {
                    const auto* u = bytes + 2 + 2 * i;
                    return bigEndian ? (juce::uint32) ((u[0] << 8) | u[1]) : (juce::uint32) ((u[1] << 8) | u[0]);
                };
                for (size_t i = 0; i < units && unit (i) != 0; ++i)
                {
                    const auto u = unit (i);
                    const auto next = i + 1 < units ? unit (i + 1) : 0;
                    if (u >= 0xd800 && u <= 0xdbff && next >= 0xdc00 && next <= 0xdfff)
                    {
                        appendUtf8 (text, 0x10000 + ((u - 0xd800) << 10) + (next - 0xdc00));
                        ++i;
                    }
                    else
                    {
                        appendUtf8 (text, u >= 0xd800 && u <= 0xdfff ? (juce::uint32) '?' : u);
                    }
                }
                return juce::String::fromUTF8 (text.data(), (int) text.size());
            }

            if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            {
                bytes += 3;
                size -= 3;
            }

            // The framework's own test for UTF-8 decides, as it does when it reads a file.
            if (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (bytes), (int) size))
            {
                for (size_t i = 0; i < size && bytes[i] != 0;)
                {
                    const auto length = strictSequenceLength (bytes + i, size - i);
                    if (length == 0)
                    {
                        text += '?';
                        ++i;
                        continue;
                    }
                    text.append (reinterpret_cast<const char*> (bytes + i), length);
                    i += length;
                }
            }
            else
            {
                for (size_t i = 0; i < size && bytes[i] != 0; ++i)
                    appendUtf8 (text, (juce::uint32) juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]));
            }
            return juce::String::fromUTF8 (text.data(), (int) text.size());
        }

        // The file's text, or nothing when it is too large to be a show.
        juce::String readShowText (const juce::File& file)
        {
            juce::MemoryBlock bytes;
            if (file.getSize() > 256 * 1024 * 1024 || ! file.loadFileAsData (bytes))
                return {};
            return textOf (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize());
        }

        juce::var parseFile (const juce::File& file)
        {
            return parseText (readShowText (file));
        }
    }

    bool isValidConfigFile (const juce::File& file)
    {
        try
        {
            if (file.getFullPathName().isEmpty() || ! isPlainFile (file))
                return false;

            const auto root = parseFile (file);
            if (! isJsonObject (root) || ! has (root, "pages"))
                return false;

            const auto* pages = root["pages"].getArray();
            if (pages == nullptr || pages->isEmpty())
                return false;

            const auto& firstPage = pages->getReference (0);
            return isJsonObject (firstPage) && has (firstPage, "slots") && firstPage["slots"].isArray();
        }
        catch (...)
        {
            return false;
        }
    }

    MediaListResult collectReferencedMedia (const juce::File& configFile, juce::StringArray& mediaPaths)
    {
        if (configFile.getFullPathName().isEmpty() || ! isPlainFile (configFile))
        {
            writeDebugLog ("Config file does not exist!");
            return MediaListResult::failed;
        }

        try
        {
            writeDebugLog ("=== Starting extraction from: " + configFile.getFullPathName());
            const auto content = readShowText (configFile);
            writeDebugLog ("Config file size: " + juce::String (configFile.getSize()) + " bytes");

            const auto root = parseText (content);
            auto* rootObject = root.getDynamicObject();
            if (rootObject == nullptr)
            {
                writeDebugLog ("Config is not a JSON object!");
                return MediaListResult::failed;
            }

            const auto& properties = rootObject->getProperties();
            writeDebugLog ("Config properties: " + juce::String (properties.size()) + " items");
            for (const auto& property : properties)
                writeDebugLog ("  Property: " + property.name.toString());

            if (! rootObject->hasProperty ("pages"))
            {
                writeDebugLog ("No 'pages' property found in config!");
                return MediaListResult::failed;
            }

            const auto pages = root["pages"];
            writeDebugLog ("Pages type check - isArray: " + juce::String (pages.isArray() ? "true" : "false"));
            if (! pages.isArray())
            {
                writeDebugLog ("'pages' is not an array!");
                return MediaListResult::failed;
            }

            juce::StringArray found;
            auto add = [&] (const juce::var& entry, const juce::String& addedText, const juce::String& duplicateText)
            {
                const auto path = entry["filePath"].toString();
                if (path.isEmpty())
                    return;
                if (found.contains (path))
                {
                    writeDebugLog (duplicateText + path);
                    return;
                }
                found.add (path);
                writeDebugLog (addedText + path);
            };

            writeDebugLog ("Found " + juce::String (pages.size()) + " pages");
            for (int i = 0; i < pages.size(); ++i)
            {
                const auto page = pages[i];
                if (! isJsonObject (page))
                {
                    writeDebugLog ("Page " + juce::String (i) + " is not an object");
                    continue;
                }
                writeDebugLog ("Page " + juce::String (i) + " properties: "
                               + juce::String (page.getDynamicObject()->getProperties().size()));

                if (! has (page, "slots"))
                {
                    writeDebugLog ("Page " + juce::String (i) + " has no 'slots' property");
                    continue;
                }
                const auto slots = page["slots"];
                if (! slots.isArray())
                {
                    writeDebugLog ("Page " + juce::String (i) + " slots is not an array");
                    continue;
                }

                writeDebugLog ("Page " + juce::String (i) + " has " + juce::String (slots.size()) + " slots");
                for (int j = 0; j < slots.size(); ++j)
                {
                    const auto slot = slots[j];
                    const auto slotLabel = "  Slot " + juce::String (j);
                    if (! isJsonObject (slot))
                    {
                        writeDebugLog (slotLabel + " is not an object");
                        continue;
                    }

                    if (isPlaylistSlot (slot))
                    {
                        if (! has (slot, "playlistItems"))
                        {
                            writeDebugLog (slotLabel + " is playlist but has no 'playlistItems' property");
                            continue;
                        }
                        const auto items = slot["playlistItems"];
                        if (! items.isArray())
                            continue;

                        writeDebugLog (slotLabel + " is playlist with " + juce::String (items.size()) + " items");
                        for (int k = 0; k < items.size(); ++k)
                        {
                            const auto item = items[k];
                            if (isJsonObject (item) && has (item, "filePath"))
                                add (item, "    Added playlist item: ", "    Skipped duplicate playlist item: ");
                        }
                        continue;
                    }

                    if (! slotHasFile (slot))
                    {
                        writeDebugLog (slotLabel + " has no file (hasFile=false)");
                        continue;
                    }
                    if (! has (slot, "filePath"))
                    {
                        writeDebugLog (slotLabel + " has no 'filePath' property");
                        continue;
                    }
                    if (slot["filePath"].toString().isEmpty())
                    {
                        writeDebugLog (slotLabel + " has empty 'filePath' property");
                        continue;
                    }
                    add (slot, "  Added file: ", "  Skipped duplicate file: ");
                }
            }

            mediaPaths = found;
            writeDebugLog ("=== Extraction complete: " + juce::String (found.size()) + " unique files found");
            return MediaListResult::ok;
        }
        catch (const std::exception& e)
        {
            writeDebugLog ("Exception: " + juce::String (e.what()));
            return MediaListResult::exception;
        }
    }

    bool writeTextWithCrLf (const juce::File& target, const juce::String& text)
    {
        const auto crLf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
        return writeNewFileAtomically (target, [&crLf] (juce::OutputStream& out) { return out.writeText (crLf, false, false, nullptr); });
    }

    juce::File copyAndUpdateConfigFile (const juce::File& configFile,
                                        const juce::File& exportFolder,
                                        const PathMapping& pathMapping)
    {
        try
        {
            writeDebugLog ("=== Starting config file copy and update");
            writeDebugLog ("Source config: " + configFile.getFullPathName());
            writeDebugLog ("Destination dir: " + exportFolder.getFullPathName());

            auto root = parseFile (configFile);
            if (! isJsonObject (root))
            {
                writeDebugLog ("Failed to parse config JSON!");
                return {};
            }

            auto pages = root["pages"];
            if (! has (root, "pages") || ! pages.isArray())
            {
                writeDebugLog ("Pages array is not valid!");
                return {};
            }

            std::map<juce::String, juce::File> copies;
            for (const auto& [source, copy] : pathMapping)
            {
                copies.emplace (source, copy);
                writeDebugLog ("Path mapping: " + source + " -> " + copy.getFullPathName());
            }

            // Points an entry at the copy of its file, when that file was written by the export.
            auto redirect = [&] (juce::var& entry) -> bool
            {
                const auto found = copies.find (entry["filePath"].toString());
                if (found == copies.end())
                    return false;

                auto* object = entry.getDynamicObject();
                object->setProperty ("filePath", found->second.getFullPathName());
                object->setProperty ("relativeFilePath", found->second.getRelativePathFrom (exportFolder));
                return true;
            };

            for (int i = 0; i < pages.size(); ++i)
            {
                auto page = pages[i];
                if (! isJsonObject (page) || ! has (page, "slots") || ! page["slots"].isArray())
                    continue;

                auto slots = page["slots"];
                for (int j = 0; j < slots.size(); ++j)
                {
                    auto slot = slots[j];
                    if (! isJsonObject (slot))
                        continue;

                    if (isPlaylistSlot (slot))
                    {
                        auto items = slot["playlistItems"];
                        if (! items.isArray())
                            continue;

                        writeDebugLog ("Updating playlist in page " + juce::String (i) + " slot " + juce::String (j)
                                       + " with " + juce::String (items.size()) + " items");
                        for (int k = 0; k < items.size(); ++k)
                        {
                            auto item = items[k];
                            if (isJsonObject (item) && has (item, "filePath") && redirect (item))
                                writeDebugLog ("  Updated playlist item " + juce::String (k) + " path");
                        }
                        continue;
                    }

                    if (slotHasFile (slot) && has (slot, "filePath") && redirect (slot))
                        writeDebugLog ("Updated paths in page " + juce::String (i) + " slot " + juce::String (j));
                }
            }

            const auto wantedName = configFile.getFileName();
            const auto output = findFreeTarget (exportFolder, wantedName);
            if (output == juce::File())
            {
                writeDebugLog ("Failed to write updated config!");
                return {};
            }
            if (output.getFileName() != wantedName)
                writeDebugLog ("Config file exists! Using suffix: " + output.getFullPathName());

            if (! writeTextWithCrLf (output, juce::JSON::toString (root, false, 15)))
            {
                writeDebugLog ("Failed to write updated config!");
                return {};
            }

            writeDebugLog ("Successfully wrote updated config to: " + output.getFullPathName());
            return output;
        }
        catch (const std::exception& e)
        {
            writeDebugLog ("Exception in copyAndUpdateConfigFile: " + juce::String (e.what()));
            return {};
        }
    }
}

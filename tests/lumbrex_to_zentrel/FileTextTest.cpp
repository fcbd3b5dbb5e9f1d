#include "LumbrexTestSupport.h"
#include "LoopbackHttpServer.h"

#include "lumbrex/ConfigMedia.h"
#include "model/ConfigurationFile.h"
#include "model/SettingsFile.h"
#include "ui/exchange/ExchangeFiles.h"
#include "ui/exchange/VersionChecker.h"

// Every reader of a JSON file in both programs reads the file's text as the framework reads a file
// as text (juce::File::loadFileAsString): a show or settings file saved by an editor with a
// byte-order mark, as UTF-16, or in a Windows code page reads as the framework reads it.

namespace
{
    enum class Encoding { utf8, utf8Mark, utf16LE, utf16BE, codePage1252 };

    const char* nameOf (Encoding e)
    {
        switch (e)
        {
            case Encoding::utf8:         return "UTF-8";
            case Encoding::utf8Mark:     return "UTF-8 with mark";
            case Encoding::utf16LE:      return "UTF-16 LE with mark";
            case Encoding::utf16BE:      return "UTF-16 BE with mark";
            case Encoding::codePage1252: return "Windows-1252";
        }
        return "";
    }

    // The text's bytes as an editor saves them (all characters of the text lie in the Basic
    // Multilingual Plane and, for the code page, in Windows-1252).
    juce::MemoryBlock encode (const juce::String& text, Encoding e)
    {
        juce::MemoryOutputStream out;
        auto unit16 = [&] (juce::uint32 u, bool bigEndian)
        {
            out.writeByte ((char) (bigEndian ? u >> 8 : u & 0xff));
            out.writeByte ((char) (bigEndian ? u & 0xff : u >> 8));
        };
        switch (e)
        {
            case Encoding::utf8Mark:
                out.write ("\xef\xbb\xbf", 3);
                [[fallthrough]];
            case Encoding::utf8:
                out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
                break;
            case Encoding::utf16LE:
            case Encoding::utf16BE:
            {
                const bool big = e == Encoding::utf16BE;
                unit16 (0xfeff, big);
                for (auto p = text.getCharPointer(); ! p.isEmpty();)
                    unit16 ((juce::uint32) p.getAndAdvance(), big);
                break;
            }
            case Encoding::codePage1252:
                for (auto p = text.getCharPointer(); ! p.isEmpty();)
                {
                    const auto c = p.getAndAdvance();
                    int byte = c < 0x80 || (c >= 0xa0 && c <= 0xff) ? (int) c : -1;
                    for (int b = 0x80; b < 0xa0 && byte < 0; ++b)
                        if (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage ((juce::uint8) b) == c)
                            byte = b;
                    EXPECT_GE (byte, 0) << "not in the code page";
                    out.writeByte ((char) byte);
                }
                break;
        }
        return out.getMemoryBlock();
    }

    using FileText = lumbrex::test::LumbrexTest;
}

TEST_F (FileText, EveryReaderOfAJsonFileReadsItsTextAsTheFrameworkDoes)
{
    namespace model = zentrel::model;
    namespace exchange = zentrel::ui::exchange;
    using Server = zentrel::test::LoopbackHttpServer;
    // One document with what each reader reads: a show (page name, slot file), settings (the
    // OSC answer host) and an update document (its changelog). Its text is written out as it
    // stands, as an editor saves it: the framework's JSON writer would escape every character
    // above 126 and leave nothing but ASCII to decode. The title holds characters whose
    // Windows-1252 bytes (0x92, 0x96) differ from Latin-1's, and others that the two share.
    const auto title = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x93 \xc3\x96verture\xe2\x80\x99s \xc2\xbd");
    const auto document = juce::String (R"({ "pages": [ { "name": "@", "rows": 1, "cols": 1,)"
                                        R"( "slots": [ { "hasFile": true, "filePath": "/Musik/@.wav" } ] } ],)"
                                        R"( "oscSendHost": "@", "latest_version": "9.0", "changelog": [ "@" ] })").replace ("@", title);
    ASSERT_TRUE (document.contains (title));

    Server server;
    for (auto encoding : { Encoding::utf8, Encoding::utf8Mark, Encoding::utf16LE, Encoding::utf16BE, Encoding::codePage1252 })
    {
        SCOPED_TRACE (nameOf (encoding));
        const auto bytes = encode (document, encoding);
        const auto file = temp.file (juce::String ("file ") + nameOf (encoding) + ".json");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // What the framework reads; the title comes out whole in every encoding.
        const auto framework = juce::JSON::parse (file.loadFileAsString());
        const auto pageName = framework["pages"][0]["name"].toString();
        const auto filePath = framework["pages"][0]["slots"][0]["filePath"].toString();
        ASSERT_EQ (pageName, title);
        ASSERT_EQ (filePath, "/Musik/" + title + ".wav");

        // Zentrel's show file.
        const auto show = model::ConfigurationReader::readFile (file);
        ASSERT_TRUE (show.ok) << show.error;
        EXPECT_EQ (show.show.pages.at (0).name, pageName);

        // "settings.json".
        model::SettingsValues settings;
        const auto report = model::SettingsFile::loadSettings (file, settings);
        EXPECT_EQ (report.status, model::SettingsReadReport::Status::loaded);
        EXPECT_EQ (settings.oscSendHost, framework["oscSendHost"].toString());

        // The import/export dialog's other file.
        const auto other = exchange::readConfigurationFile (file);
        ASSERT_TRUE (other.ok) << other.error;
        EXPECT_EQ (other.configuration["pages"][0]["name"].toString(), pageName);

        // The update document, as the update server sends it.
        Server::Answer answer;
        answer.bytes.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        const auto path = "/" + juce::String ((int) encoding) + "/";
        server.set (path, answer);
        const auto update = exchange::VersionChecker::performCheck (server.base (path), {}, {});
        ASSERT_EQ (update.kind, exchange::VersionChecker::Outcome::Kind::newer) << update.error;
        EXPECT_EQ (update.info.changelog.joinIntoString ("|"), title);

        // Lumbrex's reading of the show.
        EXPECT_TRUE (lumbrex::isValidConfigFile (file));
        juce::StringArray media;
        EXPECT_EQ (lumbrex::collectReferencedMedia (file, media), lumbrex::MediaListResult::ok);
        EXPECT_EQ (media.joinIntoString ("|"), filePath);
    }
}

#include "LumbrexTestSupport.h"

#include "model/ConfigurationFile.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>

using namespace lumbrex;
using namespace lumbrex::test;

// A show moved to another computer with Lumbrex: the export, moved again, loads in Zentrel's
// reader with every slot and playlist item finding its own copy.
class ExportedShow : public LumbrexTest
{
protected:
    // Exports the show into `destination` (a new folder) as the user would, to the end of the run.
    std::unique_ptr<MainComponent> exportShow (const juce::File& config, const juce::File& destination, bool zip)
    {
        EXPECT_TRUE (destination.createDirectory());
        auto component = readyToExport (config, destination, zip);
        component->startExport();
        runToEnd (*component);
        return component;
    }
};

TEST_F (ExportedShow, LoadsInZentrelWithEveryFileFoundAfterBeingMoved)
{
    const auto songA = temp.file ("media/A/song.wav"), songB = temp.file ("media/B/song.wav");
    const auto intro = temp.file ("show/Audio/intro.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (songA, 0.2, 440.0));
    ASSERT_TRUE (zentrel::test::makeToneFile (songB, 0.3, 660.0));
    ASSERT_TRUE (zentrel::test::makeToneFile (intro, 0.2, 550.0));
    const auto config = temp.file ("show/Show.json");
    ASSERT_TRUE (writeJson (config, show ({
        page ("Main", { fileSlot (songA.getFullPathName()), fileSlot (songB.getFullPathName()),
                        fileSlot (intro.getFullPathName(), "Audio\\intro.wav") }),
        page ("Lists", { playlistSlot ({ songB.getFullPathName(), songA.getFullPathName() }) }) })));

    for (const bool zip : { false, true })
    {
        SCOPED_TRACE (zip ? "ZIP" : "folder");
        const auto destination = temp.file (zip ? "to-zip" : "to-folder");
        const auto component = exportShow (config, destination, zip);
        ASSERT_TRUE (component->getStatusText().startsWith ("Export complete!")) << component->getStatusText();

        auto exported = destination;
        if (zip)
        {
            exported = temp.file ("unpacked");
            juce::String output;
            ASSERT_EQ (runProgram ({ "unzip", "-q", component->getZipFilePath(), "-d", exported.getFullPathName() }, &output), 0) << output;
        }

        // The export is moved once more, as it would be to another computer.
        const auto moved = temp.file (zip ? "elsewhere-zip" : "elsewhere-folder");
        ASSERT_TRUE (exported.moveFileTo (moved));

        const auto result = zentrel::model::ConfigurationReader::readFile (moved.getChildFile ("Show.json"));
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.missingFiles, 0);

        juce::Array<juce::File> found;
        const juce::File sources[] = { songA, songB, intro };
        auto expectCopyOf = [&] (const juce::String& path, const juce::File& source)
        {
            const juce::File file (path);
            EXPECT_TRUE (file.isAChildOf (moved)) << path;
            EXPECT_TRUE (file.hasIdenticalContentTo (source)) << path;
            found.addIfNotAlreadyThere (file);
        };
        ASSERT_EQ (result.show.pages.size(), 2u);
        const auto& main = result.show.pages[0].slots;
        for (size_t i = 0; i < 3; ++i)
            expectCopyOf (main[i].filePath, sources[i]);
        const auto& items = result.show.pages[1].slots[0].playlistItems;
        ASSERT_EQ (items.size(), 2u);
        expectCopyOf (items[0].filePath, songB);
        expectCopyOf (items[1].filePath, songA);
        EXPECT_EQ (found.size(), 3);   // the two song.wav files stay apart
    }
}

// Media names beyond ASCII survive the archive: unpacked by unzip and by a second reader
// (python3's zipfile) every name comes out byte for byte, with its content and a plain file's
// mode, and the show unpacked finds every file.
TEST_F (ExportedShow, NamesBeyondAsciiComeOutOfTheArchiveUnchanged)
{
    const std::string names[] = { "K\xc3\xb6r \xe2\x80\x93 Sc\xc3\xa8ne 2.wav",       // Kör – Scène 2.wav
                                  "\xc3\x85ngest & gl\xc3\xa4""dje.wav",              // Ångest & glädje.wav
                                  "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe6\xad\x8c.wav", // four CJK characters
                                  "plain.wav" };
    const std::string configName = "G\xc3\xa4st show.json";                           // Gäst show.json

    juce::Array<juce::File> sources;
    juce::Array<juce::var> slots;
    for (const auto& name : names)
    {
        const auto source = temp.file ("media/" + juce::String::fromUTF8 (name.c_str()));
        ASSERT_TRUE (zentrel::test::makeToneFile (source, 0.1, 300.0 + 100.0 * sources.size()));
        sources.add (source);
        slots.add (fileSlot (source.getFullPathName()));
    }
    const auto config = temp.file ("show/" + juce::String::fromUTF8 (configName.c_str()));
    auto document = show ({ page ("Main", {}) });
    document["pages"][0].getDynamicObject()->setProperty ("slots", juce::var (slots));
    ASSERT_TRUE (writeJson (config, document));

    const auto component = exportShow (config, temp.file ("to-zip"), true);
    ASSERT_TRUE (component->getStatusText().startsWith ("Export complete!")) << component->getStatusText();
    const juce::File archive (component->getZipFilePath());
    EXPECT_EQ (archive.getFileName().toStdString(), "G\xc3\xa4st show.zip");

    // The second reader also reports how each entry is stored.
    const auto byUnzip = temp.file ("by-unzip"), byPython = temp.file ("by-python");
    juce::String output;
    ASSERT_EQ (runProgram ({ "unzip", "-q", archive.getFullPathName(), "-d", byUnzip.getFullPathName() }, &output), 0) << output;
    const juce::String reader =
        "import json, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "z.extractall(sys.argv[2])\n"
        "print(json.dumps([[i.filename, i.create_system, i.flag_bits & 0x800, i.external_attr >> 16, i.compress_type]"
        " for i in z.infolist()]))\n";
    ASSERT_EQ (runProgram ({ "python3", "-c", reader, archive.getFullPathName(), byPython.getFullPathName() }, &output), 0) << output;

    std::set<std::string> expected (std::begin (names), std::end (names));
    expected.insert (configName);
    std::set<std::string> stored;
    const auto entries = juce::JSON::parse (output);
    ASSERT_TRUE (entries.isArray()) << output;
    for (const auto& entry : *entries.getArray())
    {
        const auto name = entry[0].toString().toStdString();
        stored.insert (name);
        EXPECT_EQ ((int) entry[1], 3) << name << ": not marked as made on Unix";
        const bool ascii = std::all_of (name.begin(), name.end(), [] (char c) { return (unsigned char) c < 0x80; });
        EXPECT_TRUE (ascii || (int) entry[2] != 0) << name << ": no UTF-8 flag";
        EXPECT_EQ ((int) entry[3], 0100644) << name;
        EXPECT_EQ ((int) entry[4], 8) << name << ": not deflated";
    }
    EXPECT_EQ (stored, expected);

    for (const auto& unpacked : { byUnzip, byPython })
    {
        SCOPED_TRACE (unpacked.getFileName());
        // The names as the file system holds them, read as bytes (a garbled name need not even
        // be UTF-8).
        std::set<std::string> found;
        const auto folder = unpacked.getFullPathName().toStdString();
        if (auto* directory = ::opendir (folder.c_str()))
        {
            while (const auto* entry = ::readdir (directory))
            {
                const std::string name (entry->d_name);
                if (name == "." || name == "..")
                    continue;
                found.insert (name);
                // unzip gives each file the mode stored with it (python3 leaves modes to the umask).
                struct stat info {};
                EXPECT_EQ (::stat ((folder + "/" + name).c_str(), &info), 0) << name;
                if (unpacked == byUnzip)
                {
                    EXPECT_EQ (info.st_mode & 07777, 0644u) << name;
                }
            }
            ::closedir (directory);
        }
        ASSERT_EQ (found, expected);

        const auto result = zentrel::model::ConfigurationReader::readFile (unpacked.getChildFile (juce::String::fromUTF8 (configName.c_str())));
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.missingFiles, 0);
        ASSERT_EQ (result.show.pages.size(), 1u);
        ASSERT_EQ (result.show.pages[0].slots.size(), (size_t) sources.size());
        for (int i = 0; i < sources.size(); ++i)
        {
            const juce::File copy (result.show.pages[0].slots[(size_t) i].filePath);
            EXPECT_EQ (copy.getParentDirectory(), unpacked);
            EXPECT_EQ (copy.getFileName().toStdString(), names[i]);
            EXPECT_TRUE (copy.hasIdenticalContentTo (sources[i])) << copy.getFullPathName();
        }
    }
}

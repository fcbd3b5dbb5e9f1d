#include "LumbrexTestSupport.h"

#include "lumbrex/ConfigMedia.h"
#include "lumbrex/MediaPaths.h"
#include "lumbrex/NewFiles.h"
#include "lumbrex/ZipArchive.h"

#include <fcntl.h>
#include <optional>
#include <sys/file.h>

using namespace lumbrex;
using namespace lumbrex::test;

TEST (LumbrexNames, FileNamesOfWindowsAndLocalPathsAndClashNames)
{
    EXPECT_EQ (fileNameOf ("C:\\Shows\\Audio\\intro.wav"), "intro.wav");
    EXPECT_EQ (fileNameOf ("/srv/show/intro.wav"), "intro.wav");
    EXPECT_EQ (fileNameOf ("D:\\mixed/dir\\a b.mp3"), "a b.mp3");
    EXPECT_EQ (fileNameOf ("C:\\Music\\"), "");

    for (const char* bad : { "", ".", ".." })
        EXPECT_FALSE (isUsableFileName (bad)) << bad;
    EXPECT_TRUE (isUsableFileName ("..hidden.wav"));

    EXPECT_EQ (clashName ("song.wav", 1765000123456), "song_123456.wav");
    EXPECT_EQ (clashName ("README", 1000001), "README_000001");

    // Name and extension split as the framework splits a file name: the extension from the last
    // dot on, the base before it, unless that dot is the first character (then the base is the
    // whole name, and the extension is too).
    struct Case { const char* name; const char* base; const char* extension; const char* clash; };
    const Case cases[] = {
        { "Gala.final.json", "Gala.final", ".json", "Gala.final_000007.json" },
        { "a.b.wav",         "a.b",        ".wav",  "a.b_000007.wav" },
        { "noext",           "noext",      "",      "noext_000007" },
        { ".show",           ".show",      ".show", ".show_000007.show" },
        { ".hidden.wav",     ".hidden",    ".wav",  ".hidden_000007.wav" },
        { "..x",             ".",          ".x",    "._000007.x" },
        { "..hidden.wav",    "..hidden",   ".wav",  "..hidden_000007.wav" },
        { "take.",           "take",       ".",     "take_000007." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (baseNameOf (c.name), juce::String (c.base));
        EXPECT_EQ (extensionOf (c.name), juce::String (c.extension));
        EXPECT_EQ (clashName (c.name, 7), juce::String (c.clash));
        const auto asFile = juce::File ("/export").getChildFile (c.name);
        EXPECT_EQ (asFile.getFileNameWithoutExtension(), juce::String (c.base));
        EXPECT_EQ (asFile.getFileExtension(), juce::String (c.extension));
    }
}

class LumbrexFiles : public LumbrexTest {};

TEST_F (LumbrexFiles, FreeTargetsRetestEveryClashName)
{
    const auto folder = temp.file ("dest");
    folder.createDirectory();
    EXPECT_EQ (findFreeTarget (folder, "song.wav"), folder.getChildFile ("song.wav"));
    EXPECT_EQ (findFreeTarget (folder, ".."), juce::File());
    EXPECT_EQ (findFreeTarget (juce::File(), "song.wav"), juce::File());

    // Take the name and every clash name of the next seconds: the search must go past them all.
    folder.getChildFile ("song.wav").create();
    const auto now = juce::Time::currentTimeMillis();
    juce::StringArray taken;
    for (int k = 0; k < 3000; ++k)
    {
        const auto name = clashName ("song.wav", now + k);
        folder.getChildFile (name).create();
        taken.add (name);
    }
    const auto target = findFreeTarget (folder, "song.wav");
    ASSERT_NE (target, juce::File());
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (taken.contains (target.getFileName()));
    EXPECT_TRUE (target.getFileName().matchesWildcard ("song_??????.wav", false));
}

TEST_F (LumbrexFiles, FindsMediaOnlyAtTheirFullPathAndOnlyPlainFiles)
{
    const auto local = temp.file ("show/Audio/intro.wav");
    local.getParentDirectory().createDirectory();
    local.replaceWithText ("intro");

    EXPECT_EQ (resolveMediaSource (local.getFullPathName()), local);
    EXPECT_EQ (resolveMediaSource ("C:\\Shows\\Audio\\intro.wav"), juce::File());
    EXPECT_EQ (resolveMediaSource ("Audio/intro.wav"), juce::File());
    EXPECT_EQ (resolveMediaSource (""), juce::File());
    EXPECT_EQ (resolveMediaSource (local.getParentDirectory().getFullPathName()), juce::File());

    const auto pipe = temp.file ("show/pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (resolveMediaSource (pipe.getFullPathName()), juce::File());
}

TEST_F (LumbrexFiles, AcceptsOnlyShowFiles)
{
    struct Case { const char* content; bool valid; };
    const Case cases[] = {
        { "{\"pages\": [{\"slots\": []}]}", true },
        { "{\"pages\": [{\"slots\": []}, 5, {\"slots\": 3}]}", true },
        { "{\"pages\": []}", false },
        { "{\"pages\": [{\"name\": \"x\"}]}", false },
        { "{\"pages\": [{\"slots\": {}}]}", false },
        { "{\"pages\": {}}", false },
        { "[{\"pages\": []}]", false },
        { "{\"pages\": [{\"slots\": [", false },
        { "", false },
        // Text the framework's parser would overflow or recurse too deep on is no show file.
        { "{\"pages\": [{\"slots\": [1111111111111111111111]}]}", false },
        { "{\"pages\": [{\"slots\": [1e99999]}]}", false },
        { "{\"pages\": [{\"slots\": [], \"x\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}]}", false },
        { "{\"pages\": [{\"name\": \"1111111111111111111111\", \"slots\": [12.5e3]}]}", true },
        // The parser takes what follows a minus sign for a digit, reading past the text's end.
        { "{\"pages\": [{\"slots\": []}], \"x\": -", false },
        { "{\"pages\": [{\"slots\": [- 5, -1e-3]}]}", true },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const auto file = temp.file ("case" + juce::String (n++) + ".json");
        file.replaceWithText (c.content);
        EXPECT_EQ (isValidConfigFile (file), c.valid) << c.content;
    }
    // A lone lead byte at the end is no UTF-8: the file reads in the Windows code page, as the
    // framework reads it, and is not read past its end.
    const auto badUtf8 = temp.file ("bad-utf8.json");
    const char bytes[] = { '{', '"', 'p', 'a', 'g', 'e', 's', '"', ':', '[', '{', '"', 's', 'l', 'o', 't', 's', '"', ':', '[', ']', '}', ']', '}', ' ', '\xf5' };
    badUtf8.replaceWithData (bytes, sizeof (bytes));
    EXPECT_TRUE (isValidConfigFile (badUtf8));

    // Nesting deep enough to overflow the stack of the framework's parser is refused also where it
    // hides from a check that reads the bytes differently from the parser: behind a single-quoted
    // double quote (the parser takes single-quoted strings), or written as the over-long two-byte
    // form of '[' (which the framework decodes as '[').
    std::string deep;
    for (int i = 0; i < 300000; ++i) deep += "[";
    std::string overlong;
    for (int i = 0; i < 300000; ++i) overlong += "\xc1\x9b";
    const std::string hidden[] = {
        "{\"pages\": [{\"slots\": []}], \"x\": ['\"', " + deep + ", '\"']}",
        "{\"pages\": [{\"slots\": []}], \"x\": [" + overlong + "]}",
    };
    for (const auto& text : hidden)
    {
        const auto file = temp.file ("hidden.json");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        EXPECT_FALSE (isValidConfigFile (file)) << text.substr (0, 40);
        juce::StringArray paths;
        EXPECT_NE (collectReferencedMedia (file, paths), MediaListResult::ok);
    }
    // A single-quoted text is a value like any other: brackets inside it are no nesting.
    const auto quoted = temp.file ("quoted.json");
    quoted.replaceWithText ("{\"pages\": [{\"slots\": [], \"x\": 'a \" [[['}]}");
    EXPECT_TRUE (isValidConfigFile (quoted));

    EXPECT_FALSE (isValidConfigFile (temp.folder));
    EXPECT_FALSE (isValidConfigFile (temp.file ("missing.json")));
}

TEST_F (LumbrexFiles, ListsEveryReferencedFileOnceInOrder)
{
    const auto config = temp.file ("show.json");
    auto slotWithoutFile = fileSlot ("C:\\Music\\ignored.wav");
    slotWithoutFile.getDynamicObject()->setProperty ("hasFile", false);
    auto playlistWithFile = playlistSlot ({ "C:\\Music\\p1.wav" });
    playlistWithFile.getDynamicObject()->setProperty ("hasFile", true);
    playlistWithFile.getDynamicObject()->setProperty ("filePath", "C:\\Music\\notlisted.wav");

    ASSERT_TRUE (writeJson (config, show ({
        page ("One", { fileSlot ("C:\\Music\\a.wav", "..\\Music\\a.wav"),
                       playlistSlot ({ "C:\\Music\\b.wav", "C:\\Music\\c.wav", "C:\\Music\\b.wav", "" }),
                       fileSlot ("C:\\Music\\c.wav"),
                       fileSlot ("c:\\music\\a.wav"),
                       slotWithoutFile, playlistWithFile, fileSlot (""), juce::var (3),
                       object ({ { "slotMode", 1 } }),
                       array ({ object ({ { "hasFile", true }, { "filePath", "C:\\Music\\in-array.wav" } }) }) }),
        juce::var ("broken page"),
        object ({ { "name", "no slots" } }),
        object ({ { "slots", "not an array" } }),
        juce::var (juce::Array<juce::var> { juce::var (1), juce::var ("[") }),
    })));

    juce::StringArray paths { "kept" };
    ASSERT_EQ (collectReferencedMedia (config, paths), MediaListResult::ok);
    EXPECT_EQ (paths, juce::StringArray ({ "C:\\Music\\a.wav", "C:\\Music\\b.wav", "C:\\Music\\c.wav",
                                          "c:\\music\\a.wav", "C:\\Music\\p1.wav" }));

    const auto log = debugLog();
    EXPECT_TRUE (log.contains ("    Skipped duplicate playlist item: C:\\Music\\b.wav"));
    EXPECT_TRUE (log.contains ("  Skipped duplicate file: C:\\Music\\c.wav"));
    EXPECT_TRUE (log.contains ("has no file (hasFile=false)"));
    EXPECT_TRUE (log.contains ("has empty 'filePath' property"));
    EXPECT_TRUE (log.contains ("  Slot 7 is not an object"));
    // An array is no slot either, whatever it holds.
    EXPECT_TRUE (debugMessages().contains ("  Slot 9 is not an object"));
    EXPECT_FALSE (log.contains ("  Slot 9 has no file"));
    EXPECT_TRUE (log.contains ("is playlist but has no 'playlistItems' property"));
    EXPECT_TRUE (log.contains ("Page 1 is not an object"));
    EXPECT_TRUE (log.contains ("Page 2 has no 'slots' property"));
    EXPECT_TRUE (log.contains ("Page 3 slots is not an array"));
    EXPECT_TRUE (log.contains ("Page 4 is not an object")) << "an array is no page";
    EXPECT_TRUE (log.contains ("=== Extraction complete: 5 unique files found"));

    // Failures leave the list as it was.
    for (const char* content : { "[1, 2]", "{\"name\": 1}", "{\"pages\": 4}" })
    {
        const auto bad = temp.file ("bad.json");
        bad.replaceWithText (content);
        EXPECT_EQ (collectReferencedMedia (bad, paths), MediaListResult::failed) << content;
        EXPECT_EQ (paths.size(), 5);
    }
    EXPECT_EQ (collectReferencedMedia (temp.file ("missing.json"), paths), MediaListResult::failed);
}

// "slotMode" and "hasFile" convert as the framework's var converts them, except that a number
// beyond the int range is the nearest int, as Zentrel reads it, where the framework's conversion
// wraps around or is undefined.
TEST_F (LumbrexFiles, SlotModeAndHasFileConvertAsTheFrameworkConvertsThem)
{
    struct Row { juce::var slotMode, hasFile; std::optional<bool> playlist {}, withFile {}; };
    const Row rows[] = {
        { 1, true }, { "1", true }, { 1.7, true }, { " 1.9x", true }, { true, true }, { "Playlist", true },
        { 0, "yes" }, { 0, "YES" }, { 0, "0.5" }, { 0, "true" }, { 0, "no" }, { 0, 0.5 },
        { object ({}), object ({}) }, { array ({ 1 }), array ({ 1 }) }, { juce::var(), juce::var() },
        { "-2147483648", "-2147483648" }, { "+1", "+0" },
        { (juce::int64) 4294967297LL, "4294967297", false, true },
        { 1e300, -1e300, false }, { -1e300, 1e-300, false },
    };
    juce::Array<juce::var> slots;
    juce::StringArray expected;
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto& r = rows[i];
        const auto file = "/files/" + juce::String (i) + ".wav", item = "/items/" + juce::String (i) + ".wav";
        slots.add (object ({ { "slotMode", r.slotMode }, { "hasFile", r.hasFile }, { "filePath", file },
                             { "playlistItems", array ({ object ({ { "filePath", item } }) }) } }));
        const bool playlist = r.playlist ? *r.playlist : (int) r.slotMode == 1;
        const bool withFile = r.withFile ? *r.withFile : (bool) r.hasFile;
        if (playlist)
            expected.add (item);
        else if (withFile)
            expected.add (file);
    }
    const auto config = temp.file ("show.json");
    ASSERT_TRUE (writeJson (config, object ({ { "pages", array ({ object ({ { "slots", juce::var (slots) } }) }) } })));

    juce::StringArray paths;
    ASSERT_EQ (collectReferencedMedia (config, paths), MediaListResult::ok);
    EXPECT_EQ (paths.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST_F (LumbrexFiles, RewritesPathsOfWrittenCopiesOnlyWithCrLfLineEnds)
{
    const auto exportFolder = temp.file ("export");
    exportFolder.createDirectory();
    const auto config = temp.file ("src/Show.json");
    auto playlistWithoutItems = object ({ { "hasFile", false }, { "slotMode", 1 } });
    ASSERT_TRUE (writeJson (config, show ({ page ("One", {
        fileSlot ("C:\\Shows\\Audio\\intro.wav"),
        fileSlot ("C:\\Shows\\Other\\intro.wav", "Other\\intro.wav"),
        fileSlot ("C:\\Shows\\missing.wav", "missing.wav"),
        playlistSlot ({ "C:\\Shows\\Audio\\intro.wav", "C:\\Shows\\missing.wav" }),
        playlistWithoutItems }) })));
    // Lone line feeds in the source: the copy must have CR LF.
    config.replaceWithText (config.loadFileAsString(), false, false, "\n");
    ASSERT_FALSE (config.loadFileAsString().contains ("\r\n"));

    // In media-list order, which is not the order of the texts.
    const PathMapping written {
        { "C:\\Shows\\Other\\intro.wav", exportFolder.getChildFile ("intro_123456.wav") },
        { "C:\\Shows\\Audio\\intro.wav", exportFolder.getChildFile ("intro.wav") },
    };

    const auto output = copyAndUpdateConfigFile (config, exportFolder, written);
    ASSERT_EQ (output, exportFolder.getChildFile ("Show.json"));
    const auto mappingLines = debugMessages();
    const int other = mappingLines.indexOf ("Path mapping: C:\\Shows\\Other\\intro.wav -> " + written[0].second.getFullPathName());
    const int audio = mappingLines.indexOf ("Path mapping: C:\\Shows\\Audio\\intro.wav -> " + written[1].second.getFullPathName());
    ASSERT_GE (other, 0);
    EXPECT_GT (audio, other);
    const auto text = output.loadFileAsString();
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto root = juce::JSON::parse (text);
    const auto slots = root["pages"][0]["slots"];
    EXPECT_EQ (slots[0]["filePath"].toString(), exportFolder.getChildFile ("intro.wav").getFullPathName());
    EXPECT_EQ (slots[0]["relativeFilePath"].toString(), "intro.wav");
    // A key the slot lacked is added after its others.
    const auto& firstSlotProperties = slots[0].getDynamicObject()->getProperties();
    EXPECT_EQ (firstSlotProperties.getName (firstSlotProperties.size() - 1).toString(), "relativeFilePath");
    EXPECT_EQ (slots[1]["relativeFilePath"].toString(), "intro_123456.wav");
    EXPECT_EQ (slots[2]["filePath"].toString(), "C:\\Shows\\missing.wav");
    EXPECT_EQ (slots[2]["relativeFilePath"].toString(), "missing.wav");
    EXPECT_EQ (slots[3]["playlistItems"][0]["relativeFilePath"].toString(), "intro.wav");
    EXPECT_EQ (slots[3]["playlistItems"][1]["filePath"].toString(), "C:\\Shows\\missing.wav");
    EXPECT_FALSE (slots[4].getDynamicObject()->hasProperty ("playlistItems"));
    EXPECT_EQ (root["pages"][0]["standardColour"].toString(), "ff1e3a8a");

    // A second rewrite into the same folder takes a clash name and leaves the first alone.
    const auto second = copyAndUpdateConfigFile (config, exportFolder, written);
    EXPECT_TRUE (second.getFileName().matchesWildcard ("Show_??????.json", false));
    EXPECT_EQ (output.loadFileAsString(), text);

    // Nothing is written for a document that is not a show, nor into a folder that is not one.
    // A document that is an array is no object, whatever it holds.
    const auto bad = temp.file ("bad.json");
    bad.replaceWithText ("{\"pages\": 1}");
    EXPECT_EQ (copyAndUpdateConfigFile (bad, exportFolder, written), juce::File());
    EXPECT_TRUE (debugMessages().contains ("Pages array is not valid!"));
    bad.replaceWithText ("[{\"pages\": [{\"slots\": []}]}]");
    EXPECT_FALSE (debugMessages().contains ("Failed to parse config JSON!"));
    EXPECT_EQ (copyAndUpdateConfigFile (bad, exportFolder, written), juce::File());
    EXPECT_TRUE (debugMessages().contains ("Failed to parse config JSON!"));
    const auto notAFolder = temp.file ("plainfile");
    notAFolder.replaceWithText ("x");
    EXPECT_EQ (copyAndUpdateConfigFile (config, notAFolder, written), juce::File());
    EXPECT_TRUE (debugLog().contains ("Failed to write updated config!"));
}

// A character beyond U+FFFF stands in a show as an escaped surrogate pair (as Zentrel writes
// it): it reads as that character, in a media path and in the rewritten show, and a lone escaped
// surrogate reads as one '?'. An escaped backslash before "u" stays the text it spells.
TEST_F (LumbrexFiles, EscapedSurrogatePairsReadAsTheirCharacters)
{
    struct Case { const char* what; const char* spelled; const char* reads; };
    const Case cases[] = {
        { "an escaped pair",                     "\\ud83d\\ude00",          "\xf0\x9f\x98\x80" },
        { "an escaped pair in capitals",         "Hi \\uD83D\\uDE00!",      "Hi \xf0\x9f\x98\x80!" },
        { "raw UTF-8",                           "\xf0\x9f\x98\x80",        "\xf0\x9f\x98\x80" },
        { "a lone escaped high surrogate",       "a\\ud83db",               "a?b" },
        { "a lone escaped low surrogate",        "a\\ude00b",               "a?b" },
        { "a low surrogate before a high one",   "\\ude00\\ud83d",          "??" },
        { "a high surrogate before a pair",      "\\ud83d\\ud83d\\ude00",   "?\xf0\x9f\x98\x80" },
        { "an escaped backslash before uD83D",   "\\\\uD83D\\\\uDE00",      "\\uD83D\\uDE00" },
        { "an escaped backslash before a pair",  "\\\\\\ud83d\\ude00",      "\\\xf0\x9f\x98\x80" },
        { "a raw encoded surrogate",             "\xed\xa0\xbd!",           "??" "?!" },
    };
    const auto exportFolder = temp.file ("export");
    exportFolder.createDirectory();
    const auto config = temp.file ("show.json");
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string quoted = std::string ("\"") + c.spelled + "\"";
        const auto text = R"({"pages": [{"name": "P", "slots": [
                { "hasFile": true, "slotMode": 0, "filePath": "/m/)" + std::string (c.spelled) + R"(.wav", "customTitle": )" + quoted + R"( } ]}]})";
        ASSERT_TRUE (config.replaceWithData (text.data(), text.size()));
        const auto reads = juce::String::fromUTF8 (c.reads);
        const auto path = "/m/" + reads + ".wav";

        EXPECT_TRUE (isValidConfigFile (config));
        juce::StringArray paths;
        ASSERT_EQ (collectReferencedMedia (config, paths), MediaListResult::ok);
        EXPECT_EQ (paths, juce::StringArray (path));

        // The rewritten show spells the title as the framework writes the text read.
        const auto copy = exportFolder.getChildFile ("copy" + juce::String (n++) + ".wav");
        const auto output = copyAndUpdateConfigFile (config, exportFolder, { { path, copy } });
        ASSERT_NE (output, juce::File());
        const auto rewritten = output.loadFileAsString();
        EXPECT_TRUE (rewritten.contains ("\"customTitle\": " + juce::JSON::toString (reads))) << rewritten;
        EXPECT_TRUE (rewritten.contains ("\"filePath\": " + juce::JSON::toString (copy.getFullPathName()))) << rewritten;
        output.deleteFile();
    }

    // A show as Zentrel writes it, with an emoji in a title and in a media file's name: the file is
    // found, and the exported show names its copy and keeps the title.
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");
    const auto media = temp.file ("Audio/Intro " + emoji + ".wav");
    media.getParentDirectory().createDirectory();
    ASSERT_TRUE (media.replaceWithText ("RIFF"));
    auto slot = fileSlot (media.getFullPathName());
    slot.getDynamicObject()->setProperty ("customTitle", emoji + " Opening");
    ASSERT_TRUE (writeJson (config, show ({ page ("Act " + emoji, { slot, playlistSlot ({ media.getFullPathName() }) }) })));
    ASSERT_TRUE (config.loadFileAsString().contains ("Intro \\ud83d\\ude00.wav"));

    juce::StringArray paths;
    ASSERT_EQ (collectReferencedMedia (config, paths), MediaListResult::ok);
    ASSERT_EQ (paths, juce::StringArray (media.getFullPathName()));
    EXPECT_TRUE (juce::File (paths[0]).existsAsFile());
    const auto copy = exportFolder.getChildFile ("Intro " + emoji + ".wav");
    const auto output = copyAndUpdateConfigFile (config, exportFolder, { { paths[0], copy } });
    ASSERT_NE (output, juce::File());
    ASSERT_EQ (collectReferencedMedia (output, paths), MediaListResult::ok);
    EXPECT_EQ (paths, juce::StringArray (copy.getFullPathName()));
    const auto rewritten = output.loadFileAsString();
    EXPECT_TRUE (rewritten.contains ("\"customTitle\": \"\\ud83d\\ude00 Opening\""));
    EXPECT_TRUE (rewritten.contains ("\"name\": \"Act \\ud83d\\ude00\""));
    EXPECT_TRUE (rewritten.contains ("\"relativeFilePath\": \"Intro \\ud83d\\ude00.wav\""));
}

TEST_F (LumbrexFiles, ArchiveNamesAndLeftoverArchives)
{
    const auto destination = temp.file ("dest");
    destination.createDirectory();
    EXPECT_EQ (chooseZipPath (destination, "Gala.final.json").getFileName(), "Gala.final.zip");

    // A leftover file of the archive's name is never appended to.
    const auto leftover = destination.getChildFile ("Show.zip");
    leftover.replaceWithText ("not an archive");
    const auto zip = chooseZipPath (destination, "Show.json");
    EXPECT_TRUE (zip.getFileName().matchesWildcard ("Show_??????.zip", false));
    EXPECT_TRUE (debugLog().contains ("ZIP file already exists: "));
    EXPECT_TRUE (debugLog().contains ("Using new name: "));

    const auto folder = temp.file ("work");
    folder.createDirectory();
    EXPECT_FALSE (createZipFile (folder, zip));
    EXPECT_TRUE (debugLog().contains ("No files found to zip!"));

    folder.getChildFile ("a.txt").replaceWithText ("alpha");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/inner.txt").replaceWithText ("inner");
    ASSERT_TRUE (createZipFile (folder, leftover.getSiblingFile ("Direct.zip")));
    juce::ZipFile archive (leftover.getSiblingFile ("Direct.zip"));
    ASSERT_EQ (archive.getNumEntries(), 1);
    EXPECT_EQ (archive.getEntry (0)->filename, "a.txt");

    // An archive that cannot be written is reported and leaves no file behind.
    EXPECT_FALSE (createZipFile (folder, temp.file ("no such folder/x.zip")));
    EXPECT_FALSE (temp.file ("no such folder").exists());
    EXPECT_EQ (leftover.loadFileAsString(), "not an archive");
}

// Each way an export creates a file, against each kind of entry that may already have the name
// (also one put there after the name was chosen): nothing is replaced or written through.
TEST_F (LumbrexFiles, ExportFilesAreNeverWrittenOverOrThroughWhatHasTheirName)
{
    const auto outside = temp.file ("outside");
    outside.createDirectory();
    const auto outsideFile = outside.getChildFile ("kept.txt");
    outsideFile.replaceWithText ("not the export's");
    const auto source = temp.file ("source.wav");
    source.replaceWithText ("media bytes");
    const auto work = temp.file ("work");
    work.createDirectory();
    work.getChildFile ("a.txt").replaceWithText ("alpha");

    const auto folder = temp.file ("dest");
    folder.createDirectory();
    auto link = [&folder] (const char* name, const juce::File& to)
    {
        EXPECT_EQ (::symlink (to.getFullPathName().toRawUTF8(), folder.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    };
    link ("dangling", outside.getChildFile ("made.txt"));
    link ("to-file", outsideFile);
    link ("to-folder", outside);
    folder.getChildFile ("plain").replaceWithText ("old");
    folder.getChildFile ("folder").createDirectory();
    const juce::StringArray taken { "dangling", "to-file", "to-folder", "plain", "folder" };

    struct Writer
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
    };
    const Writer writers[] = {
        { "media copy", [&] (const juce::File& target) { return copyToNewFile (source, target); } },
        { "rewritten show", [] (const juce::File& target) { return writeTextWithCrLf (target, "{}\n"); } },
        { "archive", [&] (const juce::File& target) { return createZipFile (work, target); } },
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.name);
        for (const auto& name : taken)
        {
            const auto target = folder.getChildFile (name);
            EXPECT_TRUE (nameIsTaken (target)) << name;
            EXPECT_FALSE (writer.write (target)) << name;
        }

        // A free name is written as a plain new file.
        const auto fresh = folder.getChildFile (juce::String ("fresh ") + writer.name);
        EXPECT_FALSE (nameIsTaken (fresh));
        ASSERT_TRUE (writer.write (fresh));
        EXPECT_TRUE (fresh.existsAsFile());
        EXPECT_FALSE (fresh.isSymbolicLink());
        EXPECT_GT (fresh.getSize(), 0);
    }

    // Outside, nothing was made or changed; inside, every taken name is as it was, and no
    // temporary file is left.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (outsideFile.loadFileAsString(), "not the export's");
    for (const char* name : { "dangling", "to-file", "to-folder" })
        EXPECT_TRUE (folder.getChildFile (name).isSymbolicLink()) << name;
    EXPECT_EQ (folder.getChildFile ("plain").loadFileAsString(), "old");
    EXPECT_EQ (folder.getChildFile ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
    EXPECT_TRUE (folder.getChildFile ("fresh media copy").hasIdenticalContentTo (source));
    EXPECT_EQ (folder.getChildFile ("fresh rewritten show").loadFileAsString(), "{}\r\n");
    EXPECT_EQ (juce::ZipFile (folder.getChildFile ("fresh archive")).getNumEntries(), 1);
}

TEST_F (LumbrexFiles, AWriteThatBreaksOffLeavesNothing)
{
    const auto folder = temp.file ("dest");
    folder.createDirectory();
    auto failing = [] (juce::OutputStream& out) { out.writeText ("partial", false, false, nullptr); return false; };
    EXPECT_FALSE (writeNewFileAtomically (folder.getChildFile ("atomic"), failing));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A source that cannot be read is no copy either.
    EXPECT_FALSE (copyToNewFile (temp.file ("no such.wav"), folder.getChildFile ("copy.wav")));
    EXPECT_FALSE (nameIsTaken (folder.getChildFile ("copy.wav")));
}

// A run removes the partial files that killed runs left in its destination, however young, and
// nothing else: not those a run is writing now, not links or folders, not other programs' files.
TEST_F (LumbrexFiles, OnlyPartialFilesThatNobodyHoldsAreRemoved)
{
    const auto folder = temp.file ("dest");
    folder.createDirectory();
    const auto outside = temp.file ("outside.txt");
    outside.replaceWithText ("x");

    enum Kind { file, held, link, subfolder };
    struct Case { const char* name; Kind kind; bool removed; };
    const Case cases[] = {
        { ".song.wav.lumbrex-part-3f2a9c01d4e5b6a7", file, true },       // a killed run's copy
        { ".Show.zip.lumbrex-part-0000000000000001", file, true },       // a killed run's archive
        { ".my show.json.lumbrex-part-ffffffffffffffff", file, true },
        { ".song.wav.lumbrex-part-3f2a9c01d4e5b6a8", held, false },      // a run is writing it now
        { ".song.wav.lumbrex-part-3f2a9c01d4e5b6a9", link, false },
        { ".song.wav.lumbrex-part-3f2a9c01d4e5b6aa", subfolder, false },
        { ".song.wav.lumbrex-part-3F2A9C01D4E5B6A7", file, false },
        { ".song.wav.lumbrex-part-3f2a9c01d4e5b6a", file, false },       // fewer digits than we write
        { ".song.wav.lumbrex-part-3f2a9c01d4e5b6a7f", file, false },     // more
        { "song.wav.lumbrex-part-3f2a9c01d4e5b6a7", file, false },
        { "..lumbrex-part-3f2a9c01d4e5b6a7", file, false },
        { ".song.wav.tmp3f2a9c01", file, false },                        // another program's
        { "song.wav", file, false },
    };
    std::vector<int> locks;
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        if (c.kind == file || c.kind == held)
            ASSERT_TRUE (f.replaceWithText ("half a copy"));
        else if (c.kind == subfolder)
            ASSERT_TRUE (f.createDirectory());
        else
            ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
        if (c.kind == held)
        {
            // As a run holds the file it writes.
            locks.push_back (::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC));
            ASSERT_EQ (::flock (locks.back(), LOCK_EX), 0);
        }
    }

    const auto removed = removeLeftPartialFiles (folder);
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.removed, ! nameIsTaken (folder.getChildFile (c.name))) << c.name;
        EXPECT_EQ (c.removed, removed.contains (folder.getChildFile (c.name))) << c.name;
    }
    EXPECT_TRUE (outside.existsAsFile());
    for (auto fd : locks)
        ::close (fd);

    // The partial file of a write names its target, and the write leaves nothing else behind.
    juce::String seen;
    ASSERT_TRUE (writeNewFileAtomically (folder.getChildFile ("new.wav"), [&] (juce::OutputStream& out)
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".new.wav.lumbrex-part-*"))
            seen = f.getFileName();
        // Held while it is written: a run starting now leaves it alone.
        EXPECT_FALSE (removeLeftPartialFiles (folder).contains (folder.getChildFile (seen)));
        EXPECT_TRUE (nameIsTaken (folder.getChildFile (seen)));
        return out.writeText ("data", false, false, nullptr);
    }));
    EXPECT_TRUE (seen.matchesWildcard (".new.wav.lumbrex-part-????????????????", false)) << seen;
    EXPECT_FALSE (nameIsTaken (folder.getChildFile (seen)));
    EXPECT_EQ (folder.getChildFile ("new.wav").loadFileAsString(), "data");
}

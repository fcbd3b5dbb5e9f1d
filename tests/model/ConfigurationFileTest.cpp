#include "model/ConfigurationFile.h"
#include "app/SlotPaletteEntries.h"
#include "model/JsonValues.h"
#include "model/AtomicFile.h"
#include "model/MediaPathResolver.h"
#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentrel::model;
using TempFolder = zentrel::test::PrivateTempFolder;

namespace
{
    juce::Result save (const juce::File& file, const ShowDocument& show, const zentrel::test::ConfigLists& lists = {})
    {
        return ConfigurationWriter::saveConfiguration (file, show, lists.oscHosts, lists.midiDevices, lists.mqttBrokers);
    }

    juce::var parseFile (const juce::File& file)
    {
        juce::var v;
        juce::String error;
        EXPECT_TRUE (json::parse (file.loadFileAsString(), v, error)) << error;
        return v;
    }

    const juce::var& at (const juce::var& v, const char* key) { return json::get (v, key); }
}

TEST (ConfigurationFile, RoundTripGivesTheSameDocument)
{
    TempFolder temp;
    auto show = zentrel::test::makeShow (temp.folder, 3, 4, 5);
    // A slot whose file has gone keeps its reference.
    show.pages[0].slots[1].filePath.clear();
    show.pages[0].slots[1].setMissingFile (temp.file ("Audio/gone.wav").getFullPathName());
    auto lists = zentrel::test::makeConfigLists();

    auto first = temp.file ("show.json");
    ASSERT_TRUE (save (first, show, lists).wasOk());

    auto read = ConfigurationReader::readFile (first);
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_EQ (1, read.missingFiles);
    EXPECT_FALSE (read.pathsCorrected);
    EXPECT_EQ (show.currentPage, read.show.currentPage);
    ASSERT_EQ (show.pages.size(), read.show.pages.size());
    for (size_t p = 0; p < show.pages.size(); ++p)
    {
        EXPECT_EQ (show.pages[p].name, read.show.pages[p].name);
        EXPECT_EQ (show.pages[p].standardColour, read.show.pages[p].standardColour);
        ASSERT_EQ (show.pages[p].slots.size(), read.show.pages[p].slots.size());
        for (size_t s = 0; s < show.pages[p].slots.size(); ++s)
        {
            auto expected = show.pages[p].slots[s];
            if (expected.slotMode == SlotMode::Scene)
            {
                // Scene slots store neither fades nor markers.
                expected.useFadeIn = expected.useFadeOut = false;
                expected.messageMarkers.clear();
            }
            EXPECT_TRUE (expected.sameRecord (read.show.pages[p].slots[s])) << "page " << p << " slot " << s;
        }
    }

    // Writing what was read gives the same JSON values.
    auto second = temp.file ("again.json");
    ASSERT_TRUE (save (second, read.show, lists).wasOk());
    EXPECT_EQ (juce::JSON::toString (parseFile (first)), juce::JSON::toString (parseFile (second)));
    EXPECT_EQ (first.loadFileAsString(), second.loadFileAsString());
}

TEST (ConfigurationFile, WriterKeysFollowTheFormat)
{
    TempFolder temp;
    ShowDocument show;
    auto page = PageData::make (2, 2, "Main", 0xff1e3a8a);
    page.slots[0].setFilePath (zentrel::test::makeMediaFile (temp.file ("Audio/a.wav")).getFullPathName());
    page.slots[0].setCustomTitle ("Opening");
    page.slots[1].slotMode = SlotMode::Playlist;
    page.slots[2].slotMode = SlotMode::Scene;
    page.slots[2].messageMarkers.push_back ({});
    page.slots[3].setCustomTitle ("Named but empty");
    show.pages.push_back (page);

    auto file = temp.file ("show.json");
    ASSERT_TRUE (save (file, show, zentrel::test::makeConfigLists()).wasOk());
    ASSERT_TRUE (save (file, show, zentrel::test::makeConfigLists()).wasOk()) << "a second save replaces, never appends";
    auto doc = parseFile (file);

    auto& p = at (doc, "pages")[0];
    EXPECT_EQ ("ff1e3a8a", at (p, "standardColour").toString());
    auto& slots = at (p, "slots");
    ASSERT_EQ (4, slots.size());

    auto& withFile = slots[0];
    EXPECT_TRUE ((bool) at (withFile, "hasFile"));
    EXPECT_EQ ("Audio/a.wav", at (withFile, "relativeFilePath").toString());
    EXPECT_EQ ("Opening", at (withFile, "customTitle").toString());
    EXPECT_FALSE (json::has (withFile, "messageMarkers"));

    auto& playlist = slots[1];
    EXPECT_FALSE ((bool) at (playlist, "hasFile"));
    EXPECT_FALSE (json::has (playlist, "filePath"));
    EXPECT_TRUE (at (playlist, "playlistItems").isArray());
    EXPECT_EQ (0, at (playlist, "playlistItems").size());
    EXPECT_FALSE (json::has (playlist, "playlistMessageMarkers"));
    EXPECT_EQ (1, (int) at (playlist, "slotMode"));

    auto& scene = slots[2];
    EXPECT_TRUE (at (scene, "sceneMessages").isArray());
    EXPECT_FALSE (json::has (scene, "messageMarkers"));
    EXPECT_FALSE (json::has (scene, "playlistMessageMarkers"));
    EXPECT_FALSE ((bool) at (scene, "useFadeIn"));

    EXPECT_EQ ("Named but empty", at (slots[3], "slotName").toString());
    EXPECT_FALSE (json::has (slots[3], "customTitle"));

    // Only hosts, devices and brokers with configuration messages, and only those messages.
    auto& hosts = at (doc, "oscHosts");
    ASSERT_EQ (1, hosts.size());
    EXPECT_EQ ("Lights", at (hosts[0], "name").toString());
    EXPECT_EQ (2, at (hosts[0], "endpoints").size());
    auto& devices = at (doc, "midiDevices");
    ASSERT_EQ (1, devices.size());
    EXPECT_EQ ("Desk Port 1", at (devices[0], "portIdentifier").toString());
    EXPECT_EQ (-200, (int) at (at (devices[0], "messages")[0], "pitchBendValue"));
    auto& brokers = at (doc, "mqttBrokers");
    ASSERT_EQ (1, brokers.size());
    EXPECT_FALSE (json::has (brokers[0], "configLoadTopic"));
    EXPECT_EQ ("show/unload", at (brokers[0], "configUnloadTopic").toString());

    // The show file is shared: no login in it.
    EXPECT_EQ ("", at (brokers[0], "username").toString());
    EXPECT_EQ ("", at (brokers[0], "password").toString());
    EXPECT_FALSE (file.loadFileAsString().contains ("secret-password"));
}

TEST (ConfigurationFile, MissingFileKeepsItsPathAcrossSaves)
{
    TempFolder temp;
    auto media = zentrel::test::makeMediaFile (temp.file ("Audio/keep.wav"));
    ShowDocument show;
    show.pages.push_back (PageData::make (1, 1, "P", 0xff000000));
    show.pages[0].slots[0].setFilePath (media.getFullPathName());
    auto file = temp.file ("show.json");
    ASSERT_TRUE (save (file, show).wasOk());

    media.deleteFile();
    for (int round = 0; round < 2; ++round)
    {
        auto read = ConfigurationReader::readFile (file);
        ASSERT_TRUE (read.ok);
        auto& slot = read.show.pages[0].slots[0];
        EXPECT_TRUE (slot.missingFile) << "round " << round;
        EXPECT_EQ (media.getFullPathName(), slot.missingFilePath);
        EXPECT_EQ ("keep", slot.title);
        ASSERT_TRUE (save (file, read.show).wasOk());
    }

    // When the file comes back, the slot finds it again.
    zentrel::test::makeMediaFile (media);
    auto read = ConfigurationReader::readFile (file);
    EXPECT_EQ (media.getFullPathName(), read.show.pages[0].slots[0].filePath);
}

TEST (ConfigurationFile, MovedShowFolderFindsItsMediaByRelativePath)
{
    TempFolder temp;
    auto original = temp.file ("Show");
    auto show = zentrel::test::makeShow (original, 2, 2, 5);
    ASSERT_TRUE (save (original.getChildFile ("show.json"), show).wasOk());

    auto moved = temp.file ("Backup/Show");
    moved.getParentDirectory().createDirectory();
    ASSERT_TRUE (original.moveFileTo (moved));

    auto read = ConfigurationReader::readFile (moved.getChildFile ("show.json"));
    ASSERT_TRUE (read.ok);
    EXPECT_EQ (0, read.missingFiles);
    EXPECT_TRUE (read.pathsCorrected);
    for (auto& page : read.show.pages)
        for (auto& slot : page.slots)
        {
            EXPECT_TRUE (slot.filePath.startsWith (moved.getFullPathName())) << slot.filePath;
            EXPECT_TRUE (juce::File (slot.filePath).existsAsFile()) << slot.filePath;
            for (auto& item : slot.playlistItems)
                EXPECT_TRUE (item.filePath.startsWith (moved.getFullPathName())) << item.filePath;
        }
}

TEST (ConfigurationFile, WindowsMadeFileLoadsAndFindsItsMedia)
{
    TempFolder temp;
    auto folder = temp.file ("Show");
    zentrel::test::makeMediaFile (folder.getChildFile ("Audio/Intro Music.wav"));
    zentrel::test::makeMediaFile (folder.getChildFile ("Sub/Deeper/snare.wav"));
    zentrel::test::makeMediaFile (folder.getChildFile ("Sub/Deeper/Kick.WAV"));
    zentrel::test::makeMediaFile (temp.file ("Shared/outside.wav"));

    auto text = R"({
      "currentPage": 0,
      "pages": [ { "name": "Windows", "rows": 2, "cols": 3, "standardColour": "ff336699",
        "slots": [
          { "hasFile": true, "filePath": "C:\\Show\\Audio\\Intro Music.wav",
            "relativeFilePath": "Audio\\Intro Music.wav", "slotColour": "ff112233", "slotMode": 0 },
          { "hasFile": true, "filePath": "D:\\Old\\Place\\snare.wav",
            "relativeFilePath": "..\\Place\\snare.wav", "slotMode": 0 },
          { "hasFile": true, "filePath": "E:\\kick.wav", "relativeFilePath": "E:\\kick.wav" },
          { "hasFile": true, "filePath": "C:\\Elsewhere\\outside.wav",
            "relativeFilePath": "..\\Shared\\outside.wav" },
          { "hasFile": true, "filePath": "C:\\Nowhere\\gone.wav", "customTitle": "Gone but named" },
          { "hasFile": false, "slotName": "Just a name", "slotMode": 1,
            "playlistItems": [ { "filePath": "C:\\Show\\Audio\\Intro Music.wav", "title": "Intro" },
                               { "filePath": "C:\\Nowhere\\lost.wav", "title": "Lost" } ] }
        ] } ],
      "oscHosts": [], "midiDevices": [], "mqttBrokers": [] })";
    auto file = folder.getChildFile ("show.json");
    file.replaceWithText (text);

    auto read = ConfigurationReader::readFile (file);
    ASSERT_TRUE (read.ok) << read.error;
    auto& slots = read.show.pages[0].slots;
    EXPECT_EQ (folder.getChildFile ("Audio/Intro Music.wav").getFullPathName(), slots[0].filePath);
    EXPECT_EQ ("Intro Music", slots[0].title);
    EXPECT_EQ (0xff112233u, slots[0].colour);
    EXPECT_EQ (folder.getChildFile ("Sub/Deeper/snare.wav").getFullPathName(), slots[1].filePath) << "found by name";
    EXPECT_EQ (folder.getChildFile ("Sub/Deeper/Kick.WAV").getFullPathName(), slots[2].filePath) << "letter case differs";
    EXPECT_EQ (temp.file ("Shared/outside.wav").getFullPathName(), slots[3].filePath) << "..\\ steps";
    EXPECT_TRUE (slots[4].missingFile);
    EXPECT_EQ ("Gone but named", slots[4].title);
    EXPECT_EQ ("C:\\Nowhere\\gone.wav", slots[4].missingFilePath);
    EXPECT_EQ ("Just a name", slots[5].title);
    ASSERT_EQ (2u, slots[5].playlistItems.size());
    EXPECT_EQ (slots[0].filePath, slots[5].playlistItems[0].filePath);
    EXPECT_EQ ("C:\\Nowhere\\lost.wav", slots[5].playlistItems[1].filePath) << "kept for the next save";
    EXPECT_TRUE (read.pathsCorrected);
    EXPECT_EQ (1, read.missingFiles);

    // Saved here, the paths are this system's.
    ASSERT_TRUE (save (file, read.show).wasOk());
    auto doc = parseFile (file);
    EXPECT_EQ ("Audio/Intro Music.wav", at (at (at (doc, "pages")[0], "slots")[0], "relativeFilePath").toString());
    EXPECT_EQ ("C:\\Nowhere\\gone.wav", at (at (at (doc, "pages")[0], "slots")[4], "filePath").toString());
}

TEST (ConfigurationFile, NameSearchNeverFollowsFolderLinks)
{
    TempFolder temp;
    auto folder = temp.file ("Show");
    zentrel::test::makeMediaFile (folder.getChildFile ("a/b/target.wav"));
    // A loop: Show/a/loop -> Show.
    ASSERT_EQ (0, ::symlink (folder.getFullPathName().toRawUTF8(), folder.getChildFile ("a/loop").getFullPathName().toRawUTF8()));
    // A file reached only through a link to a folder is not found.
    zentrel::test::makeMediaFile (temp.file ("Outside/only-via-link.wav"));
    ASSERT_EQ (0, ::symlink (temp.file ("Outside").getFullPathName().toRawUTF8(), folder.getChildFile ("link").getFullPathName().toRawUTF8()));

    MediaPathResolver resolver (folder);
    int searches = 0;
    resolver.onSearchStarting = [&] { ++searches; };
    auto found = resolver.resolve ("C:\\x\\target.wav", {});
    EXPECT_TRUE (found.found);
    EXPECT_EQ (folder.getChildFile ("a/b/target.wav").getFullPathName(), found.path);
    EXPECT_FALSE (resolver.resolve ("C:\\x\\only-via-link.wav", {}).found);
    EXPECT_EQ (2, searches);
    EXPECT_TRUE (resolver.indexBuilt());
    EXPECT_EQ (1, resolver.indexedFiles()) << "the index is built once and holds no linked folders";

    // An existing full path wins over an existing relative one; an empty full path with a
    // missing relative path is not searched.
    auto other = zentrel::test::makeMediaFile (folder.getChildFile ("other.wav"));
    auto direct = resolver.resolve (folder.getChildFile ("a/b/target.wav").getFullPathName(), "other.wav");
    EXPECT_EQ (MediaPathResolver::Result::How::absolute, direct.how);
    EXPECT_FALSE (direct.corrected);
    EXPECT_EQ (MediaPathResolver::Result::How::relative, resolver.resolve ({}, "other.wav").how);
    EXPECT_FALSE (resolver.resolve ({}, "nothing.wav").found);
    EXPECT_EQ (2, searches);
}

TEST (ConfigurationFile, ReaderFollowsTheFormatRules)
{
    TempFolder temp;
    auto text = R"({ "currentPage": 7, "pages": [
        { "name": "", "rows": 2, "cols": 3, "slots": [ 1, { "slotName": "First" }, {}, {}, {}, {}, {}, { "slotName": "Surplus" } ] },
        { "name": "Two", "rows": 1, "cols": 4, "slots": [
            { "slotColour": "ff010203" },
            { "customColour": "ff040506", "customTitle": "Old name" },
            { "slotMode": "Scene", "useFadeIn": false },
            { "slotMode": 0, "messageMarkers": [ {} ], "playlistMessageMarkers": [ { "triggerType": 4 }, { "triggerType": 0 } ] } ] },
        "not a page" ],
      "oscHosts": [ { "name": "H", "hostname": "h", "port": 1, "endpoints": [
          { "endpoint": "/a", "trigger": 3 }, { "endpoint": "/b", "trigger": 0 } ] } ] })";
    auto read = ConfigurationReader::readText (text, temp.folder);
    ASSERT_TRUE (read.ok);
    ASSERT_EQ (2u, read.show.pages.size()) << "an element that is no object makes no page";
    EXPECT_EQ (7, read.show.currentPage) << "the page index is checked where the tabs are built";

    auto& one = read.show.pages[0];
    EXPECT_EQ ("Page", one.name);
    ASSERT_EQ (6u, one.slots.size());
    EXPECT_EQ ("First", one.slots[0].title) << "a non-object element uses no slot";
    EXPECT_EQ ("Slot 6", one.slots[5].title);
    // A page without "standardColour" takes a palette colour, as a new page does, and so do its slots.
    const auto& palette = zentrel::app::SlotPalette::entries();
    EXPECT_TRUE (std::any_of (palette.begin(), palette.end(), [&] (auto& e) { return e.argb == one.standardColour; }))
        << juce::String::toHexString (one.standardColour);
    EXPECT_EQ (one.standardColour, one.slots[5].colour);
    EXPECT_FALSE (one.slots[5].hasCustomColour);

    auto& two = read.show.pages[1].slots;
    EXPECT_EQ (0xff010203u, two[0].colour);
    EXPECT_FALSE (two[0].hasCustomColour);
    EXPECT_EQ (0xff040506u, two[1].colour);
    EXPECT_TRUE (two[1].hasCustomColour);
    EXPECT_EQ ("Old name", two[1].title);
    EXPECT_EQ ((int) SlotMode::Single, two[2].slotMode) << "a word reads as 0";
    EXPECT_FALSE (two[2].useFadeIn);
    EXPECT_TRUE (two[2].useFadeOut);
    ASSERT_EQ (2u, two[3].messageMarkers.size()) << "the playlist markers win";
    EXPECT_EQ (4, two[3].messageMarkers[0].triggerType);

    ASSERT_EQ (1u, read.show.oscHosts.size());
    EXPECT_EQ (1u, read.show.oscHosts[0].endpoints.size());
    EXPECT_FALSE (read.show.oscHosts[0].enabled);
}

TEST (ConfigurationFile, BadInputIsRefusedOrMadeSafe)
{
    TempFolder temp;
    juce::String deep;
    for (int i = 0; i < 5000; ++i) deep << "[";
    // Deep enough to overflow the stack of the framework's parser, hidden from a check that reads
    // the bytes differently from it: behind a single-quoted double quote (the parser takes
    // single-quoted strings), or as the two-byte over-long form of '[' (which it decodes as '[').
    const auto veryDeep = juce::String::repeatedString ("[", 300000);
    std::string overlong;
    for (int i = 0; i < 300000; ++i) overlong += "\xc1\x9b";
    juce::String manyPages = "{\"pages\":[";
    for (int i = 0; i < maxPagesInFile + 1; ++i) manyPages << (i ? ",{}" : "{}");
    manyPages << "]}";

    struct Case { const char* what; juce::String text; bool loads; };
    const Case cases[] = {
        { "empty file", "", false },
        { "truncated", R"({"currentPage": 0, "pages": [ { "name": "A", "rows": 2)", false },
        { "array at the root", "[]", false },
        { "a number at the root", "42", false },
        { "deep nesting", deep, false },
        { "absurd page count", manyPages, false },
        { "no keys", "{}", true },
        { "pages is a text", R"({"pages": "abc"})", true },
        { "pages is an object", R"({"pages": {"rows": 2}})", true },
        { "slots is an object", R"({"pages": [{"rows": 2, "cols": 2, "slots": {"hasFile": true}}]})", true },
        { "wrong types", R"({"pages": [{"rows": "x", "cols": [1], "name": {"a":1}, "standardColour": 12,
              "slots": [{"hasFile": "yes", "filePath": 5, "volume": "loud", "slotMode": [],
                         "playlistItems": {"a": 1}, "sceneMessages": [1, "x", {"type": "MIDI"}]}]}],
              "currentPage": "2", "oscHosts": {"x": 1}, "midiDevices": "<xml/>", "mqttBrokers": [null]})", true },
        { "huge numbers", R"({"currentPage": 99999999999999999999999999999, "pages": [{"rows": 1e999, "cols": -1e999,
              "slots": [{"volume": 1e400, "startTime": -1e400, "endTime": 123456789012345678901234567890,
                         "slotMode": 1e30, "playlistItems": [{"volume": 1e39, "startTime": 1e308}],
                         "messageMarkers": [{"timePosition": 1e99999999, "message": {"type": 1, "midiChannel": -99999999999999999999}}]}]}]})", true },
        { "nesting behind a single-quoted double quote", "{\"pages\": ['\"', " + veryDeep + ", '\"']}", false },
        { "nesting written as over-long brackets", "{\"pages\": [" + juce::String::fromUTF8 (overlong.data(), (int) overlong.size()) + "]}", false },
    };

    for (auto& c : cases)
    {
        auto file = temp.file (juce::String (c.what).replace (" ", "_") + ".json");
        file.replaceWithText (c.text);
        auto read = ConfigurationReader::readFile (file);
        EXPECT_EQ (c.loads, read.ok) << c.what << ": " << read.error;
        if (! c.loads)
        {
            EXPECT_TRUE (read.error.isNotEmpty()) << c.what;
            EXPECT_TRUE (read.show.pages.empty()) << c.what;
            continue;
        }
        for (auto& page : read.show.pages)
        {
            EXPECT_GE (page.rows, minGridSize) << c.what;
            EXPECT_LE (page.rows, maxGridSize) << c.what;
            EXPECT_GE (page.cols, minGridSize) << c.what;
            EXPECT_LE (page.cols, maxGridSize) << c.what;
            for (auto& slot : page.slots)
            {
                EXPECT_TRUE (std::isfinite (slot.volume) && slot.volume >= 0.0f && slot.volume <= 2.0f) << c.what;
                EXPECT_TRUE (std::isfinite (slot.startTime) && std::isfinite (slot.endTime)) << c.what;
                for (auto& item : slot.playlistItems)
                    EXPECT_TRUE (std::isfinite (item.volume) && std::isfinite (item.startTime)) << c.what;
                for (auto& marker : slot.messageMarkers)
                    EXPECT_TRUE (std::isfinite (marker.timePosition)) << c.what;
            }
        }
    }

    auto huge = ConfigurationReader::readText (cases[11].text, temp.folder);
    ASSERT_EQ (1u, huge.show.pages.size());
    EXPECT_EQ (minGridSize, huge.show.pages[0].rows) << "a non-finite size is ignored, then clamped";
    EXPECT_EQ (minGridSize, huge.show.pages[0].cols);
    EXPECT_EQ (1.0f, huge.show.pages[0].slots[0].volume) << "a non-finite volume is ignored";
    EXPECT_EQ (std::numeric_limits<int>::max(), huge.show.currentPage);

    // A folder, a missing file and an unreadable file are refused.
    EXPECT_FALSE (ConfigurationReader::readFile (temp.folder).ok);
    EXPECT_FALSE (ConfigurationReader::readFile (temp.file ("nothing.json")).ok);
    auto locked = temp.file ("locked.json");
    locked.replaceWithText ("{}");
    locked.setReadOnly (true);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);
    if (::geteuid() != 0)
    {
        EXPECT_FALSE (ConfigurationReader::readFile (locked).ok);
    }
}

TEST (ConfigurationFile, FailedSaveKeepsTheOldFile)
{
    TempFolder temp;
    auto file = temp.file ("show.json");
    file.replaceWithText ("the operator's old show");

    auto show = zentrel::test::makeShow (temp.folder, 2, 4, 4);
    {
        zentrel::test::FileSizeLimit limit (4096);   // the new document is larger
        auto result = save (file, show);
        EXPECT_TRUE (result.failed());
    }
    EXPECT_EQ ("the operator's old show", file.loadFileAsString());
    auto leftovers = temp.folder.findChildFiles (juce::File::findFiles, false, ".*tmp*");
    EXPECT_TRUE (leftovers.isEmpty()) << "no temporary file is left behind";

    // A folder in the way, or a folder that cannot be created, fails too.
    EXPECT_TRUE (save (temp.folder, show).failed());
    temp.file ("plain").replaceWithText ("x");
    EXPECT_TRUE (save (temp.file ("plain/show.json"), show).failed());

    // A pipe, also one reached through a link, is never replaced by a file.
    auto fifo = temp.file ("pipe.json");
    ASSERT_EQ (0, ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600));
    auto link = temp.file ("link.json");
    ASSERT_EQ (0, ::symlink (fifo.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()));
    for (auto& target : { fifo, link })
        EXPECT_TRUE (save (target, show).failed()) << target.getFileName();
    struct stat info {};
    ASSERT_EQ (0, ::lstat (fifo.getFullPathName().toRawUTF8(), &info));
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

TEST (ConfigurationFile, MergingConfigurationMessages)
{
    auto lists = zentrel::test::makeConfigLists();
    ShowDocument fromFile;
    fromFile.hasOscHosts = fromFile.hasMidiDevices = fromFile.hasMqttBrokers = true;

    OSCHost byAddress;                       // matches "Lights" by host name and port
    byAddress.name = "Renamed";
    byAddress.hostname = "10.0.0.5";
    byAddress.port = 8000;
    byAddress.endpoints.push_back ({ "/new-load", "", 0, LifecycleTrigger::ConfigLoad, true });
    OSCHost unknown;
    unknown.name = "New host";
    unknown.hostname = "10.9.9.9";
    unknown.enabled = false;
    unknown.endpoints.push_back ({ "/x", "", 0, LifecycleTrigger::ConfigUnload, true });
    fromFile.oscHosts = { byAddress, unknown };

    MIDIDevice unknownDevice;
    unknownDevice.name = "Not here";
    unknownDevice.port = "nope";
    MIDIDevice desk;
    desk.port = "Desk Port 1";
    fromFile.midiDevices = { unknownDevice, desk };

    MQTTBroker wrongHost;
    wrongHost.name = "Broker";
    wrongHost.hostname = "elsewhere";
    wrongHost.configLoadTopic = "t";
    fromFile.mqttBrokers = { wrongHost };

    ConfigurationReader::mergeConfigMessages (fromFile, lists.oscHosts, lists.midiDevices, lists.mqttBrokers);

    ASSERT_EQ (3u, lists.oscHosts.size());
    auto& lights = lists.oscHosts[0];
    ASSERT_EQ (4u, lights.endpoints.size()) << "three lifecycle endpoints stay, the file's load endpoint replaces 3 and 4";
    EXPECT_EQ ("/new-load", lights.endpoints.back().endpoint);
    EXPECT_EQ ("New host", lists.oscHosts[2].name);
    EXPECT_FALSE (lists.oscHosts[2].enabled);
    ASSERT_EQ (1u, lists.midiDevices.size()) << "devices are never added";
    EXPECT_EQ (1, lists.midiDevices[0].messages.size()) << "the desk lost its load message, the file had none";
    EXPECT_EQ ("show/unload", lists.mqttBrokers[0].configUnloadTopic) << "a broker on another host is skipped";

    // A second show that names nothing keeps what the first one merged.
    ShowDocument silent;
    ConfigurationReader::mergeConfigMessages (silent, lists.oscHosts, lists.midiDevices, lists.mqttBrokers);
    EXPECT_EQ ("/new-load", lists.oscHosts[0].endpoints.back().endpoint);
}

TEST (ConfigurationFile, DocumentTextIsTheFrameworksJsonAndRelativePathsMatchIt)
{
    TempFolder temp;
    auto show = zentrel::test::makeShow (temp.file ("Show"), 2, 3, 3);
    show.pages[0].slots[0].setCustomTitle (juce::String::fromUTF8 ("Tab\tQuote\" Back\\slash \xf0\x9f\x8e\xb5 \x7f \x01 \xc3\xa5"));
    show.pages[0].slots[1].volume = 0.1f;          // a float widened to double
    show.pages[0].slots[2].startTime = 1.0 / 3.0;
    auto lists = zentrel::test::makeConfigLists();
    auto doc = ConfigurationWriter::buildDocument (show, temp.file ("Show/show.json"), lists.oscHosts, lists.midiDevices, lists.mqttBrokers);

    for (bool multiLine : { true, false })
    {
        juce::MemoryOutputStream framework;
        juce::JSON::writeToStream (framework, doc, ! multiLine, 15);
        EXPECT_EQ (framework.toUTF8(), json::toText (doc, multiLine));
    }

    auto folder = temp.file ("Show/Config");
    for (auto rel : { "Audio/a.wav", "../b.wav", "../../Elsewhere/c d.wav", "x.wav" })
    {
        auto file = folder.getChildFile (rel);
        EXPECT_EQ (file.getRelativePathFrom (folder), MediaPathResolver::relativePath (file, folder)) << rel;
    }
}

TEST (ConfigurationFile, ValueConversionsNeverOverflow)
{
    constexpr int maxInt = std::numeric_limits<int>::max(), minInt = std::numeric_limits<int>::min();
    struct Case { juce::var value; int asInt; bool asBool; };
    const Case cases[] = {
        { juce::var ("12abc"), 12, true },
        { juce::var ("  -7 apples"), -7, true },
        { juce::var ("-99999999999999999999"), minInt, true },
        { juce::var ("-2147483648"), minInt, true },
        { juce::var ("none"), 0, false },
        { juce::var ("true"), 0, true },
        { juce::var (1e300), maxInt, true },
        { juce::var (-1e300), minInt, true },
        { juce::var ((juce::int64) 1 << 40), maxInt, true },
        { juce::var (2.9), 2, true },
        { juce::var (0.0), 0, false },
        { juce::var(), 0, false },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (c.asInt, json::toInt (c.value)) << c.value.toString();
        EXPECT_EQ (c.asBool, json::toBool (c.value)) << c.value.toString();
    }
    EXPECT_EQ (5, json::toInt (juce::var (std::nan ("")), 5));

    // Long digit runs are rewritten only outside strings.
    juce::var doc;
    juce::String error;
    ASSERT_TRUE (json::parse (R"({"n": 123456789012345678901234567890, "t": "123456789012345678901234567890", "e": 1e123456})", doc, error)) << error;
    EXPECT_NEAR (1.2345678901234568e29, (double) json::get (doc, "n"), 1e15);
    EXPECT_EQ ("123456789012345678901234567890", json::get (doc, "t").toString());
    EXPECT_TRUE (std::isinf ((double) json::get (doc, "e")));

    // A minus sign must stand before a number: the parser takes whatever follows it for a digit,
    // a NUL too, and reads on behind it into digits this check never saw.
    const std::string behindNul = "[[-" + std::string (1, '\0') + std::string (60, '4') + "]]";
    for (auto& text : { juce::String::fromUTF8 (behindNul.data(), (int) behindNul.size()), juce::String ("[-"),
                        juce::String ("[- x]"), juce::String (R"({"a": -})") })
        EXPECT_FALSE (json::parse (text, doc, error)) << text;
    ASSERT_TRUE (json::parse ("[- 5, -  123456789012345678901234567890]", doc, error)) << error;
    EXPECT_EQ (-5, (int) doc[0]);
    EXPECT_NEAR (-1.2345678901234568e29, (double) doc[1], 1e15);
}

// Each value converts as the framework converts the same var (a row's empty fields); a row says
// otherwise only where the framework's conversion is undefined (a number beyond the int range,
// which it wraps around in practice) or gives no usable number (NaN, infinity), or where its text
// is an object's memory address.
TEST (ConfigurationFile, ValuesConvertAsTheFrameworkConvertsThem)
{
    constexpr int maxInt = std::numeric_limits<int>::max(), minInt = std::numeric_limits<int>::min();
    const auto inf = std::numeric_limits<double>::infinity();
    auto object = [] { auto o = json::newObject(); json::set (o, "x", 1); return o; };
    auto array = [] (std::initializer_list<juce::var> items) { juce::Array<juce::var> a (items); return juce::var (a); };

    struct Row { juce::var value; std::optional<int> asInt {}; std::optional<double> asDouble {}; std::optional<bool> asBool {}; std::optional<juce::String> asText {}; };
    const Row rows[] = {
        { juce::var() }, { true }, { false }, { 0 }, { 7 }, { -3 }, { 2.9 }, { -2.9 }, { 0.5 }, { 0.0 },
        { (juce::int64) 1 << 20 },
        { "yes" }, { " YES " }, { "Yes please" }, { "true" }, { " True\t" }, { "no" }, { "false" }, { "on" },
        { "0.5" }, { "1.9" }, { "+5" }, { "  -7 apples" }, { "1e3" }, { ".5" }, { "0x10" }, { "abc" }, { "" },
        { "0" }, { "00" }, { "1" }, { "-1" }, { "12abc" }, { "9999999999", maxInt }, { "2147483647" },
        { "nan", {}, 5.0 }, { "inf", {}, 5.0 }, { "-1e99999999999", {}, 5.0 }, { "1e-99999999999", {}, 0.0 },
        { "-2147483648" }, { " \t+5" },
        { "-99999999999999999999", minInt, {}, true }, { "4294967297", maxInt }, { "4294967296", maxInt, {}, true },
        { (juce::int64) 1 << 40, maxInt }, { -((juce::int64) 1 << 40), minInt },
        { 1e300, maxInt }, { -1e300, minInt }, { inf, maxInt, 5.0, {}, "" }, { -inf, minInt, 5.0, {}, "" },
        { object(), {}, {}, {}, "" }, { json::newObject(), {}, {}, {}, "" },
        { array ({ 1 }) }, { array ({}) }, { array ({ 0, "x" }) },
    };
    for (auto& r : rows)
    {
        SCOPED_TRACE (r.value.isString() ? "\"" + r.value.toString().toStdString() + "\"" : json::toText (r.value, false).toStdString());
        EXPECT_EQ (json::toInt (r.value, 5), r.asInt ? *r.asInt : (int) r.value);
        EXPECT_EQ (json::toDouble (r.value, 5.0), r.asDouble ? *r.asDouble : (double) r.value);
        EXPECT_EQ (json::toBool (r.value, false), r.asBool ? *r.asBool : (bool) r.value);
        EXPECT_EQ (json::toText (r.value), r.asText ? *r.asText : r.value.toString());
    }
    EXPECT_EQ (json::toInt (juce::var (std::nan ("")), 5), 5);
    EXPECT_EQ (json::toBool (juce::var (std::nan ("")), true), true);

    // A key that is present stores its value whatever its type; only a number that is NaN or
    // infinite, or too large for a float, leaves the field as it was.
    juce::var doc;
    juce::String error;
    ASSERT_TRUE (json::parse (R"({"o": {}, "a": [1], "n": null, "s": "yes", "h": "0.5", "big": 1e300, "inf": 1e999})", doc, error)) << error;
    struct Read { const char* key; float asFloat; int asInt; bool asBool; };
    const Read reads[] = {
        { "o", 0.0f, 0, true }, { "a", 0.0f, 0, true }, { "n", 0.0f, 0, false }, { "s", 0.0f, 0, true },
        { "h", 0.5f, 0, false }, { "big", 9.0f, maxInt, true }, { "inf", 9.0f, 9, true }, { "absent", 9.0f, 9, false },
    };
    for (auto& r : reads)
    {
        float f = 9.0f;
        int i = 9;
        bool b = false;
        json::read (doc, r.key, f);
        json::read (doc, r.key, i);
        json::read (doc, r.key, b);
        EXPECT_EQ (f, r.asFloat) << r.key;
        EXPECT_EQ (i, r.asInt) << r.key;
        EXPECT_EQ (b, r.asBool) << r.key;
    }
}

// The bytes of a file read as the framework reads them (String::createStringFromData, the end of
// File::loadFileAsString), always giving strict UTF-8: where the framework keeps bytes that are
// no character (an over-long form, a surrogate), the text holds '?'.
TEST (ConfigurationFile, FileBytesReadAsTheFrameworkReadsThem)
{
    struct Case { std::string bytes; std::optional<juce::String> differs = {}; };
    const Case cases[] = {
        { "{\"t\": \"Caf\xc3\xa9\"}" },                              // UTF-8
        { "\xef\xbb\xbf{\"t\": \"Caf\xc3\xa9\"}" },                  // UTF-8 with its mark
        { std::string ("\xff\xfe{\0\xe9\0", 6) },                    // UTF-16 LE with its mark
        { std::string ("\xfe\xff\0{\0\xe9", 6) },                    // UTF-16 BE with its mark
        { std::string ("\xff\xfe{\0\xe9\0!", 7) },                   // an odd last byte is dropped
        { std::string ("\xff\xfe" "a\0\0\0b\0", 8) },               // text ends at a NUL
        { "{\"t\": \"Caf\xe9 \x96 \x80\x81\"}" },                    // Windows-1252
        { "\xef\xbb\xbf" "Caf\xe9" },                                // the mark, then the code page
        { "truncated \xe2\x80" },                                    // a cut sequence: the code page
        { std::string ("ok\0\xff", 4) },                             // a NUL ends the text first
        { "\xe9" }, { "A" }, { std::string ("\0", 1) }, { "" },      // one byte is one character
        { "\xef\xbb\xbf" },
        { "[\xc1\x9b]", "[??]" },                                    // over-long '[': not a bracket
        { "\xed\xa0\x80!", "??" "?!" },                                 // an encoded surrogate
        { std::string ("\xff\xfe\x3d\xd8\x00\xde", 6), juce::String::fromUTF8 ("\xf0\x9f\x98\x80") },   // a pair is one character
        { std::string ("\xff\xfe\x3d\xd8!\0", 6), "?!" },             // a lone surrogate
    };
    for (auto& c : cases)
    {
        const auto text = json::textFromBytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text, c.differs ? *c.differs : juce::String::createStringFromData (c.bytes.data(), (int) c.bytes.size()))
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    }
}

// Every text of a show reads as characters: an escaped surrogate pair (as the show file format
// writes a character beyond U+FFFF) is that character, a lone escaped surrogate one '?', and an
// escaped backslash before "u" stays the text it spells. Object keys read alike.
TEST (ConfigurationFile, EscapedSurrogatePairsReadAsTheirCharacters)
{
    TempFolder temp;
    for (auto& c : zentrel::test::surrogateEscapeCases())
    {
        SCOPED_TRACE (c.what);
        const auto spelled = juce::String::fromUTF8 (c.spelled);
        const auto reads = juce::String::fromUTF8 (c.reads);
        const auto quoted = "\"" + spelled + "\"";
        const auto text = R"({"pages": [{"name": )" + quoted + R"(, "rows": 1, "cols": 3, "slots": [
                { "hasFile": false, "slotName": )" + quoted + R"( },
                { "slotMode": 1, "playlistItems": [ { "filePath": "/nowhere/a.wav", "title": )" + quoted + R"( } ] },
                { "slotMode": 2, "sceneMessages": [ { "type": 2, "name": )" + quoted + R"(, "mqttPayload": )" + quoted + R"( } ] } ]}],
            "mqttBrokers": [ { "name": )" + quoted + R"(, "configLoadTopic": "t", "configLoadMessage": )" + quoted + R"( } ] })";

        const auto read = ConfigurationReader::readText (text, temp.folder);
        ASSERT_TRUE (read.ok) << read.error;
        ASSERT_EQ (1u, read.show.pages.size());
        const auto& page = read.show.pages[0];
        EXPECT_EQ (page.name, reads);
        ASSERT_EQ (3u, page.slots.size());
        EXPECT_EQ (page.slots[0].title, reads);
        ASSERT_EQ (1u, page.slots[1].playlistItems.size());
        EXPECT_EQ (page.slots[1].playlistItems[0].title, reads);
        ASSERT_EQ (1u, page.slots[2].sceneMessages.size());
        EXPECT_EQ (page.slots[2].sceneMessages[0].name, reads);
        EXPECT_EQ (page.slots[2].sceneMessages[0].mqttPayload, reads);
        ASSERT_EQ (1u, read.show.mqttBrokers.size());
        EXPECT_EQ (read.show.mqttBrokers[0].name, reads);
        EXPECT_EQ (read.show.mqttBrokers[0].configLoadMessage, reads);

        // A key, and a document that is one text (the import/export dialog's files may be).
        juce::var doc;
        juce::String error;
        ASSERT_TRUE (json::parse ("{\"a\": 1, \"k" + spelled + "\": [" + quoted + "], \"z\": 3}", doc, error)) << error;
        const auto& properties = doc.getDynamicObject()->getProperties();
        ASSERT_EQ (3, properties.size());
        EXPECT_EQ (properties.getName (0).toString(), "a");
        EXPECT_EQ (properties.getName (1).toString(), "k" + reads) << "a mended key keeps its place";
        EXPECT_EQ (properties.getName (2).toString(), "z");
        EXPECT_EQ (properties.getValueAt (1)[0].toString(), reads);
        ASSERT_TRUE (json::parseAnyValue (quoted, doc, error)) << error;
        EXPECT_EQ (doc.toString(), reads);
    }
}

// A character beyond U+FFFF is written as an escaped surrogate pair and reads back as itself,
// save after save: in titles, names, message texts and a media file's name.
TEST (ConfigurationFile, AnEmojiSurvivesSaveAndLoadInEveryText)
{
    TempFolder temp;
    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");
    const auto media = zentrel::test::makeMediaFile (temp.file ("Audio/Intro " + emoji + ".wav"));
    ShowDocument show;
    auto page = PageData::make (1, 3, "Act " + emoji, 0xff1e3a8a);
    page.slots[0].setFilePath (media.getFullPathName());
    page.slots[0].setCustomTitle (emoji + " Opening");
    page.slots[1].slotMode = SlotMode::Playlist;
    PlaylistItem item;
    item.filePath = media.getFullPathName();
    item.title = "Song " + emoji;
    page.slots[1].playlistItems.push_back (item);
    page.slots[2].slotMode = SlotMode::Scene;
    SceneMessage message;
    message.type = SceneMessageType::MQTT;
    message.name = "Cue " + emoji;
    message.mqttTopic = "show/cue";
    message.mqttPayload = "go " + emoji;
    page.slots[2].sceneMessages.push_back (message);
    show.pages.push_back (page);

    const auto first = temp.file ("show.json");
    ASSERT_TRUE (save (first, show).wasOk());
    const auto written = first.loadFileAsString();
    EXPECT_TRUE (written.contains ("Act \\ud83d\\ude00")) << "written as an escaped surrogate pair";
    EXPECT_FALSE (written.contains (emoji));

    const auto read = ConfigurationReader::readFile (first);
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_EQ (0, read.missingFiles) << "the media file's name reads as it is on the disk";
    ASSERT_EQ (1u, read.show.pages.size());
    const auto& back = read.show.pages[0];
    EXPECT_EQ (back.name, "Act " + emoji);
    ASSERT_EQ (3u, back.slots.size());
    EXPECT_EQ (back.slots[0].title, emoji + " Opening");
    EXPECT_EQ (back.slots[0].filePath, media.getFullPathName());
    ASSERT_EQ (1u, back.slots[1].playlistItems.size());
    EXPECT_EQ (back.slots[1].playlistItems[0].title, "Song " + emoji);
    EXPECT_EQ (back.slots[1].playlistItems[0].filePath, media.getFullPathName());
    ASSERT_EQ (1u, back.slots[2].sceneMessages.size());
    EXPECT_EQ (back.slots[2].sceneMessages[0].name, "Cue " + emoji);
    EXPECT_EQ (back.slots[2].sceneMessages[0].mqttPayload, "go " + emoji);

    const auto second = temp.file ("again.json");
    ASSERT_TRUE (save (second, read.show).wasOk());
    EXPECT_EQ (second.loadFileAsString(), written);
}

TEST (ConfigurationFile, ASaveRemovesWhatKilledSavesOfTheSameFileLeftAndNothingElse)
{
    TempFolder temp;
    ShowDocument show;
    show.pages.push_back (PageData::make (1, 1, "P", 0));
    auto outside = temp.file ("elsewhere/old.txt");
    outside.getParentDirectory().createDirectory();
    outside.replaceWithText ("x");

    // Every file here was just made: a leftover goes however young it is.
    enum Kind { file, held, link, folder };
    struct Case { const char* name; Kind kind; bool removed; };
    const Case cases[] = {
        { ".show.json.tmp-3f2a9c01d4e5b6a7", file, true },      // a killed save's leftover
        { ".show.json.tmp-1b", file, true },
        { ".show.json.tmp-3f2a9c01d4e5b6a8", held, false },     // a save is writing it now
        { ".settings.json.tmp-1b", file, false },               // another file's, same folder
        { ".my show.json.tmp-1b", file, false },
        { ".show.json.tmp-3f2a9c01d4e5b6a9", link, false },
        { ".show.json.tmp-3f2a9c01d4e5b6aa", folder, false },
        { ".show.json.tmp-notours", file, false },
        { ".show.json.tmp-3F2A", file, false },
        { ".show.json.tmp-3f2a9c01d4e5b6a7ff", file, false },   // more digits than we write
        { "show.json.tmp-3f2a", file, false },
        { ".tmp-3f2a", file, false },
        { ".show.json.tmp-", file, false },
    };
    std::vector<int> locks;
    for (auto& c : cases)
    {
        auto f = temp.file (c.name);
        if (c.kind == file || c.kind == held)
            f.replaceWithText ("half a show");
        else if (c.kind == folder)
            f.createDirectory();
        else
            ASSERT_EQ (0, ::symlink (outside.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()));
        if (c.kind == held)
        {
            // As a save holds its temporary file while it writes it.
            locks.push_back (::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC));
            ASSERT_EQ (0, ::flock (locks.back(), LOCK_EX));
        }
    }

    ASSERT_TRUE (save (temp.file ("show.json"), show).wasOk());
    for (auto& c : cases)
    {
        struct stat info {};
        EXPECT_EQ (c.removed, ::lstat (temp.file (c.name).getFullPathName().toRawUTF8(), &info) != 0) << c.name;
    }
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (ConfigurationReader::readFile (temp.file ("show.json")).ok);
    for (auto fd : locks)
        ::close (fd);
}

TEST (ConfigurationFile, ASaveKilledHalfWayLeavesNothingAfterTheNextSave)
{
    TempFolder temp;
    ShowDocument show;
    show.pages.push_back (PageData::make (1, 1, "P", 0));
    const auto target = temp.file ("show.json");

    auto temporaryFiles = [&]
    {
        juce::Array<juce::File> found;
        for (const auto& entry : juce::RangedDirectoryIterator (temp.folder, false, ".show.json.tmp-*", juce::File::findFiles))
            found.add (entry.getFile());
        return found;
    };

    // Another process saves a large show; it is stopped while it writes, then killed.
    pid_t saver = -1;
    juce::File leftover;
    for (int attempt = 0; attempt < 5 && leftover == juce::File(); ++attempt)
    {
        saver = ::fork();
        ASSERT_GE (saver, 0);
        if (saver == 0)
        {
            zentrel::model::writeFileAtomically (target, juce::String::repeatedString ("x", 128 << 20));
            ::_exit (0);
        }

        int status = 0;
        const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < giveUp && ::waitpid (saver, &status, WNOHANG) == 0)
        {
            const auto found = temporaryFiles();
            if (found.size() == 1 && found[0].getSize() > 0)
            {
                ::kill (saver, SIGSTOP);
                if (found[0].existsAsFile())
                    leftover = found[0];
                else
                    ::kill (saver, SIGKILL);
                break;
            }
        }
        if (leftover == juce::File())
            ::waitpid (saver, &status, 0);   // it ended before it was caught: once more
    }
    ASSERT_NE (leftover, juce::File()) << "no save was caught while it wrote";

    // While it is stopped half-way its file is its own.
    ASSERT_TRUE (save (target, show).wasOk());
    EXPECT_TRUE (leftover.existsAsFile());

    ::kill (saver, SIGKILL);
    int status = 0;
    ASSERT_EQ (saver, ::waitpid (saver, &status, 0));
    ASSERT_TRUE (leftover.existsAsFile());

    ASSERT_TRUE (save (target, show).wasOk());
    EXPECT_FALSE (leftover.existsAsFile());
    EXPECT_TRUE (temporaryFiles().isEmpty());
    EXPECT_TRUE (ConfigurationReader::readFile (target).ok);
}

TEST (ConfigurationFile, SaveKeepsTheFilesModeAndLinks)
{
    TempFolder temp;
    ShowDocument show;
    show.pages.push_back (PageData::make (1, 1, "P", 0));

    auto file = temp.file ("show.json");
    file.replaceWithText ("old");
    ::chmod (file.getFullPathName().toRawUTF8(), 0640);
    ASSERT_TRUE (save (file, show).wasOk());
    struct stat st {};
    ::stat (file.getFullPathName().toRawUTF8(), &st);
    EXPECT_EQ (0640, (int) (st.st_mode & 0777));

    auto real = temp.file ("shared/real.json");
    real.getParentDirectory().createDirectory();
    real.replaceWithText ("old");
    auto link = temp.file ("link.json");
    ASSERT_EQ (0, ::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()));
    ASSERT_TRUE (save (link, show).wasOk());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (ConfigurationReader::readFile (real).ok);
}

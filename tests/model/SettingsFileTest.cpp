/*
 * Drives the settings through real files in temporary folders and through texts read in memory,
 * then checks the values, the reading report, the file's permissions and the log. Loading is more
 * than reading: a damaged file is moved aside and a PIN kept in clear is rewritten as a hash, so
 * several tests look at the disk after a load. The PIN hashes are also checked by themselves,
 * against fixed digests, because files already written have to keep unlocking.
 */
#include "model/SettingsFile.h"
#include "app/Log.h"
#include "model/PinHash.h"
#include "model/JsonValues.h"
#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zentrel::model;
using TempFolder = zentrel::test::PrivateTempFolder;

namespace
{
    // Values for the round trip, set away from the defaults that the tests below check. A setting
    // left out here would be compared default with default, and its loss on the way to the file or
    // back would go unnoticed.
    SettingsValues changedValues()
    {
        auto lists = zentrel::test::makeConfigLists();
        SettingsValues s;
        s.audioDevice = "system";
        s.bufferSize = 256;
        s.sampleRate = 48000.0;
        s.autoReconnectEnabled = false;
        s.monitorDevice = "Headphones";
        s.monitorEnabled = true;
        s.showVolumeControl = false;
        s.preCacheCloudFiles = false;
        s.enableMediaControls = true;
        s.linkToMasterVolume = true;
        s.volume = 63.0;
        s.isMuted = true;
        s.fadeInTime = 0.25f;
        s.fadeOutTime = 2.5f;
        s.timelineScale = 12.0f;
        s.showLevelMeter = false;
        s.showLevelMeterMarkings = false;
        s.showVolumeMarkings = true;
        s.talkVolumeReduction = 0.75f;
        s.language = 1;
        s.theme = 1;
        s.oscEnabled = true;
        s.oscReceivePort = 9500;
        s.oscSendEnabled = true;
        s.oscSendHost = "10.1.1.1";
        s.oscSendPort = 9501;
        s.oscHosts = lists.oscHosts;
        s.midiEnabled = true;
        s.midiDevices = lists.midiDevices;
        s.midiInputDevice = "Keys";
        // These values go by position, so reordering fields of the same type changes what they set
        // without a compile error.
        s.midiInputMappings.push_back ({ MIDICommandType::SlotPlay, 2, 144, 60, 13, true });
        s.mqttEnabled = true;
        s.mqttBrokers = lists.mqttBrokers;
        s.recentConfigs = { "/shows/a.json", "/shows/b.json" };
        s.autoloadConfig = "/shows/a.json";
        s.updateServerUrl = "https://updates.example.org/zentrel";
        s.adminLock.enabled = true;
        s.adminLock.setPin ("2468");
        s.adminLock.lockSettings = true;
        s.adminLock.lockMainVolume = true;
        return s;
    }

    // Permission bits of a file. If stat fails, the zeroed struct makes the result 0, so a missing
    // file fails the comparison with 0600.
    int fileMode (const juce::File& f)
    {
        struct stat st {};
        ::stat (f.getFullPathName().toRawUTF8(), &st);
        // st_mode also holds the file type: a private regular file has 0100600, and the mask
        // leaves 0600.
        return (int) (st.st_mode & 0777);
    }
}

TEST (SettingsFile, RoundTripKeepsEveryValueAndTheFileIsPrivate)
{
    TempFolder temp;
    // A lookup of the XDG configuration folder during this test ends in the temporary folder, not
    // in the user's own settings.
    zentrel::test::ScopedEnv xdg ("XDG_CONFIG_HOME", temp.folder.getFullPathName());
    auto file = temp.file ("Zentrel/settings.json");
    auto written = changedValues();
    ASSERT_TRUE (SettingsFile::saveSettings (file, written).wasOk());
    EXPECT_EQ (0600, fileMode (file));

    SettingsValues read;
    auto report = SettingsFile::loadSettings (file, read);
    EXPECT_EQ (SettingsReadReport::Status::loaded, report.status);
    EXPECT_TRUE (read == written);
    EXPECT_EQ (read.updateServerUrl, "https://updates.example.org/zentrel");
    // Equal records only show that the stored PIN came back unchanged; this shows that it still
    // unlocks.
    EXPECT_TRUE (read.adminLock.checkPin ("2468"));
    EXPECT_FALSE (file.loadFileAsString().contains ("2468"));
    EXPECT_TRUE (file.loadFileAsString().contains ("secret-password")) << "the settings keep the broker login";

    // Saving over an existing, more open file still leaves it private.
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    ASSERT_TRUE (SettingsFile::saveSettings (file, read).wasOk());
    EXPECT_EQ (0600, fileMode (file));
}

// A save that fails logs the line "ERROR: Failed to save settings" as it stands and its reason on
// the next line, and leaves the old file.
TEST (SettingsFile, AFailedSaveLogsItsLineThenTheReason)
{
    TempFolder temp;
    const auto previousLog = zentrel::app::log::getFile();
    const auto values = changedValues();
    // The limit counts bytes and length() characters. A character takes at least one byte in
    // UTF-8, so more than 2048 characters is past the limit.
    ASSERT_GT (juce::JSON::toString (SettingsFile::toVar (values)).length(), 2048) << "the settings outgrow the size limit below";

    struct Case { const char* what; const char* fileName; bool folderInTheWay; };
    // The first save fails because a folder holds the file's name, the second because the writing
    // runs into the size limit. Both have to report in the same way.
    const Case cases[] = {
        { "a folder in the way", "folder.json", true },
        { "a full disk",         "full.json",   false },
    };

    for (auto& c : cases)
    {
        const auto file = temp.file (c.fileName);
        if (c.folderInTheWay)
            file.createDirectory();
        else
            file.replaceWithText ("old settings");

        const auto logFile = temp.file (juce::String ("log-") + c.fileName);
        // Each case logs to a file of its own, so the lines read back cannot stem from the case
        // before.
        zentrel::app::log::setFile (logFile);
        // Result has no public default constructor, so it starts as ok(). It is declared outside
        // the block to outlive the limit, which must end before the checks.
        juce::Result result = juce::Result::ok();
        {
            // Every file may grow to 2 KiB: room for the log's lines, not for the settings.
            zentrel::test::FileSizeLimit limit (2048);
            result = SettingsFile::saveSettings (file, values);
        }
        // Put back before the first ASSERT: a fatal failure leaves the test at once, and later
        // tests would go on logging into a temporary folder.
        zentrel::app::log::setFile (previousLog);

        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << c.what;
        juce::StringArray lines;
        lines.addLines (logFile.loadFileAsString());
        lines.removeEmptyStrings();
        // The two lines are looked for at the end of the log, as other lines may come before them;
        // the size is checked first because the indexes count back from it.
        ASSERT_GE (lines.size(), 2) << c.what;
        EXPECT_EQ (lines[lines.size() - 2].toStdString(), "ERROR: Failed to save settings") << c.what;
        EXPECT_EQ (lines[lines.size() - 1].toStdString(), ("  Reason: " + result.getErrorMessage()).toStdString()) << c.what;
        // Only the full-disk case had a file with old content to keep.
        if (! c.folderInTheWay)
        {
            EXPECT_EQ (file.loadFileAsString(), "old settings") << c.what;
        }
    }
}

// Three inputs in turn: no file, a folder at the file's path, and a text in older spellings that
// is read and written again. No file keeps the defaults, while a switch absent from an existing
// file reads as off, so autoReconnectEnabled is true in the first part and false in the last.
TEST (SettingsFile, DefaultsAndTheFormatsReadingRules)
{
    TempFolder temp;
    // With LC_ALL and LC_MESSAGES empty, LANG decides the locale. The system is thus Swedish, and
    // a language of 0 shows that loading did not consult it.
    zentrel::test::ScopedEnv lang ("LANG", "sv_SE.UTF-8");
    zentrel::test::ScopedEnv all ("LC_ALL", "");
    zentrel::test::ScopedEnv messages ("LC_MESSAGES", "");

    SettingsValues none;
    auto missing = SettingsFile::loadSettings (temp.file ("settings.json"), none);
    EXPECT_EQ (SettingsReadReport::Status::missing, missing.status);
    EXPECT_EQ (0, none.language) << "no file: the caller asks the system for the language";
    EXPECT_TRUE (none.autoReconnectEnabled);
    EXPECT_EQ (9000, none.oscReceivePort);
    EXPECT_EQ ("127.0.0.1", none.oscSendHost);
    EXPECT_EQ (9001, none.oscSendPort);
    EXPECT_EQ (1.0f, none.fadeInTime);
    EXPECT_EQ (5.0f, none.timelineScale);
    EXPECT_EQ (0.5f, none.talkVolumeReduction);
    EXPECT_TRUE (none.updateServerUrl.isEmpty()) << "no update server unless the user names one";

    SettingsValues folder;
    // A folder counts as no file rather than as an invalid one, the status that goes with moving
    // the file aside.
    EXPECT_EQ (SettingsReadReport::Status::missing, SettingsFile::loadSettings (temp.folder, folder).status);

    auto text = R"({ "language": "swedish", "theme": "light", "volumePosition": 1, "rememberVolume": false,
        "volume": 12, "isMuted": true, "fadeInTime": "2.5s", "oscReceivePort": 1e999,
        "oscHosts": [ { "name": "Old", "startupEndpoints": [ {"endpoint": "/a"}, {"endpoint": "/b"} ],
                        "shutdownEndpoints": [ {"endpoint": "/c", "enabled": true} ] }, 5 ],
        "midiDevices": "<MIDIDEVICES/>", "midiInputMappings": null,
        "recentConfigs": [ "/1", "", "/3", "/4", "/5", "/6", "/7" ] })";
    SettingsValues s;
    // Set to something else than expected below, so the checks prove that the reader replaced the
    // caller's values and did not just leave them.
    s.theme = 1;
    s.midiDevices.push_back ({});
    auto report = SettingsFile::readText (text, s);
    EXPECT_EQ (SettingsReadReport::Status::loaded, report.status);
    EXPECT_FALSE (s.autoReconnectEnabled) << "absent in an existing file reads as off";
    // The lower-case "swedish" is not taken for the language; it reads as 0, English.
    EXPECT_EQ (0, s.language);
    EXPECT_EQ (0, s.theme);
    EXPECT_FALSE (s.showVolumeControl);
    // With rememberVolume false, the file's 12 and its mute are passed over, and the volume is 80,
    // unmuted.
    EXPECT_EQ (80.0, s.volume);
    EXPECT_FALSE (s.isMuted);
    // The number at the start of "2.5s" counts and the unit after it is dropped.
    EXPECT_EQ (2.5f, s.fadeInTime);
    EXPECT_EQ (9000, s.oscReceivePort) << "a non-finite number is ignored";
    // The bare 5 in the list is no host and is skipped without spoiling the entry before it.
    ASSERT_EQ (1u, s.oscHosts.size());
    // The older separate lists are joined, start-up first: /a and /b get trigger 0, then /c gets
    // trigger 1.
    ASSERT_EQ (3u, s.oscHosts[0].endpoints.size());
    EXPECT_EQ (0, s.oscHosts[0].endpoints[1].trigger);
    EXPECT_EQ (1, s.oscHosts[0].endpoints[2].trigger);
    EXPECT_FALSE (s.oscHosts[0].endpoints[0].enabled) << "a missing key in a list entry reads as false";
    EXPECT_TRUE (report.legacyMidiXml);
    // MIDI devices given as XML text are not read: the list ends empty, the caller's entry
    // included, and the report's flag tells of it.
    EXPECT_TRUE (s.midiDevices.empty());
    EXPECT_EQ (s.recentConfigs, juce::StringArray ({ "/1", "", "/3", "/4", "/5", "/6", "/7" })) << "read as they stand, the empty entry too";

    // Writing the same values again shows what is left out and that older spellings are not
    // carried on: the joined endpoints no longer go under "startupEndpoints", and the MIDI devices
    // are an array, not XML text.
    auto doc = SettingsFile::toVar (s);
    EXPECT_FALSE (json::has (doc, "volume")) << "not remembered, not written";
    EXPECT_FALSE (json::has (doc, "isMuted"));
    EXPECT_FALSE (json::has (doc, "monitorDevice"));
    EXPECT_EQ (1, (int) json::get (doc, "volumePosition"));
    EXPECT_FALSE (json::has (json::get (doc, "oscHosts")[0], "startupEndpoints"));
    EXPECT_TRUE (json::get (doc, "midiDevices").isArray());
}

// The settings' texts read as characters as a show's do: an escaped surrogate pair is its
// character, a lone escaped surrogate one '?'. An emoji survives a save and a load.
TEST (SettingsFile, EscapedSurrogatePairsReadAsTheirCharactersAndSurviveASave)
{
    TempFolder temp;
    const auto file = temp.file ("settings.json");
    for (auto& c : zentrel::test::surrogateEscapeCases())
    {
        SCOPED_TRACE (c.what);
        const std::string quoted = std::string ("\"") + c.spelled + "\"";
        // The spelling is already JSON source, so it goes between the quotes unescaped. It is
        // placed at several depths, from a top-level text to an endpoint inside a host, since each
        // is read at its own place.
        const auto text = R"({ "audioDevice": )" + quoted + R"(, "recentConfigs": [ )" + quoted + R"( ],
            "oscHosts": [ { "name": )" + quoted + R"(, "endpoints": [ { "endpoint": "/go", "value": )" + quoted + R"( } ] } ],
            "mqttBrokers": [ { "name": "b", "startupTopic": "t", "startupMessage": )" + quoted + R"( } ] })";
        // Written as raw bytes, so no text conversion alters the escapes before the reader sees
        // them.
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        SettingsValues s;
        ASSERT_EQ (SettingsReadReport::Status::loaded, SettingsFile::loadSettings (file, s).status);
        // The expected text may go beyond ASCII, which juce::String's plain char constructor does
        // not take.
        const auto reads = juce::String::fromUTF8 (c.reads);
        EXPECT_EQ (s.audioDevice, reads);
        EXPECT_EQ (s.recentConfigs, juce::StringArray (reads));
        ASSERT_EQ (1u, s.oscHosts.size());
        EXPECT_EQ (s.oscHosts[0].name, reads);
        ASSERT_EQ (1u, s.oscHosts[0].endpoints.size());
        EXPECT_EQ (s.oscHosts[0].endpoints[0].value, reads);
        ASSERT_EQ (1u, s.mqttBrokers.size());
        EXPECT_EQ (s.mqttBrokers[0].startupMessage, reads);
    }

    const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x98\x80");
    auto written = changedValues();
    written.audioDevice = "Desk " + emoji;
    written.oscHosts[0].name = emoji + " Lights";
    written.mqttBrokers[0].startupMessage = "on " + emoji;
    written.recentConfigs = { "/shows/" + emoji + ".json" };
    ASSERT_TRUE (SettingsFile::saveSettings (file, written).wasOk());
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give d83d and its lower ten,
    // 0x200, give de00.
    EXPECT_TRUE (file.loadFileAsString().contains ("Desk \\ud83d\\ude00")) << "written as an escaped surrogate pair";
    SettingsValues read;
    ASSERT_EQ (SettingsReadReport::Status::loaded, SettingsFile::loadSettings (file, read).status);
    EXPECT_TRUE (read == written);
    EXPECT_EQ (read.mqttBrokers[0].startupMessage, "on " + emoji);
}

TEST (SettingsFile, UnreadableFileIsMovedAsideNotOverwritten)
{
    TempFolder temp;
    auto file = temp.file ("settings.json");
    // The text breaks off inside the list, after a complete "volume" entry.
    const juce::String damaged = "{ \"volume\": 50, \"oscHosts\": [ ";
    file.replaceWithText (damaged);

    SettingsValues s;
    s.volume = 33.0;
    auto report = SettingsFile::loadSettings (file, s);
    EXPECT_EQ (SettingsReadReport::Status::invalid, report.status);
    // Still the caller's 33 and not the 50 that stands before the break: an invalid file is not
    // applied in part.
    EXPECT_EQ (33.0, s.volume);
    EXPECT_EQ (0, s.language) << "an unreadable file leaves English";
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (damaged, temp.file ("settings.json.bad").loadFileAsString());

    ASSERT_TRUE (SettingsFile::saveSettings (file, s).wasOk());
    EXPECT_EQ (damaged, temp.file ("settings.json.bad").loadFileAsString()) << "the next save leaves the old file alone";
}

TEST (SettingsFile, ClearPinFromAnOldFileIsRewrittenHashed)
{
    TempFolder temp;
    auto file = temp.file ("settings.json");
    file.replaceWithText (R"({ "theme": "Light", "adminLock": { "enabled": true, "pin": "135790", "lockSettings": true } })");

    SettingsValues s;
    // This load also writes: it finds the PIN in clear, hashes it and saves the file again, which
    // is why the disk is read afterwards.
    auto report = SettingsFile::loadSettings (file, s);
    EXPECT_TRUE (report.pinUpgraded);
    EXPECT_TRUE (s.adminLock.enabled);
    EXPECT_TRUE (s.adminLock.lockSettings);
    EXPECT_TRUE (s.adminLock.checkPin ("135790"));
    EXPECT_FALSE (s.adminLock.checkPin ("135791"));
    EXPECT_FALSE (s.adminLock.checkPin (""));

    auto onDisk = file.loadFileAsString();
    EXPECT_FALSE (onDisk.contains ("135790"));
    EXPECT_TRUE (onDisk.contains ("sha256$"));
    EXPECT_TRUE (onDisk.contains ("Light")) << "the rest of the file is kept";
    EXPECT_EQ (0600, fileMode (file));

    // The second load finds a hash and leaves it alone, so the upgrade happens once and the hash
    // is not hashed again.
    SettingsValues again;
    EXPECT_FALSE (SettingsFile::loadSettings (file, again).pinUpgraded);
    EXPECT_TRUE (again.adminLock.checkPin ("135790"));
}

// A stored hash is checked with the round count it holds, not the one new hashes are made with:
// settings files written with other counts must keep unlocking. The expected hashes were computed
// apart from this code (SHA-256 of salt and PIN, then of digest and salt, for the stored number of
// rounds in all).
TEST (SettingsFile, StoredPinHashesAreCheckedWithTheirOwnRoundCount)
{
    const juce::String salt = "000102030405060708090a0b0c0d0e0f";
    struct Case { int rounds; const char* hash; };
    // One round is the hash of salt and PIN alone, and two add the repeated step once, so a loop
    // that runs one round too many or too few fails on the first rows.
    const Case cases[] = {
        { 1,     "81435be6051a4fe5d577374136be563f847f2def736bb00609d67c4c74cac83f" },
        { 2,     "05eddb361fd28cf58c3ac85c2e145bd991479d40feaf7dd14bd10078f279bc6a" },
        { 1000,  "392f7e1803b283b7e204cfc7598f95a265bb5e09b80522f9229a2caa114739af" },
        { 20000, "0ebe277f06cfbebe42b153d725f2ef386b7475e218419967606cab3e56c8f577" },
    };
    for (const auto& c : cases)
    {
        // The stored form has four parts joined by "$": the scheme, the round count, the salt and
        // the digest.
        const auto stored = "sha256$" + juce::String (c.rounds) + "$" + salt + "$" + c.hash;
        EXPECT_TRUE (pin::verify ("2468", stored)) << c.rounds;
        EXPECT_FALSE (pin::verify ("2469", stored)) << c.rounds;
        // The same hash under a neighbouring count is no match.
        EXPECT_FALSE (pin::verify ("2468", "sha256$" + juce::String (c.rounds + 1) + "$" + salt + "$" + c.hash)) << c.rounds;
    }
    // A PIN beyond ASCII is hashed as its UTF-8 bytes.
    EXPECT_TRUE (pin::verify (juce::String::fromUTF8 (u8"p\u00e5s"),
                              "sha256$7$a5a5a5a5a5a5a5a5$d9e5933b8eab79c8d4d303141e01c3ff23081d6a6a946f2a64c050cb6c431035"));

    // Through a settings file, as an existing one unlocks.
    TempFolder temp;
    auto file = temp.file ("settings.json");
    // cases[2] is the digest for 1000 rounds, so the count written here must stay 1000 to match
    // it.
    file.replaceWithText (R"({ "adminLock": { "enabled": true, "pin": "sha256$1000$)" + salt + "$" + cases[2].hash + R"(" } })");
    SettingsValues s;
    SettingsFile::loadSettings (file, s);
    EXPECT_TRUE (s.adminLock.checkPin ("2468"));
    EXPECT_FALSE (s.adminLock.checkPin ("2469"));
}

TEST (SettingsFile, PinHashes)
{
    // Published SHA-256 digests of the empty text and "abc"; both fit in one 64-byte block.
    EXPECT_EQ ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", pin::sha256Hex ("", 0));
    EXPECT_EQ ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", pin::sha256Hex ("abc", 3));
    // Covers input over several blocks: 1000 bytes are 15 full ones and 40 bytes, which share the
    // sixteenth with the padding.
    std::string longText (1000, 'a');
    EXPECT_EQ ("41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3", pin::sha256Hex (longText.data(), longText.size()));

    auto a = pin::hash ("1234");
    auto b = pin::hash ("1234");
    EXPECT_NE (a, b) << "every hash has its own salt";
    // The salt is taken from the stored text, so two different hashes of one PIN both match.
    EXPECT_TRUE (pin::verify ("1234", a));
    EXPECT_TRUE (pin::verify ("1234", b));
    EXPECT_FALSE (pin::verify ("1235", a));
    EXPECT_FALSE (pin::verify ("1234", "1234")) << "a clear value is never a match";
    // A one-byte digest cannot equal one of 32 bytes, so the answer is false whatever the count.
    // Were the rounds run first, the test would stall here.
    EXPECT_FALSE (pin::verify ("1234", "sha256$999999999$00$00"));

    AdminLockSettings lock;
    // An empty PIN means no PIN, not the hash of an empty text.
    lock.setPin ("");
    EXPECT_FALSE (lock.hasPin());
}

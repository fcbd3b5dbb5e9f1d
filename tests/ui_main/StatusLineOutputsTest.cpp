#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "JackServer.h"
#include "MainComponentFixture.h"

#include "ui/main/MainComponent.h"
#include "ui/main/PlaybackPresentation.h"
#include "playback/JackDevices.h"
#include "app/Texts.h"
#include "app/Theme.h"

#include <alsa/asoundlib.h>

using namespace zentrel::app;
using namespace zentrel::playback;
using namespace zentrel::ui;

using zentrel::test::pumpMessages;
using zentrel::test::waitUntil;

namespace
{
    using Notice = AudioOutputs::DeviceNotice;

    struct LanguageGuard
    {
        int saved = languageFlag;
        ~LanguageGuard() { languageFlag = saved; }
    };

    // A main component whose outputs play into a JACK server of the test's own, started with the
    // given options; the component goes before the server does. The component's clock is the
    // real one plus what the test lets pass at once (`pass`), so a status text's seconds need not
    // be waited for while the message loop runs as in use.
    class OwnServerMainComponent : public zentrel::test::MainComponentFixture
    {
    protected:
        void SetUp() override
        {
            MainComponentFixture::SetUp();
            ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
            sharedServer = zentrel::test::jackServerName();
        }

        void TearDown() override
        {
            closeComponent();
            MainComponentFixture::TearDown();
        }

        void startServer (const juce::StringArray& options)
        {
            server = std::make_unique<zentrel::test::OwnJackServer> (options);
            setenv ("JACK_DEFAULT_SERVER", server->name.toRawUTF8(), 1);
            ASSERT_TRUE (server->start()) << "jackd did not start (JACK's registry of eight servers may be full)";
        }

        MainComponent& makeOnOwnServer()
        {
            auto& mc = make();
            parts (mc).engine.clock = [this] { return juce::Time::getMillisecondCounterHiRes() / 1000.0 + skippedSeconds; };
            return mc;
        }

        // Lets the given time pass on the component's clock, then runs the message loop a moment.
        void pass (double seconds)
        {
            skippedSeconds += seconds;
            pumpMessages (400);
        }

        void closeComponent()
        {
            component.reset();
            waitUntil ([] { return jackClientsAwaitingClose() == 0; }, 3000);
            server.reset();
            if (sharedServer.isNotEmpty())
                setenv ("JACK_DEFAULT_SERVER", sharedServer.toRawUTF8(), 1);
        }

        // Connects two ports as a patchbay would, with JACK's own tool.
        static bool patch (const juce::String& from, const juce::String& to)
        {
            juce::ChildProcess tool;
            if (! tool.start (juce::StringArray { "jack_connect", from, to }))
                return false;
            return tool.waitForProcessToFinish (10000) && tool.getExitCode() == 0;
        }

        juce::String sharedServer;
        std::unique_ptr<zentrel::test::OwnJackServer> server;
        double skippedSeconds = 0.0;
    };
}

// A server that leaves connections to a patchbay ignores ("-a e") or refuses ("-a E") the
// program's own: nothing the show plays is heard. The status line keeps saying so once the
// notice's time is up, gives way to other messages and comes back after them, and goes once a
// patchbay has connected the ports. In the window's language.
TEST_F (OwnServerMainComponent, TheUnconnectedPortsWarningStaysInTheStatusLineUntilThePortsAreConnected)
{
    struct Case { const char* mode; int language; };
    for (auto c : { Case { "e", 0 }, Case { "E", 1 } })
    {
        SCOPED_TRACE (juce::String ("self-connect mode ") + c.mode + ", languageFlag " + juce::String (c.language));
        zentrel::model::SettingsValues values;
        values.language = c.language;
        writeSettings (values);
        ASSERT_NO_FATAL_FAILURE (startServer ({ "-a", c.mode }));
        auto& mc = makeOnOwnServer();
        const auto label = [&mc] { return parts (mc).statusLabel.getText(); };

        auto* device = parts (mc).engine.getOutputs().mainDeviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->getName(), "system");
        const auto warning = (c.language == 1 ? getSwedishText ("status_ports_unconnected") : getEnglishText ("status_ports_unconnected"))
                                 .replace ("{OUTPUT}", "Output").replace ("{DEVICE}", "system");
        if (c.language == 0)
            EXPECT_EQ (warning, "Not connected (Output): the JACK server left the ports to system unconnected");
        ASSERT_TRUE (waitUntil ([&] { return label() == warning; }, 5000)) << label();

        // The notice's own time is up: the warning stays, with no time of its own.
        pass (6.0);
        EXPECT_EQ (label(), warning);
        EXPECT_EQ (parts (mc).statusCountdownMs, 0);

        // Another message shows for its time; then the warning is back.
        mc.stopAllWithStatus();
        EXPECT_EQ (label(), getText ("status_stopped_all"));
        pass (4.0);
        EXPECT_EQ (label(), warning);

        // A patchbay connects the ports: within the next device check the warning goes (the
        // notice that they are connected shows for its time), and the idle text is the usual one.
        ASSERT_TRUE (patch ("Zentrel:out_1", "system:playback_1"));
        ASSERT_TRUE (patch ("Zentrel:out_2", "system:playback_2"));
        ASSERT_TRUE (waitUntil ([&] { skippedSeconds += 0.1; return label() != warning; }, 5000)) << label();
        EXPECT_EQ (label(), getText ("status_audio_device_changed") + " (Output): system");
        pass (4.0);
        EXPECT_EQ (label(), getText ("status_default"));

        closeComponent();
    }
}

// A machine whose ALSA lists a device (here a default that discards what it gets) and whose JACK
// server starts after the program: the main output plays through the ALSA device meanwhile, but
// neither the autoload's save at start nor the save at quit take it, its buffer size or its rate
// for the saved ones. Once the server runs, both outputs go to the saved JACK device and a cue
// plays there.
TEST_F (OwnServerMainComponent, ADeviceOpenedInPlaceOfTheSavedJackDeviceIsNeverSavedAndTheServerGetsItsOutputsBack)
{
    ASSERT_TRUE (temp.file ("home/.asoundrc").replaceWithText ("pcm.!default { type null }\nctl.!default { type hw card 0 }\n"));
    snd_config_update_free_global(); // ALSA reads the file of this HOME afresh
    server = std::make_unique<zentrel::test::OwnJackServer>();
    setenv ("JACK_DEFAULT_SERVER", server->name.toRawUTF8(), 1);

    const auto show = temp.file ("show.json");
    {
        auto& blank = make();
        ASSERT_TRUE (blank.saveConfiguration (show));
        component.reset();
    }
    zentrel::model::SettingsValues values;
    values.audioDevice = "system";
    values.bufferSize = 256;
    values.sampleRate = 48000.0;
    values.monitorDevice = "system";
    values.monitorEnabled = true;
    values.autoloadConfig = show.getFullPathName();
    writeSettings (values);
    const auto saved = []
    {
        zentrel::model::SettingsValues read;
        zentrel::model::SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), read);
        return read.audioDevice + " " + juce::String (read.bufferSize) + " " + juce::String (read.sampleRate) + " monitor "
             + read.monitorDevice + (read.monitorEnabled ? " on" : " off");
    };
    const juce::String savedChoice = "system 256 48000 monitor system on";

    for (const bool serverStarts : { false, true })
    {
        SCOPED_TRACE (serverStarts ? "the server starts" : "the program quits before the server starts");
        auto& mc = makeOnOwnServer();
        auto& outputs = parts (mc).engine.getOutputs();
        ASSERT_TRUE (logLines().contains ("Autoload successful"));
        auto* standIn = outputs.mainDeviceManager.getCurrentAudioDevice();
        ASSERT_NE (standIn, nullptr) << "ALSA lists no device here: nothing stands in for the JACK device";
        ASSERT_NE (standIn->getTypeName(), "JACK");
        EXPECT_EQ (saved(), savedChoice) << "right after the start";

        if (! serverStarts)
        {
            component.reset();
            EXPECT_EQ (saved(), savedChoice) << "after quit";
            continue;
        }

        ASSERT_TRUE (server->start()) << "jackd did not start (JACK's registry of eight servers may be full)";
        auto openName = [] (juce::AudioDeviceManager& m)
        {
            auto* device = m.getCurrentAudioDevice();
            return device != nullptr ? device->getTypeName() + " " + device->getName() : juce::String();
        };
        ASSERT_TRUE (waitUntil ([&] { return openName (outputs.mainDeviceManager) == "JACK system"; }, 10000))
            << openName (outputs.mainDeviceManager);
        EXPECT_TRUE (waitUntil ([&] { return outputs.isMonitorEnabled() && openName (outputs.monitorDeviceManager) == "JACK system"; }, 10000))
            << openName (outputs.monitorDeviceManager);
        EXPECT_TRUE (saved().startsWith ("system ")) << saved();

        const auto tone = temp.file ("tone.wav");
        ASSERT_TRUE (zentrel::test::makeToneFile (tone, 5.0));
        auto* slot = parts (mc).pages[0]->buttons[0];
        slot->setFilePath (tone.getFullPathName());
        slot->onClick (slot);
        auto& stage = outputs.sessionStage;
        stage.takeOutputPeak();
        EXPECT_TRUE (waitUntil ([&] { return stage.takeOutputPeak() > 0.01f; }, 3000));
        EXPECT_EQ (openName (outputs.mainDeviceManager), "JACK system");
        closeComponent();
    }
}

// Every status text the window adds about the audio outputs speaks the window's language; the
// values (device and client names) are put in whole.
TEST (OutputStatusTexts, AreTakenFromTheTextTablesInBothLanguages)
{
    LanguageGuard guard;

    struct Case
    {
        Notice notice;
        const char* key;
        juce::StringPairArray values;
    };
    const auto with = [] (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        juce::StringPairArray values;
        for (auto& [k, v] : pairs)
            values.set (k, v);
        return values;
    };
    const std::vector<Case> cases {
        { { Notice::unconnected, false, "system" }, "status_ports_unconnected", with ({ { "{OUTPUT}", "Output" }, { "{DEVICE}", "system" } }) },
        { { Notice::unconnected, true, "Booth" }, "status_ports_unconnected", with ({ { "{OUTPUT}", "Monitor" }, { "{DEVICE}", "Booth" } }) },
        { { Notice::renamed, false, "Zentrel-02" }, "status_jack_name_taken",
          with ({ { "{NAME}", "Zentrel" }, { "{OUTPUT}", "Output" }, { "{DEVICE}", "Zentrel-02" } }) },
        { { Notice::renamed, true, "Zentrel-03" }, "status_jack_name_taken",
          with ({ { "{NAME}", "Zentrel-01" }, { "{OUTPUT}", "Monitor" }, { "{DEVICE}", "Zentrel-03" } }) },
    };

    for (int language : { 0, 1 })
    {
        languageFlag = language;
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.key) + " " + c.notice.deviceName + ", languageFlag " + juce::String (language));
            auto expected = getText (c.key);
            for (auto& placeholder : c.values.getAllKeys())
                expected = expected.replace (placeholder, c.values[placeholder]);
            EXPECT_EQ (deviceStatusText (c.notice), expected);
            EXPECT_FALSE (expected.contains ("{OUTPUT}") || expected.contains ("{NAME}"));
            EXPECT_EQ (deviceStatusMs (c.notice), 5000);
        }
    }

    // The English texts stay as the log and the operators' notes know them.
    languageFlag = 0;
    EXPECT_EQ (deviceStatusText ({ Notice::renamed, false, "Zentrel-02" }), "JACK name Zentrel is taken - the Output plays as Zentrel-02");

    // Each of these texts is the window's own: Swedish in the Swedish window.
    for (auto* key : { "status_output_none_chosen", "status_output_not_available", "status_monitor_not_available", "status_monitor_open_failed",
                       "status_monitor_change_failed", "status_monitor_switched_off", "status_ports_unconnected", "status_jack_name_taken" })
    {
        SCOPED_TRACE (key);
        EXPECT_TRUE (getTextKeys().contains (key));
        EXPECT_NE (getSwedishText (key), getEnglishText (key));
    }
}

#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "JackServer.h"
#include "MainComponentFixture.h"

#include "ui/main/MainComponent.h"
#include "ui/main/PlaybackPresentation.h"
#include "ui/settings/SettingsDialog.h"
#include "playback/JackDevices.h"
#include "app/Texts.h"
#include "app/Theme.h"

#include <alsa/asoundlib.h>

using namespace zentrel::app;
using namespace zentrel::playback;
using namespace zentrel::ui;
using zentrel::ui::settings::SettingsDialog;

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

        // ALSA of this HOME: a default device that discards what it gets, which stands in for a
        // JACK device that is missing.
        void useNullAlsaDefault()
        {
            ASSERT_TRUE (temp.file ("home/.asoundrc").replaceWithText ("pcm.!default { type null }\nctl.!default { type hw card 0 }\n"));
            snd_config_update_free_global(); // ALSA reads the file of this HOME afresh
        }

        // A server of the test's own that is not started yet: the program finds no JACK device.
        void awaitServer()
        {
            server = std::make_unique<zentrel::test::OwnJackServer>();
            setenv ("JACK_DEFAULT_SERVER", server->name.toRawUTF8(), 1);
        }

        // The devices in the settings file: "<main> <buffer> <rate> monitor <device> on|off".
        static juce::String savedSettings()
        {
            zentrel::model::SettingsValues read;
            zentrel::model::SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), read);
            return read.audioDevice + " " + juce::String (read.bufferSize) + " " + juce::String (read.sampleRate) + " monitor "
                 + read.monitorDevice + (read.monitorEnabled ? " on" : " off");
        }

        static juce::String openName (juce::AudioDeviceManager& m)
        {
            auto* device = m.getCurrentAudioDevice();
            return device != nullptr ? device->getTypeName() + " " + device->getName() : juce::String();
        }

        // What the operator does to keep the device a list shows: opens the list and takes the
        // ticked item (Return on the open menu, as a click on it would).
        static void takeShownItem (juce::ComboBox& list)
        {
            list.showPopup();
            juce::Component* menu = nullptr;
            ASSERT_TRUE (waitUntil ([&menu] { return (menu = juce::Component::getCurrentlyModalComponent()) != nullptr; }, 3000));
            juce::Component::SafePointer<juce::Component> closing (menu);
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            ASSERT_TRUE (waitUntil ([&closing] { return closing == nullptr; }, 3000));
            pumpMessages (50);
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
        {
            EXPECT_EQ (warning, "Not connected (Output): the JACK server left the ports to system unconnected");
        }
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
// for the saved ones. Once the server runs, the main output goes to the saved JACK device, whether
// or not the monitor waits for the same device (its wait looks for every kind of device afresh,
// the main output's check must do so itself), and a cue plays there.
TEST_F (OwnServerMainComponent, ADeviceOpenedInPlaceOfTheSavedJackDeviceIsNeverSavedAndTheServerGetsItsOutputsBack)
{
    ASSERT_NO_FATAL_FAILURE (useNullAlsaDefault());
    const auto show = temp.file ("show.json");
    {
        awaitServer();
        auto& blank = make();
        ASSERT_TRUE (blank.saveConfiguration (show));
        component.reset();
    }

    struct Case { bool serverStarts, monitorOn; const char* what; };
    for (const auto c : { Case { false, true, "the program quits before the server starts" },
                          Case { true, true, "the server starts, the monitor waiting for the same device" },
                          Case { true, false, "the server starts, the monitor off" } })
    {
        SCOPED_TRACE (c.what);
        awaitServer();
        zentrel::model::SettingsValues values;
        values.audioDevice = "system";
        values.bufferSize = 256;
        values.sampleRate = 48000.0;
        values.monitorDevice = "system";
        values.monitorEnabled = c.monitorOn;
        values.autoloadConfig = show.getFullPathName();
        writeSettings (values);
        const juce::String savedChoice = juce::String ("system 256 48000 monitor system ") + (c.monitorOn ? "on" : "off");

        auto& mc = makeOnOwnServer();
        auto& outputs = parts (mc).engine.getOutputs();
        ASSERT_TRUE (logLines().contains ("Autoload successful"));
        auto* standIn = outputs.mainDeviceManager.getCurrentAudioDevice();
        ASSERT_NE (standIn, nullptr) << "ALSA lists no device here: nothing stands in for the JACK device";
        ASSERT_NE (standIn->getTypeName(), "JACK");
        EXPECT_EQ (savedSettings(), savedChoice) << "right after the start";

        if (! c.serverStarts)
        {
            component.reset();
            EXPECT_EQ (savedSettings(), savedChoice) << "after quit";
            closeComponent();
            continue;
        }

        ASSERT_TRUE (server->start()) << "jackd did not start (JACK's registry of eight servers may be full)";
        ASSERT_TRUE (waitUntil ([&] { return openName (outputs.mainDeviceManager) == "JACK system"; }, 10000))
            << openName (outputs.mainDeviceManager);
        if (c.monitorOn)
            EXPECT_TRUE (waitUntil ([&] { return outputs.isMonitorEnabled() && openName (outputs.monitorDeviceManager) == "JACK system"; }, 10000))
                << openName (outputs.monitorDeviceManager);
        else
            EXPECT_FALSE (outputs.isMonitorEnabled());
        EXPECT_TRUE (savedSettings().startsWith ("system ")) << savedSettings();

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

// With the saved JACK device missing, each output plays through the ALSA device open in its
// place, and the Audio tab shows that device. Taking the device shown from a list, with nothing
// else changed, makes it the configured one: it is saved, and that output stays on it when the
// saved device appears. OK without touching a list (a new buffer size included) keeps the saved
// device: the output goes to it once the server runs.
TEST_F (OwnServerMainComponent, TheDeviceOpenInPlaceOfTheSavedOneIsKeptOnceChosenInTheSettings)
{
    ASSERT_NO_FATAL_FAILURE (useNullAlsaDefault());
    struct Case { const char* what; bool chooseMain, newBuffer; };
    const Case cases[] = {
        { "the main output's device taken", true, false },
        { "the monitor output's device taken", false, false },
        { "the monitor output's device taken, and a new buffer size, which both outputs take", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        awaitServer();
        zentrel::model::SettingsValues values;
        values.audioDevice = "system";
        values.bufferSize = 256;
        values.sampleRate = 48000.0;
        values.monitorDevice = "system";
        values.monitorEnabled = false;
        writeSettings (values);

        auto& mc = makeOnOwnServer();
        auto& outputs = parts (mc).engine.getOutputs();
        // The monitor switched on while its saved device is missing opens the default one.
        outputs.setMonitorEnabled (true);
        for (auto* manager : { &outputs.mainDeviceManager, &outputs.monitorDeviceManager })
        {
            ASSERT_NE (manager->getCurrentAudioDevice(), nullptr) << "ALSA lists no device here: nothing stands in for the JACK device";
            ASSERT_NE (manager->getCurrentAudioDevice()->getTypeName(), "JACK");
        }
        const auto mainStandIn = outputs.mainDeviceManager.getCurrentAudioDevice()->getName();
        const auto monitorStandIn = outputs.monitorDeviceManager.getCurrentAudioDevice()->getName();

        mc.showSettingsDialog (SettingsDialog::audioTab);
        auto* d = mc.getSettingsDialog();
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->getMainOutputDevice(), mainStandIn);
        EXPECT_EQ (d->getMonitorOutputDevice(), monitorStandIn);
        auto& tab = d->getAudioTab();
        ASSERT_NO_FATAL_FAILURE (takeShownItem (c.chooseMain ? tab.mainList : tab.monitorList));
        const int buffer = d->getBufferSize() == 1024 ? 512 : 1024;
        if (c.newBuffer)
            d->setBufferSize (buffer);
        d->getOkButton().triggerClick();
        ASSERT_TRUE (waitUntil ([&mc] { return mc.getSettingsDialog() == nullptr; }, 3000));

        const auto savedDevices = []
        {
            zentrel::model::SettingsValues read;
            zentrel::model::SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), read);
            return read.audioDevice + " | " + read.monitorDevice;
        };
        const auto expectedSave = c.chooseMain ? mainStandIn + " | system" : "system | " + monitorStandIn;
        EXPECT_EQ (savedDevices(), expectedSave);
        if (c.newBuffer)
        {
            EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), buffer);
        }

        // The server comes: the output left alone goes to the saved device; some checks later the
        // other is still on the device chosen for it.
        ASSERT_TRUE (server->start()) << "jackd did not start (JACK's registry of eight servers may be full)";
        auto& leftAlone = c.chooseMain ? outputs.monitorDeviceManager : outputs.mainDeviceManager;
        auto& chosen = c.chooseMain ? outputs.mainDeviceManager : outputs.monitorDeviceManager;
        ASSERT_TRUE (waitUntil ([&] { return openName (leftAlone) == "JACK system"; }, 10000)) << openName (leftAlone);
        for (int check = 0; check < 3; ++check)
            pass (1.0);
        EXPECT_EQ (openName (chosen), "ALSA " + (c.chooseMain ? mainStandIn : monitorStandIn));
        EXPECT_EQ (savedDevices(), expectedSave);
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

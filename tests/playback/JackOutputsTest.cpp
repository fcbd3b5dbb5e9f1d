#include <gtest/gtest.h>
#include "TestSupport.h"
#include "JackCapture.h"
#include "JackServer.h"

#include "playback/AudioOutputs.h"
#include "ui/main/PlaybackPresentation.h"
#include "app/Log.h"

#include <jack/jack.h>
#include <csignal>

using namespace zentrel::playback;
using zentrel::test::JackCapture;
using zentrel::test::OwnJackServer;

namespace
{
    // The two outputs alone on a JACK server of the test's own, started with the options a test
    // needs. The test drives the once-a-second device check as the main window's timer does, while
    // the message loop runs; what the user is told goes to `notices`, worded as the window words it.
    class JackOutputs : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
            sharedServer = zentrel::test::jackServerName();
            zentrel::app::log::setFile (temp.file ("log.txt"));
        }

        void TearDown() override
        {
            outputs.reset();
            zentrel::test::waitUntil ([] { return jackClientsAwaitingClose() == 0; }, 3000);
            server.reset();
            setenv ("JACK_DEFAULT_SERVER", sharedServer.toRawUTF8(), 1);
            zentrel::app::log::setFile ({});
        }

        // Makes the server (not started yet) the one this process's JACK clients meet.
        void makeServer (const juce::StringArray& options = {})
        {
            server = std::make_unique<OwnJackServer> (options);
            setenv ("JACK_DEFAULT_SERVER", server->name.toRawUTF8(), 1);
        }

        void startServer() { ASSERT_TRUE (server->start()) << "jackd did not start (JACK's registry of eight servers may be full)"; }

        void startOutputs()
        {
            outputs = std::make_unique<AudioOutputs>();
            outputs->onDeviceNotice = [this] (const AudioOutputs::DeviceNotice& n)
            {
                notices.add (zentrel::ui::deviceStatusText (n) + " @" + juce::String (zentrel::ui::deviceStatusMs (n)));
            };
            outputs->initialise();
        }

        bool runUntil (const std::function<bool()>& condition, int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (! condition())
            {
                if (juce::Time::getMillisecondCounter() >= end)
                    return condition();
                zentrel::test::pumpMessages (30);
                if (juce::Time::getMillisecondCounter() - lastCheckMs >= 1000)
                {
                    lastCheckMs = juce::Time::getMillisecondCounter();
                    outputs->checkConfiguredDevices();
                }
            }
            return true;
        }

        void run (int milliseconds) { runUntil ([] { return false; }, milliseconds); }

        juce::AudioIODevice* mainDevice() { return outputs->mainDeviceManager.getCurrentAudioDevice(); }
        juce::AudioIODevice* monitorDevice() { return outputs->monitorDeviceManager.getCurrentAudioDevice(); }

        static juce::String clientNameOf (juce::AudioIODevice* device)
        {
            const auto state = jackOutputState (device);
            return state.has_value() ? state->clientName : juce::String();
        }

        juce::String logText() const { return temp.file ("log.txt").loadFileAsString(); }

        zentrel::test::TempFolder temp;
        juce::String sharedServer;
        std::unique_ptr<OwnJackServer> server;
        std::unique_ptr<AudioOutputs> outputs;
        juce::StringArray notices;
        juce::uint32 lastCheckMs = 0;
    };
}

// A patchbay routes by client name: whichever output opens first, and however often the server
// goes and comes back, the main output is "Zentrel" and the monitor "Zentrel-01". Started before
// its server with the monitor on, the program opens the monitor first.
TEST_F (JackOutputs, EachOutputKeepsItsOwnClientNameWhicheverOpensFirst)
{
    makeServer();
    const auto monitorTarget = JackCapture ("zmon").name;   // no server yet: only its name
    startOutputs();
    outputs->configuredOutputDevice = "system";
    outputs->configuredMonitorDevice = monitorTarget;
    outputs->enableMonitorWhenListed();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        if (round > 0)
        {
            server->stop (round % 2 == 0 ? SIGKILL : SIGTERM, [this] { run (5); });
            ASSERT_TRUE (runUntil ([&] { return mainDevice() == nullptr && monitorDevice() == nullptr; }, 5000));
            ASSERT_TRUE (runUntil ([] { return jackClientsAwaitingClose() == 0; }, 3000));
        }
        ASSERT_NO_FATAL_FAILURE (startServer());
        JackCapture monitorCapture ("zmon");
        ASSERT_TRUE (monitorCapture.isActive());
        ASSERT_TRUE (runUntil ([&] { return mainDevice() != nullptr && monitorDevice() != nullptr; }, 5000));

        EXPECT_EQ (clientNameOf (mainDevice()), "Zentrel");
        EXPECT_EQ (clientNameOf (monitorDevice()), "Zentrel-01");
        // As the server sees it: the main output's client plays into the sound card, the
        // monitor's into its own target.
        EXPECT_TRUE (monitorCapture.connectionsOf ("Zentrel:out_1").contains ("system:playback_1"))
            << monitorCapture.connectionsOf ("Zentrel:out_1").joinIntoString (", ");
        EXPECT_TRUE (monitorCapture.connectionsOf ("Zentrel-01:out_1").contains (monitorTarget + ":in_1"))
            << monitorCapture.connectionsOf ("Zentrel-01:out_1").joinIntoString (", ");
        EXPECT_FALSE (logText().contains ("is taken"));
    }
}

// Another client holds the main output's name. Let go of within a moment (a client of a program
// that just ended), the name is waited for; held on, the output plays under a free name of the
// family after a moment rather than stay silent, and says so; the monitor keeps its own name,
// also when it is switched on only after the main output took another. Once the name is free,
// the output takes it back when it opens again.
TEST_F (JackOutputs, ANameHeldByAnotherClientIsWaitedForAMomentThenTheOutputPlaysUnderAnother)
{
    makeServer();
    ASSERT_NO_FATAL_FAILURE (startServer());

    struct Case { const char* what; bool letGo, monitorOn; };
    const Case cases[] = {
        { "let go of after half a second", true, true },
        { "held on", false, true },
        { "held on, the monitor off until the output plays", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool letGo = c.letGo;
        notices.clear();
        jack_status_t status {};
        auto* holder = jack_client_open ("Zentrel", (jack_options_t) (JackNoStartServer | JackUseExactName), &status);
        ASSERT_NE (holder, nullptr);

        const auto start = juce::Time::getMillisecondCounter();
        startOutputs();
        outputs->configuredOutputDevice = "system";
        outputs->configuredMonitorDevice = "system";
        outputs->setMonitorEnabled (c.monitorOn);
        EXPECT_EQ (mainDevice(), nullptr);
        EXPECT_EQ (clientNameOf (monitorDevice()), c.monitorOn ? "Zentrel-01" : "");

        if (letGo)
        {
            run (500);
            jack_client_close (holder);
            holder = nullptr;
        }
        ASSERT_TRUE (runUntil ([&] { return mainDevice() != nullptr; }, 6000));
        EXPECT_TRUE (logText().contains ("Failed to reconnect to Output device: The JACK client name Zentrel is taken")) << logText();

        JackCapture view ("zview");
        if (letGo)
        {
            EXPECT_EQ (clientNameOf (mainDevice()), "Zentrel");
            EXPECT_FALSE (logText().contains ("WARNING: The JACK client name Zentrel is taken"));
        }
        else
        {
            EXPECT_GE (juce::Time::getMillisecondCounter() - start, 2000u);
            EXPECT_EQ (clientNameOf (mainDevice()), "Zentrel-02");
            EXPECT_TRUE (logText().contains ("WARNING: The JACK client name Zentrel is taken - the Output plays as Zentrel-02 until it opens again"));
            EXPECT_TRUE (notices.contains ("JACK name Zentrel is taken - the Output plays as Zentrel-02 @5000")) << notices.joinIntoString (" | ");
            EXPECT_TRUE (view.connectionsOf ("Zentrel-02:out_1").contains ("system:playback_1"));
            if (! c.monitorOn)
            {
                outputs->setMonitorEnabled (true);
                EXPECT_EQ (clientNameOf (monitorDevice()), "Zentrel-01");
                EXPECT_EQ (clientNameOf (mainDevice()), "Zentrel-02");
            }

            // The name is free again: the next open takes it.
            jack_client_close (holder);
            holder = nullptr;
            outputs->mainDeviceManager.closeAudioDevice();
            ASSERT_TRUE (runUntil ([&] { return mainDevice() != nullptr; }, 3000));
            EXPECT_EQ (clientNameOf (mainDevice()), "Zentrel");
            EXPECT_TRUE (view.connectionsOf ("Zentrel:out_1").contains ("system:playback_1"));
        }
        EXPECT_EQ (clientNameOf (monitorDevice()), "Zentrel-01");
        outputs.reset();
        temp.file ("log.txt").deleteFile();
    }
}

// A server that leaves connections to a patchbay ignores ("-a e") or refuses ("-a E") the
// program's own: the output that comes back with it opens, but is never reported as reconnected;
// the log and the status line say that its ports are unconnected. Once a patchbay connects them,
// the next check says so.
TEST_F (JackOutputs, APortLeftUnconnectedByTheServerIsReportedNeverAsReconnected)
{
    for (const char* mode : { "e", "E" })
    {
        SCOPED_TRACE (juce::String ("self-connect mode ") + mode);
        notices.clear();
        makeServer ({ "-a", mode });
        startOutputs();
        outputs->configuredOutputDevice = "system";
        run (1100);
        EXPECT_EQ (mainDevice(), nullptr);

        ASSERT_NO_FATAL_FAILURE (startServer());
        ASSERT_TRUE (runUntil ([&] { return mainDevice() != nullptr; }, 5000));
        run (300);   // the change notice of the reconnect
        JackCapture patchbay ("zpatch");
        EXPECT_TRUE (patchbay.connectionsOf ("Zentrel:out_1").isEmpty());
        EXPECT_FALSE (logText().contains ("Successfully reconnected")) << logText();
        EXPECT_TRUE (logText().contains ("WARNING: Output device system opened, but the JACK server left its ports unconnected"
                                         " - all Output audio is silent until they are connected")) << logText();
        EXPECT_TRUE (notices.contains ("Not connected (Output): the JACK server left the ports to system unconnected @5000"))
            << notices.joinIntoString (" | ");
        EXPECT_FALSE (notices.joinIntoString ("|").contains ("changed")) << notices.joinIntoString (" | ");

        ASSERT_TRUE (patchbay.connect ("Zentrel:out_1", "system:playback_1"));
        ASSERT_TRUE (runUntil ([&] { return logText().contains ("Output device system: its JACK ports are connected now"); }, 2500));
        EXPECT_TRUE (notices[notices.size() - 1].contains ("(Output): system @3000")) << notices.joinIntoString (" | ");

        outputs.reset();
        ASSERT_TRUE (zentrel::test::waitUntil ([] { return jackClientsAwaitingClose() == 0; }, 3000));
        temp.file ("log.txt").deleteFile();
    }
}

// The device list is made, then the target's inputs go before the device opens: nothing can be
// connected, and the device does not open (it would play into nothing for good).
TEST_F (JackOutputs, ATargetWhoseInputsGoBetweenTheListAndTheOpenIsNoDevice)
{
    makeServer();
    ASSERT_NO_FATAL_FAILURE (startServer());
    auto type = createJackDeviceType (jackClientName);
    auto target = std::make_unique<JackCapture> ("zgone");
    ASSERT_TRUE (target->isActive());
    const auto name = target->name;
    type->scanForDevices();
    ASSERT_TRUE (type->getDeviceNames (false).contains (name));

    std::unique_ptr<juce::AudioIODevice> device (type->createDevice (name, {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getLastError(), juce::String());
    target.reset();

    juce::BigInteger channels;
    channels.setRange (0, 2, true);
    EXPECT_EQ (device->open ({}, channels, 48000.0, 512), "The JACK client " + name + " has gone");
    EXPECT_FALSE (device->isOpen());
    EXPECT_FALSE (jackOutputState (device.get()).has_value());
}

// A server without room for the program's ports (its port limit) runs: the log names what failed.
TEST_F (JackOutputs, NoRoomForTheProgramsPortsIsNamed)
{
    makeServer ({ "--port-max", "16" });
    ASSERT_NO_FATAL_FAILURE (startServer());

    // The test's client takes whatever room is left.
    jack_status_t status {};
    auto* filler = jack_client_open ("zfill", JackNoStartServer, &status);
    ASSERT_NE (filler, nullptr);
    int taken = 0;
    while (taken < 16 && jack_port_register (filler, ("p" + juce::String (taken)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0) != nullptr)
        ++taken;
    ASSERT_LT (taken, 16);

    startOutputs();
    EXPECT_EQ (mainDevice(), nullptr);
    outputs->restoreMainDevice ("system", 0, 0.0);
    EXPECT_EQ (mainDevice(), nullptr);
    EXPECT_TRUE (logText().contains ("ERROR restoring audio settings: The JACK server has no room for the ports of Zentrel")) << logText();
    EXPECT_FALSE (logText().contains ("No JACK server running"));

    outputs.reset();
    jack_client_close (filler);
}

// A server that hangs is named as such by every output that tries to open on it meanwhile, not
// taken for one that is not running.
TEST_F (JackOutputs, OpeningOnAHungServerSaysThatItDoesNotAnswer)
{
    makeServer();
    ASSERT_NO_FATAL_FAILURE (startServer());
    auto type = createJackDeviceType (jackClientName);
    type->scanForDevices();
    ASSERT_TRUE (type->getDeviceNames (false).contains ("system"));

    server->hang();
    {
        zentrel::test::HangGuard guard (*server, 10000);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("system", {}));
            ASSERT_NE (device, nullptr);
            EXPECT_EQ (device->getLastError(), "The JACK server does not answer") << "attempt " << attempt;
        }
        ASSERT_TRUE (guard.finish()) << "an open waited on the hung server";
    }
    server->stop (SIGKILL, [] { zentrel::test::pumpMessages (5); });
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return jackClientsAwaitingClose() == 0; }, 5000));
}

// Round trip of "/zentrel/volume": sends N commands over loopback and times each one from the send
// to the "/zentrel/volume" feedback, then prints the median and the 99th percentile.
//
//   control_roundtrip_benchmark --port P --feedback-port F [--count N]
//       against a running Zentrel with OSC enabled on port P and feedback enabled to port F;
//   control_roundtrip_benchmark --self [--count N]
//       against the program's own OSC receiver and command handler in this process (no audio).
#include "control/OSCController.h"
#include "control/RemoteCommands.h"

#include <juce_events/juce_events.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace zentrel::control;

namespace
{
    // A command target that only answers: enough to time the OSC path of the program.
    struct AnsweringTarget : RemoteCommandTarget
    {
        // Keeps only a reference to the controller, so the controller must outlive this target.
        AnsweringTarget (OSCController& o, int port) : osc (o), feedbackPort (port) {}

        // This is how an answer gets back to run(): it goes to the loopback port that main() bound
        // for feedback.
        void sendOscFeedback (const juce::String& address, const std::vector<juce::var>& values) override
        {
            osc.sendFeedback ("127.0.0.1", feedbackPort, address, values);
        }

        // The overrides from here on do nothing or return an empty result, so commands other than
        // the volume have no effect on anything.
        void flashOscIndicator() override {}
        void flashMidiIndicator() override {}
        void showStatusMessage (const juce::String&, int) override {}
        int getNumPages() override { return 0; }
        bool getPageGrid (int, int&, int&, int&) override { return false; }
        SlotState getSlotState (int, int, FileCheck) override { return {}; }
        int getPlayingCount() override { return 0; }
        bool hasPausedSlots() override { return false; }
        bool playSlot (int, int, const SlotState&) override { return false; }
        void stopAllSongs() override {}
        void pauseAllSongs() override {}
        void resumeAllSongs() override {}
        void pauseSlot (int, int) override {}
        void resumeSlot (int, int) override {}
        void stopSlot (int, int, bool) override {}
        void setVolumeFromOsc (float) override {}
        bool toggleMuteFromOsc() override { return false; }
        bool requestTalkToggle() override { return false; }
        void setVolumeFromMidi (float) override {}
        void toggleTalkFromMidi() override {}
        void toggleMuteFromMidi() override {}

        OSCController& osc;
        int feedbackPort;
    };

    // Builds the 24-byte message by hand: 16 bytes of address (15 characters and a zero), 4 of
    // type tags, 4 of value.
    juce::MemoryBlock volumePacket (float value)
    {
        juce::MemoryOutputStream out;
        // The length is given because the literal contains zeros, at which a plain string write
        // would end.
        out.write ("/zentrel/volume\0,f\0\0", 20);
        juce::uint32 bits;
        // Copies the bit pattern, not the number: 0.5f becomes 0x3f000000 and goes out as 3f 00 00
        // 00, the big-endian order of OSC.
        std::memcpy (&bits, &value, sizeof (bits));
        out.writeIntBigEndian ((int) bits);
        return out.getMemoryBlock();
    }

    // The system picks the port. The probe closes on return, so another program can take the port
    // before the caller binds it; main() therefore tries several times.
    int freePort()
    {
        juce::DatagramSocket probe (false);
        probe.bindToPort (0, "127.0.0.1");
        return probe.getBoundPort();
    }

    // Returns the latencies in milliseconds of the commands that were answered.
    std::vector<double> run (int port, juce::DatagramSocket& feedback, int count)
    {
        juce::DatagramSocket sender (false);
        std::vector<double> latencies;
        char buffer[4097];

        for (int i = 0; i < count; ++i)
        {
            // The values run through 0.00 to 1.00 and start over after 101 commands: command 150
            // sends 0.49.
            const auto packet = volumePacket ((float) (i % 101) / 100.0f);
            const double start = juce::Time::getMillisecondCounterHiRes();
            sender.write ("127.0.0.1", port, packet.getData(), (int) packet.getSize());

            // A command without an answer is given up after a second and adds no latency, so the
            // result can hold fewer than count entries.
            while (juce::Time::getMillisecondCounterHiRes() - start < 1000.0)
            {
                // Waits in slices of 50 ms so that the one-second limit is checked again even when
                // nothing arrives.
                if (feedback.waitUntilReady (true, 50) != 1)
                    continue;

                const int n = feedback.read (buffer, (int) sizeof (buffer), false);
                OSCController::SimpleOSCMessage answer;

                // Other feedback, and datagrams that do not parse, are skipped without ending the
                // wait.
                if (n > 0 && zentrel::control::osc::parsePacket (buffer, (size_t) n, answer) && answer.address == "/zentrel/volume")
                {
                    latencies.push_back (juce::Time::getMillisecondCounterHiRes() - start);
                    break;
                }
            }
        }

        return latencies;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args (argv + 1, argc - 1);

    // Gives the number after the named option, or the fallback when the option is absent or is the
    // last argument. Text that is no number reads as 0, so "--port abc" ends in the usage message.
    auto option = [&] (const char* name, int fallback)
    {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].getIntValue() : fallback;
    };

    const bool self = args.contains ("--self");
    const int count = juce::jmax (1, option ("--count", 1000));
    int port = option ("--port", 0);
    int feedbackPort = option ("--feedback-port", 0);

    if (! self && (port <= 0 || feedbackPort <= 0))
    {
        std::fprintf (stderr, "usage: %s --port P --feedback-port F [--count N] | --self [--count N]\n", argv[0]);
        return 2;
    }

    juce::DatagramSocket feedback (false);
    // Without port reuse, the bind below fails when another program holds the port, rather than
    // sharing it.
    feedback.setEnablePortReuse (false);

    if (! feedback.bindToPort (self ? 0 : feedbackPort))
    {
        std::fprintf (stderr, "cannot listen for feedback on port %d\n", feedbackPort);
        return 1;
    }

    // With --self the bind asked for port 0, so the port the system chose is read back here,
    // before the target is built with it.
    feedbackPort = feedback.getBoundPort();

    OSCController controller;
    AnsweringTarget target (controller, feedbackPort);
    RemoteCommands commands (target);
    commands.log = [] (const juce::String&) {};

    if (self)
    {
        controller.onMessage = [&] (const OSCController::SimpleOSCMessage& m) { commands.postOscMessage (m); };

        // Each attempt stores its port in the variable that the client thread sends to later.
        for (int attempt = 0; attempt < 20 && ! controller.isRunning(); ++attempt)
            if (controller.startReceiver (port = freePort()))
                break;
    }

    std::vector<double> latencies;
    std::atomic<bool> done { false };
    // run() blocks while it waits, so it has a thread of its own and this one stays free to
    // dispatch messages. The latencies are read only after the join.
    std::thread client ([&] { latencies = run (port, feedback, count); done = true; });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    client.join();
    // Must come before main() returns: the controller is declared first and so destroyed last,
    // while its callback refers to the command handler.
    controller.stopReceiver();

    if (latencies.empty())
    {
        std::printf ("no feedback received (is OSC and its feedback enabled?)\n");
        return 1;
    }

    std::sort (latencies.begin(), latencies.end());
    // Needs the sorted list. With 1,000 answers p 0.99 takes index 990; the minimum keeps the
    // index inside the list, so p 1.0 would take index 999.
    auto percentile = [&] (double p) { return latencies[(size_t) std::min ((double) latencies.size() - 1, p * (double) latencies.size())]; };
    std::printf ("/zentrel/volume round trip: %d sent, %d answered, median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                 count, (int) latencies.size(), percentile (0.5), percentile (0.99), latencies.back());
    return 0;
}

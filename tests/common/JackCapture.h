#pragma once

#include <jack/jack.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <pthread.h>
#include <unistd.h>

namespace zentrel::test
{
    // The test as a JACK client with two inputs: a device the program can play into (it keeps
    // the loudest sample it receives, and on request the longest silence), a view of the server's
    // clients and connections, and a patchbay. Test programs that use it link JACK themselves.
    class JackCapture
    {
    public:
        // The client's name is the prefix, then what keeps it apart from other test programs.
        explicit JackCapture (const juce::String& prefix)
            : name (prefix + juce::String (juce::SystemStats::getEnvironmentVariable ("PPID", "0").hashCode() & 0xffff) + "_"
                    + juce::String ((int) getpid()))
        {
            client = jack_client_open (name.toRawUTF8(), JackNoStartServer, nullptr);
            if (client == nullptr)
                return;
            ports[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            ports[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            // The close cancels the library's threads wherever they are; a cancel inside a
            // function that may not throw would end the test program, so it waits for the end of
            // the callback (as the program's own outputs do).
            jack_set_process_callback (client, [] (jack_nframes_t frames, void* arg) -> int
            {
                int previous = PTHREAD_CANCEL_ENABLE;
                ::pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous);
                auto* self = static_cast<JackCapture*> (arg);
                const auto* first = static_cast<const float*> (jack_port_get_buffer (self->ports[0], frames));
                const auto* second = static_cast<const float*> (jack_port_get_buffer (self->ports[1], frames));
                const bool watchingNow = self->watching.load();
                float loudest = 0.0f;
                for (jack_nframes_t i = 0; i < frames; ++i)
                {
                    const float frame = std::max (std::abs (first[i]), std::abs (second[i]));
                    loudest = std::max (loudest, frame);
                    if (! watchingNow)
                    {
                        self->silentRun = 0;
                        continue;
                    }
                    self->silentRun = frame < silenceBelow ? self->silentRun + 1 : 0;
                    if (self->silentRun > self->longestSilence.load())
                        self->longestSilence.store (self->silentRun);
                }
                if (loudest > self->peak.load())
                    self->peak.store (loudest);
                ::pthread_setcancelstate (previous, nullptr);
                return 0;
            }, this);
            active = jack_activate (client) == 0;
        }

        ~JackCapture()
        {
            if (client != nullptr)
                jack_client_close (client);
        }

        bool isActive() const { return active; }

        // From now on, keeps the longest run of silent frames on both inputs together (a tone
        // crosses zero within a frame or two; a hole is a whole block or more).
        void watchForHoles()
        {
            watching = false;
            longestSilence = 0;
            watching = true;
        }

        // The longest silence since watchForHoles(), in milliseconds.
        double longestHoleMs() const
        {
            const auto rate = client != nullptr ? jack_get_sample_rate (client) : 0;
            return rate > 0 ? 1000.0 * (double) longestSilence.load() / (double) rate : 0.0;
        }

        // Connects the audio outputs of the clients whose names start with the prefix to the two
        // inputs, each client's first output to the first input and its second to the second (JACK
        // sums what meets at an input); true when at least one connection stands.
        bool listenTo (const juce::String& prefix)
        {
            bool connected = false;
            if (auto** names = jack_get_ports (client, ("^" + prefix).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
            {
                for (int i = 0; names[i] != nullptr; ++i)
                {
                    const int result = jack_connect (client, names[i], jack_port_name (ports[i % 2]));
                    connected = connected || result == 0 || result == EEXIST;
                }
                jack_free (names);
            }
            return connected;
        }

        // The clients whose names start with the prefix (a JACK port pattern), each counted once.
        int countClients (const juce::String& prefix) const
        {
            juce::StringArray clients;
            if (auto** names = jack_get_ports (client, ("^" + prefix).toRawUTF8(), nullptr, 0))
            {
                for (int i = 0; names[i] != nullptr; ++i)
                    clients.addIfNotAlreadyThere (juce::String (names[i]).upToFirstOccurrenceOf (":", false, false));
                jack_free (names);
            }
            return clients.size();
        }

        // The ports a port ("client:port") is connected to, as the server holds them.
        juce::StringArray connectionsOf (const juce::String& port) const
        {
            juce::StringArray names;
            if (auto* p = jack_port_by_name (client, port.toRawUTF8()))
                if (auto** connections = jack_port_get_all_connections (client, p))
                {
                    for (int i = 0; connections[i] != nullptr; ++i)
                        names.add (connections[i]);
                    jack_free (connections);
                }
            return names;
        }

        // Connects two ports of other clients, as a patchbay does.
        bool connect (const juce::String& from, const juce::String& to)
        {
            return jack_connect (client, from.toRawUTF8(), to.toRawUTF8()) == 0;
        }

        const juce::String name;
        std::atomic<float> peak { 0.0f };

    private:
        static constexpr float silenceBelow = 1.0e-4f;
        std::atomic<bool> watching { false };
        std::atomic<juce::int64> longestSilence { 0 };
        juce::int64 silentRun = 0;   // the process callback's own

        jack_client_t* client = nullptr;
        jack_port_t* ports[2] {};
        bool active = false;
    };
}

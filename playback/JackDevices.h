#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <optional>

namespace zentrel::playback
{
    // The JACK outputs of the program. A JACK server can go away at any moment (killed, crashed,
    // restarted by its user) and come back later; the show must go on meanwhile and sound again
    // once it is back. The device type the framework ships keeps calling into a device after it
    // was deleted when its server died, so the program brings its own. Whatever the JACK library's
    // threads call lives as long as the JACK client, and the client is closed (which ends those
    // threads) before it goes: at once when the device goes, or, when its server went away, a
    // second later. When the server goes the device only raises a flag; its owner sees that the
    // device neither is open nor plays, closes it and opens a new one when the server lists the
    // device again. A server that stops calling a client for two seconds counts as gone too: the
    // JACK library does not tell every client that its server died, and a server that hangs is
    // no better. No call that asks the server something runs on the caller's thread: they run one
    // after the other on a thread of their own, and the caller waits for each at most a second (a
    // server that hangs answers none); while one waits longer, the next ones fail at once.
    //
    // Devices are named after the JACK clients that take audio in (a sound card's "system", or
    // another program); a device plays into all of that client's audio inputs, channel by channel.
    // There are no JACK inputs: nothing in the program records. The device connects each port
    // that plays to its input of the target as it opens. A server that leaves connections to a
    // patchbay (its self-connect mode) ignores or refuses that: the device opens all the same, as
    // the patchbay may connect it at any moment, and jackOutputState tells its owner that it plays
    // into nothing meanwhile.
    //
    // Each output has a client name of its own, which a patchbay routes by: the main output's
    // client is always "Zentrel" and the monitor's "Zentrel-01", whichever opens first. A name
    // that another client holds (another program, or one of ours whose server has not let it go
    // yet) is waited for a moment: the output stays shut meanwhile, and its owner tries again.
    // Held longer, the output plays under a free name of the same family ("Zentrel-02", ...) until
    // it opens again, and its owner tells the user (see jackOutputState).
    std::unique_ptr<juce::AudioIODeviceType> createJackDeviceType (const juce::String& clientName);

    // The program's JACK clients that are not closed yet: those whose server went away are closed
    // a second later, and no JACK client of the process may open until then (the JACK library
    // would move their view of the server to a new one); the others close as soon as the server
    // answers. Message thread only.
    int jackClientsAwaitingClose();

    // The client names of the two outputs.
    inline constexpr const char* jackClientName = "Zentrel";
    inline constexpr const char* jackMonitorClientName = "Zentrel-01";

    // What the JACK server made of an open JACK output, for its owner to tell the user; nothing
    // for a device of another kind or one that is not open. Message thread; asks the server
    // nothing (the connections are read from what the library shares with the server).
    struct JackOutputState
    {
        juce::uint32 id = 0;            // one per client the program opened
        juce::String clientName;        // the name the client got
        juce::String wantedName;        // its output's own name
        bool unconnected = false;       // no port that plays is connected to anything
    };
    std::optional<JackOutputState> jackOutputState (juce::AudioIODevice* device);

    // A device manager that offers ALSA and the program's own JACK outputs, whose client takes
    // the given name.
    class OutputDeviceManager : public juce::AudioDeviceManager
    {
    public:
        explicit OutputDeviceManager (const juce::String& jackName = jackClientName) : jackClient (jackName) {}
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    private:
        const juce::String jackClient;
    };
}

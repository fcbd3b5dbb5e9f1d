#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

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
    // There are no JACK inputs: nothing in the program records.
    std::unique_ptr<juce::AudioIODeviceType> createJackDeviceType();

    // The program's JACK clients that are not closed yet: those whose server went away are closed
    // a second later, and no JACK client of the process may open until then (the JACK library
    // would move their view of the server to a new one); the others close as soon as the server
    // answers. Message thread only.
    int jackClientsAwaitingClose();

    // The name the program's clients take on a JACK server (JACK numbers further ones: the monitor
    // output's is "Zentrel-01").
    inline constexpr const char* jackClientName = "Zentrel";

    // A device manager that offers ALSA and the program's own JACK outputs.
    class OutputDeviceManager : public juce::AudioDeviceManager
    {
    public:
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
    };
}

// Run by audio-thread-races.sh under ThreadSanitizer (not part of the build): the audio side of
// the main output as the program builds it (chains of read-ahead -> transport -> hold in a mixer,
// under the session volume stage) renders on an "audio thread" while the message-thread side
// starts chains, moves their gains, makes them jump (loop points, seeks) and waits for their
// blocks as a start does, holds, releases and retires them, moves the session volume and mute,
// and applies TALK requests that a third thread (as the OSC receiver does) makes. Then the
// engine's own entries: chains opened from a file as a start opens them, whose gain the message
// thread moves and reads through the entry, as the fades, TALK and the master level do, and which
// it makes jump while they play.
// Every value the audio side reads that another thread writes must be handed over safely; the
// sanitizer reports any that is not, and the script fails.
#include <juce_audio_devices/juce_audio_devices.h>
#include "playback/HoldableSource.h"
#include "playback/AudioFileInfo.h"
#include "playback/ChainLoader.h"
#include "playback/MasterVolume.h"
#include "playback/PlayingSlot.h"
#include "playback/ReadAheadSource.h"
#include "playback/SystemVolume.h"
#include <atomic>
#include <thread>

using namespace zentrel::playback;

namespace
{
    struct Host : MasterVolume::Host
    {
        void masterLevelChanged (float) override {}
        void masterLevelRamped (float) override {}
        void muteChanged (bool) override {}
        void volumeFeedback (const juce::String&, const juce::var&) override {}
        void talkSwitched (bool, float) override {}
        void gainChanged() override {}
        bool isLevelHeldByUser() override { return false; }
        void wakeTimer() override {}
        double clockSeconds() const override { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
    };
}

int main()
{

    juce::AudioBuffer<float> tone (2, 48000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.1f * std::sin ((float) i * 0.0576f));

    juce::MixerAudioSource mixer;
    SessionVolumeSource session (&mixer);
    session.prepareToPlay (512, 48000.0);
    Host host;
    MasterVolume volume (host, session);
    volume.getSystemVolume().bindSession();

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        while (! done.load())
        {
            session.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    std::thread remote ([&]
    {
        while (! done.load())
        {
            volume.requestTalkToggle();
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        auto memory = std::make_unique<juce::MemoryAudioSource> (tone, true, true);
        auto readAhead = std::make_unique<ReadAheadSource> (std::move (memory));
        auto transport = std::make_unique<juce::AudioTransportSource>();
        transport->setSource (readAhead.get(), 0, nullptr, 48000.0, 2);
        auto hold = std::make_unique<HoldableSource> (transport.get());
        mixer.addInputSource (hold.get(), false);

        transport->start();
        for (int step = 0; step < 20; ++step)
        {
            hold->setGain ((float) step / 20.0f);
            // A jump empties the read-ahead's queue on its reading thread while the audio side
            // reads from it; a start waits for the blocks of the new place.
            if (step % 3 == 0)
            {
                transport->setPosition ((double) (step % 7) * 0.1);
                readAhead->waitUntilReady (5, 512);
            }
            if (step == 10) hold->setHeld (true);
            if (step == 15) hold->setHeld (false);
            volume.getSystemVolume().setSessionVolume ((float) step / 20.0f);
            volume.getSystemVolume().setSessionMute (step % 7 == 0);
            volume.applyTalkRequest (host.clockSeconds());
            volume.stepTalkRamp (host.clockSeconds());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        mixer.removeInputSource (hold.get());
        hold.reset();
        transport.reset();
        readAhead.reset();
    }

    // A file of the tone, opened by the engine's loader into the chains its entries play.
    const auto file = juce::File::createTempFile (".wav");
    {
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out.get(), 48000.0, 2, 16, {}, 0));
        if (writer == nullptr)
            return 1;
        out.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    {
        ChainLoader loader;
        for (int round = 0; round < 20; ++round)
        {
            PlayingSlot entry (nullptr, loader.open (file.getFullPathName()));
            if (entry.chain == nullptr)
            {
                std::puts ("the tone file did not open");
                return 1;
            }
            mixer.addInputSource (entry.chain->output.get(), false);
            entry.transport->start();
            for (int step = 0; step < 20; ++step)
            {
                entry.setGain (entry.getGain() > 0.5f ? 0.25f : 0.75f);
                if (step % 4 == 0)
                    entry.transport->setPosition ((double) (step % 9) * 0.1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            mixer.removeInputSource (entry.chain->output.get());
        }
    }
    file.deleteFile();

    done.store (true);
    audio.join();
    remote.join();
    std::puts ("done");
    return 0;
}

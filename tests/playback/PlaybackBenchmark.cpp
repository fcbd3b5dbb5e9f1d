// Figures of the playback engine, run by hand (not a test):
//   1. rendering one 512-frame block at 48 kHz through the main chain with three slots playing and
//      fading, as a share of the block's real-time budget;
//   2. audio blocks from a start call to the first non-silent sample at the output (needs JACK:
//      run under scripts/test-services.sh, or with JACK_DEFAULT_SERVER naming a server);
//   3. one 30 ms timer tick with three slots playing and a page of 64 slots;
//   4. the message-thread calls that end slots (needs JACK, as 2): stopping one slot, stopping
//      all of three, and the timer tick that notices a slot's end.
#include "tests/common/TestSupport.h"
#include "playback/PlaybackEngine.h"

#include <juce_events/juce_events.h>
#include <algorithm>
#include <cstdio>

using namespace zentrel::model;
using namespace zentrel::playback;

using namespace zentrel;

namespace
{
    struct Stats
    {
        std::vector<double> values;
        double median() { std::sort (values.begin(), values.end()); return values[values.size() / 2]; }
        double max() { return *std::max_element (values.begin(), values.end()); }
        double mean() { double s = 0; for (auto v : values) s += v; return s / (double) values.size(); }
    };

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    void renderAndTick (const juce::File& folder)
    {
        constexpr int blockSize = 512;
        constexpr double sampleRate = 48000.0;
        const double budgetMs = 1000.0 * blockSize / sampleRate;

        std::vector<SlotData> page (64);
        for (int i = 0; i < 64; ++i)
            page[(size_t) i] = SlotData (i);
        // The main window looks up the page of every playing slot for the timeline.
        struct PageLookup : PlaybackEngine::Listener
        {
            explicit PageLookup (std::vector<SlotData>& p) : slots (p) {}
            void playingListChanged (const std::vector<PlayingEntryState>& list) override
            {
                for (auto& e : list)
                    for (auto& s : slots)
                        if (&s == e.slot)
                            found = found + 1;
            }
            std::vector<SlotData>& slots;
            volatile int found = 0;
        } lookup (page);
        PlaybackEngine engine;
        engine.setListener (&lookup);

        // The main chain without a device: the benchmark is the audio callback.
        auto& chain = engine.getOutputs().sessionStage;
        chain.prepareToPlay (blockSize, sampleRate);

        engine.fadeInTime = 30.0f; // the three slots fade in during the whole run
        for (int i = 0; i < 3; ++i)
        {
            auto& slot = page[(size_t) (i * 7)];
            slot.setFilePath (folder.getChildFile ("slot" + juce::String (i) + (i == 1 ? ".m4a" : ".wav")).getFullPathName());
            slot.useFadeIn = true;
            engine.playSongButton (&slot);
        }
        std::printf ("slots listed: %d, fades running: %d\n", (int) engine.getPlayingSlots().size(), (int) engine.getActiveFades().size());

        juce::AudioBuffer<float> buffer (2, blockSize);
        Stats render, tick;
        double nextTick = nowMs();
        const double start = nowMs();
        for (int block = 0; block < 1500; ++block)
        {
            const double t0 = nowMs();
            chain.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            render.values.push_back (nowMs() - t0);

            if (nowMs() >= nextTick)
            {
                const double t1 = nowMs();
                engine.timerTick();
                tick.values.push_back (nowMs() - t1);
                nextTick += 30.0;
            }

            // Keep real-time pace so the read-ahead works as it does with a device.
            const double due = start + (block + 1) * budgetMs;
            while (nowMs() < due)
                juce::Thread::sleep (1);
        }

        std::printf ("1. render of one %d-frame block, 3 slots fading: median %.4f ms (%.3f %% of %.2f ms), max %.4f ms (%.3f %%)\n",
                     blockSize, render.median(), 100.0 * render.median() / budgetMs, budgetMs, render.max(), 100.0 * render.max() / budgetMs);
        std::printf ("3. timer tick, 3 slots playing, page of 64 slots: mean %.4f ms, median %.4f ms, max %.4f ms\n",
                     tick.mean(), tick.median(), tick.max());
        chain.releaseResources();
    }

    void startLatency (const juce::File& folder)
    {
        if (test::jackServerName().isEmpty())
        {
            std::printf ("2. start latency: skipped (no JACK server; set JACK_DEFAULT_SERVER)\n");
            return;
        }

        PlaybackEngine engine;
        engine.initialiseAudio();
        auto* device = engine.getOutputs().mainDeviceManager.getCurrentAudioDevice();
        if (device == nullptr)
        {
            std::printf ("2. start latency: no device opened\n");
            return;
        }
        test::waitUntil ([device] { return device->isPlaying(); }, 3000);

        Stats blocks;
        auto& stage = engine.getOutputs().sessionStage;
        for (int run = 0; run < 20; ++run)
        {
            SlotData slot (0);
            slot.setFilePath (folder.getChildFile (run % 2 == 0 ? "slot0.wav" : "slot1.m4a").getFullPathName());
            slot.useFadeIn = slot.useFadeOut = false;
            slot.startTime = 0.25 * run;

            test::pumpMessages (50);
            stage.armSoundDetector();
            const auto before = stage.getBlocksRendered();
            engine.playSongButton (&slot);
            const auto afterCall = stage.getBlocksRendered();
            test::waitUntil ([&] { return stage.getFirstSoundBlock() >= 0; }, 2000);
            // Blocks that began after the start call returned, up to and including the first sound.
            blocks.values.push_back ((double) (stage.getFirstSoundBlock() - afterCall + 1));
            (void) before;
            engine.forgetSlot (&slot);
        }
        std::printf ("2. start call to first non-silent output sample: median %.0f block(s), max %.0f block(s) (%d-frame blocks)\n",
                     blocks.median(), blocks.max(), device->getCurrentBufferSizeSamples());
    }
}

namespace
{
    void stopAndEnd (const juce::File& folder)
    {
        if (test::jackServerName().isEmpty())
        {
            std::printf ("4. stop and end: skipped (no JACK server; set JACK_DEFAULT_SERVER)\n");
            return;
        }

        PlaybackEngine engine;
        engine.initialiseAudio();
        auto* device = engine.getOutputs().mainDeviceManager.getCurrentAudioDevice();
        if (device == nullptr)
        {
            std::printf ("4. stop and end: no device opened\n");
            return;
        }
        test::waitUntil ([device] { return device->isPlaying(); }, 3000);

        std::vector<SlotData> slots (3);
        for (int i = 0; i < 3; ++i)
        {
            slots[(size_t) i] = SlotData (i);
            slots[(size_t) i].setFilePath (folder.getChildFile (i == 1 ? "slot1.m4a" : "slot" + juce::String (i) + ".wav").getFullPathName());
            slots[(size_t) i].useFadeIn = slots[(size_t) i].useFadeOut = false;
        }

        auto timed = [] (const std::function<void()>& call)
        {
            const double t0 = nowMs();
            call();
            return nowMs() - t0;
        };

        Stats stopOne, stopAll, end;
        for (int run = 0; run < 20; ++run)
        {
            engine.playSongButton (&slots[0]);
            test::pumpMessages (60);
            stopOne.values.push_back (timed ([&] { engine.stopSongButton (&slots[0]); }));

            for (auto& slot : slots)
                engine.playSongButton (&slot);
            test::pumpMessages (60);
            stopAll.values.push_back (timed ([&] { engine.stopAllSongs(); }));

            slots[2].endTime = 0.1;
            engine.playSongButton (&slots[2]);
            auto* transport = engine.findPlayingSlot (&slots[2])->transport;
            test::waitUntil ([&] { return transport->getCurrentPosition() >= 0.1; }, 2000);
            end.values.push_back (timed ([&] { engine.timerTick(); }));
            slots[2].endTime = 0.0;
            engine.forgetSlot (&slots[2]);
        }

        std::printf ("4. stop one slot: median %.3f ms, max %.3f ms; stop all of three: median %.3f ms, max %.3f ms; "
                     "timer tick ending a slot: median %.3f ms, max %.3f ms\n",
                     stopOne.median(), stopOne.max(), stopAll.median(), stopAll.max(), end.median(), end.max());
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    test::TempFolder temp;
    if (! test::makeToneFile (temp.file ("slot0.wav"), 40.0) || ! test::makeToneFile (temp.file ("slot1.m4a"), 40.0, 550.0)
        || ! test::makeToneFile (temp.file ("slot2.wav"), 40.0, 660.0))
    {
        std::printf ("ffmpeg could not make the test files\n");
        return 1;
    }

    renderAndTick (temp.folder);
    startLatency (temp.folder);
    stopAndEnd (temp.folder);
    return 0;
}

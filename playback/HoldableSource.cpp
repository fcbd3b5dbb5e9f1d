#include "playback/HoldableSource.h"

namespace zentrel::playback
{
    void HoldableSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
    {
        input->prepareToPlay (samplesPerBlockExpected, sampleRate);
    }

    void HoldableSource::releaseResources()
    {
        input->releaseResources();
    }

    void HoldableSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
    {
        const bool wantHeld = holdRequested.load (std::memory_order_acquire);

        // Held before it ever sounded (a slot cued at its start): straight to silence, so nothing
        // of it is heard.
        if (wantHeld && (held || ! sounded.load (std::memory_order_relaxed)))
        {
            held = true;
            heldAtOutput.store (true, std::memory_order_release);
            info.clearActiveBufferRegion();
            return;
        }

        // Asked before the block is pulled: a start cannot slip in during the pull (the transport
        // takes its callback lock for both), so a block counted here carries the file's sound.
        const bool playing = input->isPlaying();
        input->getNextAudioBlock (info);
        if (playing && ! sounded.load (std::memory_order_relaxed))
            sounded.store (true, std::memory_order_release);

        const int ramp = juce::jmin (rampSamples, info.numSamples);
        if (wantHeld)
        {
            // The last block before the hold fades out, as a transport that stops does.
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
                info.buffer->applyGainRamp (ch, info.startSample, ramp, 1.0f, 0.0f);
            if (info.numSamples > ramp)
                info.buffer->clear (info.startSample + ramp, info.numSamples - ramp);
            held = true;
            heldAtOutput.store (true, std::memory_order_release);
        }
        else if (held)
        {
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
                info.buffer->applyGainRamp (ch, info.startSample, ramp, 0.0f, 1.0f);
            held = false;
            heldAtOutput.store (false, std::memory_order_release);
        }
    }
}

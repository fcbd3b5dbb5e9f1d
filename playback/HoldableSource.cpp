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
        const float target = gain.load (std::memory_order_relaxed);
        const bool soundedBefore = sounded.load (std::memory_order_relaxed);

        // Held before it ever sounded (a slot cued at its start): straight to silence, so nothing
        // of it is heard.
        if (wantHeld && (held || ! soundedBefore))
        {
            held = true;
            appliedGain = target;
            heldAtOutput.store (true, std::memory_order_release);
            info.clearActiveBufferRegion();
            return;
        }

        // Asked before the block is pulled: a start cannot slip in during the pull (the transport
        // sets its playing flag, an atomic, under the callback lock that the pull takes too), so a
        // block counted here carries the file's sound.
        const bool playing = input->isPlaying();
        input->getNextAudioBlock (info);
        if (playing && ! soundedBefore)
            sounded.store (true, std::memory_order_release);

        // The chain's gain, moved to over the block. Nothing was heard of it before its first
        // sound, so that block starts at the gain itself.
        const float from = soundedBefore ? appliedGain : target;
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
        {
            if (from != target)
                info.buffer->applyGainRamp (ch, info.startSample, info.numSamples, from, target);
            else if (target != 1.0f)
                info.buffer->applyGain (ch, info.startSample, info.numSamples, target);
        }
        appliedGain = target;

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

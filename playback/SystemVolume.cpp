/*
 * Applies the program's own volume and mute to the outgoing audio, and separately drives the
 * playback volume of a sound card through the ALSA mixer. Session values travel through atomics to
 * the audio callback, which ramps from the gain of the block before to the new one. The session
 * setters reach that stage only between bindSession() and releaseSession(), while presetSession()
 * writes at any time. Endpoint calls go straight to the mixer element that bindEndpoint() chose,
 * and return false while there is none.
 */
#include "playback/SystemVolume.h"
#include "app/Log.h"
#include <alsa/asoundlib.h>

namespace zentrel::playback
{
    using namespace zentrel::app;

    void SessionVolumeSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
    {
        // Starts at the gain now wanted, so the first block does not ramp from one left over from
        // an earlier run.
        appliedGain = muted.load() ? 0.0f : volume.load();
        lastBlockMs.store (juce::Time::getMillisecondCounter());
        if (input != nullptr)
            input->prepareToPlay (samplesPerBlockExpected, sampleRate);
    }

    void SessionVolumeSource::releaseResources()
    {
        if (input != nullptr)
            input->releaseResources();
    }

    void SessionVolumeSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
    {
        // Nothing on the audio thread may wait on the log's disk writes.
        log::setRealtimeThread (true);
        lastBlockMs.store (juce::Time::getMillisecondCounter());

        if (input != nullptr)
            input->getNextAudioBlock (info);
        else
            info.clearActiveBufferRegion();

        // Read once per block, so that every channel ramps to the same gain even if the message
        // thread changes it meanwhile. Mute is only a target of 0: the volume itself is kept for
        // the unmute.
        const float target = muted.load() ? 0.0f : volume.load();
        float peak = 0.0f;

        if (info.buffer != nullptr && info.numSamples > 0)
        {
            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            {
                // Going from 1.0 to 0.5, this block ramps down and the next is scaled evenly by
                // 0.5. The exact comparison works because appliedGain is a copy of an earlier
                // target. At a steady 1.0 the samples are left alone.
                if (target != appliedGain)
                    info.buffer->applyGainRamp (ch, info.startSample, info.numSamples, appliedGain, target);
                else if (target != 1.0f)
                    info.buffer->applyGain (ch, info.startSample, info.numSamples, target);

                // Measured after the gain, so it counts what leaves this stage, not what came in.
                peak = juce::jmax (peak, info.buffer->getMagnitude (ch, info.startSample, info.numSamples));
            }
        }

        // Only after the channel loop: set inside it, the channels after the first would miss
        // their ramp.
        appliedGain = target;

        // Raises the stored peak without losing a reset by takeOutputPeak() in between: a failed
        // exchange reloads `current`, and the loop goes on only while this block is louder.
        auto current = outputPeak.load (std::memory_order_relaxed);
        while (peak > current && ! outputPeak.compare_exchange_weak (current, peak, std::memory_order_relaxed))
        {
        }
        // The count before adding, so the first block has number 0.
        const auto block = blocksRendered.fetch_add (1, std::memory_order_relaxed);
        // The peak is tested first, so a silent block leaves the detector armed. The exchange
        // disarms it, so later blocks do not overwrite the number.
        if (peak > 0.0f && soundDetectorArmed.exchange (false))
            firstSoundBlock.store (block);
    }

    //==============================================================================
    struct SystemVolume::Endpoint
    {
        // Closing the mixer also frees its elements, so `element` is only borrowed. The early
        // returns of bindEndpoint() close a half-prepared mixer this way too.
        ~Endpoint()
        {
            if (mixer != nullptr)
                snd_mixer_close (mixer);
        }

        snd_mixer_t* mixer = nullptr;
        snd_mixer_elem_t* element = nullptr;
        // In the mixer's raw units. bindEndpoint() accepts only a maximum above the minimum, so
        // getEndpointVolume() never divides by zero.
        long minimum = 0, maximum = 0;
    };

    SystemVolume::SystemVolume (SessionVolumeSource& s) : session (s) {}
    SystemVolume::~SystemVolume() = default;

    void SystemVolume::presetSession (float scalar, bool muted)
    {
        session.setVolume (scalar);
        session.setMuted (muted);
    }

    void SystemVolume::bindSession() { sessionBound = true; }
    void SystemVolume::releaseSession() { sessionBound = false; }

    void SystemVolume::setSessionVolume (float scalar)
    {
        if (sessionBound)
            session.setVolume (scalar);
    }

    float SystemVolume::getSessionVolume() const { return sessionBound ? session.getVolume() : 1.0f; }

    void SystemVolume::setSessionMute (bool muted)
    {
        if (sessionBound)
            session.setMuted (muted);
    }

    bool SystemVolume::getSessionMute() const { return sessionBound && session.isMuted(); }

    namespace
    {
        // The ALSA control name of the card that a device of the ALSA device type belongs to.
        juce::String findCardControl (const juce::String& deviceName)
        {
            if (deviceName.isEmpty() || deviceName.startsWithIgnoreCase ("default"))
                return "default";

            // -1 asks for the first card, and snd_card_next sets it back to -1 after the last.
            int card = -1;
            while (snd_card_next (&card) >= 0 && card >= 0)
            {
                char* name = nullptr;
                if (snd_card_get_name (card, &name) >= 0 && name != nullptr)
                {
                    // ALSA allocates the name for the caller, so it is copied and then freed here.
                    const auto cardName = juce::String::fromUTF8 (name);
                    free (name);
                    // With card 1 named "USB Audio", the device "USB Audio, Front" gives "hw:1".
                    // An empty card name is ruled out because every device name would start with
                    // it. The first match wins.
                    if (cardName.isNotEmpty() && deviceName.startsWith (cardName))
                        return "hw:" + juce::String (card);
                }
            }
            return {};
        }
    }

    bool SystemVolume::bindEndpoint (const juce::String& deviceName, const juce::String& deviceTypeName)
    {
        // Let go first, so a failure below leaves no endpoint instead of the previous device's.
        releaseEndpoint();
        log::write ("=== initializeEndpointVolumeControl START ===");
        log::write ("  Requested device: " + (deviceName.isNotEmpty() ? deviceName : juce::String ("(none - using default)")));

        auto finish = [] (bool result)
        {
            log::write ("=== initializeEndpointVolumeControl END ===");
            return result;
        };

        // An empty type name is treated like ALSA.
        if (deviceTypeName.isNotEmpty() && deviceTypeName != "ALSA")
        {
            log::write ("  No device volume for device type " + deviceTypeName);
            return finish (false);
        }

        const auto control = findCardControl (deviceName);
        if (control.isEmpty())
        {
            log::write ("  ERROR: No target device available");
            return finish (false);
        }

        // Becomes the endpoint only once everything has succeeded, so hasEndpoint() never reports
        // a partly bound one.
        auto candidate = std::make_unique<Endpoint>();
        if (snd_mixer_open (&candidate->mixer, 0) < 0)
        {
            candidate->mixer = nullptr;
            log::write ("  ERROR: Failed to open the mixer");
            return finish (false);
        }

        // The order matters: the card is attached and the simple element class registered before
        // loading, which is what creates the elements searched below.
        if (snd_mixer_attach (candidate->mixer, control.toRawUTF8()) < 0
            || snd_mixer_selem_register (candidate->mixer, nullptr, nullptr) < 0
            || snd_mixer_load (candidate->mixer) < 0)
        {
            log::write ("  ERROR: No mixer for " + control);
            return finish (false);
        }

        snd_mixer_elem_t* chosen = nullptr;
        // Names on the outside, elements on the inside: "Master" wins even when the card lists
        // "PCM" before it.
        for (auto* name : { "Master", "PCM", "Speaker", "Headphone" })
        {
            for (auto* e = snd_mixer_first_elem (candidate->mixer); e != nullptr && chosen == nullptr; e = snd_mixer_elem_next (e))
                if (snd_mixer_selem_is_active (e) && snd_mixer_selem_has_playback_volume (e)
                    && juce::String (snd_mixer_selem_get_name (e)) == name)
                    chosen = e;
            if (chosen != nullptr)
                break;
        }
        // With none of those names present, the first active element that has a playback volume
        // will do.
        for (auto* e = snd_mixer_first_elem (candidate->mixer); e != nullptr && chosen == nullptr; e = snd_mixer_elem_next (e))
            if (snd_mixer_selem_is_active (e) && snd_mixer_selem_has_playback_volume (e))
                chosen = e;

        if (chosen == nullptr
            || snd_mixer_selem_get_playback_volume_range (chosen, &candidate->minimum, &candidate->maximum) < 0
            || candidate->maximum <= candidate->minimum)
        {
            log::write ("  ERROR: No playback volume on " + control);
            return finish (false);
        }

        candidate->element = chosen;
        log::write ("  Bound volume control '" + juce::String (snd_mixer_selem_get_name (chosen)) + "' of " + control);
        endpoint = std::move (candidate);
        return finish (true);
    }

    void SystemVolume::releaseEndpoint() { endpoint.reset(); }
    bool SystemVolume::hasEndpoint() const { return endpoint != nullptr; }

    bool SystemVolume::setEndpointVolume (float scalar)
    {
        if (endpoint == nullptr)
            return false;
        // With a range of 0 to 87, a scalar of 0.5 gives 43.5, rounded to 44, and is set on all
        // channels.
        const auto range = (double) (endpoint->maximum - endpoint->minimum);
        const auto value = endpoint->minimum + (long) std::lround (juce::jlimit (0.0, 1.0, (double) scalar) * range);
        return snd_mixer_selem_set_playback_volume_all (endpoint->element, value) >= 0;
    }

    bool SystemVolume::getEndpointVolume (float& scalar)
    {
        if (endpoint == nullptr)
            return false;
        // The mixer keeps its own copy of the values; handling the waiting events brings in
        // changes made by other programs.
        snd_mixer_handle_events (endpoint->mixer);
        long value = 0;
        // The front left channel stands for the whole card. A raw 44 out of 87 reads back as about
        // 0.506, so a value that was set may return slightly different. On failure `scalar` is
        // left untouched.
        if (snd_mixer_selem_get_playback_volume (endpoint->element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
            return false;
        scalar = (float) ((double) (value - endpoint->minimum) / (double) (endpoint->maximum - endpoint->minimum));
        return true;
    }
}

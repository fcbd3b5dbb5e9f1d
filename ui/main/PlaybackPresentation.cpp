/*
 * Turns what the playback engine publishes into the strings, flags and colours the main window
 * shows. A notice, a device list or a transport state comes in as plain data, and the caller gets
 * back something to display; no component is touched here. The free functions keep nothing between
 * calls. TransportPresenter does: its blink counters advance by one per call, so its two methods
 * have to be called at a steady rate for an even blink.
 */
#include "ui/main/PlaybackPresentation.h"
#include "playback/AudioFileInfo.h"
#include "app/Texts.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::playback;

    using zentrel::playback::PlaybackNotice;

    // Which fields of the notice count depends on its kind. A null slot is allowed: the name or
    // title in the text is then empty and the words around it stay.
    juce::String playbackStatusText (const PlaybackNotice& n)
    {
        const auto fileName = [&n] { return n.slot != nullptr ? zentrel::playback::fileNameWithoutExtension (n.slot->filePath) : juce::String(); };
        const auto maxText = "Max " + juce::String (zentrel::playback::maxPlayingEntries) + " playbacks - ";

        switch (n.kind)
        {
            case PlaybackNotice::slotStarted:
                return getText ("status_now_playing") + ": " + fileName() + " (" + juce::String (n.count) + " total)";
            case PlaybackNotice::playlistItemStarted:
                // The index counts from zero and is shown from one: index 2 of 8 items gives
                // "[3/8]".
                return getText ("status_now_playing") + ": " + n.name + " [" + juce::String (n.index + 1) + "/" + juce::String (n.count) + "]";
            case PlaybackNotice::fileFailed:          return "Error: Could not load audio file";
            case PlaybackNotice::noOutput:            return getText ("status_audio_device_unavailable") + " (Output)";
            case PlaybackNotice::playlistItemSkipped: return "Error loading: " + n.name + " - skipping...";
            case PlaybackNotice::playlistFailed:      return "Error: Could not load any playlist items";
            case PlaybackNotice::oldestFadedOut:      return maxText + "fading out oldest: " + fileName();
            case PlaybackNotice::oldestStopped:       return maxText + "stopped oldest: " + fileName();
            case PlaybackNotice::sceneExecuted:
            {
                const auto title = n.slot != nullptr ? n.slot->title : juce::String();
                return "Scene executed: " + title + " (" + juce::String (n.count) + "/" + juce::String (n.count) + " messages sent)";
            }
            case PlaybackNotice::slotStopped:
                // With nothing left playing the text is empty, which hands the line back to the
                // default status.
                return n.count == 0 ? juce::String() : juce::String (n.count) + " song(s) still playing";
            case PlaybackNotice::allStopped:
                return n.count == 0 ? juce::String() : juce::String (n.count) + " scene(s) still active";
            case PlaybackNotice::talkOn:
                // The amount is a fraction of one and the cast cuts the decimals: 0.25 shows as
                // 25%, 0.999 as 99%.
                return getText ("status_talk_mode_on") + " " + juce::String ((int) (n.amount * 100.0f)) + "%";
            case PlaybackNotice::talkOff:
                return getText ("status_talk_mode_off");
        }
        // Reached by a kind that has no case above. The switch has no default label, so a compiler
        // can warn when a new kind is not handled.
        return {};
    }

    juce::String deviceStatusText (const zentrel::playback::AudioOutputs::DeviceNotice& n)
    {
        using Notice = zentrel::playback::AudioOutputs::DeviceNotice;
        const juce::String output = n.monitor ? "Monitor" : "Output";
        switch (n.kind)
        {
            case Notice::changed:
                return getText ("status_audio_device_changed") + " (" + output + "): " + n.deviceName;
            case Notice::unconnected:
                // The device name is filled in last, so braces that happen to occur in it are not
                // taken for another placeholder.
                return getText ("status_ports_unconnected").replace ("{OUTPUT}", output).replace ("{DEVICE}", n.deviceName);
            case Notice::renamed:
                return getText ("status_jack_name_taken")
                    .replace ("{NAME}", n.monitor ? zentrel::playback::jackMonitorClientName : zentrel::playback::jackClientName)
                    .replace ("{OUTPUT}", output)
                    .replace ("{DEVICE}", n.deviceName);
            // Leaves the switch for the shared text below. For the main output that text equals
            // the one playbackStatusText gives for noOutput.
            case Notice::unavailable:
                break;
        }
        return getText (n.monitor ? "status_monitor_device_unavailable" : "status_audio_device_unavailable") + " (" + output + ")";
    }

    int deviceStatusMs (const zentrel::playback::AudioOutputs::DeviceNotice& n)
    {
        return n.kind == zentrel::playback::AudioOutputs::DeviceNotice::changed ? 3000 : 5000;
    }

    juce::String unconnectedOutputText (const zentrel::playback::AudioOutputs& outputs)
    {
        using Notice = zentrel::playback::AudioOutputs::DeviceNotice;
        const auto unconnected = [] (const juce::AudioDeviceManager& manager)
        {
            // The pointer is null while no device is open. It is dereferenced only once
            // jackOutputState has returned a state, so that function must return none for null.
            auto* device = manager.getCurrentAudioDevice();
            const auto state = zentrel::playback::jackOutputState (device);
            return state.has_value() && state->unconnected ? device->getName() : juce::String();
        };

        // The empty string stands for "nothing to report", and a warning for the main output ends
        // the search before the monitor is looked at.
        if (const auto name = unconnected (outputs.mainDeviceManager); name.isNotEmpty())
            return deviceStatusText ({ Notice::unconnected, false, name });
        if (outputs.isMonitorEnabled())
            if (const auto name = unconnected (outputs.monitorDeviceManager); name.isNotEmpty())
                return deviceStatusText ({ Notice::unconnected, true, name });
        return {};
    }

    juce::String deviceLabelText (const zentrel::playback::AudioOutputs::DevicesInUse& devices)
    {
        juce::String text = getText ("audio_label") + ": ";
        if (devices.mainDevice.isNotEmpty())
            text << devices.mainDevice << " [" << devices.bufferSize << " samples]";
        else
            text << getText ("audio_no_device");

        if (devices.monitorDevice.isNotEmpty())
            text << "\n" << getText ("monitor_label") << ": " << devices.monitorDevice;
        return text;
    }

    juce::String playingTitle (const zentrel::playback::PlayingEntryState& entry)
    {
        if (entry.isScene)
            return entry.slot != nullptr ? entry.slot->title : juce::String();
        return zentrel::playback::fileNameWithoutExtension (entry.filePath);
    }

    float snapVolumeValue (float value, bool ctrlHeld)
    {
        if (ctrlHeld)
            return value;
        // The limit is inclusive: 48 becomes 50, while 47.5 stays as it is. The stops lie at least
        // 10 apart, so two can never match the same value.
        for (float stop : { 0.0f, 10.0f, 50.0f, 80.0f, 100.0f })
            if (std::abs (value - stop) <= 2.0f)
                return stop;
        return value;
    }

    juce::String volumeLabelText (float value)
    {
        // The decimals are cut, not rounded: 79.9 reads "79%".
        return juce::String ((int) value) + "%";
    }

    // Call it once per timer tick: while a stop fade runs, each call moves the blink of FADE OUT
    // one step on.
    TransportButtonStates TransportPresenter::buttonStates (const zentrel::playback::TransportState& state)
    {
        TransportButtonStates states;
        states.playEnabled = state.globallyPaused || state.somethingPaused;
        // A slot fading to its stop cannot be paused: PAUSE does not light for it.
        states.pauseEnabled = state.somethingPausable;
        states.fadeOutEnabled = state.somethingPlays;
        states.stopEnabled = state.listed;

        if (state.stopFadeRuns)
        {
            // The colour flips on every tenth call. A fade therefore shows orange for nine calls,
            // turns yellow on the tenth and orange again on the twentieth.
            if (++fadeBlinkCounter >= 10)
            {
                fadeBlinkCounter = 0;
                fadeBlinkOn = ! fadeBlinkOn;
            }
            states.fadeOutColour = juce::Colour (fadeBlinkOn ? 0xffffff00 : 0xffffa500);
        }
        else
        {
            // Starting over here makes the next fade begin with orange and a full count, wherever
            // the last one ended.
            fadeBlinkCounter = 0;
            fadeBlinkOn = false;
            states.fadeOutColour = juce::Colour (0xffffa500);
        }
        return states;
    }

    // Works like the FADE OUT blink with its own counter and a flip on every fifteenth call, so
    // both can blink at once without disturbing each other.
    juce::Colour TransportPresenter::talkColour (bool talkActive)
    {
        const juce::Colour blue (0xff0000ff), lightBlue (0xff5555ff);
        if (! talkActive)
        {
            talkBlinkCounter = 0;
            talkBlinkOn = false;
            return blue;
        }

        if (++talkBlinkCounter >= 15)
        {
            talkBlinkCounter = 0;
            talkBlinkOn = ! talkBlinkOn;
        }
        return talkBlinkOn ? lightBlue : blue;
    }
}

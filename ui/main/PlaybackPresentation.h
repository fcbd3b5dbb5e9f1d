#pragma once

#include "playback/PlaybackEngine.h"

#include <juce_graphics/juce_graphics.h>

namespace zentrel::ui
{
    // What the main window shows of the playback engine, worked out from what the engine publishes:
    // the status texts, the transport buttons with the blink of FADE OUT and TALK, the volume
    // slider's snapping and label, the title of a playing slot and the device label.

    // The status text of a notice; empty when the default status is to be shown.
    juce::String playbackStatusText (const zentrel::playback::PlaybackNotice& notice);

    // The status text of a device notice and how long it shows.
    juce::String deviceStatusText (const zentrel::playback::AudioOutputs::DeviceNotice& notice);
    int deviceStatusMs (const zentrel::playback::AudioOutputs::DeviceNotice& notice);
    // The warning of the first output (main, then monitor) open on a JACK client whose ports
    // connect to nothing, worded as its device notice; empty while every open output is heard.
    juce::String unconnectedOutputText (const zentrel::playback::AudioOutputs& outputs);
    // The device label: "Audio: name [512 samples]" and a monitor line when one is open.
    juce::String deviceLabelText (const zentrel::playback::AudioOutputs::DevicesInUse& devices);

    // What a listed slot is called where it plays: the name of the file it started with, or a
    // scene's title.
    juce::String playingTitle (const zentrel::playback::PlayingEntryState& entry);

    // The first of 0, 10, 50, 80 and 100 within 2 of the value, unless Ctrl is held.
    float snapVolumeValue (float value, bool ctrlHeld);
    juce::String volumeLabelText (float value);

    // What the transport buttons show.
    struct TransportButtonStates
    {
        bool playEnabled = false, pauseEnabled = false, fadeOutEnabled = false, stopEnabled = false;
        juce::Colour fadeOutColour { 0xffffa500 };
    };

    // The transport buttons and the TALK button, one step per timer tick: FADE OUT blinks yellow and
    // orange while a fade that ends in a stop runs, TALK light blue and blue while TALK is on.
    class TransportPresenter
    {
    public:
        TransportButtonStates buttonStates (const zentrel::playback::TransportState& state);
        juce::Colour talkColour (bool talkActive);

    private:
        int fadeBlinkCounter = 0;
        bool fadeBlinkOn = false;
        int talkBlinkCounter = 0;
        bool talkBlinkOn = false;
    };
}

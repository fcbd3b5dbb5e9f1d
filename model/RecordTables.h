#pragma once

#include "model/RecordFields.h"
#include "model/ShowRecords.h"

// The tables of the records that the show file and "settings.json" share (see RecordFields.h).
namespace zentrel::model::records
{
    // A scene's message: trigger and delay, then the keys of its own type only.
    const fields::Table<SceneMessage>& sceneMessage();
    // A marker's message: the same less trigger and delay.
    const fields::Table<SceneMessage>& markerMessage();
    const fields::Table<MessageMarker>& marker();

    const fields::Table<OSCEndpoint>& oscEndpoint();
    // An OSC host of the settings with all its endpoints (an older file's separate startup and
    // shutdown lists read too).
    const fields::Table<OSCHost>& oscHost();
    // A MIDI output's message as the settings store it (the show file names "pitchBend"
    // "pitchBendValue").
    const fields::Table<MIDIMessageData>& midiMessage();
}

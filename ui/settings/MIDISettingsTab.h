#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "model/ShowRecords.h"

#include <vector>

class MIDIController;

// The MIDI page of the settings dialog: MIDI output on or off, the output devices, the input
// that receives control commands and its command mappings. It edits copies; nothing reaches the
// running program before the owner applies them on OK. The setters never notify.
class MIDISettingsTab : public juce::Component
{
public:
    // `controller` (may be null) is handed on to the mapping dialog for its learn mode.
    explicit MIDISettingsTab (MIDIController* controller);
    ~MIDISettingsTab() override;

    void setMidiEnabled (bool enabled);
    bool getMidiEnabled() const;

    // The output device list as a whole (a copy in, a copy out).
    void setDevices (const std::vector<MIDIDevice>& newDevices);
    std::vector<MIDIDevice> getDevices() const;

    // The stored input identifier (empty: none). It selects the input of that identifier when
    // one is present now.
    void selectInputDevice (const juce::String& identifier);
    // The identifier of the chosen input, empty for "Disabled". An identifier given to
    // selectInputDevice that names no input present now is kept (returned as it was) unless the
    // user chose another entry ("Disabled" included): an input that is unplugged while the
    // dialog is open or saved is not forgotten.
    juce::String getSelectedInputDevice() const;

    // The command mappings as a whole (a copy in, a copy out).
    void setMappings (const std::vector<MIDICommandMapping>& newMappings);
    std::vector<MIDICommandMapping> getMappings() const;

    void resized() override;

private:
    MIDIController* controller = nullptr;

    bool midiEnabled = false;
    std::vector<MIDIDevice> devices;
    juce::String inputDevice;
    std::vector<MIDICommandMapping> mappings;

    juce::Label placeholder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISettingsTab)
};

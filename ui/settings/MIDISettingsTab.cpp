#include "ui/settings/MIDISettingsTab.h"

#include "app/Texts.h"
#include "app/Theme.h"

MIDISettingsTab::MIDISettingsTab (MIDIController* controllerToUse)
    : controller (controllerToUse)
{
    placeholder.setText (getText ("settings_tab_midi"), juce::dontSendNotification);
    placeholder.setJustificationType (juce::Justification::centred);
    placeholder.setColour (juce::Label::textColourId, Theme::text());
    addAndMakeVisible (placeholder);
}

MIDISettingsTab::~MIDISettingsTab() = default;

void MIDISettingsTab::setMidiEnabled (bool enabled) { midiEnabled = enabled; }
bool MIDISettingsTab::getMidiEnabled() const { return midiEnabled; }
void MIDISettingsTab::setDevices (const std::vector<MIDIDevice>& newDevices) { devices = newDevices; }
std::vector<MIDIDevice> MIDISettingsTab::getDevices() const { return devices; }
void MIDISettingsTab::selectInputDevice (const juce::String& identifier) { inputDevice = identifier; }
juce::String MIDISettingsTab::getSelectedInputDevice() const { return inputDevice; }
void MIDISettingsTab::setMappings (const std::vector<MIDICommandMapping>& newMappings) { mappings = newMappings; }
std::vector<MIDICommandMapping> MIDISettingsTab::getMappings() const { return mappings; }

void MIDISettingsTab::resized()
{
    placeholder.setBounds (getLocalBounds().reduced (20));
}

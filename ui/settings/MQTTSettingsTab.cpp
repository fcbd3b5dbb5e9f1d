#include "ui/settings/MQTTSettingsTab.h"

#include "app/Theme.h"

MQTTSettingsTab::MQTTSettingsTab()
{
    placeholder.setText ("MQTT", juce::dontSendNotification);
    placeholder.setJustificationType (juce::Justification::centred);
    placeholder.setColour (juce::Label::textColourId, Theme::text());
    addAndMakeVisible (placeholder);
}

MQTTSettingsTab::~MQTTSettingsTab() = default;

void MQTTSettingsTab::setMqttEnabled (bool enabled) { mqttEnabled = enabled; }
bool MQTTSettingsTab::getMqttEnabled() const { return mqttEnabled; }
void MQTTSettingsTab::setBrokers (const std::vector<MQTTBroker>& newBrokers) { brokers = newBrokers; }
std::vector<MQTTBroker> MQTTSettingsTab::getBrokers() const { return brokers; }

void MQTTSettingsTab::resized()
{
    placeholder.setBounds (getLocalBounds().reduced (20));
}

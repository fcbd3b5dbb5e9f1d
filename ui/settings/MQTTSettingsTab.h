#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "model/ShowRecords.h"

#include <vector>

// The MQTT page of the settings dialog: publishing on or off and the brokers. It edits copies;
// nothing reaches the running program before the owner applies them on OK. The setters never
// notify.
class MQTTSettingsTab : public juce::Component
{
public:
    MQTTSettingsTab();
    ~MQTTSettingsTab() override;

    void setMqttEnabled (bool enabled);
    bool getMqttEnabled() const;

    // The broker list as a whole (a copy in, a copy out).
    void setBrokers (const std::vector<MQTTBroker>& newBrokers);
    std::vector<MQTTBroker> getBrokers() const;

    void resized() override;

private:
    bool mqttEnabled = false;
    std::vector<MQTTBroker> brokers;

    juce::Label placeholder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MQTTSettingsTab)
};

#include "ui/settings/OSCSettingsTab.h"

#include "app/Texts.h"
#include "app/Theme.h"

OSCSettingsTab::OSCSettingsTab (OSCController* controllerToUse, std::function<void (const juce::String&)> logToUse)
    : controller (controllerToUse), log (std::move (logToUse))
{
    placeholder.setText (getText ("settings_tab_osc"), juce::dontSendNotification);
    placeholder.setJustificationType (juce::Justification::centred);
    placeholder.setColour (juce::Label::textColourId, Theme::text());
    addAndMakeVisible (placeholder);
}

OSCSettingsTab::~OSCSettingsTab() = default;

void OSCSettingsTab::setOscEnabled (bool enabled) { oscEnabled = enabled; }
bool OSCSettingsTab::getOscEnabled() const { return oscEnabled; }
void OSCSettingsTab::setReceivePort (int port) { receivePort = port; }
int OSCSettingsTab::getReceivePort() const { return receivePort; }
void OSCSettingsTab::setFeedbackEnabled (bool enabled) { feedbackEnabled = enabled; }
bool OSCSettingsTab::getFeedbackEnabled() const { return feedbackEnabled; }
void OSCSettingsTab::setFeedbackPort (int port) { feedbackPort = port; }
int OSCSettingsTab::getFeedbackPort() const { return feedbackPort; }
void OSCSettingsTab::setHosts (const std::vector<OSCHost>& newHosts) { hosts = newHosts; }
std::vector<OSCHost> OSCSettingsTab::getHosts() const { return hosts; }

void OSCSettingsTab::resized()
{
    placeholder.setBounds (getLocalBounds().reduced (20));
}

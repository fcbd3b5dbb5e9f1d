/*
 * Builds the settings page that switches MQTT publishing and keeps a list of broker records. The
 * owner fills the page through its setters and reads the result back through its getters; in
 * between, the list box draws its rows from the same broker list that the buttons and clicks
 * change. Adding and editing meet in one method, which opens a broker window tied to a row id.
 * List, rows and look objects point at one another, so the destructor parts them first.
 */
#include "ui/settings/MQTTSettingsTab.h"

#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    using namespace zentrel::ui::settings::integration;

    MQTTSettingsTab::MQTTSettingsTab()
    {
        enableLabel.setText (getText ("settings_mqtt_enable"), juce::dontSendNotification);
        styleLabel (enableLabel);
        addAndMakeVisible (enableLabel);
        brokersLabel.setText (getText ("settings_mqtt_brokers"), juce::dontSendNotification);
        styleLabel (brokersLabel, 14.0f, true);
        addAndMakeVisible (brokersLabel);

        styleToggle (enableToggle);
        enableToggle.setLookAndFeel (&checkboxLook);
        addAndMakeVisible (enableToggle);

        brokerList.setModel (this);
        styleListBox (brokerList);
        addAndMakeVisible (brokerList);

        showListButtons (*this, addButton, removeButton, editButton, iconLook);

        addButton.onClick = [this] { addBroker(); };
        editButton.onClick = [this] { editBroker(); };
        removeButton.onClick = [this] { removeBroker(); };
    }

    MQTTSettingsTab::~MQTTSettingsTab()
    {
        // The broker rows and both look objects are declared after the widgets and so are
        // destroyed before them. Without these three calls the list could still ask for rows that
        // are gone, and the buttons would point at dead looks.
        brokerList.setModel (nullptr);
        enableToggle.setLookAndFeel (nullptr);
        editButton.setLookAndFeel (nullptr);
    }

    void MQTTSettingsTab::setMqttEnabled (bool enabled) { enableToggle.setToggleState (enabled, juce::dontSendNotification); }
    bool MQTTSettingsTab::getMqttEnabled() const { return enableToggle.getToggleState(); }

    void MQTTSettingsTab::setBrokers (const std::vector<MQTTBroker>& newBrokers)
    {
        setRows (brokers, brokerList, newBrokers);
    }

    std::vector<MQTTBroker> MQTTSettingsTab::getBrokers() const { return brokers.all(); }

    void MQTTSettingsTab::addBroker()
    {
        // A new broker has no row yet, so 0 goes where editBroker() passes a row's id.
        openBrokerWindow (MQTTBroker{}, 0);
    }

    void MQTTSettingsTab::editBroker()
    {
        // Without a selection JUCE returns -1, which contains() turns away.
        const auto row = brokerList.getSelectedRow();
        if (brokers.contains (row))
            openBrokerWindow (brokers[row], brokers.idAt (row));
    }

    void MQTTSettingsTab::openBrokerWindow (const MQTTBroker& broker, int rowId)
    {
        auto& dialog = brokerDialog.openRecordEditor (std::make_unique<MQTTBrokerDialog> (broker), &MQTTBrokerDialog::getBroker,
                                                      brokers, brokerList, rowId);
        showAsWindow (dialog, MQTTBrokerDialog::defaultWidth, MQTTBrokerDialog::defaultHeight, this);
    }

    void MQTTSettingsTab::removeBroker()
    {
        removeSelectedRow (brokers, brokerList);
    }

    juce::String MQTTSettingsTab::describeBroker (const MQTTBroker& b)
    {
        return b.name + " (" + b.hostname + ":" + juce::String (b.port) + ")";
    }

    int MQTTSettingsTab::getNumRows() { return brokers.size(); }

    void MQTTSettingsTab::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        // JUCE may ask for a row past the end of the list.
        if (brokers.contains (row))
            paintBoxRow (g, width, height, selected, brokers[row].enabled, describeBroker (brokers[row]));
    }

    void MQTTSettingsTab::listBoxItemClicked (int row, const juce::MouseEvent& e) { toggleOnBoxClick (brokers, brokerList, row, e); }

    void MQTTSettingsTab::listBoxItemDoubleClicked (int, const juce::MouseEvent&) { editBroker(); }

    void MQTTSettingsTab::resized()
    {
        auto area = placeEnableRow (getLocalBounds().reduced (20), enableToggle, enableLabel);

        // Caption, buttons and gap are cut off first: 300 pixels of height here leave 220 for the
        // list.
        brokersLabel.setBounds (area.removeFromTop (30));
        placeListButtons (area.removeFromBottom (40), addButton, editButton, removeButton, 10);
        area.removeFromBottom (10);
        brokerList.setBounds (area);
    }
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "app/LookAndFeels.h"
#include "model/ShowRecords.h"
#include "ui/settings/IntegrationWidgets.h"
#include "ui/settings/MQTTDialogs.h"

#include <vector>

namespace zentrel::ui::settings
{
    // The MQTT page of the settings dialog: publishing on or off and the brokers. It edits copies;
    // nothing reaches the running program before the owner applies them on OK. The setters never
    // notify. A click on a row's box switches that broker on or off in the copy.
    class MQTTSettingsTab : public juce::Component,
                            public juce::ListBoxModel
    {
    public:
        MQTTSettingsTab();
        ~MQTTSettingsTab() override;

        void setMqttEnabled (bool enabled);
        bool getMqttEnabled() const;

        // The broker list as a whole (a copy in, a copy out).
        void setBrokers (const std::vector<zentrel::model::MQTTBroker>& newBrokers);
        std::vector<zentrel::model::MQTTBroker> getBrokers() const;

        void addBroker();
        void editBroker();
        void removeBroker();
        MQTTBrokerDialog* getBrokerDialog() const noexcept { return brokerDialog.get(); }

        static juce::String describeBroker (const zentrel::model::MQTTBroker& broker);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        void resized() override;

        juce::Label enableLabel, brokersLabel;
        juce::ToggleButton enableToggle;
        juce::ListBox brokerList;
        juce::TextButton addButton { "+" }, removeButton { "-" };
        juce::DrawableButton editButton { "edit", juce::DrawableButton::ImageOnButtonBackground };

    private:
        void openBrokerWindow (const zentrel::model::MQTTBroker& broker, int rowId);

        zentrel::ui::settings::integration::IdentifiedList<zentrel::model::MQTTBroker> brokers;
        zentrel::app::ThemedDrawableButtonLookAndFeel iconLook;
        zentrel::app::CheckboxLookAndFeel checkboxLook;
        zentrel::ui::settings::integration::DialogSlot<MQTTBrokerDialog> brokerDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MQTTSettingsTab)
    };
}

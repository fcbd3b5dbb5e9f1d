#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "app/LookAndFeels.h"
#include "control/MidiPorts.h"
#include "model/ShowRecords.h"
#include "ui/settings/IntegrationWidgets.h"
#include "ui/settings/MIDIDialogs.h"

#include <vector>

namespace zentrel::control
{
    class MIDIController;
}

namespace zentrel::ui::settings
{
    // The MIDI page of the settings dialog: MIDI output on or off, the output devices, the input
    // that receives control commands and its command mappings. It edits copies; nothing reaches the
    // running program before the owner applies them on OK. The setters never notify.
    class MIDISettingsTab : public juce::Component,
                            public juce::ListBoxModel
    {
    public:
        // `controller` (may be null) is handed on to the mapping dialog for its learn mode.
        explicit MIDISettingsTab (zentrel::control::MIDIController* controller);
        ~MIDISettingsTab() override;

        void setMidiEnabled (bool enabled);
        bool getMidiEnabled() const;

        // The output device list as a whole (a copy in, a copy out).
        void setDevices (const std::vector<zentrel::model::MIDIDevice>& newDevices);
        std::vector<zentrel::model::MIDIDevice> getDevices() const;

        // The stored input identifier (empty: none). It selects the input of that identifier when
        // one is present now.
        void selectInputDevice (const juce::String& identifier);
        // The identifier of the chosen input, empty for "Disabled". An identifier given to
        // selectInputDevice that names no input present now is kept (returned as it was) unless the
        // user chose another entry ("Disabled" included): an input that is unplugged while the
        // dialog is open or saved is not forgotten.
        juce::String getSelectedInputDevice() const;

        // The command mappings as a whole (a copy in, a copy out).
        void setMappings (const std::vector<zentrel::model::MIDICommandMapping>& newMappings);
        std::vector<zentrel::model::MIDICommandMapping> getMappings() const;

        void refreshInputDevices();
        void addDevice();
        void editDevice();
        void removeDevice();
        void addMapping();
        void editMapping();
        void removeMapping();
        MIDIDeviceDialog* getDeviceDialog() const noexcept { return deviceDialog.get(); }
        MIDICommandMappingDialog* getMappingDialog() const noexcept { return mappingDialog.get(); }

        // The text of a mapping row, such as "Global Play - Ch1 Note60".
        static juce::String describeMapping (const zentrel::model::MIDICommandMapping& mapping);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        void resized() override;

        juce::Label enableLabel, devicesLabel, inputCaption, inputLabel, mappingsLabel;
        juce::ToggleButton enableToggle;
        juce::ListBox deviceList, mappingList;
        juce::TextButton addDeviceButton { "+" }, removeDeviceButton { "-" };
        juce::TextButton addMappingButton { "+" }, removeMappingButton { "-" };
        juce::DrawableButton editDeviceButton { "edit", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton editMappingButton { "editMapping", juce::DrawableButton::ImageOnButtonBackground };
        juce::ComboBox inputList;

    private:
        struct CommandMappingsModel : public juce::ListBoxModel
        {
            explicit CommandMappingsModel (MIDISettingsTab& t) : tab (t) {}
            int getNumRows() override;
            void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
            void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
            MIDISettingsTab& tab;
        };

        void showMappingDialog (const zentrel::model::MIDICommandMapping& mapping, int rowId);

        zentrel::control::MIDIController* controller = nullptr;
        std::vector<zentrel::control::midi::PortInfo> inputDevices;
        juce::String keptInputIdentifier;   // a stored input not present now
        zentrel::ui::settings::integration::IdentifiedList<zentrel::model::MIDIDevice> devices;
        zentrel::ui::settings::integration::IdentifiedList<zentrel::model::MIDICommandMapping> mappings;
        CommandMappingsModel mappingsModel { *this };

        zentrel::app::ThemedDrawableButtonLookAndFeel iconLook;
        zentrel::app::CheckboxLookAndFeel checkboxLook;
        zentrel::ui::settings::integration::DialogSlot<MIDIDeviceDialog> deviceDialog;
        zentrel::ui::settings::integration::DialogSlot<MIDICommandMappingDialog> mappingDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISettingsTab)
    };
}

/*
 * Runs the settings page on which MIDI outputs, the MIDI input and the command mappings are edited
 * as copies. The owner fills it through the setters and reads it back through the getters, so no
 * edit here goes further by itself. Two row lists with stable ids, devices and mappings, back the
 * two list boxes. Adding or editing opens a dialog in a slot, and its save callback writes the
 * result into the row list. The input combo box is rebuilt from the ports present now, so
 * selectInputDevice() has to follow a refresh to restore the stored choice.
 */
#include "ui/settings/MIDISettingsTab.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "control/MIDIController.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    using namespace zentrel::ui::settings::integration;

    namespace
    {
        // Id of the "Disabled" entry, and of a stored input that is not present now (kept so OK does
        // not forget it).
        constexpr int disabledId = 1;
        // Present inputs use their index plus 2 as id, so this value stays clear of them for up to
        // 99998 inputs. It must never equal a real input's id, because getSelectedInputDevice()
        // tests for it first.
        constexpr int keptInputId = 100000;
    }

    // The controller pointer may be null. It is only stored here and passed to each mapping
    // dialog.
    MIDISettingsTab::MIDISettingsTab (MIDIController* controllerToUse)
        : controller (controllerToUse)
    {
        auto setLabel = [this] (juce::Label& label, const juce::String& text, bool bold)
        {
            label.setText (text, juce::dontSendNotification);
            styleLabel (label, 14.0f, bold);
            addAndMakeVisible (label);
        };
        setLabel (enableLabel, getText ("settings_midi_enable"), false);
        setLabel (devicesLabel, getText ("settings_midi_devices"), true);
        setLabel (inputCaption, getText ("settings_midi_input"), true);
        setLabel (inputLabel, getText ("midi_input_device"), false);
        setLabel (mappingsLabel, getText ("midi_command_mappings"), false);

        styleToggle (enableToggle);
        enableToggle.setLookAndFeel (&checkboxLook);
        addAndMakeVisible (enableToggle);

        // The tab itself is the model of the device list. The mapping list needs a separate model
        // object, because the ListBoxModel callbacks do not say which list is asking.
        deviceList.setModel (this);
        mappingList.setModel (&mappingsModel);
        for (auto* l : { &deviceList, &mappingList })
        {
            styleListBox (*l);
            addAndMakeVisible (*l);
        }

        for (auto* b : { &addDeviceButton, &removeDeviceButton, &addMappingButton, &removeMappingButton })
        {
            styleSmallTextButton (*b);
            addAndMakeVisible (*b);
        }
        for (auto* b : { &editDeviceButton, &editMappingButton })
        {
            setIconImages (*b, "pentosquaresolidfull_svg");
            b->setLookAndFeel (&iconLook);
            addAndMakeVisible (*b);
        }

        addDeviceButton.onClick = [this] { addDevice(); };
        editDeviceButton.onClick = [this] { editDevice(); };
        removeDeviceButton.onClick = [this] { removeDevice(); };
        addMappingButton.onClick = [this] { addMapping(); };
        editMappingButton.onClick = [this] { editMapping(); };
        removeMappingButton.onClick = [this] { removeMapping(); };

        inputList.setTooltip (getText ("midi_input_tooltip"));
        styleCombo (inputList);
        addAndMakeVisible (inputList);
        refreshInputDevices();
    }

    // The look-and-feel members and mappingsModel are declared after the controls that use them,
    // so they are destroyed first. Detaching them here keeps the list boxes and buttons from
    // holding pointers to dead objects during the rest of the destruction.
    MIDISettingsTab::~MIDISettingsTab()
    {
        deviceList.setModel (nullptr);
        mappingList.setModel (nullptr);
        enableToggle.setLookAndFeel (nullptr);
        editDeviceButton.setLookAndFeel (nullptr);
        editMappingButton.setLookAndFeel (nullptr);
    }

    // Rebuilds the combo box and inputDevices together, since the ids are only meaningful against
    // that same vector. Clearing also drops the selection and the kept entry. When inputs are
    // present nothing is selected afterwards, and getSelectedInputDevice() returns an empty string
    // until something is chosen.
    void MIDISettingsTab::refreshInputDevices()
    {
        inputList.clear (juce::dontSendNotification);
        inputList.addItem (getText ("midi_input_disabled"), disabledId);

        // Ids stay aligned with positions in inputDevices even when a name is empty.
        inputDevices = zentrel::control::midi::ports()->getInputs();
        for (size_t i = 0; i < inputDevices.size(); ++i)
            if (inputDevices[i].name.isNotEmpty())
                inputList.addItem (inputDevices[i].name, (int) i + 2);
        // With no input to choose from, the list shows "Disabled"; otherwise it waits for the
        // stored choice (selectInputDevice).
        if (inputList.getNumItems() == 1)
            inputList.setSelectedId (disabledId, juce::dontSendNotification);
    }

    // Ends in one of three states: a present input, the kept entry for an absent one, or
    // "Disabled" for an empty identifier. The first input with a matching identifier wins.
    void MIDISettingsTab::selectInputDevice (const juce::String& identifier)
    {
        // The kept identifier and its combo entry go together. Without this reset, a second call
        // would add another item with the same id, which a ComboBox does not allow.
        keptInputIdentifier = {};
        if (inputList.indexOfItemId (keptInputId) >= 0)
        {
            // Rebuild without the kept entry.
            refreshInputDevices();
        }

        if (identifier.isNotEmpty())
        {
            for (size_t i = 0; i < inputDevices.size(); ++i)
                if (inputDevices[i].identifier == identifier)
                {
                    // The inverse of the mapping in getSelectedInputDevice(): the input at index 2
                    // has id 4, and id 4 leads back to index 2.
                    inputList.setSelectedId ((int) i + 2, juce::dontSendNotification);
                    return;
                }

            // The raw identifier is shown, because an absent port has no entry in inputDevices
            // from which to take a name.
            keptInputIdentifier = identifier;
            inputList.addItem (identifier + " (" + getText ("midi_input_not_present") + ")", keptInputId);
            inputList.setSelectedId (keptInputId, juce::dontSendNotification);
            return;
        }

        inputList.setSelectedId (disabledId, juce::dontSendNotification);
    }

    juce::String MIDISettingsTab::getSelectedInputDevice() const
    {
        const auto id = inputList.getSelectedId();
        if (id == keptInputId)
            return keptInputIdentifier;
        // The upper bound guards the index into inputDevices. With three inputs, ids 2 to 4 pass
        // and give indexes 0 to 2.
        if (id >= 2 && id - 2 < (int) inputDevices.size())
            return inputDevices[(size_t) (id - 2)].identifier;
        // Reached for "Disabled" (id 1) and for no selection at all, which ComboBox reports as id
        // 0.
        return {};
    }

    void MIDISettingsTab::setMidiEnabled (bool enabled) { enableToggle.setToggleState (enabled, juce::dontSendNotification); }
    bool MIDISettingsTab::getMidiEnabled() const { return enableToggle.getToggleState(); }

    void MIDISettingsTab::setDevices (const std::vector<MIDIDevice>& newDevices)
    {
        setRows (devices, deviceList, newDevices);
    }

    std::vector<MIDIDevice> MIDISettingsTab::getDevices() const { return devices.all(); }

    void MIDISettingsTab::setMappings (const std::vector<MIDICommandMapping>& newMappings)
    {
        setRows (mappings, mappingList, newMappings);
    }

    std::vector<MIDICommandMapping> MIDISettingsTab::getMappings() const { return mappings.all(); }

    // Opens an editor on a default-constructed device. The row list is touched only in the save
    // callback, so cancelling leaves nothing to undo.
    void MIDISettingsTab::addDevice()
    {
        auto& dialog = deviceDialog.open (std::make_unique<MIDIDeviceDialog> (MIDIDevice{}));
        auto* dialogPtr = &dialog;
        // The device is read from the dialog before the slot closes, since the pointer must not be
        // used after that. A device that fails validate() is not added.
        dialog.onSave = [this, dialogPtr]
        {
            if (dialogPtr->validate())
            {
                appendRow (devices, deviceList, dialogPtr->getDevice());
            }
            deviceDialog.close();
        };
        dialog.onCancel = [this] { deviceDialog.close(); };
        showCentredChild (*this, dialog, MIDIDeviceDialog::defaultWidth, MIDIDeviceDialog::defaultHeight);
    }

    void MIDISettingsTab::editDevice()
    {
        const auto row = deviceList.getSelectedRow();
        if (! devices.contains (row))
            return;

        // The callback captures the row's id and not its index, because indexes shift when rows
        // are removed while the editor is open. If row 0 goes while row 2 is being edited, the
        // record sits at row 1 but keeps its id.
        const auto id = devices.idAt (row);
        auto& dialog = deviceDialog.open (std::make_unique<MIDIDeviceDialog> (devices[row]));
        auto* dialogPtr = &dialog;
        dialog.onSave = [this, dialogPtr, id]
        {
            // replace() also decides whether the list is refreshed: when it finds no row with this
            // id, the edit is dropped. Mappings are treated differently, see showMappingDialog().
            if (dialogPtr->validate() && devices.replace (id, dialogPtr->getDevice()))
            {
                deviceList.updateContent();
                deviceList.repaint();
            }
            deviceDialog.close();
        };
        dialog.onCancel = [this] { deviceDialog.close(); };
        showCentredChild (*this, dialog, MIDIDeviceDialog::defaultWidth, MIDIDeviceDialog::defaultHeight);
    }

    void MIDISettingsTab::removeDevice()
    {
        removeSelectedRow (devices, deviceList);
    }

    void MIDISettingsTab::addMapping()
    {
        // A new mapping starts on channel 1 with slot index -1, which is no slot. The row id 0
        // passed on below stands for a record that has no row yet.
        MIDICommandMapping fresh;
        fresh.commandType = 0;
        fresh.midiChannel = 1;
        fresh.midiType = 0;
        fresh.data1 = 0;
        fresh.slotIndex = -1;
        fresh.enabled = true;
        showMappingDialog (fresh, 0);
    }

    void MIDISettingsTab::editMapping()
    {
        // getSelectedRow() is -1 when nothing is selected, so the row is checked before it is used
        // as an index.
        const auto row = mappingList.getSelectedRow();
        if (mappings.contains (row))
            showMappingDialog (mappings[row], mappings.idAt (row));
    }

    void MIDISettingsTab::showMappingDialog (const MIDICommandMapping& mapping, int rowId)
    {
        // An edit whose mapping was removed while the editor was open is kept as a new mapping.
        auto& dialog = mappingDialog.openRecordEditor (std::make_unique<MIDICommandMappingDialog> (mapping, controller),
                                                       &MIDICommandMappingDialog::getMapping, mappings, mappingList, rowId,
                                                       EditOfRemovedRow::append);
        showCentredChild (*this, dialog, MIDICommandMappingDialog::defaultWidth, MIDICommandMappingDialog::defaultHeight);
    }

    void MIDISettingsTab::removeMapping()
    {
        removeSelectedRow (mappings, mappingList);
    }

    // Builds the row text from the stored numbers. Command 8 with slot 3, channel 1, type 144 and
    // data1 60 becomes "Slot 3 Play - Ch1 Note60". The slot index is printed as stored, with no
    // offset.
    juce::String MIDISettingsTab::describeMapping (const MIDICommandMapping& m)
    {
        juce::String name;
        switch (m.commandType)
        {
            case 1: name = "Global Play"; break;
            case 2: name = "Global Pause"; break;
            case 3: name = "Global Stop"; break;
            case 4: name = "Global Resume"; break;
            case 5: name = "Talk"; break;
            case 6: name = "Mute"; break;
            case 7: name = "Volume"; break;
            case 8: name = "Slot " + juce::String (m.slotIndex) + " Play"; break;
            case 9: name = "Slot " + juce::String (m.slotIndex) + " Pause"; break;
            case 10: name = "Slot " + juce::String (m.slotIndex) + " Stop"; break;
            case 11: name = "Slot " + juce::String (m.slotIndex) + " Resume"; break;
            default: name = "Unknown"; break;
        }

        juce::String kind;
        // The cases are MIDI status values with the channel bits at zero, as the channel is kept
        // in its own field. Other values stay visible as a number, so 224 gives "T224".
        switch (m.midiType)
        {
            case 144: kind = "Note"; break;
            case 176: kind = "CC"; break;
            case 192: kind = "PC"; break;
            default: kind = "T" + juce::String (m.midiType); break;
        }

        return name + " - Ch" + juce::String (m.midiChannel) + " " + kind + juce::String (m.data1);
    }

    namespace
    {
        // Shared by both lists so that their rows look alike. A disabled row is drawn at about
        // half opacity and also gets a text suffix, and text too long for the row ends in an
        // ellipsis.
        void paintTabRow (juce::Graphics& g, int width, int height, bool selected, bool enabled, const juce::String& text, float fontHeight)
        {
            if (selected)
                g.fillAll (selectedRowColour());

            g.setColour (enabled ? Theme::text() : Theme::text().withAlpha ((juce::uint8) 0x80));
            g.setFont (juce::Font (fontHeight));
            g.drawText (enabled ? text : text + " [" + getText ("midi_disabled") + "]",
                        10, 0, width - 20, height, juce::Justification::centredLeft, true);
        }
    }

    int MIDISettingsTab::getNumRows() { return devices.size(); }

    void MIDISettingsTab::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        // A ListBox may ask for rows past the end of the data to fill its visible area, so the
        // index is checked before the lookup.
        if (devices.contains (row))
        {
            const auto& d = devices[row];
            paintTabRow (g, width, height, selected, d.enabled, d.name + " (" + d.port + ")", 14.0f);
        }
    }

    // The row argument is not needed: by default a ListBox selects a row on the first click, and
    // editDevice() works on the selection.
    void MIDISettingsTab::listBoxItemDoubleClicked (int, const juce::MouseEvent&) { editDevice(); }

    int MIDISettingsTab::CommandMappingsModel::getNumRows() { return tab.mappings.size(); }

    void MIDISettingsTab::CommandMappingsModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        if (tab.mappings.contains (row))
            paintTabRow (g, width, height, selected, tab.mappings[row].enabled, describeMapping (tab.mappings[row]), 13.0f);
    }

    void MIDISettingsTab::CommandMappingsModel::listBoxItemDoubleClicked (int, const juce::MouseEvent&) { tab.editMapping(); }

    void MIDISettingsTab::resized()
    {
        auto area = placeEnableRow (getLocalBounds().reduced (20), enableToggle, enableLabel);

        const int w = area.getWidth();
        // Splits the width into two equal columns around a gap of 20. A width of 760 gives 370 on
        // the left, the gap, and 370 on the right.
        auto left = area.removeFromLeft (juce::jmin (w, w / 2 - 10));
        area.removeFromLeft (20);
        auto right = area;

        devicesLabel.setBounds (left.removeFromTop (30));
        // The buttons and the gap above them are cut from the bottom first, so the list takes
        // whatever height is left.
        placeListButtons (left.removeFromBottom (40), addDeviceButton, editDeviceButton, removeDeviceButton, 10);
        left.removeFromBottom (10);
        deviceList.setBounds (left);

        inputCaption.setBounds (right.removeFromTop (30));
        auto inputRow = right.removeFromTop (30);
        inputLabel.setBounds (inputRow.removeFromLeft (juce::jmin (120, inputRow.getWidth())));
        inputRow.removeFromLeft (10);
        inputList.setBounds (inputRow);
        right.removeFromTop (10);
        mappingsLabel.setBounds (right.removeFromTop (25));
        placeListButtons (right.removeFromBottom (40), addMappingButton, editMappingButton, removeMappingButton, 10);
        right.removeFromBottom (10);
        mappingList.setBounds (right);

        // An open editor lies on top of the tab and has to be fitted again whenever the tab
        // changes size. Each slot gives null while its editor is closed.
        if (auto* d = deviceDialog.get())
            d->setBounds (fitInto (getLocalBounds(), { MIDIDeviceDialog::defaultWidth, MIDIDeviceDialog::defaultHeight }));
        if (auto* d = mappingDialog.get())
            d->setBounds (fitInto (getLocalBounds(), { MIDICommandMappingDialog::defaultWidth, MIDICommandMappingDialog::defaultHeight }));
    }
}

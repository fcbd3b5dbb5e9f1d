#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LookAndFeels.h"
#include "model/ShowRecords.h"
#include "ui/settings/DialogFit.h"
#include "ui/settings/IntegrationWidgets.h"

#include <functional>

namespace zentrel::control
{
    class MIDIController;
}

namespace zentrel::ui::settings
{
    // Editor of one lifecycle message of a MIDI output. Every field of the result comes from the
    // controls, clamped into its range.
    class MIDIMessageDialog : public juce::Component
    {
    public:
        explicit MIDIMessageDialog (const zentrel::model::MIDIMessageData& message);
        ~MIDIMessageDialog() override;

        std::function<void()> onSave, onCancel;

        zentrel::model::MIDIMessageData getMessage() const;
        void updateFieldsForType();

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr int defaultWidth = 400, defaultHeight = 420;

        // The fields, above OK/Cancel.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label nameLabel, typeLabel, channelLabel, data1Label, data2Label, pitchBendLabel, triggerLabel;
        juce::TextEditor nameEditor;
        zentrel::ui::settings::integration::SpinField channel { "channelUp", "channelDown" };
        zentrel::ui::settings::integration::SpinField data1 { "data1Up", "data1Down" };
        zentrel::ui::settings::integration::SpinField data2 { "data2Up", "data2Down" };
        zentrel::ui::settings::integration::SpinField pitchBend { "pitchBendUp", "pitchBendDown" };
        juce::ComboBox typeBox, triggerBox;
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton;

    private:
        zentrel::app::DrawableButtonLookAndFeel iconLook;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMessageDialog)
    };

    // Editor of one MIDI output: a local port or a network MIDI peer over TCP, enabled, and its
    // lifecycle messages. OK does nothing for an empty name, a local device without a chosen port,
    // and a network device without a host or with no port above 0.
    class MIDIDeviceDialog : public juce::Component,
                             public juce::ListBoxModel
    {
    public:
        explicit MIDIDeviceDialog (const zentrel::model::MIDIDevice& device);
        ~MIDIDeviceDialog() override;

        std::function<void()> onSave, onCancel;

        // Whether OK may proceed.
        bool validate() const;
        zentrel::model::MIDIDevice getDevice() const;
        void updateConnectionFields();
        void refreshPorts();
        void editMessage (int row);
        void showMessageDialog (const zentrel::model::MIDIMessageData& message, std::function<void (const zentrel::model::MIDIMessageData&)> onDone);
        MIDIMessageDialog* getMessageDialog() const noexcept { return messageDialog.get(); }

        static juce::String describeMessage (const zentrel::model::MIDIMessageData& message);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr int defaultWidth = 600, defaultHeight = 550;

        // The fields, the message list and its buttons, between the title and OK/Cancel.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label titleLabel, nameLabel, connectionLabel, portLabel, hostLabel, networkPortLabel;
        juce::TextEditor nameEditor, hostEditor, networkPortEditor;
        juce::ComboBox portBox, connectionBox;
        juce::DrawableButton refreshButton { "refresh", juce::DrawableButton::ImageOnButtonBackground };
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton;
        juce::ListBox messageList;
        juce::TextButton addButton { "+" }, removeButton { "-" };
        juce::DrawableButton editButton { "edit", juce::DrawableButton::ImageOnButtonBackground };

    private:
        void fillPorts (const juce::String& toSelect);

        zentrel::model::MIDIDevice device;
        zentrel::ui::settings::integration::IdentifiedList<zentrel::model::MIDIMessageData> messages;

        zentrel::app::ThemedDrawableButtonLookAndFeel iconLook;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::ui::settings::integration::DialogSlot<MIDIMessageDialog> messageDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIDeviceDialog)
    };

    // Editor of one MIDI input command, with a learn mode that takes channel, kind and first data
    // byte from the next message on the controller's open input. The hook runs on the MIDI input
    // thread and only posts the message to the message thread behind a pointer that goes null with
    // the dialog; it is removed when listening ends, by the button, by a learned message or by the
    // dialog's deletion, and never runs after that. MIDI commands keep working while it listens.
    class MIDICommandMappingDialog : public juce::Component
    {
    public:
        MIDICommandMappingDialog (const zentrel::model::MIDICommandMapping& mapping, zentrel::control::MIDIController* controller);
        ~MIDICommandMappingDialog() override;

        std::function<void()> onSave, onCancel;

        zentrel::model::MIDICommandMapping getMapping() const;
        void updateSlotField();
        void toggleLearn();
        bool isListening() const noexcept { return isLearning; }
        void handleLearnedMessage (const juce::MidiMessage& message);

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr int defaultWidth = 450, defaultHeight = 380;

        // The fields and the learn button, between the title and OK/Cancel.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label titleLabel, commandLabel, messageTypeLabel, channelLabel, data1Label, slotLabel;
        juce::ComboBox commandBox, messageTypeBox;
        zentrel::ui::settings::integration::SpinField channel { "channelUp", "channelDown" };
        zentrel::ui::settings::integration::SpinField data1 { "data1Up", "data1Down" };
        juce::TextEditor slotEditor;
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton, learnButton;

    private:
        void stopLearning();

        zentrel::control::MIDIController* controller = nullptr;
        bool isLearning = false;
        int learnSession = 0;

        zentrel::app::DrawableButtonLookAndFeel iconLook;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::app::UnifiedButtonLookAndFeel learnLook { zentrel::app::UnifiedButtonLookAndFeel::accent };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDICommandMappingDialog)
    };
}

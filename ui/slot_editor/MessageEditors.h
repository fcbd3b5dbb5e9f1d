#pragma once

#include "ui/slot_editor/SlotEditDialog.h"

namespace zentrel::ui::slot_editor
{
    // The editor of one outgoing message, shown inside the slot editor (it closes with it). Two
    // kinds: a marker's message with the slot event that sends it (Start, a time position, Pause,
    // Resume, End), and a scene's message with its trigger (Start, Delay with milliseconds, End).
    // It works on a copy and reports once, through its callback, with everything chosen in it; a
    // stored value that its lists do not offer (a scene trigger, a kind, a value or MIDI type) is
    // handed back as it was unless the operator chose another.
    class MessageEditorPanel : public juce::Component
    {
    public:
        enum class Kind { marker, scene };

        // saved, message, and for markers the trigger type and time chosen.
        using Result = std::function<void (bool saved, const zentrel::model::SceneMessage& message, int triggerType, double timeSeconds)>;

        MessageEditorPanel (SlotEditDialog& dialog, Kind kind, const zentrel::model::SceneMessage& message, bool editing,
                            int triggerType, double timeSeconds, Result onResult);
        ~MessageEditorPanel() override;

        // Validates and reports; false (and an alert) when the input is refused.
        bool saveAndClose();
        void cancel();

        // The alert that refused the last save: title and text (empty when none).
        juce::String lastAlertTitle, lastAlertText;
        // Alerts are shown to the user unless a test turns them off.
        static bool showAlerts;

        juce::ComboBox typeCombo, triggerCombo, valueTypeCombo, boolCombo, hostCombo, deviceCombo, midiTypeCombo, brokerCombo;
        juce::TextEditor nameEditor, delayEditor, addressEditor, valueEditor, channelEditor, data1Editor, data2Editor,
                         topicEditor, payloadEditor;
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton;
        juce::Label timeDisplay;
        juce::OwnedArray<juce::TextButton> timeButtons;   // markers: +1m -1m +1s -1s +0.1s -0.1s 0:00.0
        juce::DrawableButton delayUpButton { "delayUp", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton delayDownButton { "delayDown", juce::DrawableButton::ImageOnButtonBackground };
        juce::TextButton learnButton;
        double timePosition = 0.0;
        int triggerType = 0;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void updateVisibleFields();
        void updateTriggerControls();
        void updateOscValueTooltip();
        void updateMidiFieldLabels();
        void updateTimeLabel();
        void alert (const juce::String& title, const juce::String& text);
        juce::Label& label (const juce::String& text);
        juce::Label* rowLabel (juce::Component& control) const;
        void layOutScene();
        void layOutMarker();

        SlotEditDialog& dialog;
        Kind kind;
        bool editing;
        Result onResult;
        const zentrel::model::SceneMessage stored;   // the message as it came in: what the operator leaves alone stays so
        bool reported = false;
        bool midiLearnActive = false;
        juce::String storedDevice;           // the device the message names, listed or not
        juce::Label title;
        juce::OwnedArray<juce::Label> labels;
        std::vector<std::pair<juce::Component*, juce::Label*>> rows;
        SlotEditDialog::ThemedDrawableButtonLookAndFeel themedButtonLook;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
    };

    // Opens the marker message editor in the dialog.
    void openMarkerMessageEditor (SlotEditDialog& dialog, const zentrel::model::SceneMessage& message, int triggerType, double timeSeconds,
                                  MessageEditorPanel::Result onResult);
    // Opens the marker message editor for a new marker of the dialog, starting from this message,
    // trigger and time; the marker joins the dialog's list once it is saved (Cancel leaves none).
    void addMarkerMessage (SlotEditDialog& dialog, const zentrel::model::SceneMessage& message, int triggerType, double timeSeconds);
    // Adds a time marker at this time to the dialog's list at once, so that the waveform shows it
    // while its editor is open, and opens the editor for it: Save keeps the marker with what the
    // editor hands back, Cancel takes it away again. Until it is saved the marker is no part of
    // the edit: the slot editor's OK leaves it out.
    void addMarkerOnWaveform (SlotEditDialog& dialog, const zentrel::model::SceneMessage& message, double timeSeconds);
    // Opens the marker message editor for the dialog's marker with this id (nothing when there is
    // none); OK stores what it hands back in that marker, if it is still there.
    void editMarkerMessage (SlotEditDialog& dialog, juce::uint32 markerId);
    // Opens the scene message editor in the dialog (editing: an existing message).
    void openSceneMessageEditor (SlotEditDialog& dialog, const zentrel::model::SceneMessage& message, bool editing,
                                 std::function<void (bool saved, const zentrel::model::SceneMessage& message)> onResult);
}

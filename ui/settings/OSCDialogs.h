#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LookAndFeels.h"
#include "control/OSCController.h"
#include "model/ShowRecords.h"
#include "ui/settings/DialogFit.h"
#include "ui/settings/IntegrationWidgets.h"

#include <functional>

namespace zentrel::ui::settings
{
    // Editor of one lifecycle message of an OSC host, with a learn mode that takes the address (and
    // the type and value of the first argument) from the next OSC message the running receiver gets.
    // While it listens, incoming OSC messages are not executed as commands. The learned message is
    // handed to the message thread; a dialog that is gone by then never sees it, and a dialog that
    // stops listening, or is deleted while listening, puts the displaced handler back first.
    class OSCEndpointDialog : public juce::Component
    {
    public:
        using LogFunction = std::function<void (const juce::String&)>;

        OSCEndpointDialog (const zentrel::model::OSCEndpoint& endpoint, zentrel::control::OSCController* controller, LogFunction log);
        ~OSCEndpointDialog() override;

        std::function<void()> onSave, onCancel;

        zentrel::model::OSCEndpoint getEndpoint() const;

        void toggleLearn();
        bool isListening() const noexcept { return isLearning; }
        void handleLearnedMessage (const zentrel::control::OSCController::SimpleOSCMessage& message);
        void updateValidation();
        void updateValueField();
        void onOkClicked();

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr int defaultWidth = 400, defaultHeight = 400;

        // The fields, between the title and OK/Cancel.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label titleLabel, addressLabel, valueLabel, typeLabel, triggerLabel;
        juce::TextEditor addressEditor, valueEditor;
        juce::ComboBox typeBox, triggerBox, boolBox;
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton, learnButton;

    private:
        void startLearning();
        void stopLearning();
        void validate (bool initial);

        zentrel::control::OSCController* controller = nullptr;
        bool isLearning = false;
        int learnSession = 0;
        LogFunction log;
        std::function<void (const zentrel::control::OSCController::SimpleOSCMessage&)> displacedHandler;

        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::app::UnifiedButtonLookAndFeel learnLook { zentrel::app::UnifiedButtonLookAndFeel::accent };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCEndpointDialog)
    };

    // Editor of one OSC target host: name, address, port, enabled and its lifecycle messages. It
    // edits a copy; the owner reads getHost in onSave. OK is refused (with the reason shown) for an
    // empty name or address, an address that is neither a dotted quad nor a host name, and a port
    // outside 1..65535.
    class OSCHostDialog : public juce::Component,
                          public juce::ListBoxModel
    {
    public:
        OSCHostDialog (const zentrel::model::OSCHost& host, zentrel::control::OSCController* controller, OSCEndpointDialog::LogFunction log);
        ~OSCHostDialog() override;

        std::function<void()> onSave, onCancel;

        zentrel::model::OSCHost getHost() const;
        bool validate();

        // The address rules: a dotted quad of 0..255 parts, or a host name of letters, digits, '-'
        // and '.' that neither starts nor ends with '-' or '.' (the text is trimmed first).
        static bool isValidHostAddress (const juce::String& address);

        void editEndpoint (int row);
        void showEndpointDialog (const zentrel::model::OSCEndpoint& endpoint, std::function<void (const zentrel::model::OSCEndpoint&)> saved);
        OSCEndpointDialog* getEndpointDialog() const noexcept { return endpointDialog.get(); }

        // The text of an endpoint row.
        static juce::String describeEndpoint (const zentrel::model::OSCEndpoint& endpoint);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        void paint (juce::Graphics&) override;
        void resized() override;

        static constexpr int defaultWidth = 500, defaultHeight = 600;

        // The fields, the endpoint list and its buttons, between the title and OK/Cancel.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label titleLabel, nameLabel, addressLabel, errorLabel, portLabel;
        juce::TextEditor nameEditor, addressEditor;
        zentrel::ui::settings::integration::SpinField port { "portUp", "portDown" };
        juce::ToggleButton enabledToggle;
        juce::TextButton okButton, cancelButton;
        juce::ListBox endpointList;
        juce::TextButton addButton { "+" }, removeButton { "-" };
        juce::DrawableButton editButton { "edit", juce::DrawableButton::ImageOnButtonBackground };

    private:
        zentrel::model::OSCHost host;
        zentrel::ui::settings::integration::IdentifiedList<zentrel::model::OSCEndpoint> endpoints;
        zentrel::control::OSCController* controller = nullptr;
        OSCEndpointDialog::LogFunction log;

        zentrel::app::DrawableButtonLookAndFeel iconLook;
        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::app::UnifiedButtonLookAndFeel listButtonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };

        zentrel::ui::settings::integration::DialogSlot<OSCEndpointDialog> endpointDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCHostDialog)
    };
}

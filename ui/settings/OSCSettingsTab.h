#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "app/LookAndFeels.h"
#include "model/ShowRecords.h"
#include "ui/settings/IntegrationWidgets.h"
#include "ui/settings/OSCDialogs.h"

#include <functional>
#include <vector>

namespace zentrel::control
{
    class OSCController;
}

namespace zentrel::ui::settings
{
    // The OSC page of the settings dialog: remote control on or off and its receive port, the
    // feedback and its port, and the OSC target hosts. It edits copies; nothing reaches the running
    // program before the owner applies them on OK. The setters never notify, so filling the tab
    // triggers none of its own reactions.
    class OSCSettingsTab : public juce::Component,
                           public juce::ListBoxModel
    {
    public:
        // `controller` (may be null) is handed on to the host dialogs for their learn mode; `log`
        // (may be empty) writes one line to the program's log.
        OSCSettingsTab (zentrel::control::OSCController* controller, std::function<void (const juce::String&)> log);
        ~OSCSettingsTab() override;

        void setOscEnabled (bool enabled);
        bool getOscEnabled() const;

        // Ports are shown as decimal text and read back as the integer value of the text (0 when it
        // does not start with a digit); the owner checks the range.
        void setReceivePort (int port);
        int getReceivePort() const;

        void setFeedbackEnabled (bool enabled);
        bool getFeedbackEnabled() const;

        void setFeedbackPort (int port);
        int getFeedbackPort() const;

        // The host list as a whole (a copy in, a copy out).
        void setHosts (const std::vector<zentrel::model::OSCHost>& newHosts);
        std::vector<zentrel::model::OSCHost> getHosts() const;

        void addHost();
        void editHost (int row);
        void removeHost();
        OSCHostDialog* getHostDialog() const noexcept { return hostDialog.get(); }

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

        void resized() override;

        juce::ToggleButton enableToggle, feedbackToggle;
        juce::Label enableLabel, receivePortLabel, feedbackLabel, feedbackPortLabel, hostsLabel;
        zentrel::ui::settings::integration::SpinField receivePort { "portUp", "portDown" };
        zentrel::ui::settings::integration::SpinField feedbackPort { "sendPortUp", "sendPortDown" };
        juce::ListBox hostList;
        juce::TextButton addButton { "+" }, removeButton { "-" };
        juce::DrawableButton editButton { "edit", juce::DrawableButton::ImageOnButtonBackground };

        bool feedbackPortEdited = false;

    private:
        void showHostDialog (const zentrel::model::OSCHost& host, int rowId);

        zentrel::control::OSCController* controller = nullptr;
        std::function<void (const juce::String&)> log;
        zentrel::ui::settings::integration::IdentifiedList<zentrel::model::OSCHost> hosts;

        zentrel::app::ThemedDrawableButtonLookAndFeel iconLook;
        zentrel::ui::settings::integration::DialogSlot<OSCHostDialog> hostDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCSettingsTab)
    };
}

/*
 * Builds the OSC page, lays it out and carries its values between the widgets and the owner.
 * Toggles and port texts live in the widgets themselves, while the hosts live in an identified
 * list that the list box reads back through the ListBoxModel methods. Adding and editing a host
 * meet in showHostDialog, which opens an editor on a copy and ties its result to the list by row
 * id. The constructor sets up the port fields before it wraps their button handlers, since the
 * wrappers build on what is already there.
 */
#include "ui/settings/OSCSettingsTab.h"

#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::control;

    using namespace zentrel::ui::settings::integration;

    OSCSettingsTab::OSCSettingsTab (OSCController* controllerToUse, std::function<void (const juce::String&)> logToUse)
        : controller (controllerToUse), log (std::move (logToUse))
    {
        for (auto* t : { &enableToggle, &feedbackToggle })
        {
            styleToggle (*t);
            addAndMakeVisible (*t);
        }

        auto setLabel = [this] (juce::Label& label, const char* key, bool bold)
        {
            label.setText (getText (key), juce::dontSendNotification);
            styleLabel (label, 14.0f, bold);
            addAndMakeVisible (label);
        };
        setLabel (enableLabel, "settings_osc_enable", false);
        setLabel (receivePortLabel, "settings_osc_receive_port", false);
        setLabel (feedbackLabel, "settings_osc_send_enable", false);
        setLabel (feedbackPortLabel, "settings_osc_feedback_port", false);
        setLabel (hostsLabel, "settings_osc_hosts", true);

        receivePort.setup (*this, 5, "0123456789", 1, 65535);
        feedbackPort.setup (*this, 5, "0123456789", 1, 65535);
        // The arrows point at iconLook, a member declared after them and so destroyed before them;
        // a button added here needs its reset in the destructor too.
        for (auto* b : { &receivePort.up, &receivePort.down, &feedbackPort.up, &feedbackPort.down })
            b->setLookAndFeel (&iconLook);
        receivePort.setValue (9000);
        feedbackPort.setValue (9001);

        // The feedback port follows the receive port plus one until the user touches it.
        receivePort.editor.onTextChange = [this]
        {
            // Entering 8000 shows 8001 as the feedback port. The link needs a SpinField::setValue
            // that does not fire onTextChange: the handler below would otherwise set the flag and
            // end the link after one change.
            if (! feedbackPortEdited)
                feedbackPort.setValue (receivePort.value() + 1);
        };
        feedbackPort.editor.onTextChange = [this] { feedbackPortEdited = true; };
        auto markEdited = [this] (juce::Button& b)
        {
            // The handler already on the button is copied and called from the new one, so stepping
            // still works. Assigning onClick again after markEdited would lose the flag.
            auto step = b.onClick;
            b.onClick = [this, step]
            {
                feedbackPortEdited = true;
                if (step) step();
            };
        };
        markEdited (feedbackPort.up);
        markEdited (feedbackPort.down);

        hostList.setModel (this);
        styleListBox (hostList);
        addAndMakeVisible (hostList);

        showListButtons (*this, addButton, removeButton, editButton, iconLook);

        addButton.onClick = [this] { addHost(); };
        removeButton.onClick = [this] { removeHost(); };
        editButton.onClick = [this]
        {
            // getSelectedRow gives -1 when no row is selected.
            const auto row = hostList.getSelectedRow();
            if (row >= 0)
                editHost (row);
        };
    }

    OSCSettingsTab::~OSCSettingsTab()
    {
        hostList.setModel (nullptr);
        for (juce::Button* b : { (juce::Button*) &receivePort.up, (juce::Button*) &receivePort.down,
                                 (juce::Button*) &feedbackPort.up, (juce::Button*) &feedbackPort.down,
                                 (juce::Button*) &editButton })
            b->setLookAndFeel (nullptr);
    }

    void OSCSettingsTab::setOscEnabled (bool enabled) { enableToggle.setToggleState (enabled, juce::dontSendNotification); }
    bool OSCSettingsTab::getOscEnabled() const { return enableToggle.getToggleState(); }
    void OSCSettingsTab::setReceivePort (int port) { receivePort.setValue (port); }
    // Reads the raw text without clamping it to the port range: an empty field gives 0 and 70000
    // stays 70000, so SettingsDialog::validate can refuse both.
    int OSCSettingsTab::getReceivePort() const { return juce::jmax (0, receivePort.editor.getText().getIntValue()); }
    void OSCSettingsTab::setFeedbackEnabled (bool enabled) { feedbackToggle.setToggleState (enabled, juce::dontSendNotification); }
    bool OSCSettingsTab::getFeedbackEnabled() const { return feedbackToggle.getToggleState(); }
    void OSCSettingsTab::setFeedbackPort (int port) { feedbackPort.setValue (port); }
    int OSCSettingsTab::getFeedbackPort() const { return juce::jmax (0, feedbackPort.editor.getText().getIntValue()); }

    void OSCSettingsTab::setHosts (const std::vector<OSCHost>& newHosts)
    {
        setRows (hosts, hostList, newHosts);
    }

    std::vector<OSCHost> OSCSettingsTab::getHosts() const { return hosts.all(); }

    void OSCSettingsTab::addHost()
    {
        // Id 0 goes where editHost passes the id of an existing row, because a new host has no row
        // yet.
        showHostDialog (OSCHost{}, 0);
    }

    void OSCSettingsTab::editHost (int row)
    {
        // The dialog gets the id and not the row number, since row numbers shift when a host
        // further up is removed.
        if (hosts.contains (row))
            showHostDialog (hosts[row], hosts.idAt (row));
    }

    void OSCSettingsTab::showHostDialog (const OSCHost& host, int rowId)
    {
        // `host` may refer straight into the list, as it does from editHost; the dialog holds its
        // own OSCHost, so typing in it leaves the list alone.
        auto& dialog = hostDialog.openRecordEditor (std::make_unique<OSCHostDialog> (host, controller, log),
                                                    &OSCHostDialog::getHost, hosts, hostList, rowId);
        showCentredChild (*this, dialog, OSCHostDialog::defaultWidth, OSCHostDialog::defaultHeight);
    }

    void OSCSettingsTab::removeHost()
    {
        removeSelectedRow (hosts, hostList);
    }

    int OSCSettingsTab::getNumRows() { return hosts.size(); }

    void OSCSettingsTab::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        // A JUCE list box may ask for rows beyond the last one, so the row is checked before it is
        // used.
        if (! hosts.contains (row))
            return;

        if (selected)
            g.fillAll (selectedRowColour());

        const auto& h = hosts[row];
        // A disabled host stays in the list and is drawn in grey.
        g.setColour (h.enabled ? Theme::text() : Theme::pick (0xffaaaaaa, 0xff666666));
        g.setFont (juce::Font (14.0f));
        g.drawText (h.name + " (" + h.hostname + ":" + juce::String (h.port) + ")",
                    juce::Rectangle<int> (0, 0, width, height).reduced (5), juce::Justification::centredLeft, true);
    }

    void OSCSettingsTab::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { editHost (row); }

    void OSCSettingsTab::resized()
    {
        auto area = getLocalBounds().reduced (20);
        const int w = area.getWidth();
        const int x = area.getX(), y = area.getY();

        enableToggle.setBounds (x, y, 30, 40);
        enableLabel.setBounds (x + 40, y, juce::jmax (0, w - 40), 40);
        receivePortLabel.setBounds (x, y + 50, juce::jmin (250, w), 40);
        // The field is 25 high in a row of 40, so it starts 8 below the row's top: 50 + 8 = 58.
        receivePort.setBounds ({ x + 250, y + 58, 100, 25 }, 2, 10);
        feedbackToggle.setBounds (x, y + 110, 30, 40);
        feedbackLabel.setBounds (x + 40, y + 110, juce::jmax (0, w - 40), 40);
        feedbackPortLabel.setBounds (x, y + 160, juce::jmin (250, w), 40);
        feedbackPort.setBounds ({ x + 250, y + 168, 100, 25 }, 2, 10);
        hostsLabel.setBounds (x, y + 230, w, 30);

        placeListButtons (area.removeFromBottom (40), addButton, editButton, removeButton, 10);
        area.removeFromBottom (10);

        // The list fills what lies between its heading and the buttons. In a tab 500 high it runs
        // from 290 to 430, which is 140; a tab too low for it gives height 0, not a negative one.
        hostList.setBounds (x, y + 270, w, juce::jmax (0, area.getBottom() - (y + 270)));

        if (auto* d = hostDialog.get())
            d->setBounds (fitInto (getLocalBounds(), { OSCHostDialog::defaultWidth, OSCHostDialog::defaultHeight }));
    }
}

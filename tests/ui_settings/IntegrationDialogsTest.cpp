// The OSC, MIDI and MQTT tabs and their editors: what they refuse, what they report, and that an
// editor saves into the row it was opened on, never over another.
#include <gtest/gtest.h>

#include "AlertCheck.h"
#include "TestSupport.h"
#include "../control/ControlTestSupport.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/settings/IntegrationWidgets.h"
#include "ui/settings/MIDIDialogs.h"
#include "ui/settings/MIDISettingsTab.h"
#include "ui/settings/MQTTDialogs.h"
#include "ui/settings/MQTTSettingsTab.h"
#include "ui/settings/OSCDialogs.h"
#include "ui/settings/OSCSettingsTab.h"
#include "ui/settings/SettingsDialog.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui::settings;

using namespace zentrel::test;
using zentrel::ui::settings::integration::integerValueOf;
using zentrel::ui::settings::integration::portProblem;

namespace
{
    // Fixture for the tests below. The texts they expect are English and the alert colours belong
    // to the theme of flag 0, so both flags are set back before each test, whatever ran earlier.
    struct IntegrationDialogs : public ::testing::Test
    {
        void SetUp() override { languageFlag = 0; lightThemeFlag = 0; }
        // Runs once the test body's locals are gone, so deletions and messages they left in the
        // queue are worked off here and not in the middle of the next test.
        void TearDown() override { pumpMessages (20); }
    };

    // Replaces the whole text, so typing "" clears the field. Typing what the field already holds
    // is no change to a JUCE editor and reports nothing; a check after it sees the state from
    // before.
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        // A text editor reports a change on a later turn of the message loop.
        editor.setText (text, true);
        deliverPostedMessages();
    }

    // A button reports its click on a later turn of the message loop.
    void click (juce::Button& button)
    {
        // The click is posted as a message and the button looks at its enabled state when that
        // message arrives, so clicking a disabled button does nothing. The refusal tests rely on
        // this.
        button.triggerClick();
        deliverPostedMessages();
    }

    OSCHost host (const juce::String& name, const juce::String& address, int port)
    {
        OSCHost h;
        h.name = name; h.hostname = address; h.port = port;
        return h;
    }

    // Trigger and value type keep their defaults, which read as Startup and Integer in the
    // description checked further down.
    OSCEndpoint endpoint (const juce::String& address)
    {
        OSCEndpoint e;
        e.endpoint = address;
        e.value = "1";
        return e;
    }

    // The port stays at its default of 1883 and the broker starts enabled; the tests of the MQTT
    // tab count on both.
    MQTTBroker broker (const juce::String& name)
    {
        MQTTBroker b;
        b.name = name;
        b.hostname = "127.0.0.1";
        return b;
    }
}

TEST_F (IntegrationDialogs, IntegerValuesAndPortsOfTypedText)
{
    // Leading blanks are skipped, then a sign and digits are read up to the first other character,
    // so "  42x" gives 42. Without digits the value is 0, and a number too large for an int stops
    // at 2147483647.
    const std::pair<const char*, int> values[] = {
        { "", 0 }, { "abc", 0 }, { "  42x", 42 }, { "-17", -17 }, { "-", 0 }, { "99999999999", 2147483647 } };
    for (auto& [text, expected] : values)
        EXPECT_EQ (integerValueOf (text), expected) << text;

    // Ports are judged more strictly than plain integers: one stray character spoils the whole
    // text, so "12ab" is refused where a lenient read would stop at 12.
    const std::pair<const char*, bool> ports[] = {
        { "", false }, { "0", false }, { "1", true }, { "1883", true }, { "65535", true },
        { "65536", false }, { "70000", false }, { "99999", false }, { "12ab", false }, { "-5", false } };
    // An empty result means the port is usable; otherwise the result is the text to show to the
    // user.
    for (auto& [text, usable] : ports)
        EXPECT_EQ (portProblem (text).isEmpty(), usable) << text;
    EXPECT_EQ (portProblem ("0"), "Port must be a number from 1 to 65535");
}

TEST_F (IntegrationDialogs, OscHostDialogRefusesWhatCannotBeReachedAndSaysWhy)
{
    struct Case { const char* name; const char* address; const char* port; const char* error; };
    // Each row spoils at most one field, so the expected text belongs to that field alone. An
    // address of blanks counts as empty, while a leading hyphen, a trailing dot or an underscore
    // breaks the name format. An empty error means the host is accepted.
    const Case cases[] = {
        { "", "10.0.0.1", "9000", "Host name cannot be empty" },
        { "Desk", "  ", "9000", "IP address/hostname cannot be empty" },
        { "Desk", "192.168.1.10", "9000", "" },
        { "Desk", "localhost", "9000", "" },
        { "Desk", "desk-1.stage.local", "9000", "" },
        { "Desk", "300.1.1.1", "9000", "" },              // a host name by the name rule
        { "Desk", "-desk", "9000", "Invalid IP address or hostname format" },
        { "Desk", "desk.", "9000", "Invalid IP address or hostname format" },
        { "Desk", "my_desk", "9000", "Invalid IP address or hostname format" },
        { "Desk", "10.0.0.1", "0", "Port must be a number from 1 to 65535" },
        { "Desk", "10.0.0.1", "70000", "Port must be a number from 1 to 65535" },
        { "Desk", "10.0.0.1", "", "Port must be a number from 1 to 65535" },
        { "Desk", "10.0.0.1", "65535", "" },
    };

    for (auto& c : cases)
    {
        // A new dialog for every row, so no text or complaint carries over from the row before.
        OSCHostDialog dialog (OSCHost{}, nullptr, {});
        int saves = 0;
        dialog.onSave = [&] { ++saves; };
        type (dialog.nameEditor, c.name);
        type (dialog.addressEditor, c.address);
        type (dialog.port.editor, c.port);

        // The complaint is already there after typing, before OK is pressed.
        EXPECT_EQ (dialog.errorLabel.getText(), juce::String (c.error)) << c.name << " " << c.address << " " << c.port;
        EXPECT_EQ (dialog.okButton.isEnabled(), juce::String (c.error).isEmpty());
        // Clicked for refused rows as well: the disabled button must swallow the click and leave
        // the count at 0.
        click (dialog.okButton);
        // Further turns of the loop give an unwanted second save the chance to show up in the
        // count.
        pumpMessages (5);
        EXPECT_EQ (saves, juce::String (c.error).isEmpty() ? 1 : 0) << c.address << " " << c.port;
    }

    // A new host opens with its first complaint; the address keeps its blanks.
    OSCHostDialog fresh (OSCHost{}, nullptr, {});
    EXPECT_EQ (fresh.titleLabel.getText(), "Add OSC Host");
    // Nothing has been typed yet, so this text comes from the check the dialog makes when it is
    // built.
    EXPECT_EQ (fresh.errorLabel.getText(), "Host name cannot be empty");
    EXPECT_FALSE (fresh.okButton.isEnabled());
    type (fresh.nameEditor, "Lights");
    type (fresh.addressEditor, " 10.0.0.2 ");
    EXPECT_EQ (fresh.getHost().hostname, " 10.0.0.2 ");
}

TEST_F (IntegrationDialogs, EndpointEditorSavesIntoItsOwnRowOrNowhere)
{
    auto h = host ("Lights", "10.0.0.1", 8000);
    h.endpoints = { endpoint ("/a"), endpoint ("/b"), endpoint ("/c") };
    // The dialog works on its endpoints and hands them back through getHost(), which is where the
    // results are read below.
    OSCHostDialog dialog (h, nullptr, {});
    dialog.setSize (500, 600);

    // Editing /b, then removing /a above it: the edit lands on /b, now row 0.
    dialog.editEndpoint (1);
    auto* editor = dialog.getEndpointDialog();
    ASSERT_NE (editor, nullptr);
    dialog.endpointList.selectRow (0);
    // Leaves /b and /c while the editor for /b is still open. A save by the old row number 1 would
    // now hit /c and give /b, /b2 instead of /b2, /c.
    click (dialog.removeButton);
    type (editor->addressEditor, "/b2");
    // Turns null when the editor is deleted, so the deletion can be observed; the plain pointer
    // would dangle after the pump below.
    juce::Component::SafePointer<juce::Component> safeEditor (editor);
    // Calling the handler directly takes no turn of the message loop. If the save deleted the
    // editor on the spot, it would destroy the very function that is still running.
    editor->okButton.onClick();   // as the button runs it, inside the editor's own code

    // Closed from its own OK: off the screen at once, deleted on a later turn of the loop.
    EXPECT_NE (safeEditor.getComponent(), nullptr);
    // The dialog gives up its editor at once, although the object itself still lives until the
    // loop turns.
    EXPECT_EQ (dialog.getEndpointDialog(), nullptr);
    pumpMessages (20);
    EXPECT_EQ (safeEditor.getComponent(), nullptr);

    auto result = dialog.getHost().endpoints;
    // Stops the test here if the size is wrong, since the next lines index into the vector.
    ASSERT_EQ (result.size(), 2u);
    EXPECT_EQ (result[0].endpoint, "/b2");
    EXPECT_EQ (result[1].endpoint, "/c");

    // Removing the edited row and adding another in its place: the save is dropped.
    dialog.editEndpoint (1);
    editor = dialog.getEndpointDialog();
    dialog.endpointList.selectRow (1);
    click (dialog.removeButton);
    click (dialog.addButton);            // replaces the open editor
    // The old pointer is compared but not followed, because its editor may have been deleted by
    // now.
    ASSERT_NE (dialog.getEndpointDialog(), editor);
    type (dialog.getEndpointDialog()->addressEditor, "/new");
    click (dialog.getEndpointDialog()->okButton);
    pumpMessages (20);
    result = dialog.getHost().endpoints;
    // Had the editor of /c stored anything, there would be a third row, or /new would not stand in
    // row 1.
    ASSERT_EQ (result.size(), 2u);
    EXPECT_EQ (result[0].endpoint, "/b2");
    EXPECT_EQ (result[1].endpoint, "/new");

    // The pattern is trigger in brackets, address, value, type in brackets.
    EXPECT_EQ (OSCHostDialog::describeEndpoint (endpoint ("/x")), "[Startup] /x = 1 (Integer)");
    auto odd = endpoint ("/y");
    // Numbers outside the known triggers and types must still give a line for the list: the
    // trigger part becomes empty but its space stays, and the type reads Unknown.
    odd.trigger = 7;
    odd.valueType = 9;
    EXPECT_EQ (OSCHostDialog::describeEndpoint (odd), " /y = 1 (Unknown)");
}

TEST_F (IntegrationDialogs, EndpointEditorValuesAndInvalidAddress)
{
    OSCEndpoint e = endpoint ("/go");
    // A stored "0" is shown as an unticked box and reads back as "false", so the text is put into
    // one form even when the user touches nothing.
    e.valueType = OSCValueType::Bool;
    e.value = "0";
    OSCEndpointDialog dialog (e, nullptr, {});
    EXPECT_EQ (dialog.titleLabel.getText(), "OSC: Add endpoint");
    EXPECT_FALSE (dialog.learnButton.isEnabled());   // no receiver
    EXPECT_TRUE (dialog.boolBox.isVisible());
    EXPECT_EQ (dialog.getEndpoint().value, "false");

    // The synchronous notification runs the box's change handler inside this call, so the fields
    // have switched before the next line without pumping.
    dialog.typeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (dialog.valueEditor.isVisible());
    // The text field still holds the stored "0"; the "false" of the box was not written over it.
    EXPECT_EQ (dialog.getEndpoint().value, "0");

    int saves = 0;
    dialog.onSave = [&] { ++saves; };
    // Unlike the host dialog, which disables OK, this editor takes the click and answers an empty
    // address with an alert.
    type (dialog.addressEditor, "");
    click (dialog.okButton);
    EXPECT_EQ (saves, 0);
    {
        // The refusal comes in the dialogs' own colours, its one button on the Return key.
        ASSERT_NE (zentrel::test::checkModalAlert ("Invalid OSC Address", { juce::Colour (0xff2d2d2d), juce::Colour (0xffffffff), juce::Colour (0xff444444),
                                                                            juce::Colour (0xff3a3a3a), juce::Colour (0xffffffff) }),
                   nullptr);
        // Ends the alert as if it had been dismissed. The pump after it is needed because JUCE
        // finishes closing a modal component on a later turn of the loop.
        juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        pumpMessages (20);
    }
    type (dialog.addressEditor, "/ok");
    // The same editor must accept a corrected address after the refusal, and save it exactly once.
    click (dialog.okButton);
    EXPECT_EQ (saves, 1);

    // Close the alert the refused OK opened.
    pumpMessages (20);
    // A sweep over whatever alert windows are still on the desktop, so that none stays modal into
    // the next test. It counts down so that a window leaving the list cannot make the loop skip
    // another.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alert->exitModalState (0);
    pumpMessages (20);
}

TEST_F (IntegrationDialogs, OscTabPortsFollowAndHostsKeepTheirIdentity)
{
    OSCSettingsTab tab (nullptr, {});
    tab.setSize (760, 700);
    // Sets the starting pair through the setters, which must not count as the user choosing a
    // feedback port: the next step expects the feedback port to follow still.
    tab.setReceivePort (9000);
    tab.setFeedbackPort (9001);

    type (tab.receivePort.editor, "8000");
    // As long as the user has not touched it, the feedback port is the receive port plus one: 8000
    // gives 8001.
    EXPECT_EQ (tab.getFeedbackPort(), 8001);
    // Stepping from 8001 to 8002 makes the feedback port the user's own. From here on it stays,
    // even when the receive port becomes 7000.
    click (tab.feedbackPort.up);
    // The click changes the text of the field, and that change is itself reported on a later turn.
    deliverPostedMessages();
    EXPECT_EQ (tab.getFeedbackPort(), 8002);
    type (tab.receivePort.editor, "7000");
    EXPECT_EQ (tab.getFeedbackPort(), 8002);
    type (tab.receivePort.editor, "");
    // An emptied field reads as 0; the tab does not fall back to the port it had before.
    EXPECT_EQ (tab.getReceivePort(), 0);
    tab.setReceivePort (65535);
    // The arrow stops at the top of the range and does not go on to 65536.
    click (tab.receivePort.up);
    EXPECT_EQ (tab.getReceivePort(), 65535);

    // The ports 1, 2 and 3 differ on purpose, so a later check can tell from the port which host
    // it is looking at.
    tab.setHosts ({ host ("A", "10.0.0.1", 1), host ("B", "10.0.0.2", 2), host ("C", "10.0.0.3", 3) });

    // "+" twice leaves one dialog.
    tab.addHost();
    auto* first = tab.getHostDialog();
    tab.addHost();
    EXPECT_NE (tab.getHostDialog(), first);

    // Edit B, remove A: the save lands on B.
    tab.editHost (1);
    auto* dialog = tab.getHostDialog();
    tab.hostList.selectRow (0);
    tab.removeHost();
    type (dialog->nameEditor, "B2");
    click (dialog->okButton);
    pumpMessages (20);
    auto hosts = tab.getHosts();
    ASSERT_EQ (hosts.size(), 2u);
    EXPECT_EQ (hosts[0].name, "B2");
    EXPECT_EQ (hosts[1].name, "C");

    // Edit C, remove it: the save is dropped, nothing else is overwritten.
    tab.editHost (1);
    dialog = tab.getHostDialog();
    tab.hostList.selectRow (1);
    tab.removeHost();
    // The editor stays open and usable after its host has left the list, which is why the pointer
    // may still be used here.
    type (dialog->nameEditor, "C2");
    click (dialog->okButton);
    pumpMessages (20);
    hosts = tab.getHosts();
    ASSERT_EQ (hosts.size(), 1u);
    EXPECT_EQ (hosts[0].name, "B2");

    // A second click already on its way to a closed editor's OK saves nothing more.
    tab.addHost();
    dialog = tab.getHostDialog();
    type (dialog->nameEditor, "D");
    type (dialog->addressEditor, "10.0.0.4");
    // Two direct triggers instead of the helper, which would run the loop in between. Both clicks
    // are queued first, so the second arrives when the first has already saved and closed the
    // editor.
    dialog->okButton.triggerClick();
    dialog->okButton.triggerClick();
    pumpMessages (20);
    // B2 and D. A third host would mean that the second click saved again.
    ASSERT_EQ (tab.getHosts().size(), 2u);
    tab.hostList.selectRow (1);
    // Takes D out again, so that B2 with port 2 is the only host for the last step.
    tab.removeHost();

    // A host whose port was typed out of range is refused and changes nothing.
    tab.editHost (0);
    dialog = tab.getHostDialog();
    type (dialog->port.editor, "70000");
    // OK is disabled by the port, so nothing is saved and the editor stays open; its error label
    // can therefore still be read below.
    click (dialog->okButton);
    pumpMessages (20);
    EXPECT_EQ (tab.getHosts()[0].port, 2);
    EXPECT_EQ (dialog->errorLabel.getText(), "Port must be a number from 1 to 65535");
    click (dialog->cancelButton);
    pumpMessages (20);
    EXPECT_EQ (tab.getHostDialog(), nullptr);
}

TEST_F (IntegrationDialogs, MidiMessageDialogClampsEveryField)
{
    MIDIMessageData m;
    MIDIMessageDialog dialog (m);
    struct Case { const char* channel; const char* data1; const char* data2; const char* bend; int c, d1, d2, b; };
    // Channels are held to 1 to 16, data bytes to 0 to 127 and the bend to -8192 to 8191. Text
    // without digits reads as 0 before it is clamped, so an empty channel becomes 1 while a lone
    // "-" gives a bend of 0.
    const Case cases[] = {
        { "", "", "", "", 1, 0, 0, 0 },
        { "99", "200", "128", "9999", 16, 127, 127, 8191 },
        { "0", "0", "0", "-9999", 1, 0, 0, -8192 },
        { "10", "64", "1", "-", 10, 64, 1, 0 },
    };
    // One dialog serves all rows, and each row types all four fields, so no value of the row
    // before is left to be read.
    for (auto& c : cases)
    {
        type (dialog.channel.editor, c.channel);
        type (dialog.data1.editor, c.data1);
        type (dialog.data2.editor, c.data2);
        type (dialog.pitchBend.editor, c.bend);
        auto got = dialog.getMessage();
        EXPECT_EQ (got.channel, c.c);
        EXPECT_EQ (got.data1, c.d1);
        EXPECT_EQ (got.data2, c.d2);
        EXPECT_EQ (got.pitchBend, c.b);
    }

    // Ids in the box are one above the stored type: id 5 is type 4, pitch bend, which needs the
    // bend field and not the first data byte.
    dialog.typeBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_FALSE (dialog.data1.editor.isVisible());
    EXPECT_TRUE (dialog.pitchBend.editor.isVisible());
    type (dialog.pitchBend.editor, "-8192");
    // At the lower end the arrow leaves the text as it is and does not step to -8193.
    click (dialog.pitchBend.down);
    EXPECT_EQ (dialog.pitchBend.editor.getText(), "-8192");
    EXPECT_EQ (dialog.getMessage().type, 4);
}

TEST_F (IntegrationDialogs, MidiDeviceDialogRefusesIncompleteDevicesWithoutAMessage)
{
    // Stands in for the system's MIDI ports, so the test does not depend on the devices of the
    // machine. Declared before the dialogs, it also outlives them.
    ScopedFakeMidiPorts fake;
    fake.ports->outputs = { { "Out 1", "id-1" }, { "Out 2", "id-2" } };

    struct Case { int connection; const char* name; const char* port; const char* host; const char* tcpPort; bool ok; };
    // Connection 1 is network and needs a name, a host and a port other than 0. Connection 0 is
    // local and needs a name and a port that is in the list now: the stored "Gone" matches no
    // output, so nothing is selected and OK refuses.
    const Case cases[] = {
        { 1, "", "", "10.0.0.1", "5004", false },
        { 1, "Desk", "", "", "5004", false },
        { 1, "Desk", "", "10.0.0.1", "0", false },
        { 1, "Desk", "", "10.0.0.1", "", false },
        { 1, "Desk", "", "10.0.0.1", "70000", true },    // the connection refuses it when it connects
        { 1, " ", "", "10.0.0.1", "5004", true },        // blanks count as a name
        { 1, "Desk", "", "10.0.0.1", "5004", true },
        { 0, "Desk", "", "", "", false },
        { 0, "Desk", "Out 2", "", "", true },
        { 0, "Desk", "Gone", "", "", false },
    };

    for (auto& c : cases)
    {
        MIDIDevice d;
        // Name, connection and local port enter with the record; host and network port are typed
        // into the open dialog.
        d.name = c.name;
        d.connectionType = c.connection;
        d.port = c.port;
        MIDIDeviceDialog dialog (d);
        // Counted before the click, so that a message label added by a refusal would show as a
        // difference.
        const int childrenBefore = dialog.getNumChildComponents();
        type (dialog.hostEditor, c.host);
        type (dialog.networkPortEditor, c.tcpPort);
        int saves = 0;
        dialog.onSave = [&] { ++saves; };
        click (dialog.okButton);
        EXPECT_EQ (saves, c.ok ? 1 : 0) << c.name << c.port << c.host << c.tcpPort;
        EXPECT_EQ (dialog.getNumChildComponents(), childrenBefore);
        for (auto* child : dialog.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                // The other way to complain would be to turn an existing label red; a refusal must
                // not do that either.
                EXPECT_NE (label->findColour (juce::Label::textColourId), juce::Colour (0xffff0000)) << label->getText();
            }
        }
    }
    {
        MIDIDevice d;
        d.name = "Desk";
        d.connectionType = 1;
        MIDIDeviceDialog dialog (d);
        type (dialog.hostEditor, "10.0.0.1");
        type (dialog.networkPortEditor, "70000");
        // The number comes back as typed, neither clamped to 65535 nor replaced by the default.
        EXPECT_EQ (dialog.getDevice().networkPort, 70000);
    }

    // Switching to network keeps the local port; the hidden fields stay.
    MIDIDevice local;
    local.name = "Desk";
    local.port = "Out 1";
    MIDIDeviceDialog dialog (local);
    EXPECT_EQ (dialog.titleLabel.getText(), "Edit MIDI Device");
    // Box ids are one above the connection type here too: id 2 stores 1, network.
    dialog.connectionBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (dialog.hostEditor.isVisible());
    EXPECT_FALSE (dialog.portBox.isVisible());
    type (dialog.hostEditor, "10.0.0.9");
    auto got = dialog.getDevice();
    EXPECT_EQ (got.connectionType, 1);
    // The hidden port box still holds its choice, so switching back to a local connection would
    // not lose it.
    EXPECT_EQ (got.port, "Out 1");
    // Not typed anywhere in this test: 5004 is the default of a new device.
    EXPECT_EQ (got.networkPort, 5004);

    // Refresh after the output went away leaves no selection.
    dialog.connectionBox.setSelectedId (1, juce::sendNotificationSync);
    fake.ports->outputs = { { "Out 2", "id-2" } };
    dialog.refreshPorts();
    // Id 0 is JUCE's "nothing selected". The dialog must not quietly move on to Out 2, which the
    // user never chose.
    EXPECT_EQ (dialog.portBox.getSelectedId(), 0);
}

TEST_F (IntegrationDialogs, MidiTabMappingsAndDevicesKeepTheirIdentity)
{
    ScopedFakeMidiPorts fake;
    fake.ports->outputs = { { "Out 1", "id-1" } };
    fake.ports->inputs = { { "Pad", "in-a" }, { "Pad", "in-b" } };
    MIDISettingsTab tab (nullptr);
    tab.setSize (760, 700);

    // Two inputs of one name: the identifier decides. Until the stored choice is given, none is
    // selected (only a list of "Disabled" alone selects it).
    EXPECT_EQ (tab.inputList.getNumItems(), 3);
    EXPECT_EQ (tab.inputList.getSelectedId(), 0);
    tab.selectInputDevice ("in-b");
    EXPECT_EQ (tab.getSelectedInputDevice(), "in-b");
    tab.selectInputDevice ("in-gone");
    EXPECT_EQ (tab.getSelectedInputDevice(), "in-gone");   // not forgotten while unplugged
    // Id 1 is the "Disabled" entry. Choosing it also clears the remembered identifier, which then
    // reads as empty.
    tab.inputList.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (tab.getSelectedInputDevice(), "");

    // A new mapping saved at once.
    tab.addMapping();
    // Nothing is chosen in the editor: a mapping without a command is accepted and described as
    // Unknown.
    click (tab.getMappingDialog()->okButton);
    pumpMessages (20);
    ASSERT_EQ (tab.getMappings().size(), 1u);
    EXPECT_EQ (MIDISettingsTab::describeMapping (tab.getMappings()[0]), "Unknown - Ch1 Note0");
    MIDICommandMapping play;
    play.commandType = 1; play.midiType = 144; play.data1 = 60;
    EXPECT_EQ (MIDISettingsTab::describeMapping (play), "Global Play - Ch1 Note60");
    // Type 200 has no name, so it is printed as T200 with the data byte 60 right behind it, which
    // gives "T20060". The slot number is printed as stored.
    play.commandType = 8; play.slotIndex = 12; play.midiType = 200;
    EXPECT_EQ (MIDISettingsTab::describeMapping (play), "Slot 12 Play - Ch1 T20060");

    // Editing a mapping whose neighbour above is removed before OK stores into its own row,
    // not over the mapping that moved up into its old place.
    MIDICommandMapping a, b, c;
    // The three command numbers serve as identities, so the result shows which row was written.
    a.commandType = 1; b.commandType = 3; c.commandType = 4;
    tab.setMappings ({ a, b, c });
    tab.mappingList.selectRow (1);
    tab.editMapping();
    auto* editor = tab.getMappingDialog();
    tab.mappingList.selectRow (0);
    tab.removeMapping();
    // In this box the id equals the command number, unlike the boxes whose ids are one above the
    // stored value.
    editor->commandBox.setSelectedId (5, juce::sendNotificationSync);
    click (editor->okButton);
    pumpMessages (20);
    ASSERT_EQ (tab.getMappings().size(), 2u);
    // Commands 1, 3, 4 become 3, 4 by the removal, and the edit turns 3 into 5. A save by the old
    // row number would have left 3, 5.
    EXPECT_EQ (tab.getMappings()[0].commandType, 5);
    EXPECT_EQ (tab.getMappings()[1].commandType, 4);

    // A device added through the editor.
    tab.addDevice();
    auto* deviceEditor = tab.getDeviceDialog();
    ASSERT_NE (deviceEditor, nullptr);
    type (deviceEditor->nameEditor, "Desk");
    deviceEditor->connectionBox.setSelectedId (2, juce::sendNotificationSync);
    type (deviceEditor->hostEditor, "127.0.0.1");
    // Port 0 is refused for a network device. The editor must stay open with its other entries
    // kept, since only the port is corrected afterwards.
    type (deviceEditor->networkPortEditor, "0");
    click (deviceEditor->okButton);
    EXPECT_TRUE (tab.getDevices().empty());
    type (deviceEditor->networkPortEditor, "5004");
    click (deviceEditor->okButton);
    pumpMessages (20);
    ASSERT_EQ (tab.getDevices().size(), 1u);
    EXPECT_EQ (tab.getDevices()[0].networkHost, "127.0.0.1");
}

// An editor opened on the second of two rows, whose row is then removed before its OK: a MIDI
// mapping or a MIDI message is kept as a new last row; a MIDI device, an MQTT broker and an MQTT
// message are dropped (OSC hosts and endpoints: see their tests above). The first row is never
// written over.
TEST_F (IntegrationDialogs, AnEditWhoseRowWasRemovedIsAppendedOrDroppedAsItsListSays)
{
    // No ports are filled in, so a local MIDI device could not pass its editor's checks in this
    // test.
    ScopedFakeMidiPorts fake;

    struct Case
    {
        const char* list;
        // Opens the editor on row 1 of the rows "first" and "second", removes that row, changes
        // the edit to "edited", presses OK and returns the rows that are left.
        std::function<juce::StringArray()> editRemovedRow;
        juce::StringArray expected;
    };

    // Turns any list of records into the strings that the given function picks from them, so all
    // five lists can be compared in the same form.
    const auto names = [] (const auto& records, auto nameOf)
    {
        juce::StringArray result;
        for (auto& r : records)
            result.add (nameOf (r));
        return result;
    };

    const Case cases[] = {
        { "MIDI mappings", [&]
          {
              // Named by their command: Global Play (1) and Global Stop (3); the edit makes Talk (5).
              MIDISettingsTab tab (nullptr);
              tab.setSize (760, 700);
              MIDICommandMapping first, second;
              first.commandType = 1; second.commandType = 3;
              tab.setMappings ({ first, second });
              tab.mappingList.selectRow (1);
              tab.editMapping();
              auto* editor = tab.getMappingDialog();
              // Row 1 is still selected, so this removes the very mapping that is open in the
              // editor.
              tab.removeMapping();
              editor->commandBox.setSelectedId (5, juce::sendNotificationSync);
              click (editor->okButton);
              pumpMessages (20);
              // Cuts the description before " -", so "Talk - Ch1 Note0" becomes "Talk".
              return names (tab.getMappings(), [] (auto& m) { return MIDISettingsTab::describeMapping (m).upToFirstOccurrenceOf (" -", false, false); });
          },
          { "Global Play", "Talk" } },

        { "MIDI messages of a device", [&]
          {
              MIDIDevice device;
              MIDIMessageData first, second;
              first.name = "first"; second.name = "second";
              device.messages = { first, second };
              MIDIDeviceDialog dialog (device);
              dialog.setSize (600, 550);
              // Both calls are needed: the editor is opened by row number, while the Remove button
              // works on the row selected in the list.
              dialog.messageList.selectRow (1);
              dialog.editMessage (1);
              auto* editor = dialog.getMessageDialog();
              click (dialog.removeButton);
              type (editor->nameEditor, "edited");
              click (editor->okButton);
              pumpMessages (20);
              const auto messages = dialog.getDevice().messages;
              return names (messages, [] (auto& m) { return m.name; });
          },
          { "first", "edited" } },

        { "MIDI devices", [&]
          {
              MIDISettingsTab tab (nullptr);
              tab.setSize (760, 700);
              MIDIDevice first, second;
              // Both devices are made complete network devices so that OK accepts the edit. If the
              // editor refused it, the missing row would prove nothing about the save being
              // dropped.
              for (auto* d : { &first, &second })
              {
                  d->connectionType = 1;
                  d->networkHost = "127.0.0.1";
              }
              first.name = "first"; second.name = "second";
              tab.setDevices ({ first, second });
              tab.deviceList.selectRow (1);
              tab.editDevice();
              auto* editor = tab.getDeviceDialog();
              tab.removeDevice();
              type (editor->nameEditor, "edited");
              click (editor->okButton);
              pumpMessages (20);
              return names (tab.getDevices(), [] (auto& d) { return d.name; });
          },
          { "first" } },

        { "MQTT brokers", [&]
          {
              MQTTSettingsTab tab;
              tab.setSize (760, 700);
              tab.setBrokers ({ broker ("first"), broker ("second") });
              tab.brokerList.selectRow (1);
              tab.editBroker();
              auto* editor = tab.getBrokerDialog();
              tab.removeBroker();
              type (editor->nameEditor, "edited");
              click (editor->okButton);
              pumpMessages (20);
              return names (tab.getBrokers(), [] (auto& b) { return b.name; });
          },
          { "first" } },

        { "MQTT messages of a broker", [&]
          {
              auto b = broker ("Lab");
              // The dialog builds its rows from the topics of the broker, startup before shutdown,
              // so "second" stands in row 1.
              b.startupTopic = "first";
              b.shutdownTopic = "second";
              MQTTBrokerDialog dialog (b);
              dialog.setSize (600, 700);
              dialog.messageList.selectRow (1);
              dialog.editMessage();
              auto* editor = dialog.getMessageDialog();
              click (dialog.removeButton);
              type (editor->topicEditor, "edited");
              click (editor->okButton);
              pumpMessages (20);
              return names (dialog.getRows(), [] (auto& r) { return r.topic; });
          },
          { "first" } },
    };

    // The steps of each case run here, one list after the other. Joining the rows into one string
    // compares content and order at once and shows the whole list when a case fails.
    for (auto& c : cases)
        EXPECT_EQ (c.editRemovedRow().joinIntoString (", ").toStdString(), c.expected.joinIntoString (", ").toStdString()) << c.list;
}

TEST_F (IntegrationDialogs, WithoutMidiInputsTheInputListHoldsOnlyDisabled)
{
    // Left without inputs and outputs, whatever the machine has connected.
    ScopedFakeMidiPorts fake;
    MIDISettingsTab tab (nullptr);
    ASSERT_EQ (tab.inputList.getNumItems(), 1);
    // With a single entry the tab selects it by itself; with real inputs it waits for the stored
    // choice.
    EXPECT_EQ (tab.inputList.getSelectedId(), 1);
    EXPECT_EQ (tab.inputList.getItemText (0), "Disabled");
    EXPECT_EQ (tab.getSelectedInputDevice(), "");

    // The port list of the device editor is empty too, with no stand-in text.
    MIDIDeviceDialog dialog (MIDIDevice{});
    EXPECT_EQ (dialog.portBox.getNumItems(), 0);
    EXPECT_EQ (dialog.portBox.getText(), "");
    EXPECT_EQ (dialog.portBox.getTextWhenNothingSelected(), "");
}

TEST_F (IntegrationDialogs, MqttBrokerDialogTakesWhatWasTypedAsItStands)
{
    struct Case { const char* host; const char* port; const char* topic; int storedPort; };
    // Every row is saved. Blanks in the host stay, ports outside the usable range are stored as
    // numbers, an empty port becomes 0, and the topic is taken over even if it is empty or holds a
    // wildcard.
    const Case cases[] = {
        { "127.0.0.1", "1883", "show/start", 1883 },
        { "", "1883", "show/start", 1883 },
        { "   ", "1883", "show/start", 1883 },
        { "127.0.0.1", "0", "show/start", 0 },
        { "127.0.0.1", "65536", "show/start", 65536 },
        { "127.0.0.1", "", "show/#", 0 },
        { "127.0.0.1", "1883", "$SYS/x", 1883 },
        { "127.0.0.1", "1883", "", 1883 },
    };

    for (auto& c : cases)
    {
        MQTTBroker b;
        MQTTBrokerDialog dialog (b);
        type (dialog.addressEditor, c.host);
        type (dialog.port.editor, c.port);
        dialog.addMessage();
        type (dialog.getMessageDialog()->topicEditor, c.topic);
        click (dialog.getMessageDialog()->okButton);
        // A message with an empty topic still gets its row when it is added here; a dialog opened
        // on a broker makes no row for an empty topic.
        ASSERT_EQ (dialog.getRows().size(), 1u);

        int saves = 0;
        dialog.onSave = [&] { ++saves; };
        click (dialog.okButton);
        EXPECT_EQ (saves, 1) << c.host << " " << c.port << " " << c.topic;
        const auto got = dialog.getBroker();
        EXPECT_EQ (got.hostname, c.host);
        EXPECT_EQ (got.port, c.storedPort);
        // A new message has the startup trigger unless another is chosen, so its topic ends up in
        // the startup field.
        EXPECT_EQ (got.startupTopic, c.topic);
        pumpMessages (10);
    }
}

TEST_F (IntegrationDialogs, MqttBrokerRowsPairsAndPassword)
{
    auto b = broker ("Lab");
    b.password = "secret";
    b.startupTopic = "lab/start";
    b.startupMessage = "on";
    b.shutdownMessage = "lost";           // no topic: no row
    b.configLoadTopic = "lab/load";
    MQTTBrokerDialog dialog (b);
    EXPECT_EQ (dialog.passwordEditor.getPasswordCharacter(), (juce::juce_wchar) '*');
    // Startup and config load have topics and give two rows. The shutdown message has none, so it
    // gets no row and is gone when the broker is read back from the rows.
    ASSERT_EQ (dialog.getRows().size(), 2u);
    EXPECT_EQ (dialog.getRows()[0].trigger, 0);
    EXPECT_EQ (MQTTBrokerDialog::describeRow (dialog.getRows()[1]), "lab/load (Config Load)");

    // Two Both rows: the later wins.
    for (auto topic : { "lab/both1", "lab/both2" })
    {
        dialog.addMessage();
        auto* m = dialog.getMessageDialog();
        type (m->topicEditor, topic);
        // Id 3 is the Both trigger. A broker has a single topic for it, so when the rows are
        // written back the second one replaces the first.
        m->triggerBox.setSelectedId (3, juce::sendNotificationSync);
        click (m->okButton);
    }
    pumpMessages (20);
    auto got = dialog.getBroker();
    EXPECT_EQ (got.password, "secret");
    EXPECT_EQ (got.startupTopic, "lab/start");
    EXPECT_EQ (got.shutdownMessage, "");
    EXPECT_EQ (got.bothTopic, "lab/both2");
}

TEST_F (IntegrationDialogs, MqttTabSwitchesBrokersAndKeepsIdentity)
{
    MQTTSettingsTab tab;
    tab.setSize (760, 700);
    tab.setBrokers ({ broker ("A"), broker ("B") });
    EXPECT_EQ (MQTTSettingsTab::describeBroker (broker ("Lab")), "Lab (127.0.0.1:1883)");

    // The box in the first 25 pixels switches the broker; further right only selects.
    auto clickRow = [&] (int row, int x)
    {
        auto* rowComponent = &tab.brokerList;
        const juce::Point<float> at ((float) x, 10.0f);
        const auto time = juce::Time::getCurrentTime();
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            rowComponent, rowComponent, time, at, time, 1, false);
        tab.listBoxItemClicked (row, e);
    };
    // The brokers start enabled: x = 10 switches the first one off, x = 40 leaves it, and x = 10
    // again switches it back on.
    clickRow (0, 10);
    EXPECT_FALSE (tab.getBrokers()[0].enabled);
    clickRow (0, 40);
    EXPECT_FALSE (tab.getBrokers()[0].enabled);
    clickRow (0, 10);
    EXPECT_TRUE (tab.getBrokers()[0].enabled);

    // Edit B, remove A: the edit lands on B.
    tab.brokerList.selectRow (1);
    tab.editBroker();
    auto* dialog = tab.getBrokerDialog();
    ASSERT_NE (dialog, nullptr);
    // The broker editor is a window of its own and not a child of the tab.
    EXPECT_TRUE (dialog->isOnDesktop());
    tab.brokerList.selectRow (0);
    tab.removeBroker();
    type (dialog->nameEditor, "B2");
    click (dialog->okButton);
    pumpMessages (20);
    ASSERT_EQ (tab.getBrokers().size(), 1u);
    // The one broker left is B under its new name, although it moved from row 1 to row 0 while it
    // was being edited.
    EXPECT_EQ (tab.getBrokers()[0].name, "B2");
    EXPECT_EQ (tab.getBrokerDialog(), nullptr);
}

TEST_F (IntegrationDialogs, SettingsDialogReadsWhatTheTabsEdited)
{
    // The fake ports must be in place before the dialog is built, because its MIDI tab lists the
    // inputs.
    ScopedFakeMidiPorts fake;
    fake.ports->inputs = { { "Pad", "in-a" } };
    // The dialog is given both managers, so they are declared before it and destroyed after it.
    juce::AudioDeviceManager mainDevices, monitorDevices;
    SettingsDialog dialog (mainDevices, monitorDevices, nullptr, nullptr);
    dialog.setSize (SettingsDialog::defaultWidth, SettingsDialog::defaultHeight);

    dialog.setOscHosts ({ host ("A", "10.0.0.1", 8000) });
    dialog.getOscTab().addHost();
    auto* h = dialog.getOscTab().getHostDialog();
    type (h->nameEditor, "B");
    type (h->addressEditor, "10.0.0.2");
    click (h->okButton);

    dialog.setMidiInputDevice ("in-a");
    dialog.getMidiTab().addMapping();
    dialog.getMidiTab().getMappingDialog()->commandBox.setSelectedId (3, juce::sendNotificationSync);
    click (dialog.getMidiTab().getMappingDialog()->okButton);

    dialog.getMqttTab().addBroker();
    auto* b = dialog.getMqttTab().getBrokerDialog();
    type (b->nameEditor, "Lab");
    type (b->addressEditor, "127.0.0.1");
    click (b->okButton);
    // Lets the closed editors be deleted before the results are read through the dialog's own
    // getters.
    pumpMessages (20);

    auto hosts = dialog.getOscHosts();
    ASSERT_EQ (hosts.size(), 2u);
    EXPECT_EQ (hosts[1].name, "B");
    // The port was not typed: 9000 is what the editor offers for a new host.
    EXPECT_EQ (hosts[1].port, 9000);
    EXPECT_EQ (dialog.getMidiInputDevice(), "in-a");
    ASSERT_EQ (dialog.getMidiInputMappings().size(), 1u);
    EXPECT_EQ (dialog.getMidiInputMappings()[0].commandType, 3);
    ASSERT_EQ (dialog.getMqttBrokers().size(), 1u);
    EXPECT_EQ (dialog.getMqttBrokers()[0].name, "Lab");

    // Deleting the settings dialog with editors open leaves nothing behind.
    dialog.getMqttTab().addBroker();
    dialog.getOscTab().addHost();
}

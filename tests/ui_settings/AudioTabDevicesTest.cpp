#include <gtest/gtest.h>

#include "TestSupport.h"
#include "JackCapture.h"
#include "JackServer.h"

#include "playback/JackDevices.h"
#include "ui/settings/SettingsDialog.h"

#include <csignal>
#include <optional>

using namespace zentrel::ui::settings;
using zentrel::test::JackCapture;
using zentrel::test::pumpMessages;

namespace
{
    // The Audio tab of a settings dialog over the program's own device managers, the main one
    // playing on JACK.
    struct AudioTabDevicesTest : public ::testing::Test
    {
        void SetUp() override
        {
            ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
            sharedServer = zentrel::test::jackServerName();
        }

        void TearDown() override
        {
            dialog.reset();
            mainDevices.closeAudioDevice();
            zentrel::test::waitUntil ([] { return zentrel::playback::jackClientsAwaitingClose() == 0; }, 3000);
            setenv ("JACK_DEFAULT_SERVER", sharedServer.toRawUTF8(), 1);
        }

        SettingsDialog& open()
        {
            dialog = std::make_unique<SettingsDialog> (mainDevices, monitorDevices, nullptr, nullptr);
            return *dialog;
        }

        static juce::StringArray itemsOf (const juce::ComboBox& list)
        {
            juce::StringArray items;
            for (int i = 0; i < list.getNumItems(); ++i)
                items.add (list.getItemText (i));
            return items;
        }

        static void refresh (SettingsDialog& d)
        {
            d.getAudioTab().refreshButton.triggerClick();
            pumpMessages (50);
        }

        // What the operator does: opens a list and chooses the device by its name.
        static void pick (juce::ComboBox& list, const juce::String& name)
        {
            for (int i = 0; i < list.getNumItems(); ++i)
                if (list.getItemText (i) == name)
                    list.setSelectedItemIndex (i, juce::sendNotification);
            pumpMessages (20);
            ASSERT_EQ (list.getText(), name);
        }

        // What the operator does to keep the device a list shows: opens the list and takes the
        // ticked item (Return on the open menu, as a click on it would).
        static void takeShownItem (juce::ComboBox& list)
        {
            list.showPopup();
            juce::Component* menu = nullptr;
            ASSERT_TRUE (zentrel::test::waitUntil ([&menu] { return (menu = juce::Component::getCurrentlyModalComponent()) != nullptr; }));
            juce::Component::SafePointer<juce::Component> closing (menu);
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            ASSERT_TRUE (zentrel::test::waitUntil ([&closing] { return closing == nullptr; }));
            pumpMessages (50);
        }

        // The settings that OK hands to the owner: what it stores and applies.
        static zentrel::model::SettingsValues confirm (SettingsDialog& d)
        {
            std::optional<zentrel::model::SettingsValues> chosen;
            d.onOk = [&d, &chosen] { chosen = d.chosenValues ({}); };
            d.getOkButton().triggerClick();
            EXPECT_TRUE (zentrel::test::waitUntil ([&chosen] { return chosen.has_value(); }));
            d.onOk = nullptr;
            return chosen.value_or (zentrel::model::SettingsValues {});
        }

        juce::String sharedServer;
        zentrel::playback::OutputDeviceManager mainDevices { zentrel::playback::jackClientName };
        zentrel::playback::OutputDeviceManager monitorDevices { zentrel::playback::jackMonitorClientName };
        std::unique_ptr<SettingsDialog> dialog;
    };
}

// Devices that appear after the program started (two JACK clients that take audio) are in both
// lists after a refresh, and in a dialog opened then; once they are gone, a refresh drops them.
// The device that is open stays selected throughout.
TEST_F (AudioTabDevicesTest, RefreshAndOpeningTheDialogFindDevicesThatCameAndWent)
{
    ASSERT_EQ (mainDevices.initialise (0, 2, nullptr, true), juce::String());
    auto* device = mainDevices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto openName = device->getName();

    auto& d = open();
    auto first = std::make_unique<JackCapture> ("zcard");
    auto second = std::make_unique<JackCapture> ("zdesk");
    ASSERT_TRUE (first->isActive() && second->isActive());
    const juce::StringArray appeared { first->name, second->name };

    refresh (d);
    for (auto* list : { &d.getAudioTab().mainList, &d.getAudioTab().monitorList })
        for (auto& name : appeared)
            EXPECT_TRUE (itemsOf (*list).contains (name)) << name << " not in " << itemsOf (*list).joinIntoString (", ");
    EXPECT_EQ (d.getMainOutputDevice(), openName);

    auto& reopened = open();
    for (auto& name : appeared)
        EXPECT_TRUE (itemsOf (reopened.getAudioTab().mainList).contains (name)) << name;
    EXPECT_EQ (reopened.getMainOutputDevice(), openName);

    first.reset();
    second.reset();
    refresh (reopened);
    for (auto* list : { &reopened.getAudioTab().mainList, &reopened.getAudioTab().monitorList })
        for (auto& name : appeared)
            EXPECT_FALSE (itemsOf (*list).contains (name)) << name;
    EXPECT_TRUE (itemsOf (reopened.getAudioTab().mainList).contains (openName));
    EXPECT_EQ (reopened.getMainOutputDevice(), openName);
}

// Devices picked and not yet applied survive a refresh and reach OK, on both lists, while they
// are still listed; a pick whose device went falls back to the device open, the other stays.
TEST_F (AudioTabDevicesTest, RefreshKeepsThePicksWhoseDevicesAreStillListed)
{
    ASSERT_EQ (mainDevices.initialise (0, 2, nullptr, true), juce::String());
    auto* device = mainDevices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto openName = device->getName();

    auto card = std::make_unique<JackCapture> ("zcard");
    JackCapture desk ("zdesk");
    ASSERT_TRUE (card->isActive() && desk.isActive());

    auto& d = open();
    auto& tab = d.getAudioTab();
    d.setBufferSize (512);
    pick (tab.mainList, card->name);
    pick (tab.monitorList, desk.name);
    tab.reconnectToggle.setToggleState (false, juce::sendNotification);

    refresh (d);
    refresh (d);
    auto chosen = confirm (d);
    EXPECT_EQ (chosen.audioDevice, card->name);
    EXPECT_EQ (chosen.monitorDevice, desk.name);
    EXPECT_EQ (chosen.bufferSize, 512);
    EXPECT_FALSE (chosen.autoReconnectEnabled);
    EXPECT_TRUE (d.isMainOutputChosen());
    EXPECT_TRUE (d.isMonitorOutputChosen());

    // The main pick's device goes: that list shows the device open again, which nobody chose; the
    // monitor keeps its pick.
    card.reset();
    refresh (d);
    chosen = confirm (d);
    EXPECT_EQ (chosen.audioDevice, openName);
    EXPECT_EQ (chosen.monitorDevice, desk.name);
    EXPECT_FALSE (d.isMainOutputChosen());
    EXPECT_TRUE (d.isMonitorOutputChosen());
}

// The device a list shows when the dialog opens (the open one, which may only stand in for a
// configured one that is missing) is no choice; taking it from the open list is one, though the
// list's text does not change, and so is any change of the list. A refresh keeps the choice.
TEST_F (AudioTabDevicesTest, TakingTheDeviceShownIsAChoiceAndTheOpeningSelectionIsNone)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ASSERT_EQ (mainDevices.initialise (0, 2, nullptr, true), juce::String());
    ASSERT_EQ (monitorDevices.initialise (0, 2, nullptr, true), juce::String());
    ASSERT_NE (mainDevices.getCurrentAudioDevice(), nullptr);
    const auto openName = mainDevices.getCurrentAudioDevice()->getName();
    JackCapture desk ("zdesk");
    ASSERT_TRUE (desk.isActive());

    auto& d = open();
    d.setBounds (0, 0, SettingsDialog::defaultWidth, SettingsDialog::defaultHeight);
    d.selectTab (SettingsDialog::audioTab);
    auto& tab = d.getAudioTab();
    EXPECT_EQ (d.getMainOutputDevice(), openName);
    EXPECT_FALSE (d.isMainOutputChosen());
    EXPECT_FALSE (d.isMonitorOutputChosen());

    ASSERT_NO_FATAL_FAILURE (takeShownItem (tab.mainList));
    EXPECT_EQ (d.getMainOutputDevice(), openName);
    EXPECT_TRUE (d.isMainOutputChosen());
    EXPECT_FALSE (d.isMonitorOutputChosen());

    pick (tab.monitorList, desk.name);
    EXPECT_TRUE (d.isMonitorOutputChosen());
    refresh (d);
    EXPECT_TRUE (d.isMainOutputChosen());
    EXPECT_TRUE (d.isMonitorOutputChosen());
    EXPECT_EQ (confirm (d).audioDevice, openName);
}

// With the server hung, opening the dialog and refreshing its lists each wait on it at most a
// moment: the window never freezes on it.
TEST_F (AudioTabDevicesTest, OpeningAndRefreshingWaitOnAHungServerOnlyAMoment)
{
    zentrel::test::OwnJackServer server;
    setenv ("JACK_DEFAULT_SERVER", server.name.toRawUTF8(), 1);
    ASSERT_TRUE (server.start()) << "jackd did not start (JACK's registry of eight servers may be full)";
    ASSERT_EQ (mainDevices.initialise (0, 2, nullptr, true), juce::String());
    ASSERT_NE (mainDevices.getCurrentAudioDevice(), nullptr);

    server.hang();
    {
        zentrel::test::HangGuard guard (server, 10000);
        const auto start = juce::Time::getMillisecondCounter();
        auto& d = open();
        refresh (d);
        refresh (d);
        ASSERT_TRUE (guard.finish()) << "the dialog waited on the hung server";
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
    }

    dialog.reset();
    mainDevices.closeAudioDevice();
    server.stop (SIGKILL, [] { pumpMessages (5); });
    EXPECT_TRUE (zentrel::test::waitUntil ([] { return zentrel::playback::jackClientsAwaitingClose() == 0; }, 5000));
}

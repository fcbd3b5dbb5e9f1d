/*
 * Exercises a SettingsDialog from the outside: values go in through its setters and are read back
 * through getters or directly from the controls on its tabs, while button clicks are observed
 * through its callbacks. The fixture owns the dialog and the two device managers it is built on,
 * and returns the global language and theme flags to 0 around every test. Clicks are delivered by
 * the message loop, so the tests that click must pump messages before they check a result.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/settings/SettingsDialog.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui::settings;

using zentrel::test::pumpMessages;

namespace
{
    // A dialog on two device managers that opened nothing: the Audio tab sees no device type.
    struct SettingsDialogTest : public ::testing::Test
    {
        // The flags are globals shared by the whole test process, so a value left by another test
        // would change captions or defaults here.
        void SetUp() override
        {
            languageFlag = 0;
            lightThemeFlag = 0;
        }
        void TearDown() override
        {
            // The dialog goes first, so it never lives on under flags that change back beneath it.
            dialog.reset();
            languageFlag = 0;
            lightThemeFlag = 0;
        }
        // Builds a new dialog and destroys the one before it, so a reference from an earlier call
        // dangles after the next. The flags must be set before the call when a test wants them
        // seen during construction.
        SettingsDialog& make()
        {
            dialog = std::make_unique<SettingsDialog> (mainDevices, monitorDevices, nullptr, nullptr);
            return *dialog;
        }
        // Finds the tab component by type among the dialog's direct children, as a nested one
        // would not be found. The throw makes a missing component a test failure instead of a null
        // dereference.
        juce::TabbedComponent& tabsOf (SettingsDialog& d)
        {
            for (auto* child : d.getChildren())
                if (auto* t = dynamic_cast<juce::TabbedComponent*> (child))
                    return *t;
            throw std::runtime_error ("no tabs");
        }

        // Declared before the dialog, which is built on them, so that they are destroyed after it.
        juce::AudioDeviceManager mainDevices, monitorDevices;
        std::unique_ptr<SettingsDialog> dialog;
    };
}

TEST_F (SettingsDialogTest, SevenTabsInOrderAndOnlyMqttKeepsItsCaptionInSwedish)
{
    // Six keys for seven tabs: the last caption is compared with a literal, being the same in both
    // languages.
    const char* keys[] = { "settings_tab_general", "settings_tab_volume", "settings_tab_audio", "settings_tab_playback",
                           "settings_tab_osc", "settings_tab_midi" };
    for (int language : { 0, 1 })
    {
        languageFlag = language;
        auto& d = make();
        auto& tabs = tabsOf (d);
        ASSERT_EQ (tabs.getNumTabs(), 7);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (tabs.getTabNames()[i], getText (keys[i])) << i;
        EXPECT_EQ (tabs.getTabNames()[6], "MQTT");
        // Ties the indexes to the pages themselves, since right captions could still sit above the
        // wrong content.
        EXPECT_EQ (tabs.getTabContentComponent (4), &d.getOscTab());
        EXPECT_EQ (tabs.getTabContentComponent (5), &d.getMidiTab());
        EXPECT_EQ (tabs.getTabContentComponent (6), &d.getMqttTab());
    }
    // Without this check the loop would also pass if getText ignored the flag and answered in
    // English both times.
    languageFlag = 1;
    EXPECT_NE (getText ("settings_tab_general"), getEnglishText ("settings_tab_general"));
}

TEST_F (SettingsDialogTest, SelectTabOnlyWithinTheTabs)
{
    auto& d = make();
    d.selectTab (SettingsDialog::oscTab);
    EXPECT_EQ (d.getCurrentTab(), 4);
    // One past the last index, 6: the request is ignored and the OSC tab stays selected, neither
    // clamped to 6 nor cleared.
    d.selectTab (7);
    EXPECT_EQ (d.getCurrentTab(), 4);
    d.selectTab (SettingsDialog::audioTab);
    EXPECT_EQ (d.getCurrentTab(), 2);
}

TEST_F (SettingsDialogTest, FreshDialogShowsTheDefaultsOfItsControls)
{
    auto& d = make();
    EXPECT_FALSE (d.getLanguageSwedish());
    EXPECT_FALSE (d.getLightTheme());
    EXPECT_TRUE (d.getPreCacheCloudFiles());
    EXPECT_FLOAT_EQ (d.getTalkVolumeReduction(), 0.2f);
    EXPECT_EQ (d.getBufferSize(), 2048);
    EXPECT_FLOAT_EQ (d.getFadeInTime(), 1.0f);
    EXPECT_FLOAT_EQ (d.getFadeOutTime(), 2.0f);
    EXPECT_FLOAT_EQ (d.getTimelineScale(), 10.0f);
    // No device type: both output lists are empty and read as no name.
    EXPECT_EQ (d.getAudioTab().mainList.getNumItems(), 0);
    EXPECT_TRUE (d.getMainOutputDevice().isEmpty());
    EXPECT_TRUE (d.getMonitorOutputDevice().isEmpty());
}

TEST_F (SettingsDialogTest, SettersAndGettersRoundTripWithoutNotifying)
{
    auto& d = make();
    int changes = 0;
    // Installed before the first setter runs, on one list, one slider and one toggle, so a
    // notification sent from within a setter is counted.
    d.getGeneralTab().languageList.onChange = [&] { ++changes; };
    d.getVolumeTab().talkSlider.onValueChange = [&] { ++changes; };
    d.getVolumeTab().linkToggle.onClick = [&] { ++changes; };

    // Where the fresh dialog's default is checked above, the value set here differs from it (fade
    // in 1.0 becomes 2.5, timeline scale 10 becomes 42), so a setter that did nothing would be
    // caught.
    d.setLanguageSwedish (true);
    d.setLightTheme (true);
    d.setShowAdminLockOption (true);
    d.setPreCacheCloudFiles (false);
    d.setEnableMediaControls (true);
    d.setShowVolumeControl (true);
    d.setShowLevelMeter (false);
    d.setRememberVolume (false);
    d.setLinkToMasterVolume (true);
    d.setTalkVolumeReduction (0.35f);
    d.setAutoReconnect (false);
    d.setFadeInTime (2.5f);
    d.setFadeOutTime (0.0f);
    d.setTimelineScale (42.0f);
    d.setOscEnabled (true);
    d.setOscReceivePort (8000);
    d.setOscSendEnabled (true);
    d.setOscSendPort (8001);
    OSCHost host;
    host.name = "Lights";
    d.setOscHosts ({ host });
    d.setMidiEnabled (true);
    MIDIDevice device;
    device.name = "Desk";
    d.setMidiDevices ({ device });
    d.setMidiInputDevice ("some-input");
    // A default mapping is enough, as just the number of mappings is compared afterwards.
    d.setMidiInputMappings ({ MIDICommandMapping {} });
    d.setMqttEnabled (true);
    MQTTBroker broker;
    broker.name = "Lab";
    d.setMqttBrokers ({ broker });

    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (d.getLanguageSwedish());
    EXPECT_EQ (d.getGeneralTab().languageList.getSelectedId(), 2);
    EXPECT_TRUE (d.getLightTheme());
    EXPECT_TRUE (d.getShowAdminLockOption());
    EXPECT_FALSE (d.getPreCacheCloudFiles());
    EXPECT_TRUE (d.getEnableMediaControls());
    EXPECT_TRUE (d.getShowVolumeControl());
    EXPECT_FALSE (d.getShowLevelMeter());
    // Nothing set this one: it follows from the volume control being shown and the level meter
    // being off.
    EXPECT_TRUE (d.getShowVolumeMarkings());
    EXPECT_FALSE (d.getRememberVolume());
    EXPECT_TRUE (d.getLinkToMasterVolume());
    EXPECT_FLOAT_EQ (d.getTalkVolumeReduction(), 0.35f);
    // The slider works in percent while the setter and getter use a fraction: 0.35 is shown as 35.
    EXPECT_EQ (d.getVolumeTab().talkSlider.getValue(), 35.0);
    EXPECT_FALSE (d.getAutoReconnect());
    EXPECT_FLOAT_EQ (d.getFadeInTime(), 2.5f);
    EXPECT_FLOAT_EQ (d.getFadeOutTime(), 0.0f);
    EXPECT_FLOAT_EQ (d.getTimelineScale(), 42.0f);
    EXPECT_TRUE (d.getOscEnabled());
    EXPECT_EQ (d.getOscReceivePort(), 8000);
    EXPECT_TRUE (d.getOscSendEnabled());
    EXPECT_EQ (d.getOscSendPort(), 8001);
    ASSERT_EQ (d.getOscHosts().size(), 1u);
    EXPECT_EQ (d.getOscHosts()[0].name, "Lights");
    EXPECT_TRUE (d.getMidiEnabled());
    ASSERT_EQ (d.getMidiDevices().size(), 1u);
    EXPECT_EQ (d.getMidiDevices()[0].name, "Desk");
    EXPECT_EQ (d.getMidiInputDevice(), "some-input");
    EXPECT_EQ (d.getMidiInputMappings().size(), 1u);
    EXPECT_TRUE (d.getMqttEnabled());
    ASSERT_EQ (d.getMqttBrokers().size(), 1u);
    EXPECT_EQ (d.getMqttBrokers()[0].name, "Lab");

    // Volume markings only with the volume control shown and the meter off.
    d.setShowLevelMeter (true);
    EXPECT_FALSE (d.getShowVolumeMarkings());
    // The control is hidden before the meter goes off, so in the last check the meter no longer
    // stands in the way and the hidden control alone keeps the markings off.
    d.setShowVolumeControl (false);
    d.setShowLevelMeter (false);
    EXPECT_FALSE (d.getShowVolumeMarkings());
}

TEST_F (SettingsDialogTest, BufferSizeShowsTheSizeInUseOrNothing)
{
    auto& d = make();
    d.setBufferSize (512);
    EXPECT_EQ (d.getBufferSize(), 512);
    EXPECT_EQ (d.getAudioTab().bufferList.getText(), "512");
    // A size the list does not offer: no selection, read as "keep the size in use".
    d.setBufferSize (480);
    EXPECT_EQ (d.getBufferSize(), 0);
}

TEST_F (SettingsDialogTest, OkIsRefusedWhileAnOscPortCannotBeUsed)
{
    struct Case { int receive, feedback; bool accepted; const char* errorKey; };
    // Valid ports run from 1 to 65535, both ends included; 0 and 65536 are the nearest values
    // outside. Each refused row has one bad port, so the error key shows which field was blamed.
    const Case cases[] = {
        { 9000, 9001, true, "" },
        { 1, 65535, true, "" },
        { 0, 9001, false, "settings_osc_receive_port_invalid" },
        { 65536, 9001, false, "settings_osc_receive_port_invalid" },
        { 99999, 9001, false, "settings_osc_receive_port_invalid" },
        { 9000, 0, false, "settings_osc_feedback_port_invalid" },
        { 9000, 70000, false, "settings_osc_feedback_port_invalid" },
    };
    for (auto& c : cases)
    {
        // A new dialog for each row, so no error text or selected tab carries over from the row
        // before.
        auto& d = make();
        int oks = 0;
        d.onOk = [&] { ++oks; };
        // The setters take an out-of-range port as it is; the refusal comes when OK is clicked.
        d.setOscReceivePort (c.receive);
        d.setOscSendPort (c.feedback);
        d.getOkButton().triggerClick();
        // triggerClick only posts the click, so oks would still be 0 without this.
        pumpMessages (50);
        SCOPED_TRACE (juce::String (c.receive) + " / " + juce::String (c.feedback));
        EXPECT_EQ (oks, c.accepted ? 1 : 0);
        EXPECT_EQ (d.getErrorText(), c.accepted ? juce::String() : getText (c.errorKey));
        if (! c.accepted)
        {
            // A refusal also brings up the tab that holds the faulty port.
            EXPECT_EQ (d.getCurrentTab(), (int) SettingsDialog::oscTab);
        }
    }
}

TEST_F (SettingsDialogTest, ButtonsCallTheirCallbacksOnly)
{
    auto& d = make();
    int ok = 0, cancel = 0, clear = 0;
    d.getCancelButton().triggerClick();   // nothing set: nothing happens
    d.getGeneralTab().clearButton.triggerClick();
    // Lets the first two clicks run while the callbacks are still empty. Left in the queue, they
    // would arrive after the callbacks are set and make cancel and clear 2.
    pumpMessages (20);
    d.onOk = [&] { ++ok; };
    d.onCancel = [&] { ++cancel; };
    d.onClearRecentConfigs = [&] { ++clear; };
    d.getCancelButton().triggerClick();
    d.getGeneralTab().clearButton.triggerClick();
    // Gets through the port check with the ports a new dialog starts with.
    d.getOkButton().triggerClick();
    pumpMessages (50);
    EXPECT_EQ (ok, 1);
    EXPECT_EQ (cancel, 1);
    EXPECT_EQ (clear, 1);
}

TEST_F (SettingsDialogTest, LayoutFollowsTheDialogSize)
{
    auto& d = make();
    d.setSize (800, 900);
    // With 20 px margins the tabs are 800 - 40 = 760 wide, and they end at 80 + 740 = 820, 20
    // above the buttons. Cancel ends at 780 and OK at 670, which leaves 10 between them; both end
    // 20 above the bottom edge.
    EXPECT_EQ (tabsOf (d).getBounds(), juce::Rectangle<int> (20, 80, 760, 740));
    EXPECT_EQ (d.getCancelButton().getBounds(), juce::Rectangle<int> (680, 840, 100, 40));
    EXPECT_EQ (d.getOkButton().getBounds(), juce::Rectangle<int> (570, 840, 100, 40));
}

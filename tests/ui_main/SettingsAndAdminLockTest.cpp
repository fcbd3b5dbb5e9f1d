/*
 * Drives a real main window through its settings dialog and admin lock and checks the outcome in
 * four places: the window's parts, the status line, the log and the settings file on disk. A
 * typical test writes a settings file, builds the window with make(), opens the dialog, changes
 * controls, presses OK or Cancel, and pumps the message loop so that the posted click and the
 * deferred close can run. The component and the globals languageFlag and lightThemeFlag are shared
 * state, so a restart is played by resetting the component and setting the flags back before the
 * next make(). Log checks mostly take the line count just before the action and look only at what
 * follows. Audio failures are provoked with a device type of the tests' own, whose outputs refuse
 * to open or vanish on demand.
 */
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "JackCapture.h"
#include "MainComponentFixture.h"
#include "../model/ModelTestSupport.h"

#include "ui/main/MainComponent.h"
#include "ui/main/MediaKeys.h"
#include "ui/settings/AdminLockDialogs.h"
#include "ui/settings/SettingsDialog.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "model/PinHash.h"

#include <algorithm>
#include <sys/stat.h>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;
using namespace zentrel::ui::settings;

using zentrel::test::pumpMessages;
using zentrel::test::waitUntil;

namespace
{
    // Shared steps for the tests below, on top of the fixture that owns the window and collects
    // the log. A reference returned by open() is good only until that dialog closes or another one
    // replaces it, so the tests open a new one after every completed OK.
    struct SettingsAndAdminLockTest : public zentrel::test::MainComponentFixture
    {
        // The lines logged after `from`, in order.
        juce::StringArray linesFrom (int from) const
        {
            auto lines = logLines();
            // Pass the size of logLines() taken just before an action. With 40 lines logged so
            // far, from is 40, indexes 0 to 39 are dropped, and the first line left is the first
            // one the action wrote.
            lines.removeRange (0, from);
            return lines;
        }

        // True when the lines hold each of the beginnings in this order.
        static bool inOrder (const juce::StringArray& lines, const juce::StringArray& beginnings, juce::String& missing)
        {
            // The search position only moves forward, which is what makes this a check of order.
            // Other lines may stand between the matches: for lines A, x, B the beginnings { A, B }
            // pass, while { B, A } stop with A missing, because the search for A starts after B.
            int at = 0;
            for (auto& b : beginnings)
            {
                while (at < lines.size() && ! lines[at].startsWith (b))
                    ++at;
                // The lines ran out before this beginning matched. It is handed back through
                // missing so that the failure message can name the first one that is absent or too
                // early.
                if (at == lines.size())
                {
                    missing = b;
                    return false;
                }
                // Steps past the matched line, so one line cannot satisfy two beginnings; a
                // beginning listed twice needs two lines.
                ++at;
            }
            return true;
        }

        // Opens the dialog at a tab and returns it by reference. GoogleTest's ASSERT macros need a
        // function that returns void, so a missing dialog is reported with an exception, which
        // ends the calling test instead of letting it go on with a null pointer.
        SettingsDialog& open (MainComponent& mc, int tab = 0)
        {
            mc.showSettingsDialog (tab);
            auto* d = mc.getSettingsDialog();
            if (d == nullptr)
                throw std::runtime_error ("no settings dialog");
            return *d;
        }

        // Presses a button of the open dialog and lets the deferred close run.
        static void press (juce::Button& button)
        {
            // JUCE's triggerClick() only posts the click, so nothing has happened when it returns.
            // Pumping messages delivers the click and then the close that the dialog defers. If
            // the dialog did close, both the button and the dialog reference are dead after this
            // call.
            button.triggerClick();
            pumpMessages (100);
        }

        // Picks a monitor device in the Audio tab and presses OK, with the status line emptied first.
        void chooseMonitor (MainComponent& mc, const juce::String& monitor)
        {
            // A fatal failure in here ends only this helper, not the test that called it, so
            // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
            auto& d = open (mc, SettingsDialog::audioTab);
            auto& list = d.getAudioTab().monitorList;
            for (int i = 0; i < list.getNumItems(); ++i)
                if (list.getItemText (i) == monitor)
                    list.setSelectedItemIndex (i, juce::dontSendNotification);
            // If the name was not in the list, no item was selected by the loop and the dialog
            // still reports its earlier choice. Stopping here prevents OK from being pressed with
            // the wrong device.
            ASSERT_EQ (d.getMonitorOutputDevice(), monitor);
            // Puts a known text in the status line, so that a message seen after OK must come from
            // this OK and not from an earlier step.
            mc.setStatusText ("idle");
            press (d.getOkButton());
        }

        static juce::var readSettingsFile()
        {
            // Text that does not parse gives a void var, and looking up a key in that gives
            // another void var. A missing or broken file therefore shows up as empty values in the
            // caller's checks, not as a crash.
            return juce::JSON::parse (zentrel::app::paths::settingsFile().loadFileAsString());
        }
    };
}

//==============================================================================
// Opening and closing

TEST_F (SettingsAndAdminLockTest, MenuButtonDeviceLabelAndLampsOpenTheDialogAtTheirTab)
{
    zentrel::model::SettingsValues values;
    values.oscEnabled = true;
    values.oscReceivePort = 0;   // no receiver needed here
    writeSettings (values);
    auto& mc = make();

    // Menu result 3 is the settings entry. The dialog then stands at tab 0, with the overlay that
    // the dialog host puts up along with it.
    mc.onMainMenuResult (3);
    ASSERT_NE (mc.getSettingsDialog(), nullptr);
    EXPECT_EQ (mc.getSettingsDialog()->getCurrentTab(), 0);
    EXPECT_NE (parts (mc).dialogs.getOverlay(), nullptr);

    // Opening again replaces the dialog: one dialog, one overlay.
    auto* first = mc.getSettingsDialog();
    parts (mc).settingsButton.triggerClick();
    pumpMessages (50);
    ASSERT_NE (mc.getSettingsDialog(), nullptr);
    EXPECT_NE (mc.getSettingsDialog(), first);
    int overlays = 0, dialogs = 0;
    // Counts among the window's direct children, since a leftover dialog or overlay would still be
    // a child even though getSettingsDialog() and getOverlay() name only the current one. The
    // children are of many types, so the dialogs are picked out with a dynamic_cast.
    for (auto* child : mc.getChildren())
    {
        overlays += child == parts (mc).dialogs.getOverlay() ? 1 : 0;
        dialogs += dynamic_cast<SettingsDialog*> (child) != nullptr ? 1 : 0;
    }
    EXPECT_EQ (overlays, 1);
    EXPECT_EQ (dialogs, 1);

    const auto now = juce::Time::getCurrentTime();
    // A press built by hand, at 5, 5 inside the device label, with the label given both as the
    // component the event is for and as the one it began on. It is passed to the window's own
    // mouseDown(), which has to recognise the label from the event.
    juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &parts (mc).deviceInfoLabel, &parts (mc).deviceInfoLabel, now, { 5.0f, 5.0f }, now, 1, false);
    mc.mouseDown (click);
    ASSERT_NE (mc.getSettingsDialog(), nullptr);
    EXPECT_EQ (mc.getSettingsDialog()->getCurrentTab(), (int) SettingsDialog::audioTab);

    // The lamp handler receives the tab number itself, so the same number must come back from the
    // dialog. The dialog is not closed between rounds; each call has to replace the one before it.
    for (int tab : { 4, 5, 6 })
    {
        mc.onProtocolIndicatorClicked (tab);
        ASSERT_NE (mc.getSettingsDialog(), nullptr);
        EXPECT_EQ (mc.getSettingsDialog()->getCurrentTab(), tab);
    }

    // The window is 700 high: the dialog fits into it, so OK and Cancel can be reached.
    auto* d = mc.getSettingsDialog();
    // The dialog is a direct child, so its bounds are already in the window's coordinates.
    EXPECT_TRUE (mc.getLocalBounds().contains (d->getBounds()));
    // The OK button may lie deeper in the dialog, where its own bounds are relative to its parent.
    // Taking its screen bounds and subtracting the window's screen position brings it into the
    // coordinates of getLocalBounds().
    EXPECT_TRUE (mc.getLocalBounds().contains (d->getOkButton().getScreenBounds() - mc.getScreenPosition()));
}

TEST_F (SettingsAndAdminLockTest, CancelChangesNothingAndClosesAfterItsCallback)
{
    auto& mc = make();
    EXPECT_TRUE (logLines().contains ("No settings file found, admin lock disabled by default"));
    // There was no file at the start, so one is saved here. Without it the comparison of the
    // file's text at the end would have no real content to compare.
    mc.saveSettings();
    const auto before = zentrel::app::paths::settingsFile().loadFileAsString();
    // auto makes a copy here. A reference would follow the live settings, and the comparison after
    // Cancel would compare them with themselves.
    const auto valuesBefore = parts (mc).settingsValues;

    auto& d = open (mc);
    // These setters change the dialog's controls only. Four different kinds of effect are covered:
    // a number, the theme, the language and the visibility of a part, so that a value applied
    // early would be caught by one of the checks below.
    d.setFadeInTime (7.0f);
    d.setLightTheme (true);
    d.setLanguageSwedish (true);
    d.setShowLevelMeter (false);
    // The button's own callback, as a click runs it: the dialog outlives it and goes right after.
    d.getCancelButton().onClick();
    // Calling onClick() directly runs the callback at once, with no message in between, so the
    // dialog must still be there when it returns. Deleting it inside the callback would destroy
    // the button whose code is running. The pump that follows lets the deferred close happen.
    EXPECT_EQ (mc.getSettingsDialog(), &d);
    pumpMessages (100);
    EXPECT_EQ (mc.getSettingsDialog(), nullptr);
    EXPECT_EQ (parts (mc).dialogs.getOverlay(), nullptr);

    EXPECT_TRUE (logLines().contains ("Settings cancelled"));
    EXPECT_TRUE (parts (mc).settingsValues == valuesBefore);
    EXPECT_EQ (lightThemeFlag, 0);
    EXPECT_EQ (languageFlag, 0);
    EXPECT_TRUE (parts (mc).levelMeter.isVisible());
    // The whole text is compared, so even a save of unchanged values that wrote the file
    // differently would fail.
    EXPECT_EQ (zentrel::app::paths::settingsFile().loadFileAsString(), before);
}

TEST_F (SettingsAndAdminLockTest, ADoubleClickOnOkAppliesOnce)
{
    auto& mc = make();
    auto& d = open (mc);
    // Both clicks are posted before any message is handled, so the second can reach the button
    // before the deferred close has removed the dialog. The dialog has to ignore it.
    d.getOkButton().triggerClick();
    d.getOkButton().triggerClick();
    pumpMessages (150);
    EXPECT_EQ (mc.getSettingsDialog(), nullptr);
    const auto lines = logLines();
    // Counting is needed because contains() would also pass if the settings had been applied
    // twice.
    EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("Settings confirmed")), 1);
}

TEST_F (SettingsAndAdminLockTest, ClearingRecentConfigsActsAtOnceAndCancelDoesNotBringThemBack)
{
    zentrel::model::SettingsValues values;
    values.recentConfigs = { "/tmp/a.json", "/tmp/b.json" };
    writeSettings (values);
    auto& mc = make();
    auto& d = open (mc);
    // Clearing is not held back until OK: the live settings are already empty while the dialog is
    // still open. Cancel follows to show that it does not restore the list from the values the
    // dialog was opened with.
    press (d.getGeneralTab().clearButton);
    EXPECT_TRUE (parts (mc).settingsValues.recentConfigs.isEmpty());
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("recent_configs_cleared"));
    press (d.getCancelButton());
    // Reads the file after Cancel, so it covers both the save made by the clear button and a
    // possible write by Cancel.
    EXPECT_EQ (readSettingsFile()["recentConfigs"].size(), 0);
}

//==============================================================================
// The apply pass

TEST_F (SettingsAndAdminLockTest, OkWithoutChangesLogsEveryStepInOrderAndLeavesTheDevicesAlone)
{
    auto& mc = make();
    // The device manager is asked directly, so the test sees the device that is really open and
    // not the one the settings name.
    auto& manager = parts (mc).engine.getOutputs().mainDeviceManager;
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "the JACK device is open";
    const auto deviceName = device->getName();

    auto& d = open (mc);
    // The dialog must start from the open device's name and buffer size. If it showed anything
    // else, an OK without changes would ask for a different device or size.
    EXPECT_EQ (d.getMainOutputDevice(), deviceName);
    EXPECT_EQ (d.getBufferSize(), device->getCurrentBufferSizeSamples());
    const int from = logLines().size();
    press (d.getOkButton());

    EXPECT_EQ (mc.getSettingsDialog(), nullptr);
    EXPECT_EQ (parts (mc).dialogs.getOverlay(), nullptr);
    // Compares the pointer, not the name. A device that was closed and opened again would have the
    // same name but would normally be another object, and playback would have been interrupted.
    EXPECT_EQ (manager.getCurrentAudioDevice(), device) << "the open device was not reopened";

    const auto lines = linesFrom (from);
    juce::String missing;
    // The list follows the apply pass from the dialog's report, through audio, fades, display,
    // OSC, MIDI and MQTT, to the save at the end. Entries are beginnings: "Selected buffer size: "
    // accepts any size, while "Talk volume reduction set to: 50%" also pins the value.
    EXPECT_TRUE (inOrder (lines, { "Settings confirmed", "Selected main device: " + deviceName, "Selected monitor device: ",
                                   "Selected buffer size: ", "Selected show volume control: Yes", "Selected auto-reconnect: Yes",
                                   "Main audio device unchanged: " + deviceName,
                                   "Fade in time set to: ", "Fade out time set to: ", "Level meter: enabled",
                                   "Level meter markings: enabled", "Volume markings: disabled", "Remember volume: enabled",
                                   "Link to master volume: disabled", "Talk volume reduction set to: 50%",
                                   "Timeline scale set to: 5.0 px/sec", "Language set to: English",
                                   "Updated OSC hosts list - 0 hosts configured", "OSC settings updated - enabled: false, port: 9000",
                                   "MIDI settings updated - enabled: false, devices: 0", "MIDI input disabled",
                                   "MIDI input updated - device: Disabled, mappings: 0", "Show admin lock option: disabled",
                                   "Pre-cache cloud files: enabled", "MQTT settings updated - enabled: false, brokers: 0",
                                   "Saving settings..." }, missing))
        << "missing in order: " << missing << "\n" << lines.joinIntoString ("\n");
    // These steps belong to a real change only. With nothing changed, a device switch, a theme
    // line, a media key line or an MQTT connection attempt would mean that the pass does not
    // compare the old values with the new ones.
    for (auto& line : lines)
    {
        EXPECT_FALSE (line.startsWith ("Successfully changed main audio device")) << line;
        EXPECT_FALSE (line.startsWith ("Theme set to")) << line;
        EXPECT_FALSE (line.startsWith ("Windows Media Controls")) << line;
        EXPECT_FALSE (line.startsWith ("MQTT connecting")) << line;
    }
}

TEST_F (SettingsAndAdminLockTest, ChangedValuesTakeEffectAndSurviveARestart)
{
    auto& mc = make();
    auto& d = open (mc);
    // The values differ from the defaults that the unchanged pass logs, such as 5.0 px/sec and a
    // reduction of 50%, so a setting that was not taken over cannot pass by accident.
    d.setFadeInTime (2.5f);
    d.setFadeOutTime (3.0f);
    d.setTalkVolumeReduction (0.35f);
    d.setTimelineScale (20.0f);
    d.setLanguageSwedish (true);
    d.setLightTheme (true);
    d.setShowLevelMeter (false);
    d.setShowVolumeControl (true);
    d.setRememberVolume (false);
    d.setAutoReconnect (false);
    d.setShowAdminLockOption (true);
    d.setPreCacheCloudFiles (false);
    // Taken after the setters and before OK, so the lines checked below come from the apply pass.
    const int from = logLines().size();
    press (d.getOkButton());

    EXPECT_FLOAT_EQ (parts (mc).engine.fadeInTime, 2.5f);
    EXPECT_FLOAT_EQ (parts (mc).engine.fadeOutTime, 3.0f);
    EXPECT_FLOAT_EQ (parts (mc).engine.getMasterVolume().talkVolumeReduction, 0.35f);
    EXPECT_EQ (languageFlag, 1);
    EXPECT_EQ (lightThemeFlag, 1);
    // These labels existed before the theme changed. Finding the new text colour on them shows
    // that the switch recolours existing parts and does not only affect ones made later.
    EXPECT_EQ (parts (mc).statusLabel.findColour (juce::Label::textColourId), Theme::text());
    EXPECT_EQ (parts (mc).volumeValueLabel.findColour (juce::Label::textColourId), Theme::text());
    EXPECT_FALSE (parts (mc).levelMeter.isVisible());
    EXPECT_TRUE (parts (mc).volumeSliderLookAndFeel.showMarkings);
    EXPECT_FALSE (parts (mc).engine.getOutputs().autoReconnectEnabled);
    const auto lines = linesFrom (from);
    // The fraction is logged as a percentage: 0.35 becomes 35%.
    EXPECT_TRUE (lines.contains ("Talk volume reduction set to: 35%"));
    EXPECT_TRUE (lines.contains ("Timeline scale set to: 20.0 px/sec"));
    EXPECT_TRUE (lines.contains ("Theme set to: Light"));
    EXPECT_TRUE (lines.contains ("Language set to: Swedish"));
    EXPECT_TRUE (lines.contains ("Auto-reconnect changed to: disabled"));

    // The next dialog speaks the new language; the admin-lock entry is offered.
    auto& next = open (mc);
    EXPECT_TRUE (next.getLanguageSwedish());
    bool lockEntry = false;
    const auto menu = mc.buildMainMenu();
    // The second argument makes the iterator go into submenus as well, so the entry is found
    // wherever it sits. Item 104 is the admin lock entry, and the test turned its option on above.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        lockEntry = lockEntry || it.getItem().itemID == 104;
    EXPECT_TRUE (lockEntry);
    press (next.getCancelButton());

    // The file is private and complete; a restart reads the same values.
    struct stat info {};
    // Uses stat() because the exact permission bits matter here. The mask 0777 strips the file
    // type bits from st_mode, which leaves 0600: read and write for the owner, nothing for the
    // group or others.
    ASSERT_EQ (stat (zentrel::app::paths::settingsFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600);
    // Written through a temporary file beside it, none of which is left.
    EXPECT_TRUE (zentrel::app::paths::settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, ".settings.json.tmp-*").isEmpty());

    // The window goes first, then the two globals are set back by hand, because they outlive it.
    // If they kept the value 1, the checks for Swedish and the light theme below would pass even
    // if nothing had been read from the file.
    component.reset();
    languageFlag = 0;
    lightThemeFlag = 0;
    auto& again = make();
    EXPECT_FLOAT_EQ (parts (again).engine.fadeInTime, 2.5f);
    EXPECT_FLOAT_EQ (parts (again).settingsValues.timelineScale, 20.0f);
    EXPECT_FLOAT_EQ (parts (again).settingsValues.talkVolumeReduction, 0.35f);
    EXPECT_EQ (languageFlag, 1);
    EXPECT_EQ (lightThemeFlag, 1);
    EXPECT_FALSE (parts (again).levelMeter.isVisible());
    EXPECT_FALSE (parts (again).settingsValues.rememberVolume);
    EXPECT_FALSE (parts (again).settingsValues.preCacheCloudFiles);
    EXPECT_TRUE (parts (again).settingsValues.adminLock.showOption);
}

// The settings change through one door, apply (before, after): the dialog reports what it shows
// as settings (unchanged it reports what it was filled with), and the door applies values that
// come without a dialog too.
TEST_F (SettingsAndAdminLockTest, TheDialogReportsTheSettingsItShowsAndTheDoorAppliesValuesWithoutIt)
{
    // Values unlike the defaults, so a control that the dialog failed to fill would report
    // something else. Two of them, the fade times, also differ from each other, which would reveal
    // a mix-up between the two.
    SettingsValues stored;
    stored.fadeInTime = 2.5f;
    stored.fadeOutTime = 0.5f;
    stored.timelineScale = 12.0f;
    stored.talkVolumeReduction = 0.3f;
    stored.showLevelMeter = false;
    stored.rememberVolume = false;
    stored.oscReceivePort = 9100;
    stored.oscSendEnabled = true;
    stored.oscSendPort = 9101;
    stored.midiInputDevice = "absent input";
    stored.language = 1;
    stored.theme = 1;
    writeSettings (stored);

    auto& mc = make();
    auto& d = open (mc);
    // A copy, used twice: as the base for chosenValues() here and as the "before" side of the
    // direct call at the end, when the dialog is gone.
    const auto before = parts (mc).settingsValues;
    // Asks the dialog for its result without pressing OK. Nothing is applied by this, which is why
    // the dialog can be cancelled afterwards with the settings still as stored.
    const auto after = d.chosenValues (before);
    EXPECT_FLOAT_EQ (after.fadeInTime, 2.5f);
    EXPECT_FLOAT_EQ (after.fadeOutTime, 0.5f);
    EXPECT_FLOAT_EQ (after.timelineScale, 12.0f);
    EXPECT_FLOAT_EQ (after.talkVolumeReduction, 0.3f);
    EXPECT_EQ (after.showLevelMeter, false);
    EXPECT_EQ (after.rememberVolume, false);
    EXPECT_EQ (after.oscReceivePort, 9100);
    EXPECT_EQ (after.oscSendEnabled, true);
    EXPECT_EQ (after.oscSendPort, 9101);
    // No such input is connected, yet the stored name must come back. Reporting an empty choice
    // instead would make any OK wipe the setting while the device is unplugged.
    EXPECT_EQ (after.midiInputDevice, "absent input");
    EXPECT_EQ (after.language, 1);
    EXPECT_EQ (after.theme, 1);
    // Two fields the test did not set; they have to come through with the value they had.
    EXPECT_EQ (after.showVolumeControl, before.showVolumeControl);
    EXPECT_EQ (after.enableMediaControls, before.enableMediaControls);
    press (d.getCancelButton());

    // Starts as a copy of before, so the pair given to applySettings() differs in exactly the two
    // fields set here.
    auto changed = before;
    changed.fadeOutTime = 4.0f;
    changed.timelineScale = 30.0f;
    mc.applySettings (before, changed);
    EXPECT_FLOAT_EQ (parts (mc).engine.fadeOutTime, 4.0f);
    EXPECT_FLOAT_EQ (parts (mc).settingsValues.timelineScale, 30.0f);
    // The value is read back from disk, so the direct call also has to save. JSON holds it as a
    // double, hence the cast before comparing floats.
    EXPECT_FLOAT_EQ ((float) readSettingsFile().getProperty ("timelineScale", 0.0), 30.0f);
}

TEST_F (SettingsAndAdminLockTest, HidingTheVolumeControlLeavesTheMeterToItsOwnToggle)
{
    auto& mc = make();
    auto& d = open (mc);
    d.setShowVolumeControl (false);
    // One OK with the volume control off. The slider and mute button go, and the slider's markings
    // go with them.
    press (d.getOkButton());
    EXPECT_FALSE (parts (mc).settingsValues.showVolumeControl);
    EXPECT_FALSE (parts (mc).masterVolumeSlider.isVisible());
    EXPECT_FALSE (parts (mc).muteButton.isVisible());
    // The meter's own toggle is applied after the volume control's, so it wins.
    EXPECT_TRUE (parts (mc).levelMeter.isVisible());
    EXPECT_FALSE (parts (mc).volumeSliderLookAndFeel.showMarkings);
    EXPECT_TRUE (logLines().contains ("Show volume control changed to: No"));
    EXPECT_TRUE (logLines().contains ("Level meter: enabled"));

    // The second round hides the meter through its own toggle. The volume control is already off
    // by now, so the meter's change can come only from this setting.
    auto& again = open (mc);
    again.setShowLevelMeter (false);
    press (again.getOkButton());
    EXPECT_FALSE (parts (mc).levelMeter.isVisible());
}

TEST_F (SettingsAndAdminLockTest, MediaKeysAndTheSystemVolumeLinkFollowTheirToggles)
{
    auto& mc = make();
    // Precondition: the keys must be free at the start, or the later check that they are hooked
    // would prove nothing.
    ASSERT_FALSE (mc.isMediaKeysHooked());
    auto& d = open (mc);
    d.setEnableMediaControls (true);
    d.setLinkToMasterVolume (true);
    const int from = logLines().size();
    press (d.getOkButton());
    EXPECT_TRUE (mc.isMediaKeysHooked());
    EXPECT_EQ (parts (mc).statusLabel.getText(), "Windows Media Controls enabled");
    // The setting is on although the log below warns that the system volume cannot be reached; a
    // failed link does not switch the option back off.
    EXPECT_TRUE (parts (mc).engine.getMasterVolume().linkToMasterVolume);
    auto lines = linesFrom (from);
    EXPECT_TRUE (lines.contains ("Windows Media Controls: enabled"));
    EXPECT_TRUE (lines.contains ("Link to master volume: enabled"));
    // The JACK output has no mixer of its own: the link says it cannot reach the system volume.
    EXPECT_TRUE (lines.contains ("Endpoint volume not initialized - initializing now..."));
    EXPECT_TRUE (lines.contains ("WARNING: Could not initialize endpoint volume control - link to master volume may not work"));

    // Turns both off again in one OK, so that releasing the keys and unlinking the volume are
    // tested from the state the first OK made.
    auto& off = open (mc);
    off.setEnableMediaControls (false);
    off.setLinkToMasterVolume (false);
    press (off.getOkButton());
    EXPECT_FALSE (mc.isMediaKeysHooked());
    EXPECT_FALSE (parts (mc).engine.getMasterVolume().linkToMasterVolume);
    EXPECT_TRUE (logLines().contains ("Switched to unlinked mode - controlling app volume only"));
    EXPECT_EQ (parts (mc).statusLabel.getText(), "Windows Media Controls disabled");

    // Unchanged toggles do nothing on the next OK.
    const int quiet = logLines().size();
    // Nothing is changed in this dialog, so it reports both toggles as off, just as stored.
    press (open (mc).getOkButton());
    for (auto& line : linesFrom (quiet))
    {
        EXPECT_FALSE (line.startsWith ("Windows Media Controls")) << line;
        EXPECT_FALSE (line.startsWith ("Switched to")) << line;
    }

    // Keys that another program holds all stay with it: the status line does not call them enabled.
    {
        zentrel::ui::MediaKeys elsewhere ([] (zentrel::ui::MediaKeys::Key) {});
        // This second holder must be running before OK is pressed, since the window's own attempt
        // has to find the keys taken. It lives until the end of the block and holds them for the
        // whole attempt.
        ASSERT_TRUE (elsewhere.start());
        auto& held = open (mc);
        held.setEnableMediaControls (true);
        press (held.getOkButton());
        EXPECT_FALSE (mc.isMediaKeysHooked());
        EXPECT_EQ (parts (mc).statusLabel.getText(), "Failed to register keyboard hook for media keys");
        auto& release = open (mc);
        // The option was stored as on by the failed attempt. It is switched off again while the
        // keys are still held, so the last part of the test starts from a window that does not
        // want them.
        release.setEnableMediaControls (false);
        press (release.getOkButton());
    }

    // A link that cannot reach the system volume is only logged.
    auto& linkOnly = open (mc);
    linkOnly.setLinkToMasterVolume (true);
    press (linkOnly.getOkButton());
    EXPECT_TRUE (logLines().contains ("WARNING: Could not initialize endpoint volume control - link to master volume may not work"));
    EXPECT_FALSE (parts (mc).statusLabel.getText().containsIgnoreCase ("volume")) << parts (mc).statusLabel.getText();
}

TEST_F (SettingsAndAdminLockTest, NoChosenOutputOrAMissingOneKeepsTheOpenDevice)
{
    auto& mc = make();
    auto& manager = parts (mc).engine.getOutputs().mainDeviceManager;
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // The name is copied while the device is open and serves as the reference for both failures,
    // in both languages.
    const auto name = device->getName();

    // The status line speaks the window's language; the log stays English.
    struct Language { int flag; const char* noneChosen; const char* notAvailable; };
    // The Swedish texts are spelled as UTF-8 bytes in the source, for example \xc3\xa4 for the
    // letter ä. They must be decoded with juce::String::fromUTF8 when compared, because the plain
    // constructor from const char* does not take text beyond ASCII.
    for (auto language : { Language { 0, "No audio output chosen - keeping the current device",
                                      "Audio device not available: Unplugged Card - keeping the current device" },
                           Language { 1, "Ingen ljudutg\xc3\xa5ng vald - den nuvarande enheten beh\xc3\xa5lls",
                                      "Ljudenheten \xc3\xa4r inte tillg\xc3\xa4nglig: Unplugged Card - den nuvarande enheten beh\xc3\xa5lls" } })
    {
        SCOPED_TRACE ("languageFlag " + std::to_string (language.flag));
        // Set directly while the window is running, so both languages are tested on one window.
        // The expected log lines are the same in both rounds.
        languageFlag = language.flag;

        // Nothing selected (an empty list reads the same).
        auto& d = open (mc);
        // In a JUCE combo box id 0 stands for no selection, so the dialog reports an empty device
        // name, as the assertion after it confirms.
        d.getAudioTab().mainList.setSelectedId (0, juce::dontSendNotification);
        ASSERT_TRUE (d.getMainOutputDevice().isEmpty());
        press (d.getOkButton());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), name);
        EXPECT_EQ (parts (mc).statusLabel.getText(), juce::String::fromUTF8 (language.noneChosen));
        EXPECT_TRUE (logLines().contains ("WARNING: No main audio output chosen - keeping " + name));

        // A device that went away after the list was made.
        auto& d2 = open (mc);
        // Adds a name to the open dialog's list that no device has, which looks to the dialog
        // exactly like a device that was there when the list was filled. The id 999 only has to be
        // free in the list; the choice is read by its text.
        d2.getAudioTab().mainList.addItem ("Unplugged Card", 999);
        d2.getAudioTab().mainList.setSelectedId (999, juce::dontSendNotification);
        press (d2.getOkButton());
        // The device may not be dropped on the way to the error: it is checked for null first,
        // then for its name.
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), name);
        EXPECT_EQ (parts (mc).statusLabel.getText(), juce::String::fromUTF8 (language.notAvailable));
        EXPECT_TRUE (logLines().contains ("ERROR: Main audio device not available: Unplugged Card"));
    }
}

TEST_F (SettingsAndAdminLockTest, MonitorOutputIsSwitchedOnByChoosingADevice)
{
    auto& mc = make();
    auto& outputs = parts (mc).engine.getOutputs();
    // The monitor starts off, so choosing a device has to do two things: open it and switch the
    // output on.
    ASSERT_FALSE (outputs.isMonitorEnabled());
    auto& d = open (mc);
    ASSERT_GT (d.getAudioTab().monitorList.getNumItems(), 0);
    d.getAudioTab().monitorList.setSelectedItemIndex (0, juce::dontSendNotification);
    // Taken before OK, because the dialog is gone afterwards.
    const auto name = d.getMonitorOutputDevice();
    press (d.getOkButton());
    EXPECT_TRUE (outputs.isMonitorEnabled());
    ASSERT_NE (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice()->getName(), name);
    EXPECT_TRUE (logLines().contains ("Successfully changed monitor audio device to: " + name));
    EXPECT_TRUE (logLines().contains ("Monitor output enabled"));
    EXPECT_TRUE (parts (mc).deviceInfoLabel.getText().contains (name));
}

// A JACK client that takes audio and appeared after the monitor output opened is offered by the
// dialog and opens as the monitor output when chosen.
TEST_F (SettingsAndAdminLockTest, ADeviceThatAppearedAfterTheStartCanBeChosenForTheMonitor)
{
    auto& mc = make();
    auto& outputs = parts (mc).engine.getOutputs();
    // The monitor is opened before the new client exists. The order matters: a list of devices
    // remembered from this moment would not contain the client, and the dialog must offer it all
    // the same.
    outputs.setMonitorEnabled (true);
    ASSERT_NE (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
    zentrel::test::JackCapture appeared ("zlate");
    ASSERT_TRUE (appeared.isActive());

    auto& d = open (mc, SettingsDialog::audioTab);
    auto& list = d.getAudioTab().monitorList;
    // Stays -1 when the name is not in the list. The assertion then stops the test, since
    // selecting index -1 would clear the choice and the failure would appear later, in a confusing
    // place.
    int index = -1;
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItemText (i) == appeared.name)
            index = i;
    ASSERT_GE (index, 0) << "not offered";
    list.setSelectedItemIndex (index, juce::dontSendNotification);
    press (d.getOkButton());
    ASSERT_NE (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr) << logText();
    EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice()->getName(), appeared.name);
    EXPECT_TRUE (outputs.isMonitorEnabled());
    // Closes the monitor while the client it plays into still exists; the client is destroyed only
    // when the test returns.
    outputs.setMonitorEnabled (false);
}

namespace
{
    // Outputs of a kind of the test's own: each opens unless its name is among the refused ones.
    struct TestOutput : public juce::AudioIODevice
    {
        // The list of refused names is shared with the test and not copied, so a test can change
        // which devices refuse after the window and its devices have been made.
        TestOutput (const juce::String& deviceName, std::shared_ptr<juce::StringArray> refusedNames)
            : juce::AudioIODevice (deviceName, "Test outputs"), refused (std::move (refusedNames)) {}

        juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        // One sample rate and one buffer size leave the device manager a single setup to choose,
        // so a failure to open can come only from the refusal list.
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
        int getDefaultBufferSize() override { return 512; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
        {
            // The list is consulted at each open, not when the device is made. A device that is
            // already running is unaffected by being added, but it will refuse when something
            // tries to reopen it. In JUCE a returned text means failure and is the reason shown to
            // the user.
            if (refused->contains (getName()))
                return "The device refuses to open";
            active = outputs;
            opened = true;
            // An empty string is JUCE's sign for success.
            return {};
        }
        void close() override { stop(); opened = false; }
        bool isOpen() override { return opened; }
        // Only remembers the callback. No thread calls it, so these outputs count as playing but
        // never ask the engine for audio.
        void start (juce::AudioIODeviceCallback* c) override { callback = c; }
        void stop() override { callback = nullptr; }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 512; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return active; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        std::shared_ptr<juce::StringArray> refused;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger active;
        bool opened = false;
    };

    struct TestOutputs : public juce::AudioIODeviceType
    {
        // A name among `vanishing` is listed until something tries to open it: then it is gone,
        // as a device unplugged between the list and the open.
        explicit TestOutputs (std::shared_ptr<juce::StringArray> refusedNames,
                              std::shared_ptr<juce::StringArray> vanishingNames = std::make_shared<juce::StringArray>())
            : juce::AudioIODeviceType ("Test outputs"), refused (std::move (refusedNames)), vanishing (std::move (vanishingNames)) {}

        // The names are fixed, so there is nothing to search for. A rescan does not bring back a
        // name that is in gone.
        void scanForDevices() override {}
        // Returns the fixed names minus those that have gone. There are no inputs, so the input
        // side is an empty list.
        juce::StringArray getDeviceNames (bool forInput) const override
        {
            juce::StringArray listed;
            for (auto& name : names)
                if (! gone.contains (name))
                    listed.add (name);
            return forInput ? juce::StringArray() : listed;
        }
        // Index 0 is "Desk". That is why switching a device manager to this type opens Desk
        // without naming a device.
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* d, bool forInput) const override { return d == nullptr || forInput ? -1 : names.indexOf (d->getName()); }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        // The caller takes ownership of the returned device. A null pointer means that the name
        // does not exist, which is a different failure from a device that exists and then refuses
        // in open().
        juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
        {
            // Marks the name as gone before the lookup in the next step. With "Booth" vanishing,
            // gone becomes { "Booth" }, the listed names shrink to { "Desk" }, and the lookup for
            // "Booth" gives null. The dialog could still offer it a moment earlier.
            if (vanishing->contains (output))
                gone.addIfNotAlreadyThere (output);
            return getDeviceNames (false).contains (output) ? new TestOutput (output, refused) : nullptr;
        }

        const juce::StringArray names { "Desk", "Booth" };
        // The two lists belong to the test and are shared by the types of both device managers.
        // What has gone is kept per type object, so a name that vanished for the monitor's manager
        // is still listed by the main output's.
        std::shared_ptr<juce::StringArray> refused, vanishing;
        juce::StringArray gone;
    };

    // Both outputs take their devices from the test's own kind, the main output open on "Desk";
    // no device check reopens anything meanwhile.
    void useTestOutputs (MainComponent& mc, std::shared_ptr<juce::StringArray> refused,
                         std::shared_ptr<juce::StringArray> vanishing = std::make_shared<juce::StringArray>())
    {
        auto& outputs = parts (mc).engine.getOutputs();
        // Cleared in both places: the flag in the outputs stops the checks now, and the stored
        // value is what the next dialog shows, so that an OK does not switch them on again.
        parts (mc).settingsValues.autoReconnectEnabled = false;
        outputs.autoReconnectEnabled = false;
        for (auto* manager : { &outputs.mainDeviceManager, &outputs.monitorDeviceManager })
        {
            // JUCE creates its standard types only while its list of types is empty. If the test's
            // type were added first, the list would no longer be empty and the program's kinds
            // would be left out.
            manager->getAvailableDeviceTypes();   // the program's own kinds first
            manager->addAudioDeviceType (std::make_unique<TestOutputs> (refused, vanishing));
            manager->closeAudioDevice();
        }
        // Switching the type opens that type's default device, "Desk". Only the main output is
        // switched; the monitor's manager knows the new type but stays closed until a test chooses
        // a device.
        outputs.mainDeviceManager.setCurrentAudioDeviceType ("Test outputs", true);
        ASSERT_NE (outputs.mainDeviceManager.getCurrentAudioDevice(), nullptr);
        ASSERT_EQ (outputs.mainDeviceManager.getCurrentAudioDevice()->getName(), "Desk");
        // The device was opened behind the program's back, so the name it remembers as configured
        // is brought in line with what is really open.
        outputs.configuredOutputDevice = "Desk";
    }
}

// A main or monitor device that refuses to open leaves the output on the device it had; when the
// monitor's refuses too, the monitor output goes off rather than stay on with no device. The
// status line says which, in the window's language, and keeps saying it after the notice of the
// device that came back.
TEST_F (SettingsAndAdminLockTest, AFailedOutputChangeKeepsThePreviousDeviceOrSwitchesTheMonitorOffAndSaysSo)
{
    for (int language : { 0, 1 })
    {
        SCOPED_TRACE ("languageFlag " + juce::String (language));
        // The window from the previous round goes before its settings file is replaced, so that it
        // is not running while the next round's file is written.
        component.reset();
        zentrel::model::SettingsValues values;
        // The language comes from the settings file, the way a user's choice would, and make()
        // applies it while loading.
        values.language = language;
        writeSettings (values);
        auto& mc = make();
        // Picks the text table by the language this round wants and not by the global flag. If the
        // window had ended up in the wrong language, the expected text would still be right and
        // the comparison would fail.
        auto text = [language] (const char* key) { return language == 1 ? getSwedishText (key) : getEnglishText (key); };
        auto& outputs = parts (mc).engine.getOutputs();
        auto refused = std::make_shared<juce::StringArray>();
        ASSERT_NO_FATAL_FAILURE (useTestOutputs (mc, refused));
        auto choose = [&] (const juce::String& monitor) { chooseMonitor (mc, monitor); };
        auto monitorName = [&]
        {
            auto* device = outputs.monitorDeviceManager.getCurrentAudioDevice();
            return device != nullptr ? device->getName() : juce::String ("<none>");
        };

        // Gives the monitor a working device first, because the steps below are about falling back
        // to the device it had.
        ASSERT_NO_FATAL_FAILURE (choose ("Booth"));
        ASSERT_EQ (monitorName(), "Booth");

        // The main output: Booth refuses, Desk comes back. (The text is one of the dialog's fixed
        // English ones.)
        refused->add ("Booth");
        {
            auto& d = open (mc, SettingsDialog::audioTab);
            auto& list = d.getAudioTab().mainList;
            for (int i = 0; i < list.getNumItems(); ++i)
                if (list.getItemText (i) == "Booth")
                    list.setSelectedItemIndex (i, juce::dontSendNotification);
            ASSERT_EQ (d.getMainOutputDevice(), "Booth");
            mc.setStatusText ("idle");
            press (d.getOkButton());
        }
        ASSERT_NE (outputs.mainDeviceManager.getCurrentAudioDevice(), nullptr);
        // The change had to close Desk to try Booth, so being on Desk here means it was opened
        // again after the failure.
        EXPECT_EQ (outputs.mainDeviceManager.getCurrentAudioDevice()->getName(), "Desk");
        EXPECT_EQ (parts (mc).statusLabel.getText(), "Failed to change audio device: The device refuses to open");
        // Booth must be able to open again, as the next step expects the monitor to fall back to
        // it.
        refused->clear();

        // Now only Desk refuses. The monitor's change to Desk fails and the output returns to
        // Booth, still enabled. The main output runs on Desk throughout, because its choice is
        // unchanged in this OK and it is not reopened.
        refused->add ("Desk");
        ASSERT_NO_FATAL_FAILURE (choose ("Desk"));
        EXPECT_TRUE (outputs.isMonitorEnabled());
        EXPECT_EQ (monitorName(), "Booth");
        EXPECT_TRUE (logLines().contains ("Error changing monitor audio device: The device refuses to open"));
        EXPECT_TRUE (logLines().contains ("Monitor audio device kept: Booth"));
        // The text is a template with placeholders: {ERROR} takes the device's own reason and
        // {DEVICE} the device that was kept, not the one that was asked for.
        EXPECT_EQ (parts (mc).statusLabel.getText(),
                   text ("status_monitor_change_failed").replace ("{ERROR}", "The device refuses to open").replace ("{DEVICE}", "Booth"));

        // Both names refuse from here on. The change to Desk fails, the way back to Booth fails as
        // well, and with nothing left to open the monitor output is switched off.
        refused->add ("Booth");
        ASSERT_NO_FATAL_FAILURE (choose ("Desk"));
        EXPECT_FALSE (outputs.isMonitorEnabled());
        EXPECT_EQ (monitorName(), "<none>");
        EXPECT_TRUE (logLines().contains ("WARNING: Monitor output switched off - neither Desk nor Booth could be opened"));
        EXPECT_EQ (parts (mc).statusLabel.getText(), text ("status_monitor_switched_off").replace ("{ERROR}", "The device refuses to open"));
        if (language == 0)
        {
            // Spells the English sentence out. The comparison before it reads the same text table
            // as the program and would not notice a wrong entry there.
            EXPECT_EQ (parts (mc).statusLabel.getText(), "Monitor output switched off: The device refuses to open");
        }
        // The label that names the devices in use has to follow too: Desk is still the main
        // output, and Booth is no longer open anywhere.
        EXPECT_TRUE (parts (mc).deviceInfoLabel.getText().contains ("Desk"));
        EXPECT_FALSE (parts (mc).deviceInfoLabel.getText().contains ("Booth"));

        for (auto* manager : { &outputs.mainDeviceManager, &outputs.monitorDeviceManager })
            manager->closeAudioDevice();
    }
}

// A listed monitor device that will not open while the monitor output is off, or on but without
// its device: the output stays as it was, and the status line and the log say that the device failed
// to open, with its reason, in the window's language. One that is gone by the time it is opened is
// named as not available.
TEST_F (SettingsAndAdminLockTest, AListedMonitorDeviceThatWillNotOpenIsReportedAsFailingToOpen)
{
    // The two starting states in which the monitor has no open device: switched off, or switched
    // on with its device lost. There is nothing to fall back to in either, unlike in the test
    // above.
    enum class Before { off, lostItsDevice };
    struct Case { int language; Before before; bool vanishes; };
    // The refusal is tried in both languages from both starting states. The vanishing device is
    // tried once, in Swedish with the monitor off.
    for (auto c : { Case { 0, Before::off, false }, Case { 1, Before::off, false },
                    Case { 0, Before::lostItsDevice, false }, Case { 1, Before::lostItsDevice, false },
                    Case { 1, Before::off, true } })
    {
        SCOPED_TRACE ("languageFlag " + juce::String (c.language) + (c.before == Before::off ? ", monitor off" : ", monitor lost its device")
                      + (c.vanishes ? ", gone at the open" : ""));
        component.reset();
        zentrel::model::SettingsValues values;
        values.language = c.language;
        writeSettings (values);
        auto& mc = make();
        auto text = [&c] (const char* key) { return c.language == 1 ? getSwedishText (key) : getEnglishText (key); };
        auto& outputs = parts (mc).engine.getOutputs();
        auto refused = std::make_shared<juce::StringArray>();
        // A second list next to refused: a name in refused fails in open() with a reason, a name
        // in vanishing fails earlier because no device can be created for it.
        auto vanishing = std::make_shared<juce::StringArray>();
        ASSERT_NO_FATAL_FAILURE (useTestOutputs (mc, refused, vanishing));
        auto choose = [&] (const juce::String& monitor) { chooseMonitor (mc, monitor); };

        if (c.before == Before::lostItsDevice)
        {
            outputs.monitorDeviceManager.setCurrentAudioDeviceType ("Test outputs", true);
            ASSERT_NO_FATAL_FAILURE (choose ("Desk"));
            ASSERT_TRUE (outputs.isMonitorEnabled());
            // Closes the device directly in the manager, so the output itself is not told to
            // switch off. That leaves the state wanted here: enabled, but without a device.
            outputs.monitorDeviceManager.closeAudioDevice();
            // The close is announced by a posted message. It is delivered now, so that its effects
            // fall before the log position taken below.
            pumpMessages (100);
        }
        // Checks the starting state for both kinds of case. The enabled flag differs between them,
        // while the device is null in both.
        ASSERT_EQ (outputs.isMonitorEnabled(), c.before == Before::lostItsDevice);
        ASSERT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);

        (c.vanishes ? vanishing : refused)->add ("Booth");
        // The failing device has been set up and the starting state reached, so the lines from
        // here on come from the choice of Booth alone.
        const int from = logLines().size();
        ASSERT_NO_FATAL_FAILURE (choose ("Booth"));

        // The same expression as before the choice: a failed open may neither switch the output on
        // nor switch it off.
        EXPECT_EQ (outputs.isMonitorEnabled(), c.before == Before::lostItsDevice);
        EXPECT_EQ (outputs.monitorDeviceManager.getCurrentAudioDevice(), nullptr);
        const auto lines = linesFrom (from);
        if (c.vanishes)
        {
            // No device was created, so there is no reason to report, and the text names the
            // device only.
            EXPECT_EQ (parts (mc).statusLabel.getText(), text ("status_monitor_not_available").replace ("{DEVICE}", "Booth"));
            EXPECT_TRUE (lines.contains ("ERROR: Monitor audio device not available: Booth")) << lines.joinIntoString ("\n");
        }
        else
        {
            EXPECT_EQ (parts (mc).statusLabel.getText(),
                       text ("status_monitor_open_failed").replace ("{DEVICE}", "Booth").replace ("{ERROR}", "The device refuses to open"));
            if (c.language == 0)
            {
                // The full English sentence, written out so that the entry in the text table is
                // checked as well and not just compared with itself.
                EXPECT_EQ (parts (mc).statusLabel.getText(),
                           "Failed to open monitor device Booth: The device refuses to open - the monitor output stays as it was");
            }
            EXPECT_TRUE (lines.contains ("ERROR: Failed to open monitor audio device: Booth - The device refuses to open")) << lines.joinIntoString ("\n");
            // Joins the lines to search them as one text, since the wrong wording could stand
            // anywhere in a line. A device that is listed but refuses must not be described as
            // missing.
            EXPECT_FALSE (lines.joinIntoString ("\n").contains ("not available")) << lines.joinIntoString ("\n");
        }

        for (auto* manager : { &outputs.mainDeviceManager, &outputs.monitorDeviceManager })
            manager->closeAudioDevice();
    }
}

// A monitor output chosen in the dialog whose JACK client ends before OK: the monitor output stays
// as it was, on or off, and the status line names the device in the window's language.
TEST_F (SettingsAndAdminLockTest, AMonitorDeviceThatWentBeforeOkIsNamedInTheStatusLine)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    struct Case { int language; bool monitorOn; };
    for (auto c : { Case { 0, true }, Case { 1, false } })
    {
        SCOPED_TRACE ("languageFlag " + juce::String (c.language) + (c.monitorOn ? ", monitor on" : ", monitor off"));
        component.reset();
        zentrel::model::SettingsValues values;
        values.language = c.language;
        writeSettings (values);
        auto& mc = make();
        auto& outputs = parts (mc).engine.getOutputs();
        // Puts the monitor in the state this case starts from. On or off, that state has to be the
        // same after the failed choice.
        outputs.setMonitorEnabled (c.monitorOn);
        pumpMessages (300);   // the notices of the monitor's own change come and go first
        auto monitorName = [&]
        {
            auto* device = outputs.monitorDeviceManager.getCurrentAudioDevice();
            return device != nullptr ? device->getName() : juce::String ("<none>");
        };
        const auto before = monitorName();
        if (c.monitorOn)
        {
            // With the monitor on there must be a real device, or "stayed as it was" would mean
            // only that it still had none.
            ASSERT_NE (before, "<none>");
        }

        // Held by a pointer so that the client can be ended in the middle of the test and not only
        // at its end.
        auto going = std::make_unique<zentrel::test::JackCapture> ("zgoing");
        ASSERT_TRUE (going->isActive());
        // A copy, since the name is needed after the client has been destroyed.
        const auto name = going->name;
        auto& d = open (mc, SettingsDialog::audioTab);
        auto& list = d.getAudioTab().monitorList;
        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItemText (i) == name)
                list.setSelectedItemIndex (i, juce::dontSendNotification);
        // The device must be offered and selected while its client is still alive; otherwise the
        // test would not reach the case where it disappears between the choice and OK.
        ASSERT_EQ (d.getMonitorOutputDevice(), name) << "not offered";

        // The order is the point of the test: the list was made with the client present, and it is
        // gone before the settings are applied.
        going.reset();   // the client ends
        mc.setStatusText ("idle");
        press (d.getOkButton());

        const auto expected = (c.language == 1 ? getSwedishText ("status_monitor_not_available")
                                               : getEnglishText ("status_monitor_not_available")).replace ("{DEVICE}", name);
        EXPECT_EQ (parts (mc).statusLabel.getText(), expected);
        EXPECT_TRUE (logLines().contains ("ERROR: Monitor audio device not available: " + name));
        EXPECT_EQ (outputs.isMonitorEnabled(), c.monitorOn);
        // Same device as before, or still none: the attempt must not have cost the monitor its
        // working output.
        EXPECT_EQ (monitorName(), before);
    }
}

TEST_F (SettingsAndAdminLockTest, OscStartsOnlyOnAPortItCouldOpen)
{
    auto& mc = make();

    // A port another socket holds.
    juce::DatagramSocket taken;
    // Reuse is switched off so that the port is really exclusive and the receiver's attempt to
    // bind the same one is refused.
    taken.setEnablePortReuse (false);
    // Port 0 asks the system for any free port; getBoundPort() then tells which one it gave. This
    // avoids a fixed number that might be in use on some machine.
    ASSERT_TRUE (taken.bindToPort (0));
    const int busy = taken.getBoundPort();

    auto& d = open (mc);
    d.setOscEnabled (true);
    d.setOscReceivePort (busy);
    d.setOscSendPort (busy + 1);
    press (d.getOkButton());
    // The receiver does not count as running when its port could not be opened, although the
    // option was switched on.
    EXPECT_FALSE (parts (mc).oscController->isRunning());
    // Enabling and a new port in one OK try twice (enable, then the port); the last word stands.
    EXPECT_EQ (parts (mc).statusLabel.getText(), "Failed to start OSC on port " + juce::String (busy));
    EXPECT_TRUE (logLines().contains ("OSC enabled: failed to start on port " + juce::String (busy)));
    EXPECT_TRUE (logLines().contains ("OSC failed to start on new port: " + juce::String (busy)));
    EXPECT_FALSE (logLines().contains ("OSC enabled: started on port " + juce::String (busy)));

    // A free port: the receiver listens there and says so.
    juce::DatagramSocket probe;
    // Used only to learn the number of a free port, in the same way as above.
    probe.setEnablePortReuse (false);
    ASSERT_TRUE (probe.bindToPort (0));
    const int freePort = probe.getBoundPort();
    // The socket has to let go of the port before OK is pressed, or the receiver would find it
    // taken as in the first half.
    probe.shutdown();
    auto& d2 = open (mc);
    // Only the port is changed. OSC was stored as enabled in spite of the failed start, so the new
    // port alone is enough to get the receiver running, and the status line speaks of a port
    // change.
    d2.setOscReceivePort (freePort);
    press (d2.getOkButton());
    EXPECT_TRUE (parts (mc).oscController->isRunning());
    // Asks the receiver for the port it is really bound to; the stored setting alone would not
    // show that it moved.
    EXPECT_EQ (parts (mc).oscController->getBoundReceivePort(), freePort);
    EXPECT_EQ (parts (mc).settingsValues.oscReceivePort, freePort);
    EXPECT_EQ (parts (mc).statusLabel.getText(), "OSC port changed to " + juce::String (freePort));

    // Out of range never reaches the receiver: the dialog refuses OK.
    auto& d3 = open (mc);
    // The highest port number is 65535, so 70000 cannot be one.
    d3.setOscReceivePort (70000);
    d3.getOkButton().triggerClick();
    pumpMessages (50);
    // The same dialog is still open with its error text, so the user can correct the number. The
    // receiver goes on listening on the port from the OK before.
    EXPECT_EQ (mc.getSettingsDialog(), &d3);
    EXPECT_EQ (d3.getErrorText(), getText ("settings_osc_receive_port_invalid"));
    EXPECT_EQ (parts (mc).oscController->getBoundReceivePort(), freePort);
    press (d3.getCancelButton());
}

TEST_F (SettingsAndAdminLockTest, AStoredMidiInputThatIsAbsentNowIsKept)
{
    zentrel::model::SettingsValues values;
    // An id no connected input has. OK tries to start it and logs the failure, but the id has to
    // stay in the live settings and in the file, so that the device works again once it is plugged
    // in.
    values.midiInputDevice = "unplugged-input-id";
    writeSettings (values);
    auto& mc = make();
    auto& d = open (mc);
    press (d.getOkButton());
    EXPECT_EQ (parts (mc).settingsValues.midiInputDevice, "unplugged-input-id");
    EXPECT_TRUE (logLines().contains ("ERROR: Failed to start MIDI input device: unplugged-input-id"));
    EXPECT_EQ (readSettingsFile()["midiInputDevice"].toString(), "unplugged-input-id");
}

TEST_F (SettingsAndAdminLockTest, MqttBrokersConnectInTheBackgroundEachWithItsOwnConnectionOnEveryOk)
{
    auto& mc = make();

    // A port with nothing listening.
    juce::StreamingSocket closed;
    ASSERT_TRUE (closed.createListener (0, "127.0.0.1"));
    const int deadPort = closed.getBoundPort();
    closed.close();

    // A and B go to the same test broker. Their client ids must differ, because an MQTT broker
    // ends an existing connection when another client connects with the same id.
    MQTTBroker a, dead, b;
    a.name = "A"; a.hostname = "127.0.0.1"; a.port = zentrel::test::mqttPort(); a.clientId = "zentrel-settings-a";
    dead.name = "Dead"; dead.hostname = "127.0.0.1"; dead.port = deadPort; dead.clientId = "zentrel-settings-dead";
    b.name = "B"; b.hostname = "127.0.0.1"; b.port = zentrel::test::mqttPort(); b.clientId = "zentrel-settings-b";
    // A copy of B under another name, disabled. It must not appear as a connection at all, even
    // though its address would work.
    MQTTBroker off = b;
    off.name = "Off"; off.enabled = false;
    const auto where = "(127.0.0.1:" + juce::String (zentrel::test::mqttPort()) + ")";

    auto& d = open (mc);
    d.setMqttEnabled (true);
    d.setMqttBrokers ({ a, dead, b, off });
    int from = logLines().size();
    press (d.getOkButton());
    // The dialog is already closed here, before the results below are waited for: applying the
    // settings only starts the connections.
    EXPECT_EQ (mc.getSettingsDialog(), nullptr) << "OK returned while the brokers still connect";

    // Waits up to 10 seconds until both successes and the failure are logged after the given
    // position. The three may arrive in any order, since the connections are made in the
    // background, so this looks for each line on its own and not for a sequence.
    auto outcomes = [&] (int first)
    {
        return waitUntil ([&]
        {
            const auto lines = linesFrom (first);
            return lines.contains ("MQTT connected to broker: A " + where) && lines.contains ("MQTT connected to broker: B " + where)
                && lines.contains ("ERROR: Failed to connect to MQTT broker: Dead");
        }, 10000);
    };
    ASSERT_TRUE (outcomes (from)) << linesFrom (from).joinIntoString ("\n");
    EXPECT_TRUE (parts (mc).mqttController->isConnected ("A"));
    EXPECT_TRUE (parts (mc).mqttController->isConnected ("B"));
    EXPECT_FALSE (parts (mc).mqttController->isConnected ("Off"));
    // The count is 4 because it covers the configured brokers, including the dead one and the
    // disabled one.
    EXPECT_TRUE (logLines().contains ("MQTT settings updated - enabled: true, brokers: 4"));
    for (auto& line : linesFrom (from))
        EXPECT_FALSE (line.contains ("Off")) << line;

    // OK again without a change drops the connections and makes them again.
    from = logLines().size();
    auto& again = open (mc);
    press (again.getOkButton());
    ASSERT_TRUE (outcomes (from)) << linesFrom (from).joinIntoString ("\n");
    EXPECT_TRUE (parts (mc).mqttController->isConnected ("A"));

    // MQTT switched off: the connections go and none is made.
    auto& offAgain = open (mc);
    offAgain.setMqttEnabled (false);
    from = logLines().size();
    press (offAgain.getOkButton());
    EXPECT_FALSE (parts (mc).mqttController->isConnected());
    // Leaves time for a late result from a background connection to reach the log before the check
    // that there is none.
    pumpMessages (200);
    for (auto& line : linesFrom (from))
        EXPECT_FALSE (line.startsWith ("MQTT connected") || line.contains ("Failed to connect to MQTT")) << line;
}

//==============================================================================
// The admin lock

// Values of another type convert as the framework converts them: the text "yes" is true and
// "0.5" false, an object is true as a flag and 0 as a number.
TEST_F (SettingsAndAdminLockTest, ValuesOfAnotherTypeConvertAsTheFrameworkConvertsThem)
{
    // The file is written as raw text, because SettingsValues could not express values of the
    // wrong type. The folder has to be created first, since no window has run yet that might have
    // made it.
    zentrel::app::paths::settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (zentrel::app::paths::settingsFile().replaceWithText (R"({ "oscEnabled": "yes", "oscReceivePort": 0,
        "showVolumeMarkings": {}, "adminLock": { "enabled": "Yes", "lockSettings": " true ", "lockMainVolume": "1",
                                                 "lockPageManagement": "0.5" } })"));
    auto& mc = make();
    EXPECT_TRUE (logLines().contains ("OSC enabled setting restored: true"));
    EXPECT_TRUE (parts (mc).oscController->isRunning());
    EXPECT_TRUE (parts (mc).volumeSliderLookAndFeel.showMarkings);
    // JUCE reads a text as true when its whole number is not 0, or when it is "true" or "yes"
    // regardless of case and outer spaces. So "1" locks the volume here, and " true " and "Yes"
    // lock the settings below.
    EXPECT_FALSE (parts (mc).masterVolumeSlider.isEnabled());
    // "0.5" has the whole number 0 and is neither "true" nor "yes", so page management is not
    // locked.
    EXPECT_TRUE (parts (mc).addPageButton.isEnabled());
    mc.showSettingsDialog();
    EXPECT_EQ (mc.getSettingsDialog(), nullptr);
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("Settings are locked"));

    // A slot's volume given as an object is 0, and says so.
    const auto show = temp.file ("show.json");
    // The same conversions in a show file. As numbers, {} gives 0 and "0.5" gives 0.5; as flags,
    // "yes" and the empty array both give true.
    ASSERT_TRUE (show.replaceWithText (R"({ "pages": [ { "name": "P", "rows": 1, "cols": 2,
        "slots": [ { "volume": {}, "loop": "yes" }, { "volume": "0.5", "loop": [] } ] } ] })"));
    ASSERT_TRUE (mc.loadConfiguration (show, false));
    const auto lines = logLines();
    EXPECT_TRUE (lines.contains ("      Volume set to: 0"));
    EXPECT_TRUE (lines.contains ("      Volume set to: 0.5"));
    const auto& slots = parts (mc).pages[0]->buttons;
    EXPECT_EQ (slots[0]->getData().volume, 0.0f);
    EXPECT_TRUE (slots[0]->getData().loop);
    EXPECT_EQ (slots[1]->getData().volume, 0.5f);
    EXPECT_TRUE (slots[1]->getData().loop);
}

TEST_F (SettingsAndAdminLockTest, AnAdminLockThatIsNoObjectIsNeitherReadNorReported)
{
    zentrel::app::paths::settingsFile().getParentDirectory().createDirectory();
    // The key exists but holds a number. A valid fade time stands next to it, to show that the
    // rest of the file is still used.
    ASSERT_TRUE (zentrel::app::paths::settingsFile().replaceWithText (R"({ "fadeInTime": 2.0, "adminLock": 5 })"));
    auto& mc = make();
    const auto lines = logLines();
    const int at = lines.indexOf ("Loading admin lock configuration...");
    ASSERT_GE (at, 0);
    // Starts after the line that announces the step. Neither outcome may be logged, neither a
    // loaded lock nor the absence of one.
    for (int i = at + 1; i < lines.size(); ++i)
        EXPECT_FALSE (lines[i].startsWith ("Admin lock loaded") || lines[i].startsWith ("No admin lock")) << lines[i];
    EXPECT_FALSE (parts (mc).settingsValues.adminLock.enabled);
    EXPECT_FLOAT_EQ (parts (mc).engine.fadeInTime, 2.0f);
}

TEST_F (SettingsAndAdminLockTest, LockingThroughTheMenuSavesAHashedPinAndSurvivesARestart)
{
    zentrel::model::SettingsValues values;
    // The menu entry for the lock depends on this option, as the restart test above shows.
    values.adminLock.showOption = true;
    writeSettings (values);
    auto& mc = make();
    EXPECT_FALSE (mc.lockBadge.isVisible());
    EXPECT_TRUE (logLines().contains ("Admin lock loaded: disabled"));

    mc.onMainMenuResult (104);
    // Item 104 opens one of two dialogs: the one for locking while the window is unlocked, the one
    // for unlocking while it is locked. The cast gives null for the wrong type, so the assertion
    // after it also checks which one came up.
    auto* lockDialog = dynamic_cast<AdminLockDialog*> (parts (mc).dialogs.getDialog());
    ASSERT_NE (lockDialog, nullptr);
    EXPECT_EQ (lockDialog->getBounds().getWidth(), 400);
    lockDialog->pinField.setText ("908172", false);
    // The PIN is typed twice and has to match for the confirm button to lock. The false argument
    // sets the text without a change message.
    lockDialog->confirmField.setText ("908172", false);
    lockDialog->toggles[0].setToggleState (true, juce::dontSendNotification);   // settings
    lockDialog->toggles[7].setToggleState (true, juce::dontSendNotification);   // main volume
    press (lockDialog->confirmButton);

    EXPECT_EQ (parts (mc).dialogs.getDialog(), nullptr);
    EXPECT_EQ (parts (mc).dialogs.getOverlay(), nullptr);
    EXPECT_TRUE (parts (mc).settingsValues.adminLock.enabled);
    EXPECT_TRUE (mc.lockBadge.isVisible());
    // The badge is 30 by 30 and sits 10 from the left edge. Its top is 40 above the window's
    // bottom, so its own bottom edge is 10 above it.
    EXPECT_EQ (mc.lockBadge.getBounds(), juce::Rectangle<int> (10, mc.getHeight() - 40, 30, 30));
    EXPECT_FALSE (parts (mc).settingsButton.isEnabled());
    EXPECT_FALSE (parts (mc).masterVolumeSlider.isEnabled());
    EXPECT_TRUE (parts (mc).muteButton.isLocked());
    EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("Admin lock enabled"));
    EXPECT_TRUE (logLines().contains ("Admin lock enabled"));

    // The PIN is never written or logged as typed.
    const auto stored = readSettingsFile()["adminLock"]["pin"].toString();
    // Checks the stored form in the PIN's own field, then searches the whole file and the whole
    // log for the typed digits, in case they end up somewhere else.
    EXPECT_TRUE (zentrel::model::pin::isHashed (stored));
    EXPECT_FALSE (zentrel::app::paths::settingsFile().loadFileAsString().contains ("908172"));
    EXPECT_FALSE (logText().contains ("908172"));

    // The badge follows the window.
    mc.setSize (1000, 800);
    // The height is now 800, so the top edge is 800 - 40 = 760.
    EXPECT_EQ (mc.lockBadge.getBounds(), juce::Rectangle<int> (10, 760, 30, 30));

    // A new window reads the lock from the file. It must come up locked, and the menu result that
    // normally opens the settings has to be refused with neither a dialog nor an overlay left
    // behind.
    component.reset();
    auto& again = make();
    EXPECT_TRUE (logLines().contains ("Admin lock loaded: ENABLED"));
    EXPECT_TRUE (parts (again).settingsValues.adminLock.enabled);
    EXPECT_TRUE (again.lockBadge.isVisible());
    EXPECT_FALSE (parts (again).settingsButton.isEnabled());
    again.onMainMenuResult (3);
    EXPECT_EQ (again.getSettingsDialog(), nullptr);
    EXPECT_EQ (parts (again).dialogs.getOverlay(), nullptr);
    EXPECT_EQ (parts (again).statusLabel.getText(), getText ("Settings are locked"));

    // Unlock: the wrong PIN is refused in the dialog, the right one unlocks everything.
    again.onMainMenuResult (104);
    auto* unlock = dynamic_cast<UnlockDialog*> (parts (again).dialogs.getDialog());
    ASSERT_NE (unlock, nullptr);
    // Wrong only in the last digit, so a check that compared just part of the PIN would be
    // noticed.
    unlock->pinField.setText ("908173", false);
    press (unlock->unlockButton);
    // The dialog itself stays open after a wrong PIN, so the same pointer can be used for the
    // second attempt.
    EXPECT_EQ (parts (again).dialogs.getDialog(), unlock);
    EXPECT_EQ (unlock->errorLabel.getText(), getText ("Incorrect PIN"));
    EXPECT_TRUE (parts (again).settingsValues.adminLock.enabled);
    unlock->pinField.setText ("908172", false);
    press (unlock->unlockButton);
    EXPECT_EQ (parts (again).dialogs.getDialog(), nullptr);
    EXPECT_FALSE (parts (again).settingsValues.adminLock.enabled);
    EXPECT_FALSE (again.lockBadge.isVisible());
    EXPECT_TRUE (parts (again).settingsButton.isEnabled());
    EXPECT_TRUE (parts (again).masterVolumeSlider.isEnabled());
    // The mute button has two states to undo: being disabled and being marked as locked.
    EXPECT_TRUE (parts (again).muteButton.isEnabled());
    EXPECT_FALSE (parts (again).muteButton.isLocked());
    EXPECT_EQ (parts (again).statusLabel.getText(), getText ("Admin lock disabled"));
    // The unlocked state has to reach the file too, or the next start would be locked again.
    EXPECT_FALSE (readSettingsFile()["adminLock"]["enabled"]);
    // The flags stay for the next lock.
    again.onMainMenuResult (104);
    auto* next = dynamic_cast<AdminLockDialog*> (parts (again).dialogs.getDialog());
    ASSERT_NE (next, nullptr);
    EXPECT_TRUE (next->toggles[0].getToggleState());
    EXPECT_TRUE (next->toggles[7].getToggleState());
    // The chosen parts are offered again, but the PIN is not; it has to be entered anew for every
    // lock.
    EXPECT_TRUE (next->pinField.isEmpty());
    press (next->cancelButton);
    EXPECT_FALSE (parts (again).settingsValues.adminLock.enabled);
    EXPECT_NE (parts (again).statusLabel.getText(), getText ("Admin lock enabled"));
}

TEST_F (SettingsAndAdminLockTest, EachFlagLocksItsOwnPartAndNothingElse)
{
    // The order must match the array of flag pointers below, since a value of this enum is used as
    // the index into it. count is the number of flags and the end of the loop.
    enum Flag { settings, pages, slotEditing, protocols, slotMessages, colours, scenes, volume, count };
    for (int flag = 0; flag < count; ++flag)
    {
        SCOPED_TRACE (flag);
        component.reset();
        zentrel::model::SettingsValues values;
        values.oscEnabled = true;
        values.oscReceivePort = 0;
        values.adminLock.enabled = true;
        values.adminLock.setPin ("1234");
        auto& lock = values.adminLock;
        // Gives each enum value the address of its setting, so that one loop can switch on exactly
        // one flag per round. A new flag needs an entry in both lists at the same place.
        bool* flags[count] = { &lock.lockSettings, &lock.lockPageManagement, &lock.lockSlotEditing, &lock.lockProtocols,
                               &lock.lockSlotMessages, &lock.lockColorPicker, &lock.lockScenes, &lock.lockMainVolume };
        *flags[flag] = true;
        writeSettings (values);
        auto& mc = make();

        EXPECT_TRUE (mc.lockBadge.isVisible());
        // Each comparison works in both directions. In the round for pages, the settings button
        // must be enabled and the add page button disabled; in the round for settings it is the
        // other way round. So a lock that reaches too far fails as well as one that does nothing.
        EXPECT_EQ (parts (mc).settingsButton.isEnabled(), flag != settings);
        EXPECT_EQ (parts (mc).addPageButton.isEnabled(), flag != pages);
        EXPECT_EQ (parts (mc).oscIndicator.isEnabled(), flag != protocols);
        EXPECT_EQ (parts (mc).masterVolumeSlider.isEnabled(), flag != volume);
        // The volume flag covers two parts, the slider and the mute button.
        EXPECT_EQ (parts (mc).muteButton.isEnabled(), flag != volume);
        EXPECT_EQ (mc.isSlotMessagesLocked(), flag == slotMessages);
        EXPECT_EQ (mc.isColorPickerLocked(), flag == colours);
        EXPECT_EQ (mc.isSlotEditingLocked(), flag == slotEditing);

        // The settings dialog: refused only under its own flag, also from the lamps.
        mc.setStatusText ("idle");
        mc.showSettingsDialog();
        EXPECT_EQ (mc.getSettingsDialog() != nullptr, flag != settings);
        if (flag == settings)
        {
            EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("Settings are locked"));
        }
        // Needed in the rounds where the dialog did open, so the next attempt starts without one.
        mc.closeDialog();

        mc.setStatusText ("idle");
        mc.onProtocolIndicatorClicked (5);
        // The lamps pass two locks: the one for protocols and the one for settings, because they
        // lead into the settings dialog. Either flag alone is enough to keep it closed.
        EXPECT_EQ (mc.getSettingsDialog() != nullptr, flag != settings && flag != protocols);
        if (flag == protocols)
        {
            EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("Protocols are locked"));
        }
        mc.closeDialog();

        // New page and slot editor.
        mc.setStatusText ("idle");
        mc.showNewPageDialog();
        // Only the refusal text is compared, and it must appear exactly in the round for its own
        // flag.
        EXPECT_EQ (parts (mc).statusLabel.getText() == getText ("Page management is locked"), flag == pages);
        mc.closeDialog();
        mc.setStatusText ("idle");
        mc.showSlotEditDialog (parts (mc).pages[0]->buttons[0]);
        EXPECT_EQ (parts (mc).statusLabel.getText() == getText ("Slot editing is locked"), flag == slotEditing);
    }
}

//==============================================================================
// Loading the settings

// The settings are applied as they are read, and the log says what was restored in the order of
// the file: without a file only that and the system's language, for a damaged file its error
// once, and without "midiInputMappings" the MIDI input stays closed.
TEST_F (SettingsAndAdminLockTest, LoadingTheSettingsLogsWhatItRestoresInTheOrderOfTheFile)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    ZENTREL_REQUIRE_SERVICE (zentrel::test::mqttPort() > 0, "MQTT broker");
    // LC_ALL and LC_MESSAGES take precedence over LANG when the locale is worked out. They are
    // emptied here so that the Swedish setting in LANG counts, whatever the machine running the
    // test has set.
    zentrel::test::ScopedEnv lang ("LANG", "sv_SE.UTF-8");
    zentrel::test::ScopedEnv all ("LC_ALL", "");
    zentrel::test::ScopedEnv messages ("LC_MESSAGES", "");
    const auto file = zentrel::app::paths::settingsFile();

    // The devices in use, as a save records them.
    make().saveSettings();
    component.reset();
    SettingsValues full;
    // Starts from a file the program saved itself, so the audio device in it is a real one that
    // can be restored. The fields below are then changed to bring out the remaining messages.
    SettingsFile::loadSettings (file, full);
    full.language = 0;   // the first start took the system's
    // A monitor that does not exist, to get the error line for restoring it; its enabled flag is
    // set so that the restore is attempted.
    full.monitorDevice = "No Such Monitor";
    full.monitorEnabled = true;
    full.volume = 72.0;
    full.midiEnabled = true;
    MIDIDevice net;
    net.name = "Net";
    net.connectionType = 1;
    net.networkHost = "127.0.0.1";
    full.midiDevices = { net };
    full.midiInputMappings = { { MIDICommandType::GlobalPause, 1, 144, 60, -1, true } };
    full.mqttEnabled = true;
    MQTTBroker broker;
    broker.name = "A";
    broker.hostname = "127.0.0.1";
    broker.port = zentrel::test::mqttPort();
    broker.clientId = "zentrel-settings-load";
    full.mqttBrokers = { broker };
    full.recentConfigs = { "/shows/one.json", "/shows/two.json" };
    // A path with no file behind it, so loading reports the missing show and does not go on to
    // open one.
    full.autoloadConfig = "/nowhere/show.json";
    // The device's name becomes part of an expected line in the table below.
    const juce::String device = full.audioDevice;

    // One kind of settings file and what the log must and must not say about it. write is run just
    // before the window is made, after the previous window is gone.
    struct Case
    {
        const char* name;
        std::function<void()> write;
        juce::StringArray expected;   // beginnings of lines from "Loading settings...", in this order
        juce::StringArray absent;
        // The value languageFlag must have after loading. It is 1 where no stored language decides
        // and the Swedish system setting is used, and 0 for the damaged file and for the file that
        // stores English.
        int language;
        juce::String later = {};      // a line that comes in the background afterwards
    };
    // The functions in the table hold references to the local variables above and run only within
    // this test. The damaged file breaks off after a key, so it is not valid JSON.
    const Case cases[] = {
        { "no file", [&] { file.deleteFile(); },
          { "Loading settings...", "No settings file found, using defaults", "System language detected: Swedish",
            "Elapsed: " },
          { "Settings loaded successfully", "=== MIDI Device Validation ===", "MIDI input", "Stopped previous MIDI input",
            "Starting MIDI settings load..." },
          1 },
        { "damaged file", [&] { file.replaceWithText ("{ \"volume\": "); },
          { "Loading settings...", "ERROR: Invalid settings file", "Elapsed: " },
          { "Settings loaded successfully", "Starting MIDI settings load...", "System language detected" },
          0 },
        { "every key", [&] { writeSettings (full); },
          { "Loading settings...", "Audio settings restored: " + device,
            "Restoring monitor device: No Such Monitor", "ERROR restoring monitor device: ",
            "Show volume control restored: Yes", "Pre-cache cloud files: enabled", "Windows Media Controls: disabled",
            "Remember volume setting: enabled", "Link to master volume setting: disabled", "Volume level restored: 72",
            "Mute state restored: unmuted", "Fade in time restored: 1.0s", "Fade out time restored: 1.0s",
            "Timeline scale restored: 5.0 px/sec", "Level meter: enabled", "Level meter markings: enabled",
            "Volume markings: disabled", "Talk volume reduction restored: 50%", "Language restored: English",
            "Theme restored: Dark", "OSC enabled setting restored: false", "OSC receive port restored: 9000",
            "OSC send enabled setting restored: false", "OSC send host restored: 127.0.0.1",
            "OSC send port restored: 9001", "Loaded 0 OSC hosts",
            "Starting MIDI settings load...", "midiManager pointer is valid", "Found midiEnabled property",
            "midiEnabled value: true", "About to call midiManager->setEnabled()", "setEnabled() call completed successfully",
            "MIDI enabled setting restored: true", "Found midiDevices property", "About to call midiManager->clearDevices()",
            "clearDevices() completed", "midiDevices property: isArray=true", "Loading 1 MIDI devices from settings...",
            "  Loading MIDI device: Net (type=1, port=, host=127.0.0.1:5004)", "Loaded 1 MIDI devices",
            "MIDI input device loaded: Disabled", "Loaded 1 MIDI input mappings", "MIDI input disabled",
            "MQTT enabled: true", "Loaded 1 MQTT brokers", "Loaded 2 recent configs",
            "Autoload config path restored: /nowhere/show.json", "WARNING: Autoload config file not found",
            "Settings loaded successfully", "  loadSettings() elapsed: ", "=== MIDI Device Validation ===",
            "=== End MIDI Device Validation ===", "Elapsed: " },
          { "No settings file found", "System language detected", "Monitor output enabled" },
          0,
          // The broker connects in the background; start-up words its outcome without the address.
          "MQTT connected to broker: A" },
        { "no MIDI input mappings", [&] { file.replaceWithText (R"({ "midiEnabled": true, "midiInputDevice": "some-input" })"); },
          { "Loading settings...", "Audio settings restored: ", "Starting MIDI settings load...", "Found midiEnabled property", "midiEnabled value: true",
            "MIDI enabled setting restored: true", "MIDI input device loaded: some-input", "Settings loaded successfully" },
          { "MIDI input started", "WARNING: Failed to start MIDI input", "MIDI input disabled", "Stopped previous MIDI input",
            "Loaded 0 MIDI input mappings" },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        component.reset();
        // The flag outlives the window. The first case leaves it at 1, and without this reset the
        // damaged file, which expects 0, would be judged by the value left over.
        languageFlag = 0;
        c.write();
        auto& mc = make();
        auto lines = logLines();
        const int from = lines.indexOf ("Loading settings...");
        ASSERT_GE (from, 0);
        // Cuts off what was logged before loading began, so that the forbidden beginnings are
        // looked for only in the part the table describes.
        lines.removeRange (0, from);
        juce::String missing;
        EXPECT_TRUE (inOrder (lines, c.expected, missing)) << "missing, or out of order: " << missing << "\n"
                                                           << lines.joinIntoString ("\n");
        for (const auto& line : lines)
            for (const auto& beginning : c.absent)
                EXPECT_FALSE (line.startsWith (beginning)) << line;
        // The count must be exact: one error for the damaged file, so a second read that reported
        // it again would fail, and none for the other files.
        EXPECT_EQ ((int) std::count (lines.begin(), lines.end(), juce::String ("ERROR: Invalid settings file")),
                   juce::String (c.name) == "damaged file" ? 1 : 0);
        EXPECT_EQ (languageFlag, c.language);
        // No case may open the MIDI input: three have no input chosen, and the last one names an
        // input but has no mappings.
        EXPECT_FALSE (parts (mc).midiController->isInputOpen());
        if (c.later.isNotEmpty())
        {
            // Waited for separately because it comes from the background and has no fixed place in
            // the order checked above.
            EXPECT_TRUE (waitUntil ([&] { return logLines().contains (c.later); }, 10000)) << c.later;
        }
    }
}

// An exception in the MIDI part of loading (here: no MIDI manager) is logged, and the MIDI values
// applied so far stay as they are; the rest of the settings are read on.
TEST_F (SettingsAndAdminLockTest, AFailureWhileLoadingTheMidiSettingsKeepsWhatWasApplied)
{
    SettingsValues values;
    values.midiEnabled = true;
    MIDIDevice net;
    net.name = "Net";
    net.connectionType = 1;
    values.midiDevices = { net };
    writeSettings (values);
    auto& mc = make();
    SettingsValues read;
    // Loads the file once more to get a report like the one the window used at its start. The
    // values go into a separate object, so the window's own are not touched.
    const auto report = SettingsFile::loadSettings (zentrel::app::paths::settingsFile(), read);

    const int from = logLines().size();
    // Calls the MIDI step on its own and gives it no manager, which makes it throw inside. The
    // window keeps its real manager, and that is the one examined at the end.
    parts (mc).loadMidiSettings (report, nullptr);
    // Compares the complete list, so the step must log exactly these four lines, in this order,
    // and nothing after the failure.
    EXPECT_EQ (linesFrom (from), juce::StringArray ({ "Starting MIDI settings load...", "ERROR: midiManager is null!",
                                                      "ERROR loading MIDI settings: midiManager not initialized",
                                                      "MIDI settings reset to defaults" }));
    // What make() loaded at the start is still there: the flag and the one device in the settings,
    // and the same device in the running manager.
    EXPECT_TRUE (parts (mc).settingsValues.midiEnabled);
    ASSERT_EQ (parts (mc).settingsValues.midiDevices.size(), 1u);
    EXPECT_EQ (parts (mc).midiManager->getDevices().size(), 1u);
}

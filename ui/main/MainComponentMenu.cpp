/*
 * Builds the main popup menu from the current settings, shows it without blocking and turns the id
 * that comes back into an action. Builder and handler share the id scheme: both count the recent
 * files, the chooser entry and the autoload entry upwards from idRecentBase, so a change to one
 * side's numbering must be made on the other. Language, theme and autoload choices are changed and
 * saved here, while creating, loading and saving configurations is left to `flows`. A theme change
 * ends in the recolouring pass at the bottom, which the settings dialog uses too.
 */
#include "ui/main/MainComponent.h"

#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;

    namespace
    {
        // The part of a path after its last separator (paths written on Windows use "\").
        juce::String lastPart (const juce::String& path)
        {
            return zentrel::model::fileNameOfPath (path);
        }

        // The absolute-path test comes before a File is made from the text, because juce::File
        // expects an absolute path. Empty text, a relative path and a folder all count as "no such
        // file".
        bool namesExistingFile (const juce::String& path)
        {
            return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
        }

        enum MenuIds
        {
            // JUCE reports 0 for a dismissed menu, so no item may use it. Ids from 1000 upwards
            // depend on the number of recent files: with three of them, 1000 to 1002 are the
            // files, 1003 opens the chooser and 1004 is the autoload entry. A new fixed id must
            // stay below 1000.
            idAbout = 1, idHelp = 2, idSettings = 3, idSave = 5, idSaveAs = 6, idNew = 7,
            idEnglish = 101, idSwedish = 102, idTheme = 103, idAdminLock = 104,
            idMediaTool = 200, idImportExport = 201, idRecentBase = 1000
        };
    }

    juce::PopupMenu MainComponent::buildMainMenu()
    {
        const auto& recent = settingsValues.recentConfigs;
        const int n = recent.size();

        juce::PopupMenu menu;
        menu.setLookAndFeel (&menuLookAndFeel);
        menu.addItem (idMediaTool, getText ("menu_media_tool"));
        menu.addSeparator();
        menu.addItem (idImportExport, getText ("menu_import_export"));
        menu.addSeparator();

        juce::PopupMenu config;
        config.setLookAndFeel (&menuLookAndFeel);
        config.addItem (idNew, getText ("menu_config_new"));
        config.addSeparator();
        config.addItem (idSave, getText ("menu_save"));
        config.addItem (idSaveAs, getText ("menu_save_as"));

        juce::PopupMenu load;
        load.setLookAndFeel (&menuLookAndFeel);
        // The index in the list becomes the id. Two files of the same name in different folders
        // look alike here, yet each id still leads to its own full path.
        for (int i = 0; i < n; ++i)
            load.addItem (idRecentBase + i, lastPart (recent[i]));
        if (n > 0)
            load.addSeparator();
        load.addItem (idRecentBase + n, getText ("menu_select_config"));
        load.addSeparator();
        // Both texts carry the same id, and the handler repeats this test to decide which one was
        // meant. An autoload path whose file has gone shows the "set" entry, so a new file can
        // take its place.
        if (namesExistingFile (settingsValues.autoloadConfig))
            load.addItem (idRecentBase + n + 1, getText ("menu_clear_autoload") + " (" + lastPart (settingsValues.autoloadConfig) + ")");
        else
            load.addItem (idRecentBase + n + 1, getText ("menu_set_autoload"));
        // addSubMenu() takes its menu by value, so each submenu has to be complete before it is
        // attached; items added later would not appear.
        config.addSubMenu (getText ("menu_load"), load);
        menu.addSubMenu (getText ("menu_config"), config);
        menu.addSeparator();

        juce::PopupMenu language;
        language.setLookAndFeel (&menuLookAndFeel);
        // A flag of 1 means Swedish and every other value ticks English, so exactly one of the two
        // is ticked.
        language.addItem (idEnglish, getText ("menu_language_english"), true, languageFlag != 1);
        language.addItem (idSwedish, getText ("menu_language_swedish"), true, languageFlag == 1);
        menu.addSubMenu (getText ("menu_language"), language);
        // The bracket names the theme a click switches to, not the one in use: with the light
        // theme on it reads "theme_dark".
        menu.addItem (idTheme, getText ("menu_toggle_theme") + " (" + getText (lightThemeFlag != 0 ? "theme_dark" : "theme_light") + ")");
        menu.addSeparator();

        const auto& lock = settingsValues.adminLock;
        // An enabled lock keeps its entry even when the option is hidden, since this entry leads
        // to the unlock dialog.
        if (lock.showOption || lock.enabled)
        {
            menu.addItem (idAdminLock, getText (lock.enabled ? "menu_admin_lock_locked" : "menu_admin_lock"));
            menu.addSeparator();
        }
        menu.addItem (idSettings, getText ("menu_settings"));
        menu.addSeparator();
        menu.addItem (idHelp, getText ("menu_help"));
        menu.addItem (idAbout, getText ("menu_about"));
        return menu;
    }

    void MainComponent::showMainMenu()
    {
        // The menu answers after this method has returned, and the list may have grown or shrunk
        // by then. With three files 1003 means the chooser, with four it would mean the last file,
        // so a changed count drops the answer. The fixed ids do not shift and still go through.
        const int recentCount = settingsValues.recentConfigs.size();
        juce::Component::SafePointer<MainComponent> self (this);
        buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                       [self, recentCount] (int result)
                                       {
                                           if (auto* mc = self.getComponent())
                                           {
                                               // Recent ids were numbered when the menu was built.
                                               if (result >= idRecentBase && mc->settingsValues.recentConfigs.size() != recentCount)
                                                   return;
                                               mc->onMainMenuResult (result);
                                           }
                                       });
    }

    // Fixed ids are handled in the switch and return from there. The numbered ones fall out of it
    // into the range tests below, and 0 from a dismissed menu matches nothing.
    void MainComponent::onMainMenuResult (int id)
    {
        const auto& recent = settingsValues.recentConfigs;
        const int n = recent.size();

        switch (id)
        {
            case idAbout:        showAboutDialog(); return;
            case idHelp:         openHelp(); return;
            case idSettings:     showSettingsDialog(); return;
            case idNew:          flows.newConfigurationWithUnsavedCheck(); return;
            case idMediaTool:    launchMediaTool(); return;
            case idImportExport: showImportExportDialog(); return;

            case idSave:
                flows.onSaveClicked();
                return;

            case idSaveAs:
                flows.saveAs();
                return;

            case idEnglish:
            case idSwedish:
            {
                const int flag = id == idSwedish ? 1 : 0;
                // Both sides are reduced to 0 or 1, so choosing the language already in use
                // neither saves nor shows a message.
                if ((languageFlag == 1 ? 1 : 0) == flag)
                    return;
                // Set before the texts are fetched, so that the message and the captions come out
                // in the new language. The buttons below hold copies of their captions and must be
                // given new ones.
                languageFlag = flag;
                showStatusMessage (getText ("status_language_changed") + ": " + (flag == 1 ? juce::String::fromUTF8 ("Svenska") : juce::String ("English")), 3000);
                talkButton.setButtonText (getText ("button_talk"));
                playButton.setButtonText (getText ("button_play"));
                pauseButton.setButtonText (getText ("button_pause"));
                fadeOutButton.setButtonText (getText ("button_fade_out"));
                stopButton.setButtonText (getText ("button_stop"));
                if (auto* page = getCurrentPage())
                    for (auto* b : page->buttons)
                        b->repaint();
                saveSettings();
                return;
            }

            case idTheme:
                lightThemeFlag = lightThemeFlag != 0 ? 0 : 1;
                // Names the theme now in force, because the flag has already been flipped; the
                // menu entry names the opposite one.
                showStatusMessage (getText ("status_theme_changed") + ": " + getText (lightThemeFlag != 0 ? "theme_light" : "theme_dark"), 3000);
                saveSettings();
                applyThemeColours();
                return;

            case idAdminLock:
                if (settingsValues.adminLock.enabled)
                    showUnlockDialog();
                else
                    showAdminLockDialog();
                return;

            default:
                break;
        }

        if (id >= idRecentBase && id < idRecentBase + n)
        {
            // A copy, so the path stays valid whatever loading does to the list of recent files.
            const auto path = recent[id - idRecentBase];
            if (namesExistingFile (path))
            {
                // Replaces the show, so unsaved changes are asked about first, as on every road.
                flows.onLoadChooserResult (juce::File (path));
            }
            else
            {
                showStatusMessage (getText ("status_config_not_found") + ": " + path, 3000);
            }
            return;
        }

        if (id == idRecentBase + n)
        {
            // The bare `this` is guarded further down: launchFileChooser() checks that the
            // component still exists before it calls this.
            chooseFile (Chooser::load, [this] (const juce::File& f) { flows.onLoadChooserResult (f); });
            return;
        }

        if (id == idRecentBase + n + 1)
        {
            // A toggle with three outcomes: clear a path that still leads to a file, otherwise
            // take the current configuration file, otherwise only say that there is none.
            if (namesExistingFile (settingsValues.autoloadConfig))
            {
                settingsValues.autoloadConfig.clear();
                showStatusMessage (getText ("status_autoload_cleared"), 3000);
            }
            else if (currentConfigFile != juce::File() && currentConfigFile.existsAsFile())
            {
                // Stored as a full path, since namesExistingFile() turns down relative ones.
                settingsValues.autoloadConfig = currentConfigFile.getFullPathName();
                showStatusMessage (getText ("status_autoload_set_to") + ": " + lastPart (settingsValues.autoloadConfig), 3000);
            }
            else
            {
                showStatusMessage (getText ("status_no_config_for_autoload"), 3000);
                // Nothing has changed on this branch, so it leaves before the save.
                return;
            }
            saveSettings();
        }
    }

    // Call this after lightThemeFlag has changed. Labels, buttons and tabs keep their own copies
    // of the colours and need them set again; the pages, tab bar and timeline are only asked to
    // repaint.
    void MainComponent::applyThemeColours()
    {
        statusLabel.setColour (juce::Label::textColourId, Theme::text());
        deviceInfoLabel.setColour (juce::Label::textColourId, Theme::text());
        muteButton.setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
        // The casts give the list a single element type, which the loop needs to treat the four
        // buttons alike.
        for (auto* b : { (juce::Button*) &menuButton, (juce::Button*) &addPageButton,
                         (juce::Button*) &scrollLeftButton, (juce::Button*) &scrollRightButton })
            styleToolbarButton (*b);
        volumeValueLabel.setColour (juce::Label::textColourId, Theme::accent());
        tabLookAndFeel.applyThemeColours();
        menuLookAndFeel.updateColours();
        pageTabs.setColour (juce::TabbedComponent::backgroundColourId, Theme::windowBackground());
        pageTabs.setColour (juce::TabbedComponent::outlineColourId, Theme::windowBackground());
        // The window's own title bar is drawn by the framework in the window's colours.
        if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
            window->setBackgroundColour (Theme::windowBackground());
        for (auto* page : pages)
            page->repaint();
        pageTabBar.repaint();
        timeline.repaint();
        repaint();
    }
}

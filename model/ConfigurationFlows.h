#pragma once

#include "model/ConfigurationFile.h"
#include "model/SettingsFile.h"
#include <functional>

namespace zentrel::model
{
    // What the configuration flows need of the main component. It owns the pages, the
    // playback, the dialogs and the choosers; the flows decide what runs when.
    class ConfigurationHost
    {
    public:
        virtual ~ConfigurationHost() = default;

        // The playing list is not empty (a slot playing or paused, or a scene running).
        virtual bool isPlaybackActive() = 0;
        // The pages and the selected page tab as data.
        virtual ShowDocument currentShow() = 0;
        virtual void stopAllSongs() = 0;
        // The configuration-unload / -load messages over OSC and MIDI, then MQTT.
        virtual void sendConfigUnloadMessages() = 0;
        virtual void sendConfigLoadMessages() = 0;

        // The pages, step by step, as a load or a new show replaces them.
        // Removes every tab of the page tabs (the pages stay).
        virtual void clearTabs() = 0;
        // Removes every tab and deletes every page with its slots.
        virtual void removeAllPages() = 0;
        // Appends a page of that grid, name and standard colour, its slot callbacks installed,
        // without a tab yet; fillLoadedPage then gives its slots their records.
        virtual void addLoadedPage (const PageData& page) = 0;
        virtual void fillLoadedPage (int pageIndex, const PageData& page) = 0;
        // One tab per page, in the page tabs and the tab strip, with the pages' names and colours.
        virtual void recreateTabs() = 0;
        virtual void selectPage (int index) = 0;
        // A new page with its tab, selected (an empty name gives "Page " + the new count).
        virtual void addNewPage (int rows, int columns, const juce::String& name) = 0;

        // The settings' MIDI devices changed: refresh the MIDI manager's copy and check them.
        virtual void midiDevicesChanged() = 0;
        // Asks the system to fetch slot files that are cloud placeholders; returns how many.
        virtual int preCacheCloudFiles() = 0;
        // Whether each media file of a show being loaded is there, asked all at once. A host whose
        // shares may stop answering asks off this thread and gives up on a file after a bounded
        // wait; this one asks the disk here and waits for it.
        virtual std::vector<FileAnswer> checkMediaFiles (const juce::StringArray& paths) { return checkFilesHere (paths); }

        virtual SettingsValues& settings() = 0;
        virtual void saveSettings() = 0;

        virtual void showStatusMessage (const juce::String& text, int milliseconds) = 0;

        enum class UnsavedChoice { save, dontSave, cancel };
        // Shows the unsaved-changes question; calls back once with the choice.
        virtual void askUnsavedChanges (std::function<void (UnsavedChoice)> onChoice) = 0;
        // Asks whether to overwrite an existing file; calls back with true for OK.
        virtual void askOverwrite (const juce::String& fileName, std::function<void (bool)> onAnswer) = 0;

        enum class Chooser { load, save, saveAs };
        // Opens a configuration chooser ("*.json", in the Documents folder) titled "Load
        // Configuration", "Save Configuration" or "Save Configuration As"; calls back with the
        // chosen file, or an empty File when cancelled.
        virtual void chooseFile (Chooser kind, std::function<void (const juce::File&)> onChosen) = 0;

        // Shows the Load menu (item texts with their ids; an empty text is a separator); calls
        // back with the chosen id, 0 when dismissed.
        virtual void showMenu (const std::vector<std::pair<int, juce::String>>& items,
                               std::function<void (int)> onChosen) = 0;
    };

    // The user-level operations around the show file: the current file, the unsaved flag, the
    // recent list, autoload, and the load, new, save, save-as and close-save flows.
    class ConfigurationFlows
    {
    public:
        explicit ConfigurationFlows (ConfigurationHost& host);

        juce::File currentConfigFile;
        bool hasUnsavedChanges = false;

        void setUnsavedChanges (bool changed);

        // Writes the show to `file`. On success: current file, unsaved flag cleared, recent
        // list. On failure: "ERROR: " in the log and an error in the status line; nothing else
        // changes. Returns whether the file was written.
        bool saveConfiguration (const juce::File& file);

        // Replaces the show with the file's. Refused while anything plays; a missing, unreadable
        // or damaged file changes nothing (false). Sends the unload messages of the show being
        // left and, when asked, the load messages of the new one.
        bool loadConfiguration (const juce::File& file, bool sendLoadMessages);

        void addToRecentConfigs (const juce::String& path);
        void clearRecentConfigs();

        // The Load button's menu (recent files, "Select config file...", the autoload item).
        void showRecentConfigsMenu();
        std::vector<std::pair<int, juce::String>> buildLoadMenu() const;
        void handleLoadMenuChoice (int chosenId, int recentCountAtBuild);

        // Loads a file, asking about unsaved changes first.
        void loadConfigurationWithUnsavedCheck (const juce::String& path);
        // A new show of two empty pages, asking about unsaved changes first.
        void newConfigurationWithUnsavedCheck();

        // The Save answer of an unsaved-changes question asked elsewhere: saves to the current
        // file, or to one the user chooses when there is none; runs `then` only once the show
        // is written (a failed or cancelled save stops).
        void saveChangesThen (const juce::String& flow, std::function<void()> then) { saveThen (flow, std::move (then)); }

        // Save to the current file, or choose one when there is none (or it was deleted).
        void onSaveClicked();
        // Save As with the overwrite question.
        void saveAs();
        void onSaveAsChooserResult (const juce::File& chosen);
        // The main menu's load chooser and recent entries; they ask about unsaved changes too.
        void loadFromMenu();
        void onLoadChooserResult (const juce::File& chosen);
        // The autoload at start-up: loads the autoload file when it exists, without messages.
        bool autoload();

        // The close flow's Save: the current file when it exists, else "default_config.json" in
        // the folder "Zentrel" of the shared documents folder. Returns false when nothing could
        // be written: then the window must stay open.
        bool saveOnClose();
        static juce::File defaultCloseSaveFile();

    private:
        // Asks the unsaved-changes question and runs `then` after the answer, with whether Save
        // was chosen; Cancel runs nothing. Save with no current file asks where to save first (the
        // changes are not dropped unasked); a failed or cancelled save ends the flow.
        void askAboutUnsavedChanges (const juce::String& flow, std::function<void (bool saved)> then);
        // Runs `then` at once without unsaved changes, else after the question as above.
        void withUnsavedCheck (const juce::String& flow, std::function<void (bool saved)> then);
        void saveThen (const juce::String& flow, std::function<void()> then);
        // Loads with the configuration messages; on success the status and the recent list. After
        // the unsaved-changes question the steps are logged.
        void loadAndReport (const juce::String& path, const juce::String& statusKey, bool afterQuestion, bool saved = false);
        // The show becomes "Page 1" and "Page 2"; with `firstLine`, each step is logged, the first
        // with that line.
        void resetToNewShow (const juce::String& firstLine = {});
        // Saves to a file picked in a chooser (".json" added to a name without extension),
        // asking before an existing file is replaced when `askBeforeReplacing` is set.
        void saveToChosen (const juce::File& chosen, std::function<void()> then = {}, bool askBeforeReplacing = true);

        ConfigurationHost& host;
    };
}

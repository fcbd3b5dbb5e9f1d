/*
 * Runs the flows around a show's file: saving, loading, starting a new show, autoloading and
 * saving on close. A load picked by the user, or a new show, first passes the check for unsaved
 * edits and then reaches loadConfiguration or resetToNewShow, which act on pages, playback and
 * settings through the host. The shared state is currentConfigFile, the target of a later save,
 * and hasUnsavedChanges, which decides whether a question comes first; a failed save or a refused
 * load leaves both as they were. Questions to the user take a callback, so work that depends on
 * the answer belongs inside it, not after the call.
 */
#include "model/ConfigurationFlows.h"
#include "model/MediaPathResolver.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Texts.h"

namespace zentrel::model
{
    using namespace zentrel::app;

    namespace
    {
        // An unqualified log finds this function before the namespace app::log, which the using
        // directive only makes visible one scope further out.
        void log (const juce::String& line) { zentrel::app::log::write (line); }
        juce::String trueFalse (bool b) { return b ? "true" : "false"; }
        constexpr int statusMs = 3000;
        constexpr int errorStatusMs = 5000;
        constexpr int maxRecentConfigs = 5;

        // The choosers offer "*.json" and list only such files: a new name typed without an
        // extension gets it, or the show could not be picked again. Something that exists under
        // the name as chosen (a file of an older save, a folder) is taken as it is.
        juce::File withJsonExtension (const juce::File& chosen)
        {
            // Any extension counts, so "show.v2" stays "show.v2", while a new "show" becomes
            // "show.json". The result can therefore differ from the name the user confirmed, which
            // saveToChosen has to check.
            if (chosen == juce::File() || chosen.getFileExtension().isNotEmpty() || chosen.exists())
                return chosen;
            return chosen.withFileExtension ("json");
        }
    }

    ConfigurationFlows::ConfigurationFlows (ConfigurationHost& h) : host (h) {}

    // Logs on every call, even when the value stays the same. saveConfiguration and the end of
    // loadConfiguration set the flag directly and so leave no such line.
    void ConfigurationFlows::setUnsavedChanges (bool changed)
    {
        hasUnsavedChanges = changed;
        log ("setUnsavedChanges: " + trueFalse (changed));
    }

    //==============================================================================
    bool ConfigurationFlows::saveConfiguration (const juce::File& file)
    {
        auto& s = host.settings();
        // The messages come from the settings lists, not from the show, because the writer ignores
        // the lists inside ShowDocument.
        auto result = ConfigurationWriter::saveConfiguration (file, host.currentShow(),
                                                              s.oscHosts, s.midiDevices, s.mqttBrokers);
        if (result.failed())
        {
            // The old file is untouched and the show still counts as unsaved.
            host.showStatusMessage (getText ("status_config_not_saved").replace ("{ERROR}", result.getErrorMessage()), errorStatusMs);
            return false;
        }

        // Reached only after a complete write. From here on the file just written is the one that
        // later saves go to, so saving under a new name also moves the show to that name.
        currentConfigFile = file;
        hasUnsavedChanges = false;
        addToRecentConfigs (file.getFullPathName());
        return true;
    }

    // Returns false only while the old show is still whole: both refusals come before anything is
    // stopped or removed. The recent list is left to the callers, and so is the question about
    // unsaved edits, which are lost once the pages are removed.
    bool ConfigurationFlows::loadConfiguration (const juce::File& file, bool sendLoadMessages)
    {
        auto started = juce::Time::getMillisecondCounterHiRes();
        log ("=== LOAD CONFIGURATION START ===");
        log ("Loading from: " + file.getFullPathName());

        if (host.isPlaybackActive())
        {
            log ("ERROR: Cannot load configuration during active playback");
            host.showStatusMessage (getText ("status_cannot_load_during_playback"), statusMs);
            return false;
        }

        // The file is read and checked before the running show is touched; the reader has
        // logged why when it is refused.
        const auto parsed = ConfigurationReader::parseFile (file);
        if (! parsed.ok)
            return false;

        log ("Stopping audio transport...");
        host.stopAllSongs();
        log ("Audio transport stopped");

        // Tests the file of the outgoing show, so currentConfigFile must not be set to the new
        // file before this point. A show that was never saved, or whose file has since been
        // deleted, sends no unload messages. Sending here also means the settings lists do not yet
        // hold the new file's messages.
        if (currentConfigFile != juce::File() && currentConfigFile.existsAsFile())
        {
            log ("Sending config unload messages...");
            host.sendConfigUnloadMessages();
        }

        log ("Hiding existing page buttons...");
        host.removeAllPages();
        log ("Tabs and pages cleared");

        // The pages are made as the file is read: each gets its slot callbacks, then its slots.
        struct Builder : ShowReadListener
        {
            explicit Builder (ConfigurationFlows& f) : flows (f) {}
            ConfigurationFlows& flows;

            void pageCreated (const PageData& page) override
            {
                log ("  Setting up button callbacks...");
                flows.host.addLoadedPage (page);
                log ("  Callbacks set");
            }
            void pageSlotsRead (int index, const PageData& page) override { flows.host.fillLoadedPage (index, page); }
            void searchStarting() override { flows.host.showStatusMessage (getText ("status_searching_files"), statusMs); }
            void pathCorrected() override { flows.setUnsavedChanges (true); }
        } builder (*this);
        // The host answers whether the media files exist, in place of the reader's default, which
        // would ask the disk on this thread. The builder lives on this stack frame, so it may only
        // be used during the call.
        const auto result = ConfigurationReader::buildShow (parsed, &builder,
                                                            [this] (const juce::StringArray& paths) { return host.checkMediaFiles (paths); });
        const auto& show = result.show;
        const int pageCount = (int) show.pages.size();

        // A valid file may hold no pages at all; the show then gets one 4 by 4 page, so that it is
        // never left without any.
        if (pageCount == 0)
        {
            log ("No pages loaded - creating default page");
            host.addNewPage (4, 4, {});
            host.showStatusMessage ("Created default page", statusMs);
        }
        else
        {
            log ("Recreating tabs for " + juce::String (pageCount) + " pages...");
            host.recreateTabs();
            log ("Tabs recreated");

            log ("Switching to saved page...");
            log ("Saved page index: " + juce::String (show.currentPage));
            // The saved index comes from the file and may not fit its pages. With 3 pages, 0 to 2
            // are accepted, while 3 or -1 falls back to page 0.
            if (juce::isPositiveAndBelow (show.currentPage, pageCount))
            {
                host.selectPage (show.currentPage);
                log ("Switched to page " + juce::String (show.currentPage));
            }
            else
            {
                log ("Invalid saved page index, switching to page 0");
                host.selectPage (0);
            }
            host.showStatusMessage ("Configuration loaded: " + juce::String (pageCount) + " pages", statusMs);
        }

        log ("=== LOAD CONFIGURATION COMPLETE ===");
        log ("Configuration loaded from: " + file.getFullPathName());

        auto& s = host.settings();
        // The merges change the settings in memory only. They are stored when the caller goes on
        // to addToRecentConfigs, which calls saveSettings, so a new caller of loadConfiguration
        // must do that too or store them itself.
        ConfigurationReader::mergeOscHosts (show, s.oscHosts);
        ConfigurationReader::mergeMidiDevices (show, s.midiDevices);
        // Told only when the file carried a device list, and after the merge, so the host sees the
        // merged devices.
        if (show.hasMidiDevices)
            host.midiDevicesChanged();
        ConfigurationReader::mergeMqttBrokers (show, s.mqttBrokers);

        // Must follow the merges, which bring the file's own load messages into the settings
        // lists. Autoload passes false and sends none.
        if (sendLoadMessages)
            host.sendConfigLoadMessages();

        // Set this late because the unload step above still needed the previous file.
        currentConfigFile = file;
        // Corrected media paths alone do not count as a change of the show.
        hasUnsavedChanges = false;

        if (s.preCacheCloudFiles)
        {
            log ("Pre-caching cloud files...");
            const int requested = host.preCacheCloudFiles();
            log (requested > 0 ? "Started download for " + juce::String (requested) + " cloud placeholder file(s)"
                               : juce::String ("No cloud placeholder files found"));
        }

        // Milliseconds become seconds with three decimals: 1534.2 ms is logged as "1.534s". Loads
        // that were refused return earlier and log no time.
        log ("  loadConfiguration() elapsed: "
             + juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 3) + "s");
        return true;
    }

    //==============================================================================
    void ConfigurationFlows::addToRecentConfigs (const juce::String& path)
    {
        // Keeps the list free of duplicates, newest first. Removing the path before inserting it
        // moves a known one to the front: opening c in a, b, c gives c, a, b. The match is
        // case-sensitive, so two spellings of one path count as two entries.
        if (path.isEmpty())
            return;
        auto& recent = host.settings().recentConfigs;
        recent.removeString (path, false);
        recent.insert (0, path);
        // Index 5 is the sixth entry. Adding f to a, b, c, d, e gives six paths, and the last one,
        // e, is dropped. The loop also shortens a longer list that came from the settings.
        while (recent.size() > maxRecentConfigs)
            recent.remove (maxRecentConfigs);
        host.saveSettings();
    }

    void ConfigurationFlows::clearRecentConfigs()
    {
        host.settings().recentConfigs.clear();
        host.saveSettings();
        host.showStatusMessage (getText ("recent_configs_cleared"), statusMs);
        log ("Recent configs list cleared");
    }

    //==============================================================================
    std::vector<std::pair<int, juce::String>> ConfigurationFlows::buildLoadMenu() const
    {
        // The ids are a contract with handleLoadMenuChoice: 1 to n are the recent files, n + 1
        // opens the chooser and n + 2 is the autoload entry. With 3 recent files the ids run 1, 2,
        // 3, 0, 4, 0, 5; with none they are 1, 0, 2. Id 0 with an empty text stands for a
        // separator, so it can't be used for a choice.
        std::vector<std::pair<int, juce::String>> items;
        auto& s = host.settings();
        int n = s.recentConfigs.size();
        for (int i = 0; i < n; ++i)
            items.emplace_back (i + 1, fileNameOfPath (s.recentConfigs[i]));
        if (n > 0)
            items.emplace_back (0, juce::String());
        items.emplace_back (n + 1, "Select config file...");
        items.emplace_back (0, juce::String());

        // An autoload path whose file is gone is offered as "Set", not "Clear".
        // handleLoadMenuChoice repeats this same test, and the two must stay alike or the entry
        // would do something other than its text says.
        auto autoloadFile = MediaPathResolver::toFile (s.autoloadConfig);
        if (autoloadFile != juce::File() && autoloadFile.existsAsFile())
            items.emplace_back (n + 2, "Clear autoload (" + fileNameOfPath (s.autoloadConfig) + ")");
        else
            items.emplace_back (n + 2, "Set autoload from last loaded");
        return items;
    }

    void ConfigurationFlows::showRecentConfigsMenu()
    {
        // The length is taken now and handed to the callback, because the ids in the menu were
        // numbered with it. Reading the length again when the answer arrives could shift the
        // meaning of n + 1 and n + 2.
        auto n = host.settings().recentConfigs.size();
        host.showMenu (buildLoadMenu(), [this, n] (int chosen) { handleLoadMenuChoice (chosen, n); });
    }

    void ConfigurationFlows::handleLoadMenuChoice (int r, int n)
    {
        auto& s = host.settings();
        if (r <= 0)
            return;

        // Both limits count: r <= n tells a file entry from the two commands, and the current size
        // guards the index if the list became shorter while the menu was open. With n = 5 and a
        // list since emptied, choice 3 matches no branch and does nothing.
        if (r <= s.recentConfigs.size() && r <= n)
        {
            auto path = s.recentConfigs[r - 1];
            auto file = MediaPathResolver::toFile (path);
            if (file == juce::File() || ! file.existsAsFile())
            {
                // The entry stays in the list, so a file on a drive that is absent for now can be
                // picked again later.
                host.showStatusMessage ("Config file not found: " + path, statusMs);
                return;
            }
            loadConfigurationWithUnsavedCheck (file.getFullPathName());
            return;
        }

        if (r == n + 1)
        {
            host.chooseFile (ConfigurationHost::Chooser::load, [this] (const juce::File& chosen)
            {
                if (chosen != juce::File())
                    loadConfigurationWithUnsavedCheck (chosen.getFullPathName());
            });
            return;
        }

        if (r == n + 2)
        {
            auto autoloadFile = MediaPathResolver::toFile (s.autoloadConfig);
            if (autoloadFile != juce::File() && autoloadFile.existsAsFile())
            {
                s.autoloadConfig.clear();
                host.saveSettings();
                host.showStatusMessage ("Autoload cleared", statusMs);
            }
            else if (s.recentConfigs.isEmpty())
            {
                host.showStatusMessage ("No recent config to set as autoload", statusMs);
            }
            else
            {
                // The front entry is the path added last, which a save does as well as a load.
                s.autoloadConfig = s.recentConfigs[0];
                host.saveSettings();
                host.showStatusMessage ("Autoload set to: " + fileNameOfPath (s.autoloadConfig), statusMs);
            }
        }
    }

    //==============================================================================
    void ConfigurationFlows::withUnsavedCheck (const juce::String& flow, std::function<void (bool)> then)
    {
        // `then` is told whether the show was saved first. It gets false both when there was
        // nothing to save and when the user chose not to save, so a caller that must tell these
        // apart has to remember the flag itself, as onLoadChooserResult does.
        if (! hasUnsavedChanges)
            then (false);
        else
            askAboutUnsavedChanges (flow, std::move (then));
    }

    void ConfigurationFlows::askAboutUnsavedChanges (const juce::String& flow, std::function<void (bool)> then)
    {
        // flow and then are captured by value because the answer may come after this call has
        // returned. This object must still exist when it does.
        host.askUnsavedChanges ([this, flow, then] (ConfigurationHost::UnsavedChoice choice)
        {
            switch (choice)
            {
                case ConfigurationHost::UnsavedChoice::save:
                    log ("=== onSave callback triggered (" + flow + ") ===");
                    // The continuation runs only after a successful save, possibly after a further
                    // file chooser and overwrite question. If the save fails or is cancelled on
                    // the way, `then` is never called and the show stays.
                    saveThen (flow, [then]
                    {
                        log ("Cleaning up unsaved dialog");
                        then (true);
                        log ("=== onSave callback completed ===");
                    });
                    break;
                case ConfigurationHost::UnsavedChoice::dontSave:
                    log ("=== onDontSave callback triggered (" + flow + ") ===");
                    log ("Cleaning up unsaved dialog");
                    then (false);
                    log ("=== onDontSave callback completed ===");
                    break;
                // Cancelling drops `then` without calling it, so callers must not count on being
                // called back.
                case ConfigurationHost::UnsavedChoice::cancel:
                    break;
            }
        });
    }

    void ConfigurationFlows::saveThen (const juce::String& flow, std::function<void()> then)
    {
        // The flow name is more than log text: "new config" and "load config" are matched exactly
        // here, and any other name is put into the general sentence as it is.
        const auto savedLine = flow == "new config" ? juce::String ("Configuration saved before creating new config")
                             : flow == "load config" ? juce::String ("Configuration saved before loading new config")
                                                     : "Configuration saved before " + flow;
        // Only asks whether a file is known, not whether it still exists: if it was deleted
        // meanwhile, the save tries to write it again under the same path. onSaveClicked opens the
        // chooser in that case.
        if (currentConfigFile != juce::File())
        {
            log ("Saving current config: " + currentConfigFile.getFullPathName());
            if (! saveConfiguration (currentConfigFile))
            {
                // The changes stay in memory and the show is not replaced.
                log ("ERROR: Save failed - keeping the current show");
                return;
            }
            log (savedLine);
            host.showStatusMessage (getText ("config_saved"), statusMs);
            then();
            return;
        }

        // No file yet: ask where to save instead of dropping the changes.
        log ("No current config file to save");
        host.chooseFile (ConfigurationHost::Chooser::saveAs, [this, then, savedLine] (const juce::File& chosen)
        {
            if (chosen == juce::File())
                return;   // cancelled: nothing saved, nothing replaced
            saveToChosen (chosen, [then, savedLine]
            {
                log (savedLine);
                then();
            });
        });
    }

    void ConfigurationFlows::saveToChosen (const juce::File& chosenName, std::function<void()> then, bool askBeforeReplacing)
    {
        const auto chosen = withJsonExtension (chosenName);
        // The write is packed into a lambda holding its own copies, so the same steps can run at
        // once or later from the answer to the overwrite question. A failed write ends here
        // without `then`, as saveConfiguration has already shown the error.
        auto save = [this, chosen, then]
        {
            if (! saveConfiguration (chosen))
                return;
            host.showStatusMessage (getText ("status_config_saved_to") + ": " + chosen.getFullPathName(), statusMs);
            // An empty function is allowed and means that nothing follows the save, as when
            // onSaveClicked passes {}.
            if (then)
                then();
        };

        // The chooser's answer was about the name as typed; a file that only the added extension
        // names was never shown to the user, so it is asked about in any case.
        if (chosen.exists() && (askBeforeReplacing || chosen != chosenName))
        {
            host.askOverwrite (chosen.getFileName(), [save] (bool ok)
            {
                if (ok)
                    save();
            });
            return;
        }
        save();
    }

    void ConfigurationFlows::loadAndReport (const juce::String& path, const juce::String& statusKey, bool afterQuestion, bool saved)
    {
        // afterQuestion affects only the log lines; loading, status and recent list are the same
        // either way. `saved` is read only when afterQuestion is true.
        if (afterQuestion)
            log ((saved ? "Loading new configuration: " : "Loading configuration without saving: ") + path);

        auto file = MediaPathResolver::toFile (path);
        if (loadConfiguration (file, true))
        {
            // loadConfiguration has already logged the reason of a failure, so a direct load adds
            // nothing here and also leaves the recent list alone.
            if (afterQuestion)
                log ("Config loaded successfully");
            host.showStatusMessage (getText (statusKey) + ": " + path, statusMs);
            addToRecentConfigs (path);
        }
        else if (afterQuestion)
        {
            log ("Config load failed");
        }
    }

    void ConfigurationFlows::loadConfigurationWithUnsavedCheck (const juce::String& path)
    {
        log ("=== loadConfigurationWithUnsavedCheck called ===");
        log ("hasUnsavedChanges: " + trueFalse (hasUnsavedChanges));
        log ("unsavedChanges flag: " + trueFalse (hasUnsavedChanges));
        if (! hasUnsavedChanges)
        {
            log ("No unsaved changes detected, loading directly");
            loadAndReport (path, "status_loaded", false);
            return;
        }
        log ("Showing unsaved changes dialog");
        // The path is copied into the callback, which may run after the caller's string is gone.
        askAboutUnsavedChanges ("load config", [this, path] (bool saved) { loadAndReport (path, "status_loaded", true, saved); });
    }

    void ConfigurationFlows::newConfigurationWithUnsavedCheck()
    {
        if (! hasUnsavedChanges)
        {
            log ("No unsaved changes detected, creating new config directly");
            resetToNewShow();
            return;
        }
        log ("Unsaved changes detected, showing dialog before creating new config");
        // The text passed on also switches on the step-by-step log of resetToNewShow; the direct
        // path above names no text of its own.
        askAboutUnsavedChanges ("new config", [this] (bool saved)
        {
            resetToNewShow (saved ? "Creating new configuration - stopping all songs"
                                  : "Creating new configuration without saving - stopping all songs");
        });
    }

    void ConfigurationFlows::resetToNewShow (const juce::String& firstLine)
    {
        // An empty first line silences the lines written through `step`, but setUnsavedChanges
        // still logs its own.
        const bool trail = firstLine.isNotEmpty();
        auto step = [trail] (const juce::String& line) { if (trail) log (line); };

        // Scenes that run keep running; no unload messages go out for the show that is dropped.
        step (firstLine);
        // Songs are stopped before the pages they belong to are removed.
        host.stopAllSongs();
        step ("Clearing tabs");
        host.clearTabs();
        step ("Clearing pages");
        host.removeAllPages();
        step ("Resetting current config file");
        // Forgetting the file makes the next save ask for a name; otherwise the empty show would
        // be written over the one just closed.
        currentConfigFile = juce::File();
        step ("Creating page 1");
        host.addNewPage (6, 6, "Page 1");
        step ("Creating page 2");
        host.addNewPage (6, 6, "Page 2");
        step ("Setting current tab");
        host.selectPage (0);
        step ("Setting unsaved changes to false");
        // Comes after the pages are made, so that a change mark set while making them does not
        // remain and the new show can be replaced without a question.
        setUnsavedChanges (false);
        step ("Setting status message");
        host.showStatusMessage (getText ("status_created_default_page"), statusMs);
    }

    //==============================================================================
    void ConfigurationFlows::onSaveClicked()
    {
        // A known file that still exists is written straight away with no overwrite question. If
        // it was never set or has been deleted, the chooser below asks for a place.
        if (currentConfigFile != juce::File() && currentConfigFile.existsAsFile())
        {
            if (saveConfiguration (currentConfigFile))
                host.showStatusMessage (getText ("status_config_saved_to") + ": " + currentConfigFile.getFullPathName(), statusMs);
            return;
        }

        host.chooseFile (ConfigurationHost::Chooser::save, [this] (const juce::File& chosen)
        {
            // false leaves out the question for a name taken exactly as chosen; a name completed
            // with ".json" is still asked about if that file exists.
            if (chosen != juce::File())
                saveToChosen (chosen, {}, false);
        });
    }

    void ConfigurationFlows::saveAs()
    {
        host.chooseFile (ConfigurationHost::Chooser::saveAs, [this] (const juce::File& chosen)
        {
            onSaveAsChooserResult (chosen);
        });
    }

    void ConfigurationFlows::onSaveAsChooserResult (const juce::File& chosen)
    {
        if (chosen == juce::File())
            return;
        saveToChosen (chosen);
    }

    void ConfigurationFlows::loadFromMenu()
    {
        host.chooseFile (ConfigurationHost::Chooser::load, [this] (const juce::File& chosen)
        {
            onLoadChooserResult (chosen);
        });
    }

    void ConfigurationFlows::onLoadChooserResult (const juce::File& chosen)
    {
        if (chosen == juce::File())
            return;
        auto path = chosen.getFullPathName();
        // `asked` is copied before withUnsavedCheck runs, because a successful save clears
        // hasUnsavedChanges before the callback is reached. Reading the flag inside the callback
        // would give false and the log lines for the answered question would be missing.
        withUnsavedCheck ("load config", [this, path, asked = hasUnsavedChanges] (bool saved)
        {
            loadAndReport (path, "status_config_loaded_from", asked, saved);
        });
    }

    // Loads without asking about unsaved edits, so it belongs where there are none to lose.
    // Returns false when no autoload file is set, when it no longer exists, or when the load is
    // refused; the recent list is then unchanged.
    bool ConfigurationFlows::autoload()
    {
        auto file = MediaPathResolver::toFile (host.settings().autoloadConfig);
        if (file == juce::File() || ! file.existsAsFile())
            return false;
        if (! loadConfiguration (file, false))
            return false;
        addToRecentConfigs (file.getFullPathName());
        return true;
    }

    //==============================================================================
    juce::File ConfigurationFlows::defaultCloseSaveFile()
    {
        // A fixed name, so a show without a file of its own replaces whatever an earlier close
        // left there.
        return zentrel::app::paths::publicDocumentsFolder().getChildFile ("Zentrel").getChildFile ("default_config.json");
    }

    // Saves whether or not there are unsaved changes, and without any question. A false result
    // tells the caller not to close, since the show exists only in memory.
    bool ConfigurationFlows::saveOnClose()
    {
        // When the fallback is used, saveConfiguration also makes it the current file and puts it
        // at the front of the recent list.
        auto target = currentConfigFile != juce::File() && currentConfigFile.existsAsFile()
                          ? currentConfigFile : defaultCloseSaveFile();
        if (! saveConfiguration (target))
        {
            log ("ERROR: Show not saved on closing - the window stays open");
            return false;
        }
        setUnsavedChanges (false);
        return true;
    }
}

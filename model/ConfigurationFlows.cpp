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
            if (chosen == juce::File() || chosen.getFileExtension().isNotEmpty() || chosen.exists())
                return chosen;
            return chosen.withFileExtension ("json");
        }
    }

    ConfigurationFlows::ConfigurationFlows (ConfigurationHost& h) : host (h) {}

    void ConfigurationFlows::setUnsavedChanges (bool changed)
    {
        hasUnsavedChanges = changed;
        log ("setUnsavedChanges: " + trueFalse (changed));
    }

    //==============================================================================
    bool ConfigurationFlows::saveConfiguration (const juce::File& file)
    {
        auto& s = host.settings();
        auto result = ConfigurationWriter::saveConfiguration (file, host.currentShow(),
                                                              s.oscHosts, s.midiDevices, s.mqttBrokers);
        if (result.failed())
        {
            // The old file is untouched and the show still counts as unsaved.
            host.showStatusMessage ("ERROR: Configuration not saved: " + result.getErrorMessage(), errorStatusMs);
            return false;
        }

        currentConfigFile = file;
        hasUnsavedChanges = false;
        addToRecentConfigs (file.getFullPathName());
        return true;
    }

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

        // Everything is read and checked before the running show is touched.
        auto result = ConfigurationReader::readFile (file, [this]
        {
            host.showStatusMessage (getText ("status_searching_files"), statusMs);
        });
        if (! result.ok)
        {
            host.showStatusMessage ("Configuration not loaded: " + result.error, errorStatusMs);
            return false;
        }

        log ("Stopping audio transport...");
        host.stopAllSongs();
        log ("Audio transport stopped");

        if (currentConfigFile != juce::File() && currentConfigFile.existsAsFile())
        {
            log ("Sending config unload messages...");
            host.sendConfigUnloadMessages();
        }

        log ("Hiding existing page buttons...");
        if (result.show.pages.empty())
            log ("No pages loaded - creating default page");
        host.replaceShow (result.show);
        log ("Tabs and pages cleared");
        if (! result.show.pages.empty())
        {
            log ("Saved page index: " + juce::String (result.show.currentPage));
            if (! juce::isPositiveAndBelow (result.show.currentPage, (int) result.show.pages.size()))
                log ("Invalid saved page index, switching to page 0");
            host.showStatusMessage ("Configuration loaded: " + juce::String ((int) result.show.pages.size()) + " pages", statusMs);
        }

        log ("=== LOAD CONFIGURATION COMPLETE ===");
        log ("Configuration loaded from: " + file.getFullPathName());

        auto& s = host.settings();
        ConfigurationReader::mergeConfigMessages (result.show, s.oscHosts, s.midiDevices, s.mqttBrokers);
        if (result.show.hasMidiDevices)
            host.midiDevicesChanged();

        if (sendLoadMessages)
            host.sendConfigLoadMessages();

        currentConfigFile = file;
        // Corrected media paths alone do not count as a change of the show.
        hasUnsavedChanges = false;

        if (s.preCacheCloudFiles)
        {
            log ("Pre-caching cloud files...");
            host.preCacheCloudFiles();
        }

        log ("  loadConfiguration() elapsed: "
             + juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 3) + "s");
        return true;
    }

    //==============================================================================
    void ConfigurationFlows::addToRecentConfigs (const juce::String& path)
    {
        if (path.isEmpty())
            return;
        auto& recent = host.settings().recentConfigs;
        recent.removeString (path, false);
        recent.insert (0, path);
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
        std::vector<std::pair<int, juce::String>> items;
        auto& s = host.settings();
        int n = s.recentConfigs.size();
        for (int i = 0; i < n; ++i)
            items.emplace_back (i + 1, fileNameOfPath (s.recentConfigs[i]));
        if (n > 0)
            items.emplace_back (0, juce::String());
        items.emplace_back (n + 1, "Select config file...");
        items.emplace_back (0, juce::String());

        auto autoloadFile = MediaPathResolver::toFile (s.autoloadConfig);
        if (autoloadFile != juce::File() && autoloadFile.existsAsFile())
            items.emplace_back (n + 2, "Clear autoload (" + fileNameOfPath (s.autoloadConfig) + ")");
        else
            items.emplace_back (n + 2, "Set autoload from last loaded");
        return items;
    }

    void ConfigurationFlows::showRecentConfigsMenu()
    {
        auto n = host.settings().recentConfigs.size();
        host.showMenu (buildLoadMenu(), [this, n] (int chosen) { handleLoadMenuChoice (chosen, n); });
    }

    void ConfigurationFlows::handleLoadMenuChoice (int r, int n)
    {
        auto& s = host.settings();
        if (r <= 0)
            return;

        if (r <= s.recentConfigs.size() && r <= n)
        {
            auto path = s.recentConfigs[r - 1];
            auto file = MediaPathResolver::toFile (path);
            if (file == juce::File() || ! file.existsAsFile())
            {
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
                s.autoloadConfig = s.recentConfigs[0];
                host.saveSettings();
                host.showStatusMessage ("Autoload set to: " + fileNameOfPath (s.autoloadConfig), statusMs);
            }
        }
    }

    //==============================================================================
    void ConfigurationFlows::withUnsavedCheck (const juce::String& flow, std::function<void()> then)
    {
        if (! hasUnsavedChanges)
        {
            then();
            return;
        }

        log ("Showing unsaved changes dialog");
        host.askUnsavedChanges ([this, flow, then] (ConfigurationHost::UnsavedChoice choice)
        {
            switch (choice)
            {
                case ConfigurationHost::UnsavedChoice::save:
                    log ("=== onSave callback triggered (" + flow + ") ===");
                    saveThen (flow, then);
                    break;
                case ConfigurationHost::UnsavedChoice::dontSave:
                    log ("=== onDontSave callback triggered (" + flow + ") ===");
                    then();
                    break;
                case ConfigurationHost::UnsavedChoice::cancel:
                    break;
            }
        });
    }

    void ConfigurationFlows::saveThen (const juce::String& flow, std::function<void()> then)
    {
        if (currentConfigFile != juce::File())
        {
            log ("Saving current config: " + currentConfigFile.getFullPathName());
            if (! saveConfiguration (currentConfigFile))
            {
                // The changes stay in memory and the show is not replaced.
                log ("ERROR: Save failed - keeping the current show");
                return;
            }
            log (flow == "new config" ? "Configuration saved before creating new config"
                 : flow == "load config" ? "Configuration saved before loading new config"
                                         : "Configuration saved before " + flow);
            host.showStatusMessage (getText ("config_saved"), statusMs);
            then();
            return;
        }

        // No file yet: ask where to save instead of dropping the changes.
        log ("No current config file to save - choosing a file");
        host.chooseFile (ConfigurationHost::Chooser::saveAs, [this, then] (const juce::File& chosen)
        {
            if (chosen == juce::File())
                return;   // cancelled: nothing saved, nothing replaced
            saveToChosen (chosen, then);
        });
    }

    void ConfigurationFlows::saveToChosen (const juce::File& chosenName, std::function<void()> then, bool askBeforeReplacing)
    {
        const auto chosen = withJsonExtension (chosenName);
        auto save = [this, chosen, then]
        {
            if (! saveConfiguration (chosen))
                return;
            host.showStatusMessage (getText ("status_config_saved_to") + ": " + chosen.getFullPathName(), statusMs);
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

    void ConfigurationFlows::loadAndReport (const juce::String& path, const juce::String& statusKey)
    {
        auto file = MediaPathResolver::toFile (path);
        if (loadConfiguration (file, true))
        {
            host.showStatusMessage (getText (statusKey) + ": " + path, statusMs);
            addToRecentConfigs (path);
        }
        else
        {
            log ("Config load failed");
        }
    }

    void ConfigurationFlows::loadConfigurationWithUnsavedCheck (const juce::String& path)
    {
        log ("=== loadConfigurationWithUnsavedCheck called ===");
        log ("hasUnsavedChanges: " + trueFalse (hasUnsavedChanges));
        if (! hasUnsavedChanges)
            log ("No unsaved changes detected, loading directly");
        withUnsavedCheck ("load config", [this, path] { loadAndReport (path, "status_loaded"); });
    }

    void ConfigurationFlows::newConfigurationWithUnsavedCheck()
    {
        if (hasUnsavedChanges)
            log ("Unsaved changes detected, showing dialog before creating new config");
        else
            log ("No unsaved changes detected, creating new config directly");
        withUnsavedCheck ("new config", [this] { resetToNewShow(); });
    }

    void ConfigurationFlows::resetToNewShow()
    {
        host.stopAllSongs();
        host.resetToNewShow();
        currentConfigFile = juce::File();
        setUnsavedChanges (false);
        host.showStatusMessage (getText ("status_created_default_page"), statusMs);
    }

    //==============================================================================
    void ConfigurationFlows::onSaveClicked()
    {
        if (currentConfigFile != juce::File() && currentConfigFile.existsAsFile())
        {
            if (saveConfiguration (currentConfigFile))
                host.showStatusMessage (getText ("status_config_saved_to") + ": " + currentConfigFile.getFullPathName(), statusMs);
            return;
        }

        host.chooseFile (ConfigurationHost::Chooser::save, [this] (const juce::File& chosen)
        {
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
        withUnsavedCheck ("load config", [this, path] { loadAndReport (path, "status_config_loaded_from"); });
    }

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
        return zentrel::app::paths::publicDocumentsFolder().getChildFile ("Zentrel").getChildFile ("default_config.json");
    }

    bool ConfigurationFlows::saveOnClose()
    {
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

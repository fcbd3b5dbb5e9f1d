#include "ui/main/MainComponent.h"
#include "ui/main/FileChoosers.h"
#include "ui/exchange/ExchangeFiles.h"
#include "ui/exchange/ImportExportDialog.h"

#include "app/Paths.h"
#include "app/Texts.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::ui::exchange;

    // The import/export dialog works on the show file, never on the running show: it gets the file's
    // content, and what it applies to the show is written to that file and loaded from it again.

    // The roads of the dialog into the main component's show (a part of the main component).
    struct MainComponent::ExchangeRoads
    {
        using ApplyResult = ImportExportDialog::ApplyResult;

        // Why the show would not take changes from its file now: the text for the dialog and the
        // line for the log; an empty text when it would.
        struct Refusal
        {
            juce::String text, logLine;
        };

        static Refusal refusal (MainComponent& mc, bool fromFile, const juce::File& file)
        {
            // Nothing written without a file; the dialog says so instead of "Ready", which would
            // report the changes as saved.
            if (file == juce::File() || mc.currentConfigFile != file || ! file.existsAsFile())
                return { getText ("import_export_no_show_file"), "  ERROR: Config file does not exist" };
            // The dialog shows the live pages only when the show's file could not be read; that
            // picture lacks content the file may hold, so it never replaces the file.
            if (! fromFile)
                return { getText ("import_export_no_show_file"), "  ERROR: The show has no readable configuration file - nothing written" };

            // The show is taken from the file the moment the file is written, and a load is refused
            // while anything plays. A file that the show could not be taken from would hold what the
            // show lacks, and the next save of the show would write over it: so nothing is written
            // then, and the dialog keeps the changes for a try once playback has stopped.
            if (mc.isPlaybackActive())
                return { getText ("import_export_reload_refused"), "  ERROR: Playback active - the show cannot be reloaded, nothing written" };
            return {};
        }

        // A refused apply writes nothing: the log says so, and why, instead of reporting it received.
        static void logRefusal (MainComponent& mc, const Refusal& no)
        {
            mc.logMessage ("onApply refused - nothing written");
            mc.logMessage (no.logLine);
        }

        // An apply that goes ahead: what it was given.
        static void logReceived (MainComponent& mc, const juce::var& configuration)
        {
            mc.logMessage ("onApply callback received");
            if (auto* pages = configuration.getProperty ("pages", {}).getArray(); pages != nullptr && ! pages->isEmpty())
                if (auto* slots = pages->getReference (0).getProperty ("slots", {}).getArray(); slots != nullptr && ! slots->isEmpty())
                {
                    const auto& slot = slots->getReference (0);
                    mc.logMessage ("  DEBUG: Page 0, Slot 0 - hasFile=" + juce::String ((bool) slot.getProperty ("hasFile", true) ? "true" : "false")
                                   + ", filePath=" + slot.getProperty ("filePath", {}).toString());
                }
        }

        // The dialog's question before it writes anything: whether the show would take this
        // configuration now, asked of everything that is known before a write, so that a refusal
        // writes neither file and nothing has to be put back. A refusal is logged as the apply
        // logs one; a yes logs nothing (the apply that follows does).
        static juce::String checkApply (MainComponent& mc, const juce::var& configuration, bool fromFile, const juce::File& file)
        {
            auto no = refusal (mc, fromFile, file);
            // The reader's own check of the text that would be written: what the show could not be
            // loaded from is not written.
            if (no.text.isEmpty())
                if (auto why = zentrel::model::ConfigurationReader::refusalOfFileText (zentrel::ui::exchange::toFileText (configuration)); why.isNotEmpty())
                    no = { getText ("import_export_reload_failed"),
                           "  ERROR: The show could not be loaded from the changed config (" + why + ") - nothing written" };
            if (no.text.isEmpty())
                return {};
            logRefusal (mc, no);
            return no.text;
        }

        // Writes the configuration to the show's file and loads the show from it. The dialog has
        // asked `checkApply` a moment before; the answers that can change are asked again here.
        static ApplyResult applyToShow (MainComponent& mc, const juce::var& configuration, bool fromFile, const juce::File& file)
        {
            if (auto no = refusal (mc, fromFile, file); no.text.isNotEmpty())
            {
                logRefusal (mc, no);
                return { false, no.text };
            }
            logReceived (mc, configuration);

            mc.logMessage ("  Generating JSON string from modified config...");
            // Its size as the writer gives it, before the pass that makes every line end CR LF.
            const auto text = zentrel::ui::exchange::toJsonText (configuration);
            mc.logMessage ("  Config size: " + juce::String (text.length()) + " characters");
            mc.logMessage ("  Writing to file: " + file.getFullPathName());
            // The file as it was, to be put back when the show cannot be loaded from the new one.
            KeptFile asItWas;
            auto written = asItWas.keep (file);
            if (written.wasOk())
                written = zentrel::ui::exchange::writeConfigurationText (file, text);
            if (written.failed())
            {
                mc.logMessage ("  ERROR: Failed to write file");
                mc.logMessage ("    Reason: " + written.getErrorMessage());
                juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                                  .withIconType (juce::MessageBoxIconType::WarningIcon)
                                                  .withTitle (getText ("error"))
                                                  .withMessage (getText ("config_save_failed"))
                                                  .withButton (getText ("ok")),
                                              nullptr);
                return { false, getText ("error") + ": " + getText ("config_save_failed") + " ("
                                + written.getErrorMessage().replace (file.getFullPathName(), file.getFileName()) + ")" };
            }

            mc.logMessage ("  File written successfully, reloading config...");
            if (! mc.loadConfiguration (file, false))
            {
                // The reader refused what was written after all (the load has logged why) and the
                // show is as it was: the file goes back to match it, and the dialog puts the other
                // file back too.
                auto restored = asItWas.restore();
                mc.logMessage ("  ERROR: Config not reloaded - "
                               + (restored.wasOk() ? juce::String ("the file was put back as it was")
                                                   : "the file could not be put back: " + restored.getErrorMessage()));
                return { false, getText ("import_export_reload_failed") };
            }
            mc.setUnsavedChanges (false);
            mc.logMessage ("  Config reloaded");
            return { true, {} };
        }

        static void openExchangeDialog (MainComponent& mc)
        {
            if (! mc.engine.isPlayingListEmpty())
            {
                mc.showStatusMessage (getText ("import_export_stop_playback"), 3000);
                return;
            }

            const auto file = mc.currentConfigFile;
            juce::var configuration;
            bool fromFile = false;
            if (file != juce::File() && file.existsAsFile())
            {
                auto loaded = zentrel::ui::exchange::readConfigurationFile (file);
                if (loaded.ok)
                {
                    configuration = loaded.configuration;
                    fromFile = true;
                }
            }
            if (! fromFile)
            {
                // The live pages in the file format, so that they can at least be copied out.
                auto& s = mc.settingsValues;
                const auto target = file != juce::File() ? file : zentrel::app::paths::documentsFolder().getChildFile ("show.json");
                configuration = zentrel::model::ConfigurationWriter::buildDocument (mc.currentShow(), target, s.oscHosts, s.midiDevices, s.mqttBrokers);
            }

            ImportExportDialog::Context context;
            juce::Component::SafePointer<MainComponent> self (&mc);
            context.chooseFile = [self] (const juce::String& title, std::function<void (const juce::File&)> onChosen)
            {
                if (self != nullptr)
                    self->launchFileChooser ({ title, zentrel::app::paths::documentsFolder(), "*.json", FileChoosers::Mode::openFile },
                                             std::move (onChosen));
            };

            auto dialog = std::make_unique<ImportExportDialog> (std::move (context));
            auto* raw = dialog.get();
            // The whole window as it is now; a later resize leaves the dialog where it is.
            dialog->setBounds (mc.getLocalBounds());
            // The show's file is named even when it could not be read (its pages then come from the
            // show in memory); applying to it is refused all the same.
            dialog->setCurrentConfiguration (configuration, file);
            dialog->checkApply = [self, fromFile, file] (const juce::var& changed) -> juce::String
            {
                if (auto* m = self.getComponent())
                    return checkApply (*m, changed, fromFile, file);
                return getText ("import_export_no_show_file");
            };
            dialog->onApply = [self, fromFile, file] (const juce::var& changed) -> ApplyResult
            {
                if (auto* m = self.getComponent())
                    return applyToShow (*m, changed, fromFile, file);
                return {};
            };
            dialog->onClose = [self, raw]
            {
                // Called from the dialog's own button: it goes once that handler has returned.
                juce::MessageManager::callAsync ([self, raw]
                {
                    if (auto* m = self.getComponent(); m != nullptr && m->dialogs.isShowing (raw))
                        m->closeDialog();
                });
            };
            mc.dialogs.show (std::move (dialog), [] (juce::Rectangle<int>, juce::Rectangle<int> own) { return own; });
            raw->grabKeyboardFocus();
        }
    };

    void MainComponent::showImportExportDialog()
    {
        if (! engine.isPlayingListEmpty())
        {
            showStatusMessage (getText ("import_export_stop_playback"), 3000);
            return;
        }

        // Applying to the show reloads it from its file: changes not yet saved are asked about
        // first, as on every road that replaces the show.
        if (! hasUnsavedChanges)
        {
            ExchangeRoads::openExchangeDialog (*this);
            return;
        }

        auto prompt = std::make_unique<UnsavedChangesDialog> (getText ("unsaved_title"), getText ("import_export_unsaved_show_message"));
        auto answer = [this] (int choice)
        {
            closeDialogThen ([choice] (MainComponent& mc)
            {
                juce::Component::SafePointer<MainComponent> self (&mc);
                if (choice == 0)
                    mc.flows.saveChangesThen ("opening import/export", [self] { if (auto* m = self.getComponent()) ExchangeRoads::openExchangeDialog (*m); });
                else if (choice == 1)
                    ExchangeRoads::openExchangeDialog (mc);
            });
        };
        prompt->onSave = [answer] { answer (0); };
        prompt->onDontSave = [answer] { answer (1); };
        prompt->onCancel = [answer] { answer (2); };
        showDialog (std::move (prompt));
    }
}

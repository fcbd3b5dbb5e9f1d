#include <gtest/gtest.h>
#include "MainComponentAccess.h"
#include "ExchangeTestSupport.h"

#include "TestSupport.h"
#include "../ui_main/MainComponentFixture.h"
#include "../model/ModelTestSupport.h"

#include "ui/exchange/ExchangeFiles.h"
#include "ui/exchange/ImportExportDialog.h"
#include "app/ConfirmDialogs.h"
#include "app/Texts.h"
#include "ui/slot_editor/SlotEditDialog.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;
using namespace zentrel::ui::exchange;

using zentrel::ui::exchange::Pane;
using zentrel::ui::exchange::readConfigurationFile;
using zentrel::test::deliverPostedMessages;
using zentrel::test::waitUntil;

namespace
{
    struct ImportExportMainTest : public zentrel::test::MainComponentFixture
    {
        // The open show: two default pages, slot 0 of page 0 plays `tones[0]`, saved to
        // current.json. The other file: one 2 x 2 page "Other" whose slot 0 plays `tones[1]`.
        MainComponent& makeShows (bool takesOsc = false)
        {
            component.reset();   // one show at a time, as in the program
            if (takesOsc)
            {
                // OSC in on a port the system picks; nothing sent back.
                auto values = remoteControlSettings (0);
                values.oscSendEnabled = false;
                writeSettings (values);
            }
            for (int k = 0; k < 2; ++k)
            {
                tones[k] = temp.file ("media/tone" + juce::String (k) + ".wav");
                tones[k].getParentDirectory().createDirectory();
                EXPECT_TRUE (zentrel::test::makeToneFile (tones[k], 20.0, 440.0 + 220.0 * k));
            }
            auto& mc = make();
            parts (mc).pages[0]->buttons[0]->setFilePath (tones[0].getFullPathName());
            currentFile = temp.file ("shows/current.json");
            currentFile.getParentDirectory().createDirectory();
            EXPECT_TRUE (mc.saveConfiguration (currentFile));

            zentrel::model::ShowDocument other;
            other.pages.push_back (PageData::make (2, 2, "Other", 0xff3366ccu));
            other.pages[0].slots[0].filePath = tones[1].getFullPathName();
            otherFile = temp.file ("elsewhere/other.json");
            otherFile.getParentDirectory().createDirectory();
            EXPECT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (otherFile, other, {}, {}, {}).wasOk());
            return mc;
        }

        ImportExportDialog* dialogOf (MainComponent& mc) { return dynamic_cast<ImportExportDialog*> (parts (mc).dialogs.getDialog()); }

        // Opens the dialog with `other` as the other file, in slots mode.
        ImportExportDialog* openWithOther (MainComponent& mc, const juce::File& other)
        {
            mc.showImportExportDialog();
            auto* dialog = dialogOf (mc);
            if (dialog != nullptr)
            {
                dialog->loadOtherConfiguration (other);
                dialog->toggleMode();
            }
            return dialog;
        }

        // Cuts slot `from` of the first page of one pane and pastes it into slot `to` of the first
        // page of the other pane.
        static void moveSlot (ImportExportDialog& dialog, Pane source, int from, int to)
        {
            auto& model = dialog.getModel();
            auto& sourcePane = model.pane (source);
            auto& targetPane = model.pane (source == Pane::current ? Pane::other : Pane::current);
            sourcePane.selectedSlots = { { 0, from } };
            dialog.cutSelection();
            sourcePane.selectedSlots.clear();
            targetPane.selectedSlots = { { 0, to } };
            dialog.paste();
        }

        // Opens the dialog and moves the other file's slot 0 into the show's slot 1, staged.
        ImportExportDialog* moveSlotIn (MainComponent& mc)
        {
            auto* dialog = openWithOther (mc, otherFile);
            if (dialog != nullptr)
            {
                moveSlot (*dialog, Pane::other, 0, 1);
                EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);
            }
            return dialog;
        }

        // A remote command starts the show's slot 0 while the dialog is open, as a controller
        // on the network sends it.
        void startSlotOverOsc (MainComponent& mc)
        {
            juce::OSCSender sender;
            ASSERT_TRUE (sender.connect ("127.0.0.1", parts (mc).oscController->getBoundReceivePort()));
            ASSERT_TRUE (sender.send ("/zentrel/play/0/0/0"));
            ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).engine.isPlayingListEmpty(); }, 5000));
        }

        void stopPlayback (MainComponent& mc)
        {
            mc.stopAllSongs();
            ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 5000));
        }

        // How many slots of the file play `media`.
        static int slotsPlaying (const juce::File& file, const juce::File& media)
        {
            int n = 0;
            const auto configuration = readConfigurationFile (file).configuration;
            if (auto* pages = configuration.getProperty ("pages", {}).getArray())
                for (auto& page : *pages)
                    if (auto* slots = page.getProperty ("slots", {}).getArray())
                        for (auto& slot : *slots)
                            n += slot.getProperty ("filePath", {}).toString() == media.getFullPathName() ? 1 : 0;
            return n;
        }

        juce::File tones[2], currentFile, otherFile;
    };
}

TEST_F (ImportExportMainTest, ASlotMovedFromTheOtherFileReloadsIntoTheShowWithItsMedia)
{
    auto& mc = makeShows();
    auto* dialog = moveSlotIn (mc);
    ASSERT_NE (nullptr, dialog);
    EXPECT_EQ (mc.getLocalBounds(), dialog->getBounds());
    ASSERT_TRUE (dialog->applyAndSave());

    // The show was reloaded from its file: the slot is there and finds its file.
    auto* moved = parts (mc).pages[0]->buttons[1];
    EXPECT_EQ (tones[1].getFullPathName(), moved->data.filePath);
    EXPECT_FALSE (moved->data.missingFile);
    EXPECT_EQ (tones[0].getFullPathName(), parts (mc).pages[0]->buttons[0]->data.filePath) << "nothing else changed";
    EXPECT_EQ (2, parts (mc).pages.size());
    EXPECT_FALSE (parts (mc).hasUnsavedChanges);
    EXPECT_TRUE (logLines().contains ("  Config reloaded"));

    // The other file lost its slot and nothing else.
    auto other = readConfigurationFile (otherFile).configuration;
    EXPECT_FALSE ((bool) other["pages"][0]["slots"][0]["hasFile"]);
    EXPECT_EQ ("Other", other["pages"][0]["name"].toString());

    // Closing from its own button goes once the handler has returned.
    dialog->buttonClicked (&dialog->getCloseButton());
    EXPECT_NE (nullptr, parts (mc).dialogs.getDialog());
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (nullptr, parts (mc).dialogs.getDialog());
    EXPECT_EQ (nullptr, parts (mc).dialogs.getOverlay());
}

TEST_F (ImportExportMainTest, UnsavedChangesOfTheShowAreAskedAboutBeforeItOpens)
{
    auto& mc = makeShows();
    parts (mc).pages[0]->buttons[2]->setFilePath (tones[1].getFullPathName());
    mc.setUnsavedChanges (true);

    mc.showImportExportDialog();
    auto* prompt = dynamic_cast<UnsavedChangesDialog*> (parts (mc).dialogs.getDialog());
    ASSERT_NE (nullptr, prompt);
    prompt->onCancel();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (nullptr, parts (mc).dialogs.getDialog()) << "cancelled: nothing opens";
    EXPECT_TRUE (parts (mc).hasUnsavedChanges);

    mc.showImportExportDialog();
    prompt = dynamic_cast<UnsavedChangesDialog*> (parts (mc).dialogs.getDialog());
    ASSERT_NE (nullptr, prompt);
    prompt->onSave();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (parts (mc).hasUnsavedChanges);
    auto* dialog = dialogOf (mc);
    ASSERT_NE (nullptr, dialog);
    // The dialog works on the file that now holds the change.
    const auto& current = dialog->getModel().current.configuration;
    EXPECT_EQ (tones[1].getFullPathName(), current["pages"][0]["slots"][2]["filePath"].toString());
}

TEST_F (ImportExportMainTest, AShowWithoutAReadableFileIsNeverWrittenOverIt)
{
    auto& mc = makeShows();
    currentFile.replaceWithText ("{ \"pages\": [ damaged");
    mc.showImportExportDialog();
    auto* dialog = dialogOf (mc);
    ASSERT_NE (nullptr, dialog);

    // The file is named all the same, and it cannot be chosen as the other file.
    bool named = false;
    for (auto* child : dialog->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == "current.json")
            named = l->isVisible();
    EXPECT_TRUE (named) << "the current file's label names the show file";
    dialog->loadOtherConfiguration (currentFile);
    EXPECT_EQ (juce::File(), dialog->getOtherFile());

    // The live pages are shown (so they can be copied out), in the file's own form.
    const auto& current = dialog->getModel().current.configuration;
    EXPECT_EQ (2, current["pages"].getArray()->size());
    EXPECT_TRUE ((bool) current["pages"][0]["slots"][0]["hasFile"]);

    dialog->getModel().current.selectedPages = { 1 };
    dialog->deleteSelectedPages (Pane::current);
    EXPECT_FALSE (dialog->applyAndSave());
    EXPECT_EQ (getText ("import_export_no_show_file"), dialog->getStatusText());
    EXPECT_EQ ("{ \"pages\": [ damaged", currentFile.loadFileAsString());
    EXPECT_EQ (2, parts (mc).pages.size());
    EXPECT_TRUE (dialog->hasStagedChanges());
}

// The show is taken from its file as soon as the file is written, which cannot be while a cue
// plays: then neither file is written (not even written and put back), the dialog says why in the
// window's language and keeps the move, and the same Apply & Save lands it once playback has
// stopped.
TEST_F (ImportExportMainTest, AMoveIntoTheShowWaitsUntilNothingPlays)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    juce::StringArray texts;
    for (int language : { 0, 1 })
    {
        SCOPED_TRACE (language == 0 ? "English" : "Swedish");
        auto& mc = makeShows (true);
        languageFlag = language;
        auto* dialog = moveSlotIn (mc);
        ASSERT_NE (nullptr, dialog);
        const auto showBefore = currentFile.loadFileAsString(), otherBefore = otherFile.loadFileAsString();
        startSlotOverOsc (mc);

        zentrel::test::exchange::FolderWatch showFolder (currentFile.getParentDirectory()), otherFolder (otherFile.getParentDirectory());
        ASSERT_TRUE (showFolder.isWatching() && otherFolder.isWatching());
        int from = logLines().size();
        EXPECT_FALSE (dialog->applyAndSave());
        EXPECT_EQ (juce::StringArray(), otherFolder.changes()) << "the other file was written";
        EXPECT_EQ (juce::StringArray(), showFolder.changes()) << "the show file was written";
        // The log tells of a refusal, not of an apply received. So does the apply itself when it
        // finds the show playing (it asks again before it writes).
        auto linesSince = [this] (int first) { auto l = logLines(); l.removeRange (0, first); return l; };
        const auto refused = juce::StringArray ({ "onApply refused - nothing written",
                                                  "  ERROR: Playback active - the show cannot be reloaded, nothing written" });
        EXPECT_EQ (linesSince (from), refused) << linesSince (from).joinIntoString ("\n");
        from = logLines().size();
        EXPECT_FALSE (dialog->onApply (dialog->getModel().current.configuration).written);
        EXPECT_EQ (linesSince (from), refused) << linesSince (from).joinIntoString ("\n");
        texts.add (dialog->getStatusText());
        EXPECT_EQ (getText ("import_export_reload_refused"), texts.strings.getLast());
        EXPECT_EQ (showBefore, currentFile.loadFileAsString());
        EXPECT_EQ (otherBefore, otherFile.loadFileAsString());
        EXPECT_EQ ("", parts (mc).pages[0]->buttons[1]->data.filePath);
        EXPECT_FALSE (parts (mc).hasUnsavedChanges) << "the show is what its file holds";
        EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);
        EXPECT_TRUE (logLines().contains ("  ERROR: Playback active - the show cannot be reloaded, nothing written"));

        stopPlayback (mc);
        from = logLines().size();
        EXPECT_TRUE (dialog->applyAndSave());
        const auto applied = linesSince (from);
        EXPECT_EQ (applied[0], "onApply callback received") << applied.joinIntoString ("\n");
        EXPECT_TRUE (applied.contains ("  Config reloaded")) << applied.joinIntoString ("\n");
        EXPECT_FALSE (applied.joinIntoString ("\n").contains ("refused")) << applied.joinIntoString ("\n");
        EXPECT_EQ (tones[1].getFullPathName(), parts (mc).pages[0]->buttons[1]->data.filePath);
        EXPECT_EQ (1, slotsPlaying (currentFile, tones[1]));
        EXPECT_EQ (0, slotsPlaying (otherFile, tones[1]));
        EXPECT_FALSE (parts (mc).hasUnsavedChanges);
    }
    EXPECT_NE (texts[0], texts[1]) << "each language has its own text";
}

// After a move that could not be applied while a cue played, the operator stops playback, closes
// the dialog, changes a slot and saves by any road: the show file gets the change, and the moved
// slot is still in exactly one of the two files.
TEST_F (ImportExportMainTest, EverySaveAfterAMoveRefusedWhilePlayingKeepsTheMovedSlot)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");

    auto answerSave = [] (MainComponent& mc)
    {
        auto* prompt = dynamic_cast<UnsavedChangesDialog*> (parts (mc).dialogs.getDialog());
        ASSERT_NE (nullptr, prompt) << "the unsaved-changes question";
        prompt->onSave();
        ASSERT_TRUE (deliverPostedMessages());
    };

    struct Road { const char* name; std::function<void (MainComponent&)> save; };
    const Road roads[] = {
        { "the slot editor's OK", [&] (MainComponent& mc)
          {
              mc.showSlotEditDialog (parts (mc).pages[0]->buttons[3]);
              auto* editor = dynamic_cast<zentrel::ui::slot_editor::SlotEditDialog*> (parts (mc).dialogs.getDialog());
              ASSERT_NE (nullptr, editor);
              editor->onConfirm();
              ASSERT_TRUE (deliverPostedMessages());
          } },
        { "Save", [&] (MainComponent& mc)
          {
              parts (mc).saveButton.triggerClick();
              ASSERT_TRUE (deliverPostedMessages());
          } },
        { "Ctrl+S", [&] (MainComponent& mc) { EXPECT_TRUE (mc.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0))); } },
        { "Save As onto the show file", [&] (MainComponent& mc)
          {
              // The system's chooser, stood in for by a program of that name that picks the show file.
              zentrel::test::StandInChooser chooser (temp.folder, "#!/bin/sh\necho \"" + currentFile.getFullPathName() + "\"\n");
              parts (mc).flows.saveAs();
              zentrel::app::ConfirmDialog* overwrite = nullptr;
              ASSERT_TRUE (waitUntil ([&] { return (overwrite = dynamic_cast<zentrel::app::ConfirmDialog*> (parts (mc).dialogs.getDialog())) != nullptr; }, 10000));
              overwrite->onYes();
              ASSERT_TRUE (deliverPostedMessages());
          } },
        { "Save at the quit question", [&] (MainComponent& mc) { EXPECT_TRUE (mc.saveShowOnClose()); } },
        { "Save at the question before loading the show file again", [&] (MainComponent& mc)
          {
              parts (mc).flows.loadConfigurationWithUnsavedCheck (currentFile.getFullPathName());
              answerSave (mc);
          } },
        { "Save at the question before a new show", [&] (MainComponent& mc)
          {
              parts (mc).flows.newConfigurationWithUnsavedCheck();
              answerSave (mc);
          } },
        { "Save at the question before import/export", [&] (MainComponent& mc)
          {
              mc.showImportExportDialog();
              answerSave (mc);
          } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        auto& mc = makeShows (true);
        auto* dialog = moveSlotIn (mc);
        ASSERT_NE (nullptr, dialog);
        startSlotOverOsc (mc);
        dialog->applyAndSave();
        stopPlayback (mc);

        // The operator closes the dialog (giving up what it could not save) ...
        dialog->requestClose();
        if (auto* prompt = dialog->getPrompt())
            prompt->onDontSave();
        ASSERT_TRUE (deliverPostedMessages());
        ASSERT_EQ (nullptr, parts (mc).dialogs.getDialog());

        // ... changes a slot of the show, and saves.
        parts (mc).pages[0]->buttons[2]->setFilePath (tones[0].getFullPathName());
        mc.setUnsavedChanges (true);
        road.save (mc);

        EXPECT_EQ (tones[0].getFullPathName(), readConfigurationFile (currentFile).configuration["pages"][0]["slots"][2]["filePath"].toString())
            << "the change is saved";
        EXPECT_EQ (1, slotsPlaying (currentFile, tones[1]) + slotsPlaying (otherFile, tones[1])) << "the moved slot is in one of the files";
        EXPECT_EQ (1, slotsPlaying (otherFile, tones[1])) << "where it was";
    }
}

// A move that makes the show larger than the show reader takes (more pages than a show file may
// hold): the show could not be loaded from what would be written, so neither file is written, the
// show stays, and the dialog keeps the move and says why.
TEST_F (ImportExportMainTest, AMoveTheShowCannotBeLoadedFromLeavesBothFilesAsTheyWere)
{
    auto& mc = makeShows();
    zentrel::model::ShowDocument many;
    for (int i = 0; i < maxPagesInFile - 1; ++i)
        many.pages.push_back (PageData::make (1, 1, "Extra " + juce::String (i + 1), 0xff3366ccu));
    ASSERT_TRUE (zentrel::model::ConfigurationWriter::saveConfiguration (otherFile, many, {}, {}, {}).wasOk());
    const auto showBefore = currentFile.loadFileAsString(), otherBefore = otherFile.loadFileAsString();

    mc.showImportExportDialog();
    auto* dialog = dialogOf (mc);
    ASSERT_NE (nullptr, dialog);
    dialog->loadOtherConfiguration (otherFile);
    auto& model = dialog->getModel();
    for (int i = 0; i < maxPagesInFile - 1; ++i)
        model.other.selectedPages.insert (i);
    dialog->cutSelection();
    model.other.selectedPages.clear();
    model.current.selectedPages = { 1 };
    dialog->paste();
    ASSERT_GT (zentrel::test::exchange::numPages (model.current.configuration), maxPagesInFile);

    zentrel::test::exchange::FolderWatch showFolder (currentFile.getParentDirectory()), otherFolder (otherFile.getParentDirectory());
    ASSERT_TRUE (showFolder.isWatching() && otherFolder.isWatching());
    const int from = logLines().size();
    EXPECT_FALSE (dialog->applyAndSave());
    EXPECT_EQ (juce::StringArray(), otherFolder.changes()) << "the other file was written";
    EXPECT_EQ (juce::StringArray(), showFolder.changes()) << "the show file was written";
    auto lines = logLines();
    lines.removeRange (0, from);
    EXPECT_EQ (lines, juce::StringArray ("onApply refused - nothing written",
                                         "  ERROR: The show could not be loaded from the changed config (Invalid configuration file: "
                                             + juce::String (maxPagesInFile + 1) + " pages, at most " + juce::String (maxPagesInFile)
                                             + " are allowed) - nothing written")) << lines.joinIntoString ("\n");
    EXPECT_EQ (getText ("import_export_reload_failed"), dialog->getStatusText());
    EXPECT_EQ (showBefore, currentFile.loadFileAsString());
    EXPECT_EQ (otherBefore, otherFile.loadFileAsString());
    EXPECT_EQ (2, parts (mc).pages.size());
    EXPECT_FALSE (parts (mc).hasUnsavedChanges);
    EXPECT_TRUE (model.current.staged && model.other.staged);
    EXPECT_EQ (juce::StringArray ({ "current.json" }), zentrel::test::exchange::namesIn (currentFile.getParentDirectory())) << "nothing left beside it";
}

TEST_F (ImportExportMainTest, WithoutAShowFileNothingIsWrittenAndTheLogSaysSo)
{
    auto& mc = make();
    ASSERT_EQ (juce::File(), parts (mc).currentConfigFile);
    mc.showImportExportDialog();
    auto* dialog = dialogOf (mc);
    ASSERT_NE (nullptr, dialog);
    dialog->getModel().current.selectedPages = { 1 };
    dialog->deleteSelectedPages (Pane::current);
    const int from = logLines().size();
    EXPECT_FALSE (dialog->applyAndSave());
    auto lines = logLines();
    lines.removeRange (0, from);
    EXPECT_EQ (lines, juce::StringArray ({ "onApply refused - nothing written",
                                           "  ERROR: Config file does not exist" })) << lines.joinIntoString ("\n");
    EXPECT_EQ (getText ("import_export_no_show_file"), dialog->getStatusText());
    EXPECT_EQ (2, parts (mc).pages.size());
}

TEST_F (ImportExportMainTest, AFailedWriteOfTheShowBringsUpTheWarningAlertAndKeepsItsFile)
{
    auto& mc = makeShows();
    const auto before = currentFile.loadFileAsString();
    mc.showImportExportDialog();
    auto* dialog = dialogOf (mc);
    ASSERT_NE (nullptr, dialog);
    dialog->getModel().current.selectedPages = { 1 };
    dialog->deleteSelectedPages (Pane::current);
    {
        zentrel::test::FileSizeLimit full (16);   // as on a full disk
        EXPECT_FALSE (dialog->applyAndSave());
    }
    EXPECT_EQ (before, currentFile.loadFileAsString());
    EXPECT_TRUE (dialog->hasStagedChanges());
    EXPECT_TRUE (dialog->getStatusText().startsWith (getText ("error") + ": " + getText ("config_save_failed"))) << dialog->getStatusText();

    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (waitUntil ([&] { return (alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }, 3000));
    EXPECT_EQ (getText ("error"), alert->getName());
    EXPECT_TRUE (alert->getDescription().endsWith (getText ("config_save_failed"))) << alert->getDescription();
    EXPECT_EQ (1, alert->getNumButtons());
    EXPECT_TRUE (alert->isOnDesktop()) << "no associated component";
    alert->exitModalState (0);
    ASSERT_TRUE (deliverPostedMessages());
}

// A slot moved each way between the show and the other file, when one of the two files cannot be
// written: neither file changes, the show stays as it was, and the moves stay staged.
TEST_F (ImportExportMainTest, AMoveLandsOnNeitherSideWhenOneSideCannotBeWritten)
{
    using zentrel::test::exchange::namesIn;
    using zentrel::test::exchange::unwritableCopy;
    auto& mc = makeShows();
    auto moveBothWays = [&] (const juce::File& other)
    {
        auto* dialog = openWithOther (mc, other);
        EXPECT_EQ (other, dialog->getOtherFile());
        moveSlot (*dialog, Pane::current, 0, 1);
        moveSlot (*dialog, Pane::other, 0, 1);
        EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);
        return dialog;
    };

    // The other file cannot be written: the show is not even handed over.
    {
        const auto other = unwritableCopy (otherFile);
        const auto showBefore = currentFile.loadFileAsString(), otherBefore = other.loadFileAsString();
        auto* dialog = moveBothWays (other);
        const int from = logLines().size();
        EXPECT_FALSE (dialog->applyAndSave());
        auto lines = logLines();
        lines.removeRange (0, from);
        EXPECT_FALSE (lines.contains ("onApply callback received")) << lines.joinIntoString ("\n");
        EXPECT_EQ (showBefore, currentFile.loadFileAsString());
        EXPECT_EQ (otherBefore, other.loadFileAsString());
        EXPECT_EQ (tones[0].getFullPathName(), parts (mc).pages[0]->buttons[0]->data.filePath);
        EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);
    }

    // The show cannot be written: the other file, written first, is put back as it was.
    {
        const auto show = unwritableCopy (currentFile);
        ASSERT_TRUE (mc.loadConfiguration (show, false));
        ASSERT_EQ (show, parts (mc).currentConfigFile);
        const auto showBefore = show.loadFileAsString(), otherBefore = otherFile.loadFileAsString();
        const auto otherFolderBefore = namesIn (otherFile.getParentDirectory());
        auto* dialog = moveBothWays (otherFile);
        const auto jsonText = zentrel::ui::exchange::toJsonText (dialog->getModel().current.configuration);
        const int from = logLines().size();
        EXPECT_FALSE (dialog->applyAndSave());
        EXPECT_EQ (showBefore, show.loadFileAsString());
        EXPECT_EQ (otherBefore, otherFile.loadFileAsString());
        EXPECT_EQ (otherFolderBefore, namesIn (otherFile.getParentDirectory())) << "nothing left beside it";
        EXPECT_EQ (tones[0].getFullPathName(), parts (mc).pages[0]->buttons[0]->data.filePath);
        EXPECT_TRUE (dialog->getModel().current.staged && dialog->getModel().other.staged);

        // The log: the size of the writer's text, and the reason on a line of its own after the
        // error.
        auto lines = logLines();
        lines.removeRange (0, from);
        EXPECT_TRUE (lines.contains ("  Config size: " + juce::String (jsonText.length()) + " characters")) << lines.joinIntoString ("\n");
        const int error = lines.indexOf ("  ERROR: Failed to write file");
        ASSERT_GE (error, 1) << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[error - 1], "  Writing to file: " + show.getFullPathName());
        EXPECT_TRUE (lines[error + 1].startsWith ("    Reason: ") && lines[error + 1].contains ("File name too long")) << lines[error + 1];

        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (waitUntil ([&] { return (alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }, 3000));
        alert->exitModalState (0);
        ASSERT_TRUE (deliverPostedMessages());
    }
}

TEST_F (ImportExportMainTest, TheReasonOfAFailedWriteIsReadInFullBesideTheButtons)
{
    auto& mc = makeShows();
    ASSERT_EQ (900, mc.getWidth());

    // A reason that fits on one line, and one that needs two.
    for (const juce::String name : { "current.json", "The autumn gala evening with the choir, the brass band and the encore.json" })
    {
        currentFile = temp.file ("shows/" + name);
        ASSERT_TRUE (mc.saveConfiguration (currentFile));
        mc.showImportExportDialog();
        auto* dialog = dialogOf (mc);
        ASSERT_NE (nullptr, dialog);

        auto statusLabel = [dialog]() -> juce::Label*
        {
            for (auto* child : dialog->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == dialog->getStatusText())
                    return label;
            return nullptr;
        };
        // Where the label draws its text, in the dialog's coordinates.
        auto inkOf = [&statusLabel]
        {
            auto* label = statusLabel();
            const auto image = label->createComponentSnapshot (label->getLocalBounds(), true, 1.0f);
            juce::Rectangle<int> ink;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 0)
                        ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            return ink + label->getPosition();
        };

        // "Ready" stays where the row has it: in the middle.
        ASSERT_NE (statusLabel(), nullptr);
        EXPECT_NEAR (inkOf().getCentreX(), statusLabel()->getBounds().getCentreX(), 3);

        dialog->getModel().current.selectedPages = { 1 };
        dialog->deleteSelectedPages (Pane::current);
        {
            zentrel::test::FileSizeLimit full (16);   // as on a full disk
            EXPECT_FALSE (dialog->applyAndSave());
        }
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (waitUntil ([&] { return (alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }, 3000));
        alert->exitModalState (0);
        ASSERT_TRUE (deliverPostedMessages());

        const auto reason = dialog->getStatusText();
        ASSERT_TRUE (reason.startsWith (getText ("error") + ": ")) << reason;
        ASSERT_TRUE (reason.contains (name)) << reason;
        auto* label = statusLabel();
        ASSERT_NE (label, nullptr);

        // No part of it lies under Apply & Save or Close ...
        const auto ink = inkOf();
        EXPECT_LT (ink.getRight(), dialog->getApplyButton().getX()) << reason;
        EXPECT_FALSE (ink.intersects (dialog->getCloseButton().getBounds())) << reason;

        // ... and none of it is cut off: laid out as the label lays out its text, every character is there.
        const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (label->getFont(), reason, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                              label->getJustificationType(), juce::jmax (1, (int) ((float) area.getHeight() / label->getFont().getHeight())),
                              label->getMinimumHorizontalScale());
        juce::String shown;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            shown += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        EXPECT_EQ (shown.removeCharacters (" "), reason.removeCharacters (" "));

    }
}

TEST_F (ImportExportMainTest, TheDialogStaysWhereItOpenedWhenTheWindowIsResized)
{
    auto& mc = makeShows();
    mc.setSize (1000, 800);
    mc.showImportExportDialog();
    auto* dialog = dialogOf (mc);
    ASSERT_NE (nullptr, dialog);
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 1000, 800), dialog->getBounds());

    mc.setSize (1200, 900);
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 1000, 800), dialog->getBounds());
    // What keeps clicks from the show behind the dialog still covers the whole window.
    EXPECT_EQ (mc.getLocalBounds(), parts (mc).dialogs.getOverlay()->getBounds());
}

/*
 * Puts the paths of dropped audio files into empty slots: a single file goes straight into its
 * slot, several files go into a run of slots on a page once a question is answered with Yes. A
 * page drop counts the empty slots from the drop point on, shows a ConfirmDialog and leaves the
 * start and the count in its Yes callback, which fills the page later. The page, its slots and
 * this object can change or go before an answer or a file description arrives, so the callbacks
 * hold weak pointers and the filling tests each slot again.
 */
#include "ui/main/PageFileDrops.h"
#include "ui/main/PageHost.h"
#include "ui/main/Page.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        constexpr int statusMs = 3000;
    }

    PageFileDrops::PageFileDrops (PageHost& hostToUse) : host (hostToUse) {}

    PageFileDrops::~PageFileDrops()
    {
        closeConfirmDialog();
    }

    void PageFileDrops::closeConfirmDialog()
    {
        // The member is emptied before the dialog leaves its parent, so getConfirmDialog already
        // answers null and a second call finds nothing to close. The dialog itself is deleted at
        // the end of this statement.
        if (auto dialog = std::move (confirmDialog))
            if (auto* parent = dialog->getParentComponent())
                parent->removeChildComponent (dialog.get());
    }

    void PageFileDrops::loadDroppedFilesIntoPage (Page* page, const juce::StringArray& files, SongButton* buttonUnderDrop)
    {
        if (page == nullptr || files.isEmpty())
            return;

        // The same rule as the page's own drag test: every file must be audio.
        for (auto& f : files)
            if (! SongButton::hasAudioExtension (f))
                return;

        // A drop in a gap or margin gives -1 and starts at the first slot. A drop on a button
        // starts there, and empty slots before it are left alone.
        const int target = buttonUnderDrop != nullptr ? page->buttons.indexOf (buttonUnderDrop) : -1;
        const int start = juce::jmax (0, target);

        int emptySlots = 0;
        for (int k = start; k < page->buttons.size(); ++k)
            if (page->buttons[k]->isEmpty())
                ++emptySlots;

        // With 5 files dropped on button 3 and 4 empty slots from there on, n is 4; the question
        // then reports 1 ignored file and names slot 4 as the start.
        const int n = juce::jmin (emptySlots, files.size());
        if (n == 0)
        {
            host.showStatusMessage (getText ("status_no_empty_slots"), statusMs);
            return;
        }

        juce::String question = n < files.size()
            ? getText ("drag_drop_load_partial").replace ("{FILES}", juce::String (files.size()))
                                                .replace ("{SLOTS}", juce::String (n))
                                                .replace ("{IGNORED}", juce::String (files.size() - n))
            : getText ("drag_drop_load_all").replace ("{FILES}", juce::String (files.size()))
                                            .replace ("{SLOTS}", juce::String (n));
        if (target > 0)
            question += getText ("drag_drop_starting_from").replace ("{SLOT}", juce::String (start + 1));

        // A new drop replaces a question that is still open, and the files of the earlier one are
        // not loaded.
        closeConfirmDialog();
        questionText = question;
        confirmDialog = std::make_unique<ConfirmDialog> (getText ("drag_drop_confirm_title"), question,
                                                         getText ("drag_drop_yes"), getText ("drag_drop_cancel"));

        // The question does not block the window: the page may be deleted or replaced while it is
        // open, and then Yes must not reach it.
        juce::WeakReference<PageFileDrops> self (this);
        juce::Component::SafePointer<Page> safePage (page);
        const juce::StringArray filesCopy (files);
        confirmDialog->onYes = [self, safePage, filesCopy, start, n]
        {
            if (self == nullptr)
                return;
            // Closing comes last because it deletes the dialog that holds this callback. When the
            // page is gone fillPage does nothing, and the question still closes.
            self->fillPage (safePage.getComponent(), filesCopy, start, n);
            self->closeConfirmDialog();
        };
        confirmDialog->onNo = [self]
        {
            if (self != nullptr)
                self->closeConfirmDialog();
        };

        auto& parent = host.getHostComponent();
        parent.addAndMakeVisible (*confirmDialog);
        confirmDialog->setCentrePosition (parent.getLocalBounds().getCentre());
        confirmDialog->toFront (true);
    }

    void PageFileDrops::fillPage (Page* page, const juce::StringArray& files, int start, int count)
    {
        if (page == nullptr)
            return;

        // Slots may have been filled while the question was open, so each is tested again. This
        // counter is also the index of the next file, and it can end below count.
        int filled = 0;
        for (int k = start; k < page->buttons.size() && filled < count; ++k)
        {
            auto* slot = page->buttons[k];
            if (! slot->isEmpty())
                continue;

            const auto& path = files[filled];
            slot->setFilePath (path);
            slot->setCustomTitle (zentrel::model::titleFromPath (path));
            slot->setSlotMode (SlotMode::Single);
            slot->setSinglePlayback (true);
            slot->repaint();
            ++filled;
        }

        host.showStatusMessage ((languageFlag == 1 ? juce::String ("Laddade %d filer") : juce::String ("Loaded %d files"))
                                    .replace ("%d", juce::String (filled)),
                                statusMs);
        host.setUnsavedChanges (true);
    }

    void PageFileDrops::loadDroppedFileIntoSlot (SongButton* button, const juce::File& file)
    {
        if (button == nullptr)
            return;

        if (! button->isEmpty())
        {
            host.showStatusMessage (getText ("status_slot_not_empty"), statusMs);
            return;
        }

        const auto path = file.getFullPathName();
        button->setFilePath (path);
        button->setCustomTitle (zentrel::model::titleFromPath (path));
        button->setSlotMode (SlotMode::Single);
        button->setSinglePlayback (true);
        button->repaint();

        // The file is read off the message thread: one that never answers (a share that stopped
        // answering) must not hold the window. The status line follows once it is read.
        juce::WeakReference<PageFileDrops> self (this);
        // The slot has its path and title before the reading starts; the callback only brings the
        // status line.
        host.loadAudioFileIntoSlot (path, [self] (const juce::String& description)
        {
            if (self == nullptr)
                return;
            const auto prefix = getText ("status_loaded");
            self->host.showStatusMessage (prefix.isEmpty() ? description : prefix + ": " + description, statusMs);
        });
        host.setUnsavedChanges (true);
    }
}

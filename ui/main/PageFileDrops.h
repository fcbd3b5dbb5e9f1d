#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "app/ConfirmDialogs.h"

#include <memory>

namespace zentrel::ui
{
    class PageHost;
    class Page;
    class SongButton;

    // Audio files dragged onto the grid: one file on an empty slot loads at once; files dropped on
    // a page fill its empty slots in order after a question.
    class PageFileDrops
    {
    public:
        explicit PageFileDrops (PageHost& host);
        ~PageFileDrops();

        void loadDroppedFilesIntoPage (Page* page, const juce::StringArray& files, SongButton* buttonUnderDrop);
        void loadDroppedFileIntoSlot (SongButton* button, const juce::File& file);

        // The open question of a page drop, if any.
        zentrel::app::ConfirmDialog* getConfirmDialog() const noexcept { return confirmDialog.get(); }
        // The text of the last question asked.
        const juce::String& getQuestionText() const noexcept { return questionText; }
        void closeConfirmDialog();

    private:
        void fillPage (Page* page, const juce::StringArray& files, int start, int count);

        PageHost& host;
        std::unique_ptr<zentrel::app::ConfirmDialog> confirmDialog;
        juce::String questionText;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PageFileDrops)
        JUCE_DECLARE_NON_COPYABLE (PageFileDrops)
    };
}

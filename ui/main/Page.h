#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/main/SongButton.h"

#include <functional>

namespace zentrel::ui
{
    // One page of the show: a named grid of rows × columns slot buttons with a standard colour,
    // shown as the content of one page tab. It owns its buttons, lays them out and hands audio
    // files dropped onto the grid to its owner.
    class Page : public juce::Component,
                 public juce::FileDragAndDropTarget
    {
    public:
        Page (int rows, int columns, const juce::String& name);
        ~Page() override;

        // The page, the dropped files and the button under the drop point (null in a gap or margin).
        std::function<void (Page*, const juce::StringArray&, SongButton*)> onFilesDropped;

        int rows = 0;
        int columns = 0;
        juce::String name;
        juce::uint32 standardColour = 0;
        juce::OwnedArray<SongButton> buttons;   // rows × columns, row by row

        // Stores the page name (the tab text is set by the owner).
        void setName (const juce::String& newName) override;
        const juce::String& getName() const noexcept { return name; }

        juce::Colour getStandardColour() const noexcept { return juce::Colour (standardColour); }
        void setStandardColour (juce::Colour c) noexcept { standardColour = c.getARGB(); }
        juce::OwnedArray<SongButton>& getButtons() noexcept { return buttons; }
        const juce::OwnedArray<SongButton>& getButtons() const noexcept { return buttons; }
        int getRows() const noexcept { return rows; }
        int getColumns() const noexcept { return columns; }

        // Deletes the buttons, picks a new random standard colour and makes rows × columns fresh
        // buttons in it.
        void createButtons();
        bool containsButton (const SongButton* button) const;
        // The button that holds the slot record, or null when it is not on this page.
        SongButton* findButton (const zentrel::model::SlotData* record) const;
        // The button at (x, y) in page coordinates, or null.
        SongButton* buttonAt (juce::Point<int> position) const;

        void paint (juce::Graphics&) override;
        void resized() override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
    };
}

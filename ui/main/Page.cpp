/*
 * Owns a grid of song buttons stored row by row, so the button at row r and column c has index r *
 * columns + c. createButtons fills the list in that order and resized relies on it to place them.
 * The lookups search the same list, and a file drop uses one of them to pass its target button to
 * onFilesDropped.
 */
#include "ui/main/Page.h"
#include "ui/main/SlotPalette.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    Page::Page (int rowCount, int columnCount, const juce::String& pageName)
        : rows (rowCount), columns (columnCount)
    {
        setName (pageName.isEmpty() ? juce::String ("Page") : pageName);
        // The page fills its whole area, so a slot's repaint never reaches the windows behind it.
        setOpaque (true);
        createButtons();
    }

    Page::~Page()
    {
        // Buttons go first, while the page is still whole, so their owners can forget them.
        buttons.clear();
    }

    void Page::setName (const juce::String& newName)
    {
        name = newName;
        juce::Component::setName (newName);
    }

    void Page::createButtons()
    {
        buttons.clear();

        juce::Random random;
        // One random colour is shared by the whole page. It is drawn before the size check, so an
        // empty grid has one too.
        standardColour = SlotPalette::colour (random.nextInt (SlotPalette::size)).getARGB();

        if (rows <= 0 || columns <= 0)
            return;

        for (int k = 0; k < rows * columns; ++k)
        {
            auto* button = buttons.add (new SongButton (k));
            addAndMakeVisible (button);
            button->setColour (juce::Colour (standardColour), false);
        }
        // Rebuilding does not change the page's size, so JUCE would not lay out the new buttons by
        // itself.
        resized();
    }

    bool Page::containsButton (const SongButton* button) const
    {
        return button != nullptr && buttons.contains (button);
    }

    SongButton* Page::findButton (const SlotData* record) const
    {
        // Matches by address, not by content: a copy of a button's record finds nothing.
        if (record != nullptr)
            for (auto* button : buttons)
                if (&button->data == record)
                    return button;
        return nullptr;
    }

    SongButton* Page::buttonAt (juce::Point<int> position) const
    {
        for (auto* button : buttons)
            if (button->getBounds().contains (position))
                return button;
        return nullptr;
    }

    void Page::paint (juce::Graphics& g)
    {
        // An opaque component must paint every pixel, and the rounded rectangle leaves its corners
        // bare.
        g.fillAll (Theme::pick (0xfff5f5f5, 0xff1a1a1a));
        g.setColour (Theme::pick (0xffffffff, 0xff2d2d2d));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    }

    void Page::resized()
    {
        if (rows <= 0 || columns <= 0)
            return;

        const int w = getWidth(), h = getHeight();
        // The width sets the gap in both directions, and 14 is a margin of 7 on each side. At
        // width 1024 with 6 columns the gap is 4 and a cell is (1024 - 14 - 20) / 6 = 165 wide.
        const int gap = juce::jmax (4, w / 256);
        // A page too small for its grid gets empty cells rather than negative ones.
        const int cellWidth = juce::jmax (0, (w - 14 - (columns - 1) * gap) / columns);
        const int cellHeight = juce::jmax (0, (h - 14 - (rows - 1) * gap) / rows);

        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (auto* button = buttons[r * columns + c])
                    button->setBounds (7 + c * (gap + cellWidth), 7 + r * (gap + cellHeight), cellWidth, cellHeight);
    }

    bool Page::isInterestedInFileDrag (const juce::StringArray& files)
    {
        if (files.isEmpty())
            return false;
        // A single file without an audio extension turns the whole drag away.
        for (auto& f : files)
            if (! SongButton::hasAudioExtension (f))
                return false;
        return true;
    }

    void Page::filesDropped (const juce::StringArray& files, int x, int y)
    {
        if (files.isEmpty() || ! onFilesDropped)
            return;
        // The button is null when the drop lands in a gap or the margin.
        onFilesDropped (this, files, buttonAt ({ x, y }));
    }
}

/*
 * Runs the page where a playlist is put together: the files on the left, the slot's settings and
 * one file's settings on the right. Handlers write straight into owner.playlistItems, then
 * listChanged and resized bring the view back in line. Two selections live side by side: the
 * list's highlighted row, which the remove and move actions use, and selectedItemIndex, the file
 * the item controls edit. A click sets both, and removing or moving shifts selectedItemIndex so
 * that it stays on its file. The playlist's fades live on the first and last items, so they are
 * written again whenever files are added, removed or moved.
 */
#include "ui/slot_editor/PlaylistTab.h"

#include "app/DesktopLauncher.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "playback/AudioFileInfo.h"
#include "playback/MediaPresence.h"
#include "ui/slot_editor/SlotEditIcons.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        void styleLabel (juce::Label& l, const juce::String& text, float size, bool bold)
        {
            l.setText (text, juce::dontSendNotification);
            l.setFont (juce::Font (size, bold ? juce::Font::bold : juce::Font::plain));
            l.setColour (juce::Label::textColourId, Theme::text());
        }

        // The slider works in whole percent from 0 to 200, while an item's volume is a factor: 150
        // here is 1.5 there. The slider keeps only a pointer to the look, so the look has to be
        // taken off again before it is destroyed.
        void setUpVolumeSlider (juce::Slider& s, juce::LookAndFeel& look)
        {
            s.setSliderStyle (juce::Slider::LinearHorizontal);
            s.setRange (0.0, 200.0, 1.0);
            s.setValue (100.0, juce::dontSendNotification);
            s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
            s.setTextValueSuffix ("%");
            s.setColour (juce::Slider::textBoxTextColourId, Theme::text());
            s.setColour (juce::Slider::textBoxBackgroundColourId, Theme::secondaryBackground());
            s.setColour (juce::Slider::textBoxOutlineColourId, Theme::border());
            s.setLookAndFeel (&look);
        }

        // Both colours come from the value at the time of the call, so this has to run again after
        // each change, and after snapping rather than before it.
        void colourSlider (juce::Slider& s, float brighter)
        {
            const auto track = SlotEditDialog::volumeTrackColour (s.getValue());
            s.setColour (juce::Slider::trackColourId, track);
            s.setColour (juce::Slider::thumbColourId, track.brighter (brighter));
        }
    }

    // Children are created and wired here without any bounds; resized places them and decides
    // whether the item controls show.
    SlotEditDialog::PlaylistTab::PlaylistTab (SlotEditDialog& o) : owner (o)
    {
        styleLabel (titleLabel, getText ("playlist_label"), 14.0f, true);
        list.setModel (this);
        SlotEditIcons::styleList (list);
        styleLabel (totalLabel, {}, 16.0f, true);
        totalLabel.setColour (juce::Label::textColourId, Theme::accent());
        totalLabel.setColour (juce::Label::backgroundColourId, Theme::secondaryBackground().withAlpha ((juce::uint8) 0xe6));
        totalLabel.setJustificationType (juce::Justification::centredRight);
        // The total is added after the list because resized lays it over the list's lower right
        // corner, and later children are drawn on top.
        for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &list, &totalLabel })
            addAndMakeVisible (c);

        // The order of these four matters: resized enables and disables them by index, 1 for
        // Remove, 2 for MoveUp and 3 for MoveDown.
        SlotEditIcons::addListButtons (*this, buttons, buttonLook, Theme::accent().withAlpha (0.3f),
                                       {
                                           { "Add", "plussolidfull_svg", [this] { chooseAudioFile(); } },
                                           { "Remove", "minussolidfull_svg", [this] { removeSelectedItem(); } },
                                           { "MoveUp", "chevronupsolidfull_svg", [this] { moveSelectedItemUp(); } },
                                           { "MoveDown", "chevrondownsolidfull_svg", [this] { moveSelectedItemDown(); } } });

        styleLabel (settingsLabel, getText ("playlist_settings_label"), 14.0f, true);
        styleLabel (slotVolumeLabel, getText ("slot_volume_label"), 14.0f, false);
        setUpVolumeSlider (slotVolumeSlider, sliderLook);
        slotVolumeSlider.onValueChange = [this] { snapSlotVolume(); };
        // Called once by hand, since the starting value was set without a notification and the
        // slider would otherwise keep its default colours.
        snapSlotVolume();
        for (auto* c : std::initializer_list<juce::Component*> { &settingsLabel, &slotVolumeLabel, &slotVolumeSlider, &slotMarkings })
            addAndMakeVisible (c);

        SlotEditIcons::showSlotOptionToggles (*this, singlePlaybackToggle, loopToggle, fadeInToggle, fadeOutToggle);
        // The first file carries the playlist's fade-in, the last its fade-out.
        fadeInToggle.onClick = [this] { if (! owner.playlistItems.empty()) owner.playlistItems.front().useFadeIn = fadeInToggle.getToggleState(); };
        fadeOutToggle.onClick = [this] { if (! owner.playlistItems.empty()) owner.playlistItems.back().useFadeOut = fadeOutToggle.getToggleState(); };

        styleLabel (itemSettingsLabel, getText ("item_settings_label"), 14.0f, true);
        styleLabel (itemNameLabel, {}, 16.0f, true);
        itemNameLabel.setColour (juce::Label::textColourId, Theme::accent());
        itemNameLabel.setJustificationType (juce::Justification::centred);
        styleLabel (itemVolumeLabel, getText ("volume_label"), 14.0f, false);
        setUpVolumeSlider (itemVolumeSlider, sliderLook);
        itemVolumeSlider.onValueChange = [this] { snapItemVolume(); };
        styleLabel (itemFadeInLabel, getText ("fade_in_label"), 14.0f, false);
        styleLabel (itemFadeOutLabel, getText ("fade_out_label"), 14.0f, false);
        itemFadeInToggle.setToggleState (true, juce::dontSendNotification);
        itemFadeOutToggle.setToggleState (true, juce::dontSendNotification);
        // Both toggles share one store, which writes the volume and the two fades together, so all
        // three controls must already show the selected item when a click arrives.
        itemFadeInToggle.onClick = [this] { storeSelectedItemSettings(); };
        itemFadeOutToggle.onClick = [this] { storeSelectedItemSettings(); };
        styleLabel (pathLabel, getText ("file_path_label"), 14.0f, false);
        pathLabel.setColour (juce::Label::textColourId, Theme::text().withAlpha (0.7f));
        styleLabel (pathValue, "--", 14.0f, false);
        SlotEditIcons::setUp (copyPathButton, "copysolidfull_svg", Theme::accent().withAlpha (0.3f));
        SlotEditIcons::setUp (openFolderButton, "folderopensolidfull_svg", Theme::accent().withAlpha (0.3f));
        copyPathButton.setLookAndFeel (&buttonLook);
        openFolderButton.setLookAndFeel (&buttonLook);
        copyPathButton.onClick = [this] { if (selectedItemPath.isNotEmpty()) juce::SystemClipboard::copyTextToClipboard (selectedItemPath); };
        openFolderButton.onClick = [this]
        {
            // The item's folder is there while its file is; the launcher (a process of its own)
            // looks at the folder itself.
            if (zentrel::playback::MediaPresence::get().showsAsThere (selectedItemPath))
                DesktopLauncher::open (juce::File (selectedItemPath).getParentDirectory().getFullPathName());
        };
        // Added hidden, as no file is chosen yet. The same components are listed again in resized,
        // which shows or hides them together; a new item control belongs in both lists.
        for (auto* c : std::initializer_list<juce::Component*> { &itemSettingsLabel, &itemNameLabel, &itemVolumeLabel, &itemVolumeSlider,
                                                                 &itemMarkings, &itemFadeInLabel, &itemFadeInToggle, &itemFadeOutLabel,
                                                                 &itemFadeOutToggle, &pathLabel, &pathValue, &copyPathButton, &openFolderButton })
            addChildComponent (c);
        updateTotalDuration();
    }

    // The looks are declared after the controls that use them and so are destroyed first. Taking
    // them off here keeps the controls from pointing at a look that is gone.
    SlotEditDialog::PlaylistTab::~PlaylistTab()
    {
        for (auto* b : buttons)
            b->setLookAndFeel (nullptr);
        copyPathButton.setLookAndFeel (nullptr);
        openFolderButton.setLookAndFeel (nullptr);
        slotVolumeSlider.setLookAndFeel (nullptr);
        itemVolumeSlider.setLookAndFeel (nullptr);
        list.setModel (nullptr);
    }

    juce::String SlotEditDialog::PlaylistTab::itemNameFromPath (const juce::String& path)
    {
        return zentrel::playback::fileNameWithoutExtension (path);
    }

    // Pulls the slider onto a mark when snapToMarks returns one, then recolours it for the final
    // value. The value is set without a notification, so onValueChange does not run a second time
    // from inside its own handler.
    void SlotEditDialog::PlaylistTab::snapSlotVolume()
    {
        const double v = slotVolumeSlider.getValue();
        const double snapped = SlotEditDialog::snapToMarks (v, { 0, 50, 80, 100, 150, 200 });
        if (snapped != v)
            slotVolumeSlider.setValue (snapped, juce::dontSendNotification);
        colourSlider (slotVolumeSlider, 0.3f);
    }

    // Same snapping as for the slot, but the result is also written to the selected item. Storing
    // comes last so that the item gets the snapped value and not the raw one.
    void SlotEditDialog::PlaylistTab::snapItemVolume()
    {
        const double v = itemVolumeSlider.getValue();
        const double snapped = SlotEditDialog::snapToMarks (v, { 0, 50, 80, 100, 150, 200 });
        if (snapped != v)
            itemVolumeSlider.setValue (snapped, juce::dontSendNotification);
        colourSlider (itemVolumeSlider, 0.2f);
        storeSelectedItemSettings();
    }

    void SlotEditDialog::PlaylistTab::listChanged()
    {
        // The buttons' enabled states are those of the last layout pass (a resize, a click on a
        // row, a remove): adding and moving leave them, and the actions check their bounds.
        list.updateContent();
        // The number of rows may be unchanged while their text is not, as after a move, so the
        // rows are redrawn in any case.
        list.repaint();
        updateTotalDuration();
    }

    // Hides the item controls through resized. The list's own highlighted row is left as it is, so
    // Remove and the move buttons can still have a target.
    void SlotEditDialog::PlaylistTab::clearItemSelection()
    {
        selectedItemIndex = -1;
        resized();
    }

    // The index is set first because loading reads it, and resized comes last because it needs
    // both the index and the list's row to show the item controls and enable the buttons.
    void SlotEditDialog::PlaylistTab::clickRow (int row)
    {
        selectedItemIndex = row;
        list.selectRow (row);
        loadSelectedItemSettings();
        resized();
    }

    // Copies the item into the controls without notifications. An index outside the playlist
    // leaves the controls as they were.
    void SlotEditDialog::PlaylistTab::loadSelectedItemSettings()
    {
        auto& items = owner.playlistItems;
        if (selectedItemIndex < 0 || selectedItemIndex >= (int) items.size())
            return;
        const auto& item = items[(size_t) selectedItemIndex];
        itemNameLabel.setText (itemNameFromPath (item.filePath), juce::dontSendNotification);
        itemVolumeSlider.setValue (item.volume * 100.0, juce::dontSendNotification);
        itemFadeInToggle.setToggleState (item.useFadeIn, juce::dontSendNotification);
        itemFadeOutToggle.setToggleState (item.useFadeOut, juce::dontSendNotification);
        // This also stores the controls back into the item, so both fade toggles must be loaded
        // before it, or the previous file's fades would be written to this one. It can change the
        // stored volume too: 2.5 loads as 250, the slider limits it to 200, and 2.0 is written
        // back.
        snapItemVolume();
        selectedItemPath = item.filePath;
        pathValue.setText (item.filePath, juce::dontSendNotification);
    }

    // Writes all three controls to the item, percent back to factor: 80 becomes 0.8. With no valid
    // selection it does nothing, which lets the slider and toggle handlers call it without a
    // check.
    void SlotEditDialog::PlaylistTab::storeSelectedItemSettings()
    {
        auto& items = owner.playlistItems;
        if (selectedItemIndex < 0 || selectedItemIndex >= (int) items.size())
            return;
        auto& item = items[(size_t) selectedItemIndex];
        item.volume = (float) itemVolumeSlider.getValue() / 100.0f;
        item.useFadeIn = itemFadeInToggle.getToggleState();
        item.useFadeOut = itemFadeOutToggle.getToggleState();
    }

    // Puts the two playlist toggles onto whichever items are now at the ends, replacing the fade
    // those items had. Items in between keep their own values. A single file is both first and
    // last and takes both. The empty check is needed because front and back are undefined on an
    // empty vector.
    void SlotEditDialog::PlaylistTab::updateFirstAndLastFades()
    {
        auto& items = owner.playlistItems;
        if (items.empty())
            return;
        items.front().useFadeIn = fadeInToggle.getToggleState();
        items.back().useFadeOut = fadeOutToggle.getToggleState();
    }

    // Sums the exact durations and drops the fraction only at the end, so two files of 1.6 s show
    // 00:01 each but 00:03 in total. There is no hours field: 3725 s reads 62:05. An empty
    // playlist gives 00:00.
    void SlotEditDialog::PlaylistTab::updateTotalDuration()
    {
        double s = 0.0;
        for (auto& item : owner.playlistItems)
            s += item.duration;
        totalLabel.setText (juce::String::formatted ("%02d:%02d", (int) (s / 60.0), (int) s % 60), juce::dontSendNotification);
    }

    // The dialog's chooser calls back with a file, possibly after this tab has been deleted, hence
    // the SafePointer. An empty path adds nothing, and without a chooser set on the dialog the
    // button has no effect.
    void SlotEditDialog::PlaylistTab::chooseAudioFile()
    {
        juce::Component::SafePointer<PlaylistTab> self (this);
        auto done = [self] (const juce::File& file)
        {
            if (self != nullptr && file.getFullPathName().isNotEmpty())
                self->addChosenFile (file);
        };
        const auto music = zentrel::app::paths::musicFolder();
        const AudioFileRequest request { getText ("choose_audio_file"), "*.wav;*.mp3;*.flac;*.ogg;*.aac;*.m4a;*.aiff;*.aif",
                                         music.isDirectory() ? music : juce::File() };
        if (owner.chooseAudioFile)
            owner.chooseAudioFile (request, done);
    }

    // Appends the file, which makes it the last item, so the fades are written before the list is
    // refreshed. The same file may be added more than once, as no check for duplicates is made.
    void SlotEditDialog::PlaylistTab::addChosenFile (const juce::File& file)
    {
        PlaylistItem item;
        item.filePath = file.getFullPathName();
        item.title = itemNameFromPath (item.filePath);
        owner.playlistItems.push_back (item);
        updateFirstAndLastFades();
        listChanged();
        // Asked for only once the item is in the playlist; the total shown by listChanged just
        // above still uses the duration the new item started with.
        owner.readPlaylistDurations();
    }

    // Acts on the highlighted row, which need not be the file shown in the item controls.
    void SlotEditDialog::PlaylistTab::removeSelectedItem()
    {
        auto& items = owner.playlistItems;
        const int row = list.getSelectedRow();
        if (row < 0 || row >= (int) items.size())
            return;
        items.erase (items.begin() + row);
        // Keeps the index on the same file. With file 3 shown, removing row 1 moves it to index 2;
        // removing row 3 itself leaves nothing shown, and removing row 4 changes nothing.
        if (row == selectedItemIndex)
            selectedItemIndex = -1;
        else if (row < selectedItemIndex)
            --selectedItemIndex;
        updateFirstAndLastFades();
        listChanged();
        // Runs after the list has its new row count, because the button states are read from the
        // list's selected row.
        resized();
    }

    // The first row and no selection (-1) are both turned away by the same test.
    void SlotEditDialog::PlaylistTab::moveSelectedItemUp()
    {
        auto& items = owner.playlistItems;
        const int row = list.getSelectedRow();
        if (row <= 0 || row >= (int) items.size())
            return;
        std::swap (items[(size_t) row], items[(size_t) row - 1]);
        // Either of the two swapped files may be the one being edited. Moving row 2 up turns a
        // shown index of 2 into 1 and a shown index of 1 into 2, so the controls go on writing to
        // the file they display.
        if (selectedItemIndex == row)
            selectedItemIndex = row - 1;
        else if (selectedItemIndex == row - 1)
            selectedItemIndex = row;
        updateFirstAndLastFades();
        listChanged();
        // The highlight follows the moved file, so repeated clicks carry it further up. Only the
        // list's row changes; the item controls are not loaded again.
        list.selectRow (row - 1);
    }

    // Mirror of the move up. The last row has nothing below it and is turned away, so row + 1 is a
    // valid index in the swap.
    void SlotEditDialog::PlaylistTab::moveSelectedItemDown()
    {
        auto& items = owner.playlistItems;
        const int row = list.getSelectedRow();
        if (row < 0 || row >= (int) items.size() - 1)
            return;
        std::swap (items[(size_t) row], items[(size_t) row + 1]);
        if (selectedItemIndex == row)
            selectedItemIndex = row + 1;
        else if (selectedItemIndex == row + 1)
            selectedItemIndex = row;
        updateFirstAndLastFades();
        listChanged();
        list.selectRow (row + 1);
    }

    // Row numbers are shown from one: row 0 with a duration of 65 s reads "1. name [01:05]".
    void SlotEditDialog::PlaylistTab::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        const auto& items = owner.playlistItems;
        if (selected)
            g.fillAll (Theme::accent().withAlpha ((juce::uint8) 0x4c));
        // A list box may ask for rows past the end of the data to be painted, so the bounds are
        // checked before the item is read.
        if (row < 0 || row >= (int) items.size())
            return;
        const auto& item = items[(size_t) row];
        const double d = item.duration;
        g.setColour (Theme::text());
        g.setFont (juce::Font (14.0f));
        g.drawText (juce::String (row + 1) + ". " + itemNameFromPath (item.filePath)
                        + juce::String::formatted (" [%02d:%02d]", (int) (d / 60.0), (int) d % 60),
                    10, 0, juce::jmax (0, width - 20), height, juce::Justification::centredLeft, true);
    }

    // Draws the divider between the two halves, darker than a bright background and lighter than a
    // dark one so that it shows in either theme.
    void SlotEditDialog::PlaylistTab::paint (juce::Graphics& g)
    {
        const auto c = Theme::secondaryBackground();
        g.setColour (c.overlaidWith ((c.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white).withAlpha (0.15f)));
        g.fillRect (getWidth() / 2 - 1, 20, 2, juce::jmax (0, getHeight() - 40));
    }

    // Lays out both halves, and also refreshes what depends on the selection: the visibility of
    // the item controls and the enabled list buttons. Other methods call it directly for that,
    // without any change of size.
    void SlotEditDialog::PlaylistTab::resized()
    {
        const int w = getWidth(), h = getHeight(), half = w / 2;
        const int l = juce::jmax (0, half - 40);
        titleLabel.setBounds (20, 20, l, 25);
        SlotEditIcons::placeListButtons ({ 20, h - 60, l, 40 }, buttons);
        list.setBounds (20, 50, l, juce::jmax (0, h - 60 - 10 - 50));
        totalLabel.setBounds (list.getRight() - 150, list.getBottom() - 30, 140, 25);

        // Each row gets what is left of its height above the bottom margin.
        const int x = half + 20, r = juce::jmax (0, w - half - 40), bottom = h - 20;
        int y = 20;
        // With the bottom at 380 and y at 370, a row of 25 gets 10; once y is past the bottom the
        // height is 0, never negative. y still advances by the full height, so later rows collapse
        // as well.
        auto cut = [&] (int height) { return juce::jlimit (0, height, bottom - y); };
        auto next = [&] (juce::Component& c, int height, int gap) { c.setBounds (x, y, r, cut (height)); y += height + gap; };
        next (settingsLabel, 25, 10);
        // A volume: its caption, its slider and the markings under the slider.
        auto volumeRows = [&next] (juce::Component& caption, juce::Component& slider, juce::Component& markings)
        {
            next (caption, 20, 0);
            next (slider, 30, 0);
            next (markings, 15, 15);
        };
        volumeRows (slotVolumeLabel, slotVolumeSlider, slotMarkings);
        next (singlePlaybackToggle, 25, 5);
        next (loopToggle, 25, 5);
        next (fadeInToggle, 25, 5);
        next (fadeOutToggle, 25, 20);

        // The slot rows end at y = 270, where the item rows begin. The last of them, the path row,
        // starts at 560, so a tab 640 high shows them all uncut.
        const bool show = selectedItemIndex >= 0 && selectedItemIndex < (int) owner.playlistItems.size();
        for (auto* c : std::initializer_list<juce::Component*> { &itemSettingsLabel, &itemNameLabel, &itemVolumeLabel, &itemVolumeSlider,
                                                                 &itemMarkings, &itemFadeInLabel, &itemFadeInToggle, &itemFadeOutLabel,
                                                                 &itemFadeOutToggle, &pathLabel, &pathValue, &copyPathButton, &openFolderButton })
            c->setVisible (show);
        if (show)
        {
            next (itemSettingsLabel, 25, 5);
            next (itemNameLabel, 25, 15);
            volumeRows (itemVolumeLabel, itemVolumeSlider, itemMarkings);
            next (itemFadeInLabel, 20, 0);
            next (itemFadeInToggle, 25, 10);
            next (itemFadeOutLabel, 20, 0);
            next (itemFadeOutToggle, 25, 20);
            next (pathLabel, 20, 0);
            const int pathRow = cut (60);
            // The 90 taken off the width leaves room for the two buttons: in a tab 800 wide the
            // path ends at 690, and the buttons start at 695 and 740.
            pathValue.setBounds (x, y, juce::jmax (0, r - 90), pathRow);
            copyPathButton.setBounds (w - 105, y, 40, pathRow);
            openFolderButton.setBounds (w - 60, y, 40, pathRow);
        }

        // These follow the highlighted row, not selectedItemIndex. Add is left out because it
        // works on an empty playlist too.
        const int sel = list.getSelectedRow(), n = (int) owner.playlistItems.size();
        buttons[1]->setEnabled (sel >= 0 && sel < n);
        buttons[2]->setEnabled (sel > 0 && sel < n);
        buttons[3]->setEnabled (sel >= 0 && sel < n - 1);
    }
}

/*
 * Edits one slot: loadSlot spreads its values over the controls and tab pages, and getEditedSlot
 * gathers them again on top of the slot that was loaded, so fields without a control come through
 * unchanged. The type picked in modeCombo decides which pages show and, for settings that two
 * pages both offer, which page is read. The dialog itself keeps the file path, colour, playlist
 * items and markers, while the pages keep times, toggles and scene messages. Work that finishes
 * later, such as reading lengths, comes back through a SafePointer. OK and Cancel only call
 * onConfirm and onCancel.
 */
#include "ui/slot_editor/SlotEditDialog.h"

#include "app/SlotPalette.h"
#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "playback/AudioFileInfo.h"
#include "playback/MediaPresence.h"
#include "ui/slot_editor/FileInfoJob.h"
#include "ui/slot_editor/GeneralTab.h"
#include "ui/slot_editor/MessagesTab.h"
#include "ui/slot_editor/PlaybackTab.h"
#include "ui/slot_editor/PlaylistTab.h"
#include "ui/slot_editor/SceneTab.h"
#include "ui/slot_editor/SlotEditIcons.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        // Item ids of the combo box, which uses 0 for "nothing selected", so they start at 1. They
        // are not the SlotMode values a slot stores: setSlotMode and getSlotMode translate between
        // the two.
        constexpr int modeSingle = 1, modePlaylist = 2, modeScene = 3;
    }

    //==============================================================================
    SlotEditDialog::SlotEditDialog()
    {
        modeLabel.setText (getText ("slot_mode"), juce::dontSendNotification);
        modeLabel.setFont (juce::Font (16.0f, juce::Font::bold));
        modeLabel.setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (modeLabel);

        modeCombo.addItem (getText ("slot_mode_single"), modeSingle);
        modeCombo.addItem (getText ("slot_mode_playlist"), modePlaylist);
        modeCombo.addItem (getText ("slot_mode_scene"), modeScene);
        modeCombo.setSelectedId (modeSingle, juce::dontSendNotification);
        modeCombo.setColour (juce::ComboBox::backgroundColourId, Theme::secondaryBackground());
        modeCombo.setColour (juce::ComboBox::textColourId, Theme::text());
        modeCombo.setColour (juce::ComboBox::outlineColourId, Theme::border());
        modeCombo.onChange = [this] { updateTabsForMode(); };
        addAndMakeVisible (modeCombo);

        nameLabel.setText (getText ("slot_name_label"), juce::dontSendNotification);
        nameLabel.setFont (juce::Font (16.0f, juce::Font::bold));
        nameLabel.setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (nameLabel);

        nameEditor.setMultiLine (false);
        nameEditor.setFont (juce::Font (15.0f));
        nameEditor.setJustification (juce::Justification::centredLeft);
        nameEditor.setColour (juce::TextEditor::backgroundColourId, Theme::secondaryBackground());
        nameEditor.setColour (juce::TextEditor::textColourId, Theme::text());
        nameEditor.setColour (juce::TextEditor::outlineColourId, Theme::border());
        nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent());
        nameEditor.setLookAndFeel (&nameEditorLook);
        nameEditor.onTextChange = [this] { repaint(); };
        addAndMakeVisible (nameEditor);

        SlotEditIcons::setUp (colourButton, "eyedroppersolidfull_svg", Theme::accent().withAlpha ((juce::uint8) 76));
        colourButton.setColour (juce::DrawableButton::backgroundColourId, colour);
        colourButton.setLookAndFeel (&colourButtonLook);
        colourButton.onClick = [this] { showColourPalette(); };
        addAndMakeVisible (colourButton);

        tabs.setTabBarDepth (35);
        tabs.setOutline (1);
        tabs.setColour (juce::TabbedComponent::backgroundColourId, Theme::panelBackground());
        tabs.setColour (juce::TabbedComponent::outlineColourId, Theme::border());
        tabs.setColour (juce::TabbedButtonBar::tabOutlineColourId, Theme::border());
        tabs.setColour (juce::TabbedButtonBar::frontOutlineColourId, Theme::border().brighter (0.2f));
        addAndMakeVisible (tabs);

        // The pages are all made once and kept for the dialog's life, whatever type is shown, so
        // their settings survive a change of type. They must exist before updateTabsForMode below,
        // which uses them.
        generalTab = std::make_unique<GeneralTab> (*this);
        playlistTab = std::make_unique<PlaylistTab> (*this);
        playbackTab = std::make_unique<PlaybackTab> (*this);
        sceneTab = std::make_unique<SceneTab> (*this);
        messagesTab = std::make_unique<MessagesTab> (*this);

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLook, cancelButton, getText ("button_cancel"), cancelLook);
        // The callbacks may be left unset; the button then does nothing.
        okButton.onClick = [this] { if (onConfirm) onConfirm(); };
        cancelButton.onClick = [this] { if (onCancel) onCancel(); };

        updateTabsForMode();
        // Setting the size runs resized, so it comes last, when the controls have been added.
        setSize (1280, 1024);
    }

    SlotEditDialog::~SlotEditDialog()
    {
        // The message editors refer to the tabs: they go first.
        childEditors.clear();
        // The look-and-feel objects are members too, and a component must not keep pointing at one
        // that has been destroyed.
        nameEditor.setLookAndFeel (nullptr);
        colourButton.setLookAndFeel (nullptr);
        okButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
        // The tabs only borrow the pages, which the unique_ptrs own, so they let go of them before
        // the members are destroyed.
        tabs.clearTabs();
    }

    //==============================================================================
    void SlotEditDialog::loadSlot (const SlotData& slot)
    {
        // The order of the calls below matters. hasAudioFile is set before the type, since
        // updateTabsForMode clears it for a playlist, and the fades are set before the playlist
        // items, since setPlaylistItems copies the fade toggles into the first and last item.
        original = slot;
        filePath = slot.filePath;
        // As the slot shows it: the disk is not asked on the message thread.
        const bool fileExists = zentrel::playback::MediaPresence::get().showsAsThere (slot.filePath);
        const bool scene = slot.slotMode == SlotMode::Scene;

        setSlotName (slot.title);
        setHasAudioFile (fileExists);
        setColour (juce::Colour (slot.colour));
        setVolume (slot.volume);
        setSinglePlayback (slot.singlePlayback);
        setLoop (slot.loop);
        // A scene plays no audio: it opens with both fades off.
        setUseFadeIn (! scene && slot.useFadeIn);
        setUseFadeOut (! scene && slot.useFadeOut);
        setStartTime (slot.startTime);
        setEndTime (slot.endTime);
        setSlotMode (slot.slotMode);
        setPlaylistItems (slot.playlistItems);
        setSceneMessages (slot.sceneMessages);
        setMessageMarkers (slot.messageMarkers);
        if (fileExists)
            showAudioFileInfo (juce::File (slot.filePath));
    }

    SlotData SlotEditDialog::getEditedSlot() const
    {
        // Starting from the loaded slot keeps whatever the dialog has no control for. The values
        // that two pages share are read for the type now selected, not for the type the slot was
        // loaded with.
        SlotData r = original;
        r.filePath = filePath;
        r.title = getSlotNameText();
        // An emptied name field means the slot has no title of its own; the colour is marked as
        // the slot's own in every case.
        r.hasCustomTitle = r.title.isNotEmpty();
        r.colour = colour.getARGB();
        r.hasCustomColour = true;
        // The volume is held to the model's limits here, whatever range the sliders allow.
        r.volume = juce::jlimit (zentrel::model::minSlotVolume, zentrel::model::maxSlotVolume, getVolume());
        r.singlePlayback = getSinglePlayback();
        r.loop = getLoop();
        r.useFadeIn = getUseFadeIn();
        r.useFadeOut = getUseFadeOut();
        r.startTime = getStartTime();
        r.endTime = getEndTime();
        r.slotMode = getSlotMode();
        r.playlistItems = playlistItems;
        r.sceneMessages = getSceneMessages();
        // Markers that are still pending are left out, so one whose editor has not been confirmed
        // is not part of the result.
        r.messageMarkers = getMessageMarkers();
        return r;
    }

    juce::File SlotEditDialog::getCurrentFile() const
    {
        // juce::File expects an absolute path. An empty or relative one gives an empty File, which
        // callers can test for.
        return filePath.isNotEmpty() && juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    }

    void SlotEditDialog::songFileChosen (const juce::File& file)
    {
        // The path is stored before the pages are told, so that getCurrentFile already gives the
        // new file when they ask. The slot takes the file's name without its extension, replacing
        // whatever name was there.
        filePath = file.getFullPathName();
        setHasAudioFile (zentrel::playback::MediaPresence::get().showsAsThere (filePath));
        setSlotName (zentrel::playback::fileNameWithoutExtension (filePath));
        showAudioFileInfo (file);
        playbackTab->fileChanged();
    }

    void SlotEditDialog::songRemoved()
    {
        filePath = {};
        setHasAudioFile (false);
        slotName = {};
        // Set without a notification, so onTextChange does not run; the repaint at the end redraws
        // the title instead.
        nameEditor.setText ({}, juce::dontSendNotification);
        generalTab->updateAudioInfo (juce::File());
        playbackTab->fileChanged();
        repaint();
    }

    //==============================================================================
    void SlotEditDialog::setSlotName (const juce::String& name)
    {
        // slotName is what paint draws in the title, while the name that gets saved is read from
        // the editor by getSlotNameText. Both are set here so that they agree after a load or a
        // new file.
        slotName = name;
        nameEditor.setText (name, juce::dontSendNotification);
        repaint();
    }

    juce::String SlotEditDialog::getSlotNameText() const { return nameEditor.getText(); }

    void SlotEditDialog::setHasAudioFile (bool has)
    {
        hasAudioFile = has;
        // The General page's remove button and layout depend on this flag, so they are brought up
        // to date with it.
        generalTab->updateRemoveEnabled();
        generalTab->resized();
    }

    void SlotEditDialog::setColour (juce::Colour c)
    {
        colour = c;
        colourButton.setColour (juce::DrawableButton::backgroundColourId, c);
        colourButton.repaint();
    }

    // A slot stores the volume as a factor and the sliders show percent: 0.8 is set as 80, and
    // getVolume turns 80 back into 0.8. Both pages get the value, so either type starts from the
    // loaded volume, and each then snaps its own slider.
    void SlotEditDialog::setVolume (float v)
    {
        generalTab->getVolumeSlider().setValue (v * 100.0, juce::dontSendNotification);
        generalTab->snapVolumeToMarks();
        playlistTab->getSlotVolumeSlider().setValue (v * 100.0, juce::dontSendNotification);
        playlistTab->snapSlotVolume();
    }

    float SlotEditDialog::getVolume() const
    {
        // The Playlist page has its own slider; a single file and a scene both read the one on the
        // General page.
        if (getSlotMode() == SlotMode::Playlist)
            return (float) playlistTab->getSlotVolumeSlider().getValue() / 100.0f;
        return (float) generalTab->getVolumeSlider().getValue() / 100.0f;
    }

    // The Playback and Playlist pages each have their own copy of these four toggles. The setters
    // write both without notification, and the getters read the copy of the current type, with a
    // scene reading the Playback page.
    void SlotEditDialog::setSinglePlayback (bool b) { playbackTab->singlePlaybackToggle.setToggleState (b, juce::dontSendNotification); playlistTab->singlePlaybackToggle.setToggleState (b, juce::dontSendNotification); }
    void SlotEditDialog::setLoop (bool b)           { playbackTab->loopToggle.setToggleState (b, juce::dontSendNotification); playlistTab->loopToggle.setToggleState (b, juce::dontSendNotification); }
    void SlotEditDialog::setUseFadeIn (bool b)      { playbackTab->fadeInToggle.setToggleState (b, juce::dontSendNotification); playlistTab->fadeInToggle.setToggleState (b, juce::dontSendNotification); }
    void SlotEditDialog::setUseFadeOut (bool b)     { playbackTab->fadeOutToggle.setToggleState (b, juce::dontSendNotification); playlistTab->fadeOutToggle.setToggleState (b, juce::dontSendNotification); }

    bool SlotEditDialog::getSinglePlayback() const { return getSlotMode() == SlotMode::Playlist ? playlistTab->singlePlaybackToggle.getToggleState() : playbackTab->singlePlaybackToggle.getToggleState(); }
    bool SlotEditDialog::getLoop() const           { return getSlotMode() == SlotMode::Playlist ? playlistTab->loopToggle.getToggleState() : playbackTab->loopToggle.getToggleState(); }
    bool SlotEditDialog::getUseFadeIn() const      { return getSlotMode() == SlotMode::Playlist ? playlistTab->fadeInToggle.getToggleState() : playbackTab->fadeInToggle.getToggleState(); }
    bool SlotEditDialog::getUseFadeOut() const     { return getSlotMode() == SlotMode::Playlist ? playlistTab->fadeOutToggle.getToggleState() : playbackTab->fadeOutToggle.getToggleState(); }

    // The Playback page holds the two times, and the dialog keeps no second copy that could drift
    // from them.
    void SlotEditDialog::setStartTime (double s) { playbackTab->startTime = s; }
    void SlotEditDialog::setEndTime (double s)   { playbackTab->endTime = s; }
    double SlotEditDialog::getStartTime() const  { return playbackTab->startTime; }
    double SlotEditDialog::getEndTime() const    { return playbackTab->endTime; }

    void SlotEditDialog::setSlotMode (int mode)
    {
        // The combo box notifies only when its selection really changes, so the direct call below
        // is needed when the slot has the type already shown, for instance a single slot loaded
        // into a new dialog. When the type does change, the tabs are simply built twice.
        modeCombo.setSelectedId (mode == SlotMode::Playlist ? modePlaylist : mode == SlotMode::Scene ? modeScene : modeSingle,
                                 juce::sendNotificationSync);
        updateTabsForMode();
    }

    int SlotEditDialog::getSlotMode() const
    {
        const int id = modeCombo.getSelectedId();
        // Any other id, including 0 for no selection, counts as Single.
        return id == modePlaylist ? SlotMode::Playlist : id == modeScene ? SlotMode::Scene : SlotMode::Single;
    }

    void SlotEditDialog::setPlaylistItems (const std::vector<PlaylistItem>& items)
    {
        // The items are stored first: readPlaylistDurations and the Playlist page both work from
        // the stored list.
        playlistItems = items;
        readPlaylistDurations();
        playlistTab->listChanged();
        if (! playlistItems.empty())
        {
            // The playlist's fade toggles stand for the fade into its first item and out of its
            // last, and they overrule what the items came with. With a single item both apply to
            // that one.
            playlistItems.front().useFadeIn = playlistTab->fadeInToggle.getToggleState();
            playlistItems.back().useFadeOut = playlistTab->fadeOutToggle.getToggleState();
        }
    }

    void SlotEditDialog::readPlaylistDurations()
    {
        // Long or many files are read off the message thread, each on its own: the rows and the
        // total follow as each length arrives, and a file that never answers holds up no other.
        juce::StringArray paths;
        // A duration of 0 means not known yet. Each path is asked for once, even if several items
        // share it or an earlier call is still waiting for it; with nothing new to read, no job is
        // started.
        for (auto& item : playlistItems)
            if (item.duration == 0.0 && item.filePath.isNotEmpty() && ! durationsBeingRead.contains (item.filePath))
                paths.addIfNotAlreadyThere (item.filePath);
        if (paths.isEmpty())
            return;
        // Noted before the read starts, so a second call made in the meantime does not ask for the
        // same files again.
        durationsBeingRead.addArray (paths);
        juce::Component::SafePointer<SlotEditDialog> self (this);
        readLengthsAsync (paths, [self] { return self != nullptr; },
                          [self] (const juce::String& path, double length)
        {
            // Once off this list, the path may be asked for again if its length came back as 0.
            self->durationsBeingRead.removeString (path);
            // Items are matched by path, not position, because the list may have been reordered or
            // replaced since. Two items with the same file are both filled by one read, and an
            // item that already has a duration keeps it.
            for (auto& item : self->playlistItems)
                if (item.filePath == path && item.duration == 0.0)
                    item.duration = length;
            self->playlistTab->listChanged();
            self->generalTab->playlistLengthsRead();
        });
    }

    void SlotEditDialog::setSceneMessages (const std::vector<SceneMessage>& messages) { sceneTab->setMessages (messages); }
    std::vector<SceneMessage> SlotEditDialog::getSceneMessages() const                 { return sceneTab->getMessages(); }

    void SlotEditDialog::setMessageMarkers (const std::vector<MessageMarker>& list)
    {
        markers.clear();
        // Each marker gets an id that this dialog has not used before, so an id held from the
        // previous list cannot match a marker of the new one.
        for (auto& m : list)
            markers.push_back ({ nextMarkerId++, m });
        // The old selection refers to markers that are gone, so it is dropped before the page is
        // asked to show the new list.
        messagesTab->resetSelection();
        markersChanged();
    }

    std::vector<MessageMarker> SlotEditDialog::getMessageMarkers() const
    {
        std::vector<MessageMarker> result;
        for (auto& m : markers)
            if (! m.pending)
                result.push_back (m.marker);
        return result;
    }

    void SlotEditDialog::showAudioFileInfo (const juce::File& file) { generalTab->updateAudioInfo (file); }

    //==============================================================================
    int SlotEditDialog::findMarker (juce::uint32 id) const
    {
        // Markers are referred to by id because an index shifts when an earlier marker is removed.
        // The result is -1 when the marker no longer exists.
        for (size_t i = 0; i < markers.size(); ++i)
            if (markers[i].id == id)
                return (int) i;
        return -1;
    }

    juce::uint32 SlotEditDialog::addMarker (const MessageMarker& marker, bool pending)
    {
        // Neither this nor removeMarker refreshes the pages: whoever calls them follows with
        // markersChanged once the list is as it should be. The returned id is the handle for
        // finding the marker later.
        markers.push_back ({ nextMarkerId++, marker, pending });
        return markers.back().id;
    }

    void SlotEditDialog::removeMarker (juce::uint32 id)
    {
        // An id that is no longer there is ignored, so removing a marker twice does no harm.
        const int i = findMarker (id);
        if (i >= 0)
            markers.erase (markers.begin() + i);
    }

    void SlotEditDialog::markersChanged()
    {
        // Both pages depend on the markers: the Messages page lists them, and the Playback page is
        // painted again.
        messagesTab->listChanged();
        playbackTab->repaint();
    }

    //==============================================================================
    void SlotEditDialog::showChildEditor (std::unique_ptr<juce::Component> editor)
    {
        // From here childEditors owns the editor; it lives until closeChildEditor removes it or
        // the dialog is destroyed.
        auto* e = childEditors.add (editor.release());
        // An editor larger than the dialog is cut down to fit, then centred: one of 600 by 400 in
        // a dialog of 1280 by 1024 lands at 340, 312.
        const int w = juce::jmin (e->getWidth(), getWidth());
        const int h = juce::jmin (e->getHeight(), getHeight());
        e->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
        addAndMakeVisible (e);
        e->toFront (true);
    }

    void SlotEditDialog::closeChildEditor (juce::Component* editor)
    {
        // The editor calls this from its own button: it goes once that call has returned.
        if (editor == nullptr || ! childEditors.contains (editor))
            return;
        // Hidden at once, so the user sees it close although it is deleted a moment later.
        editor->setVisible (false);
        juce::Component::SafePointer<SlotEditDialog> self (this);
        juce::Component::SafePointer<juce::Component> gone (editor);
        juce::MessageManager::callAsync ([self, gone]
        {
            // Either may be gone by now: the dialog if it was closed, the editor if closing it was
            // asked for twice and the first call has already deleted it.
            if (self != nullptr && gone != nullptr)
                self->childEditors.removeObject (gone.getComponent());
        });
    }

    //==============================================================================
    void SlotEditDialog::updateTabsForMode()
    {
        tabs.setVisible (true);
        // The tabs are emptied and filled again for each type. The pages are added with false,
        // meaning the tabs do not delete them, so emptying leaves the pages and what was entered
        // in them intact.
        tabs.clearTabs();
        const auto tabColour = Theme::panelBackground();
        const int id = modeCombo.getSelectedId();
        if (id == modePlaylist)
        {
            tabs.addTab (getText ("playlist_label"), tabColour, playlistTab.get(), false);
            tabs.addTab (getText ("slot_tab_messages"), tabColour, messagesTab.get(), false);
        }
        else if (id == modeScene)
        {
            tabs.addTab (getText ("slot_mode_scene"), tabColour, sceneTab.get(), false);
        }
        else
        {
            tabs.addTab (getText ("slot_tab_general"), tabColour, generalTab.get(), false);
            tabs.addTab (getText ("slot_tab_playback"), tabColour, playbackTab.get(), false);
            tabs.addTab (getText ("slot_tab_messages"), tabColour, messagesTab.get(), false);
        }
        // The tabs were rebuilt, so the earlier index may belong to another page or to none; the
        // first page is shown.
        tabs.setCurrentTabIndex (0);

        // The preview is the Playback tab's, which the other types do not show: it stops rather
        // than sound on with no Stop button in view.
        if (id != modeSingle)
            playbackTab->stopPreview();
        if (id == modePlaylist && hasAudioFile)
        {
            // A playlist plays no single file: the file's details go (its path stays until OK).
            setHasAudioFile (false);
            generalTab->updateAudioInfo (juce::File());
            playbackTab->clearWaveform();
        }
        playlistTab->clearItemSelection();
        // With a single tab, as for a scene, there is nothing to switch between and the bar takes
        // no height.
        tabs.setTabBarDepth (tabs.getNumTabs() >= 2 ? 35 : 0);
        resized();

        // A tab shown again gets the bounds it had, and the framework lays out only a component
        // whose size changed: each shown tab is laid out here for the state the change left it in.
        for (int i = 0; i < tabs.getNumTabs(); ++i)
            if (auto* content = tabs.getTabContentComponent (i))
                content->resized();
    }

    void SlotEditDialog::showColourPalette()
    {
        juce::PopupMenu menu;
        paletteLook.updateColours();
        menu.setLookAndFeel (&paletteLook);
        // The menu reports 0 when it is dismissed without a choice, so the entries are numbered
        // from 1 and handlePaletteResult subtracts the 1 again.
        int index = 1;
        for (auto& entry : SlotPalette::entries())
            menu.addColouredItem (index++, getText (entry.textKey), juce::Colour (entry.argb), true, false);
        // The menu returns its result later, when the dialog may already have been closed.
        juce::Component::SafePointer<SlotEditDialog> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options(), [self] (int result)
        {
            if (self != nullptr)
                self->handlePaletteResult (result);
        });
    }

    void SlotEditDialog::handlePaletteResult (int result)
    {
        // A dismissed menu arrives as 0 and changes nothing. Result 1 is the first palette entry,
        // at index 0.
        if (result < 1 || result > SlotPalette::size)
            return;
        setColour (SlotPalette::colour (result - 1));
        if (onColourChanged)
            onColourChanged (colour);
    }

    //==============================================================================
    juce::Colour SlotEditDialog::volumeTrackColour (double v)
    {
        // Up to 100 percent the track has the accent colour. From there it blends to yellow at 150
        // and on to red at 200: 125 is halfway between accent and yellow, 175 halfway between
        // yellow and red, and anything above 200 stays red.
        const juce::Colour yellow (0xffffff00), red (0xffff0000);
        if (v <= 100.0)
            return Theme::accent();
        if (v <= 150.0)
            return Theme::accent().interpolatedWith (yellow, (float) ((v - 100.0) / 50.0));
        return yellow.interpolatedWith (red, (float) juce::jmin (1.0, (v - 150.0) / 50.0));
    }

    // A value within 3 of a mark, the 3 included, becomes that mark; others are returned as they
    // are. With a mark at 100, both 97 and 103 give 100 while 104 stays. Where two marks are in
    // reach, the one listed first wins, not the nearer.
    double SlotEditDialog::snapToMarks (double value, std::initializer_list<double> marks)
    {
        for (auto m : marks)
            if (std::abs (value - m) <= 3.0)
                return m;
        return value;
    }

    void SlotEditDialog::VolumeSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                                                    juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        // Only the plain horizontal slider has its own drawing; other styles keep the standard
        // look.
        if (style != juce::Slider::LinearHorizontal)
        {
            LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
            return;
        }
        // The 8 pixel track and the 24 pixel thumb are each centred on the height: in a slider 40
        // high they start 16 and 8 pixels from the top.
        const float trackY = (float) y + (float) (height - 8) / 2.0f;
        g.setColour (juce::Colour (0xff555555));
        g.fillRoundedRectangle ((float) x, trackY, (float) width, 8.0f, 4.0f);
        g.setColour (juce::Colour (0xffadd8e6));
        // The filled part runs from the left edge to the slider's position, and never gets a
        // negative width if that position lies left of the track.
        g.fillRoundedRectangle ((float) x, trackY, juce::jmax (0.0f, sliderPos - (float) x), 8.0f, 4.0f);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        // sliderPos is the middle of the thumb, so its 18 pixels start 9 to the left.
        g.fillRoundedRectangle (sliderPos - 9.0f, (float) y + (float) (height - 24) / 2.0f, 18.0f, 24.0f, 4.5f);
    }

    void SlotEditDialog::ThemedDrawableButtonLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                                                              bool isMouseOverButton, bool isButtonDown)
    {
        // The empty colour is only there to fill the parameter: drawButtonBackground takes the
        // real one from the button itself.
        drawButtonBackground (g, button, {}, isMouseOverButton, isButtonDown);
    }

    void SlotEditDialog::ThemedDrawableButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                                const juce::Colour& backgroundColour,
                                                                                bool isMouseOverButton, bool isButtonDown)
    {
        auto c = backgroundColour;
        // A DrawableButton keeps its background under colour ids of its own, one for each toggle
        // state, so the colour passed in is used just for other kinds of button.
        if (auto* drawable = dynamic_cast<juce::DrawableButton*> (&button))
            c = drawable->findColour (button.getToggleState() ? juce::DrawableButton::backgroundOnColourId
                                                              : juce::DrawableButton::backgroundColourId);
        // Pressed is tested first, because a button being pressed usually has the mouse over it as
        // well.
        if (isButtonDown)
            c = c.darker (0.2f);
        else if (isMouseOverButton)
            c = c.brighter (0.1f);
        g.setColour (c);
        g.fillRect (button.getLocalBounds());
    }

    void SlotEditDialog::RoundedTextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                                 juce::TextEditor& editor)
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        // The corner radius of 6 matches the outline drawn below, so the fill does not show
        // outside the rounded border.
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
    }

    void SlotEditDialog::RoundedTextEditorLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                                              juce::TextEditor& editor)
    {
        if (! editor.isEnabled())
            return;
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        // Moved in by half a pixel, so the whole 1 pixel line falls inside the editor instead of
        // being half clipped at its edges.
        g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 6.0f, 1.0f);
    }

    //==============================================================================
    void SlotEditDialog::paint (juce::Graphics& g)
    {
        DialogForm::paintPanel (g, getLocalBounds());
        g.setColour (Theme::text());
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        // The title is painted rather than a label, in the strip that resized keeps free at the
        // top. A change to slotName therefore needs a repaint to show.
        g.drawText (getText ("slot_editing_title") + " " + slotName, juce::Rectangle<int> (20, 20, juce::jmax (0, getWidth() - 40), 30),
                    juce::Justification::centred, true);
    }

    void SlotEditDialog::resized()
    {
        // The strips are cut off one after another, so their order sets the layout. At 1280 by
        // 1024 the row of controls runs from y 70 to 130, the tabs from 140 to 954 and the buttons
        // from 964 to 1004.
        auto area = getLocalBounds().reduced (20);
        area.removeFromTop (50);   // title, painted
        auto row = area.removeFromTop (60);
        auto modeColumn = row.removeFromLeft (200);
        modeLabel.setBounds (modeColumn.removeFromTop (20));
        modeColumn.removeFromTop (5);
        modeCombo.setBounds (modeColumn.removeFromTop (35));
        row.removeFromLeft (20);
        auto nameColumn = row.removeFromLeft (450);
        nameLabel.setBounds (nameColumn.removeFromTop (20));
        nameColumn.removeFromTop (5);
        nameEditor.setBounds (nameColumn.removeFromTop (35));
        row.removeFromLeft (20);
        // The 25 pixels trimmed are the label's 20 and the gap's 5, which puts the button level
        // with the combo box and the name field.
        colourButton.setBounds (row.removeFromLeft (40).withTrimmedTop (25));

        area.removeFromTop (10);
        // The button strip is taken before the tabs get their bounds, as the tabs fill whatever is
        // left.
        auto buttons = area.removeFromBottom (50);
        tabs.setBounds (area);
        buttons.removeFromTop (10);
        DialogForm::placeButtonsRight (buttons, okButton, cancelButton, 100, 10);

        // Open message editors lie over the dialog and are not part of its strips, so they are
        // fitted and centred again by the same rule as in showChildEditor.
        for (auto* editor : childEditors)
        {
            const int w = juce::jmin (editor->getWidth(), getWidth());
            const int h = juce::jmin (editor->getHeight(), getHeight());
            editor->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
        }
    }
}

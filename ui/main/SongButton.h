#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "model/ShowRecords.h"
#include "playback/MediaPresence.h"

#include <functional>

namespace zentrel::ui
{
    class SongButton;

    // Everything a slot button asks of, or reports to, its owner. Each member may be empty: an empty
    // action does nothing, an empty query counts as "not locked", 0, or "paste allowed".
    struct SongButtonCallbacks
    {
        std::function<void (SongButton*)> onClick;
        std::function<void (SongButton*)> onCleared;
        // Raised by clear and the full reset before they empty the record, so the slot stops
        // while the messages it sends at its end are still there.
        std::function<void (SongButton*)> onAboutToClear;
        std::function<void (SongButton*)> onEdit;
        std::function<void (SongButton*)> onLoadFile;
        std::function<juce::Colour()> getDefaultColour;
        std::function<bool()> isColorPickerLocked;
        std::function<bool()> isEditingLocked;
        std::function<void (const juce::String&)> showLockedMessage;
        std::function<void (SongButton*, bool)> onSelectionChanged;
        std::function<void (SongButton*, const juce::File&)> onFileDropped;
        std::function<void()> onCopy;
        std::function<void()> onCut;
        std::function<void (SongButton*)> onPaste;
        std::function<int()> getSelectionCount;
        std::function<int()> getClipboardCount;
        std::function<bool()> isPasteBlocked;
        std::function<bool()> playNextGuard;
        std::function<void (SongButton*)> onPlayNext;
    };

    // One slot on a page: the widget that shows and plays it, holding the slot's record by value.
    // The button changes only its own title, colour and reset by itself; everything that concerns
    // the show goes through the callbacks its owner installs.
    class SongButton : public juce::Component,
                       public juce::ChangeListener,
                       public juce::FileDragAndDropTarget,
                       public SongButtonCallbacks
    {
    public:
        explicit SongButton (int index);
        ~SongButton() override;

        // Reported after the user renamed or recoloured the slot, so the owner can mark the show as
        // changed.
        std::function<void (SongButton*)> onChanged;

        // Called at the start of the destructor, while the button is still whole. The slot directory
        // installs it when the page is wired: the slot's end is announced on the lifetime channel,
        // so everything that still refers to it (playing list, fades, selection, timeline, editors)
        // lets go before it goes.
        std::function<void (SongButton*)> onAboutToBeDeleted;

        //==========================================================================
        // The slot's record. Readers, writers and the playback engine use it directly.
        zentrel::model::SlotData data;

        zentrel::model::SlotData& getData() noexcept                     { return data; }
        const zentrel::model::SlotData& getData() const noexcept         { return data; }

        int getIndex() const noexcept                    { return data.index; }
        const juce::String& getTitle() const noexcept    { return data.title; }
        const juce::String& getFilePath() const noexcept { return data.filePath; }
        juce::Colour getColour() const noexcept          { return juce::Colour (data.colour); }
        bool hasCustomColour() const noexcept            { return data.hasCustomColour; }
        int getSlotMode() const noexcept                 { return data.slotMode; }
        int getPlayState() const noexcept                { return data.playState; }
        bool isFileMissing() const noexcept              { return data.missingFile; }

        // Plain accessors of the record: no repaint, no notification.
        void setSlotMode (int mode)                                    { data.setSlotMode (mode); }
        void setPlaylistItems (const std::vector<zentrel::model::PlaylistItem>& items) { data.setPlaylistItems (items); }
        void setSceneMessages (const std::vector<zentrel::model::SceneMessage>& msgs)  { data.setSceneMessages (msgs); }
        void setMessageMarkers (const std::vector<zentrel::model::MessageMarker>& mks) { data.setMessageMarkers (mks); }
        void setVolume (float v)                                       { data.setVolume (v); }
        void setSinglePlayback (bool b)                                { data.setSinglePlayback (b); }
        void setLoop (bool b)                                          { data.setLoop (b); }
        void setStartTime (double t)                                   { data.setStartTime (t); }
        void setEndTime (double t)                                     { data.setEndTime (t); }
        // The slot's file as the slot shows it: there unless the process-wide record of the media
        // files knows otherwise (see MediaPresence). Never waits for the disk.
        bool audioFileExists() const;
        bool isEmpty() const                                           { return data.isEmpty (audioFileExists()); }

        //==========================================================================
        // Setters that change what the button shows; each repaints.
        using juce::Component::setColour;   // the colour ids of the component stay reachable
        void setFilePath (const juce::String& path);
        void setCustomTitle (const juce::String& text);
        void setColour (juce::Colour colour, bool isCustom);
        void setMissingFile (const juce::String& path);
        // Empties file and title and stops the display; mode, colour, lists and options stay.
        // Raises onAboutToClear before and onCleared after.
        void clear();
        // 0 stopped, 1 playing (pulse on, time display shown), 2 paused (time display shown).
        void setPlayState (int state);
        // The icon in the top left corner as the slot paints it now: a missing file's, a playing
        // or a paused slot's; none (null) for a stopped one.
        const char* getStateIconName() const;
        // `remaining`: what a playlist still plays over its items' trimmed spans; below 0 the
        // remaining label shows the length less the position.
        void setPlaybackPosition (double position, double length, double remaining = -1.0);

        // Selection marks, set by the owner's selection handling.
        void setSelectionMode (bool on);
        bool isSelectionMode() const noexcept { return selectionMode; }
        void setSelected (bool isSelected);
        bool isSelected() const noexcept { return selected; }
        bool isHoveredNow() const noexcept { return isHovered; }

        // True when the slot's file exists here but its content lives in the cloud and has not been
        // fetched yet.
        bool isCloudPlaceholder() const;
        // Opens and closes the file at once on a thread of its own, which makes the system fetch a
        // placeholder; repaints afterwards, when the button is still there. A failed open is
        // silent, and so is a second request while the first one's open still waits.
        void requestCloudDownload();

        // The full reset after the user confirmed "Clear Slot"; raises onAboutToClear before and
        // onCleared after.
        void resetSlot();

        // "m:ss" with unpadded minutes and no hours.
        static juce::String formatMinutesSeconds (double seconds);
        // True for the audio extensions a drop accepts (compared in lower case).
        static bool hasAudioExtension (const juce::String& path);

        //==========================================================================
        // Menus. The context and colour menus are shown asynchronously; their results are applied by
        // the handlers below, and only while the button still exists.
        juce::PopupMenu buildContextMenu();
        void handleContextMenuResult (int itemId);
        juce::PopupMenu buildColourMenu();
        void handleColourMenuResult (int itemId);
        // Applies the rename dialog's text: a non-empty text becomes the custom title.
        void applyRename (const juce::String& newTitle);

        // Geometry shared by paint and the mouse handling.
        juce::Rectangle<int> getModeIconArea() const;
        juce::Rectangle<int> getCloudIconArea() const;
        juce::Rectangle<int> getSelectionHitArea() const;

        // The time display children (read by tests and the owner's layout checks).
        juce::Slider& getPositionSlider() noexcept { return positionSlider; }
        juce::Label& getElapsedLabel() noexcept    { return elapsedLabel; }
        juce::Label& getRemainingLabel() noexcept  { return remainingLabel; }
        float getPulsePhase() const noexcept       { return pulsePhase; }
        bool isPulseRunning() const noexcept       { return pulseClock != nullptr; }

    private:
        // One clock drives the pulse of every playing button: one timer wake-up and one redraw for
        // all of them every 30 ms, not one each.
        struct PulseClock;

    public:
        // While one of these exists, the pulse of the playing buttons advances only when it ticks:
        // the main component ticks it from its own 30 ms timer (which runs at that rate whenever a
        // slot plays), so the two never wake the message thread apart. Without one, the pulse has a
        // 30 ms timer of its own.
        class PulseDriver
        {
        public:
            PulseDriver();
            ~PulseDriver();
            void tick();

        private:
            std::unique_ptr<juce::SharedResourcePointer<PulseClock>> clock;
            JUCE_DECLARE_NON_COPYABLE (PulseDriver)
        };

        //==========================================================================
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        void changeListenerCallback (juce::ChangeBroadcaster*) override {}

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

    private:
        void startPulse();
        void stopPulse();
        void advancePulse();

        bool hasContent() const;
        void setSliderFraction (double fraction);
        void showContextMenu();
        void showColourMenu();
        void forgetFile();
        void showMenu (juce::PopupMenu menu, void (SongButton::*handle) (int));
        void showRenameDialog();
        void confirmClear();
        void drawBadges (juce::Graphics&, int width, int height);
        bool fileLooksThere() const;
        bool looksFilled() const;
        float badgeTop (int height) const;
        juce::Rectangle<int> badgeRowArea() const;
        void repaintPulseFrame();
        void drawMessageBadge (juce::Graphics&, juce::Rectangle<float> area, const juce::String& text);
        void toggleSelection();

        // Repaints the button when the answer for its file changes (a file that appears or goes,
        // a share that stops or starts answering), and tells the record which files the buttons on
        // screen show, so it goes on checking those (and only those) while nobody touches the
        // window.
        struct ShownFilesClock;
        struct PresenceWatch : zentrel::playback::MediaPresence::Listener
        {
            explicit PresenceWatch (SongButton& b);
            ~PresenceWatch() override;
            void mediaPresenceChanged (const juce::String& path) override;
            SongButton& button;
            std::unique_ptr<juce::SharedResourcePointer<ShownFilesClock>> shownFiles;
        };

        std::unique_ptr<juce::SharedResourcePointer<PulseClock>> pulseClock;
        float pulsePhase = 0.0f;
        bool isHovered = false;
        bool selectionMode = false;
        bool selected = false;

        juce::Slider positionSlider;
        juce::Label elapsedLabel;
        juce::Label remainingLabel;
        PresenceWatch presenceWatch { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongButton)
    };
}

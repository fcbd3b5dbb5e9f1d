#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

#include "app/LookAndFeels.h"
#include "model/ShowRecords.h"

namespace zentrel::ui::slot_editor
{
    // What a file chooser is asked for: its title, its file patterns ("*.wav;*.mp3") and the
    // folder it starts in (none when it does not exist).
    struct AudioFileRequest
    {
        juce::String title;
        juce::String patterns;
        juce::File startFolder;
    };

    // The editor of one slot: its type, name and colour at the top, the tabs of its type (General,
    // Playback and Messages for an audio clip; Playlist and Messages for a playlist; Scene for a
    // scene) and OK and Cancel. The dialog edits a copy of the slot's record, which reaches the slot
    // with OK; Cancel drops it. The slot's file is the exception: choosing or removing it is done
    // on the slot at once by the owner, and the dialog only shows the result. It knows nothing of
    // the main component: what it needs comes through its std::function members, which may each be
    // unset.
    class SlotEditDialog : public juce::Component
    {
    public:
        class GeneralTab;
        class PlaybackTab;
        class PlaylistTab;
        class MessagesTab;
        class SceneTab;

        // The message markers of the slot being edited: one list, shared by the waveform and the
        // Messages tab. Each marker keeps an id for as long as the dialog lives, so an editor opened
        // for a marker finds it again however the list changed meanwhile.
        struct EditedMarker
        {
            juce::uint32 id = 0;
            zentrel::model::MessageMarker marker;
            // Added on the waveform and shown there while its editor is open, but part of the
            // edit only once an editor has saved it: OK meanwhile leaves it out.
            bool pending = false;
        };

        SlotEditDialog();
        ~SlotEditDialog() override;

        //==============================================================================
        // Actions, reported to the owner.
        std::function<void()> onConfirm;
        std::function<void()> onCancel;
        // The owner chooses a file, puts it into the slot and calls songFileChosen.
        std::function<void()> onAddSong;
        std::function<void()> onRemoveSong;  // the owner empties the slot and calls songRemoved
        std::function<void (juce::Colour)> onColourChanged;

        // What the dialog asks of the program.
        std::function<juce::AudioDeviceManager*()> getMonitorDeviceManager;
        std::function<std::vector<zentrel::model::OSCHost>()> getOscHosts;
        std::function<std::vector<juce::String>()> getMidiDeviceNames;
        std::function<std::vector<zentrel::model::MQTTBroker>()> getMqttBrokers;
        std::function<bool()> isSlotMessagesLocked;
        std::function<void (const juce::String&)> log;
        // Lets the user choose one audio file (the playlist's Add); the answer may never come, and
        // none comes while another of the program's choosers is open (one is open at a time).
        std::function<void (const AudioFileRequest&, std::function<void (const juce::File&)>)> chooseAudioFile;

        //==============================================================================
        // Filling the dialog from a slot's record (the owner calls it once, after wiring the
        // callbacks above).
        void loadSlot (const zentrel::model::SlotData& slot);

        // The record as edited: the slot's record at opening with every edit made in the dialog
        // (a marker, message or playlist file counts once its editor or chooser has delivered it).
        // Its title is the name field's text (empty when the field is empty: the slot keeps its
        // title) and its file the one the dialog shows; the owner writes neither of them at OK.
        zentrel::model::SlotData getEditedSlot() const;

        // The owner put a new file into the slot: its name, metadata and waveform show.
        void songFileChosen (const juce::File& file);
        // The owner emptied the slot: the file's details and the name go.
        void songRemoved();

        //==============================================================================
        // Setters and getters of the parts (also used by the tests).
        void setSlotName (const juce::String& name);
        juce::String getSlotNameText() const;
        void setHasAudioFile (bool has);
        bool getHasAudioFile() const { return hasAudioFile; }
        void setColour (juce::Colour c);
        juce::Colour getColour() const { return colour; }
        void setVolume (float v);
        float getVolume() const;
        void setSinglePlayback (bool b);
        void setLoop (bool b);
        void setUseFadeIn (bool b);
        void setUseFadeOut (bool b);
        bool getSinglePlayback() const;
        bool getLoop() const;
        bool getUseFadeIn() const;
        bool getUseFadeOut() const;
        void setStartTime (double s);
        void setEndTime (double s);
        double getStartTime() const;
        double getEndTime() const;
        void setSlotMode (int mode);
        int getSlotMode() const;
        void setPlaylistItems (const std::vector<zentrel::model::PlaylistItem>& items);
        void setSceneMessages (const std::vector<zentrel::model::SceneMessage>& messages);
        std::vector<zentrel::model::SceneMessage> getSceneMessages() const;
        void setMessageMarkers (const std::vector<zentrel::model::MessageMarker>& markers);
        std::vector<zentrel::model::MessageMarker> getMessageMarkers() const;
        void showAudioFileInfo (const juce::File& file);

        // The slot's file as the dialog last heard of it (empty when none).
        juce::File getCurrentFile() const;

        //==============================================================================
        // The shared marker list.
        std::vector<EditedMarker>& getMarkers() { return markers; }
        const std::vector<EditedMarker>& getMarkers() const { return markers; }
        // Index of the marker with this id, -1 when it is gone.
        int findMarker (juce::uint32 id) const;
        juce::uint32 addMarker (const zentrel::model::MessageMarker& marker, bool pending = false);
        void removeMarker (juce::uint32 id);
        // Every view of the list follows a change of it.
        void markersChanged();

        bool slotMessagesLocked() const { return isSlotMessagesLocked && isSlotMessagesLocked(); }
        void writeLog (const juce::String& text) const { if (log) log (text); }

        // The message editors open inside the dialog and close with it.
        void showChildEditor (std::unique_ptr<juce::Component> editor);
        void closeChildEditor (juce::Component* editor);
        int getNumOpenEditors() const { return childEditors.size(); }
        juce::Component* getOpenEditor (int index) const { return childEditors[index]; }

        GeneralTab* getGeneralTab() const { return generalTab.get(); }
        PlaybackTab* getPlaybackTab() const { return playbackTab.get(); }
        PlaylistTab* getPlaylistTab() const { return playlistTab.get(); }
        MessagesTab* getMessagesTab() const { return messagesTab.get(); }
        SceneTab* getSceneTab() const { return sceneTab.get(); }
        juce::TabbedComponent& getTabs() { return tabs; }
        juce::ComboBox& getModeCombo() { return modeCombo; }
        juce::TextEditor& getNameEditor() { return nameEditor; }
        juce::TextButton& getOkButton() { return okButton; }
        juce::TextButton& getCancelButton() { return cancelButton; }
        juce::DrawableButton& getColourButton() { return colourButton; }

        std::vector<zentrel::model::PlaylistItem> playlistItems;   // the working playlist, edited by the Playlist tab
        // Reads the lengths of the items that have none yet (off the message thread).
        void readPlaylistDurations();
        bool isReadingDurations() const { return ! durationsBeingRead.isEmpty(); }

        // Palette choice r (1 to 24) as the colour menu reports it; other values do nothing.
        void handlePaletteResult (int result);
        void updateTabsForMode();

        void paint (juce::Graphics&) override;
        void resized() override;

        // The slot editor's slider looks: a grey track filled light blue up to a thumb in the
        // slider's thumb colour.
        class VolumeSliderLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        };

        // Icon buttons drawn on their background colour alone: darker while pressed, lighter while
        // the pointer is over them (the scene message editor's delay buttons).
        class ThemedDrawableButtonLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool isMouseOverButton, bool isButtonDown) override;
            // An image-on-background button asks for its background here.
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                       bool isMouseOverButton, bool isButtonDown) override;
        };

        // The track colour of a 0 to 200 % volume: accent up to 100, then towards yellow, then red.
        static juce::Colour volumeTrackColour (double value);
        // The value after snapping to the first of the marks within 3.
        static double snapToMarks (double value, std::initializer_list<double> marks);

    private:
        void showColourPalette();

        class RoundedTextEditorLookAndFeel : public juce::LookAndFeel_V4
        {
        public:
            void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
            void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        };

        RoundedTextEditorLookAndFeel nameEditorLook;
        zentrel::app::UnifiedButtonLookAndFeel colourButtonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };
        // The palette menu shows each colour beside its name, as the other colour menus do.
        zentrel::app::Windows11MenuLookAndFeel paletteLook;
        juce::Label modeLabel;
        juce::ComboBox modeCombo;
        juce::Label nameLabel;
        juce::TextEditor nameEditor;
        juce::String slotName;
        juce::DrawableButton colourButton { "changeColour", juce::DrawableButton::ImageOnButtonBackground };
        juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };

        std::vector<EditedMarker> markers;
        juce::uint32 nextMarkerId = 1;

        std::unique_ptr<GeneralTab> generalTab;
        std::unique_ptr<PlaylistTab> playlistTab;
        std::unique_ptr<PlaybackTab> playbackTab;
        std::unique_ptr<SceneTab> sceneTab;
        std::unique_ptr<MessagesTab> messagesTab;

        zentrel::app::UnifiedButtonLookAndFeel okLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        juce::TextButton okButton, cancelButton;

        juce::Colour colour { 0xff555555 };
        bool hasAudioFile = false;
        zentrel::model::SlotData original;                // the slot as it was loaded
        juce::String filePath;            // the slot's file as it stands now

        juce::OwnedArray<juce::Component> childEditors;
        juce::StringArray durationsBeingRead;   // each asked for once until its length arrives

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotEditDialog)
    };
}

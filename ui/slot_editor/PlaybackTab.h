#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "ui/slot_editor/PreviewPlayer.h"
#include "ui/slot_editor/SlotEditDialog.h"

namespace zentrel::ui::slot_editor
{
    // The page of an audio clip's file: its waveform on a zoomable time axis with the start and end
    // trims and the time markers of the dialog's marker list, the preview on the monitor output, and
    // the four playback toggles.
    class SlotEditDialog::PlaybackTab : public juce::Component,
                                        private juce::ChangeListener,
                                        private juce::Timer,
                                        private juce::ScrollBar::Listener
    {
    public:
        explicit PlaybackTab (SlotEditDialog& owner);
        ~PlaybackTab() override;

        juce::ToggleButton singlePlaybackToggle, loopToggle, fadeInToggle, fadeOutToggle;
        double startTime = 0.0, endTime = 0.0;
        juce::AudioFormatManager formatManager;

        // The dialog's file changed: the waveform is read again and trims the new file cannot hold
        // are reset.
        void fileChanged();
        void clearWaveform();
        bool isWaveformLoaded() const { return fileLoaded && lengthKnown; }
        double getTotalLength() const { return totalLength; }
        const juce::String& getShownFile() const { return currentFile; }

        // Preview on the monitor output.
        void startPreview();
        void stopPreview();
        void pausePreview();
        void rewindPreview();
        void toggleMute();
        void skipBy (double seconds);
        void seekTo (double seconds);
        bool hasPreviewChain() const { return preview.hasChain(); }
        bool isPreviewOpening() const { return preview.isOpening(); }
        bool isPreviewPlaying() const { return preview.isPlaying(); }
        double getPreviewPosition() const { return preview.getPosition(); }
        float getPreviewGain() const { return preview.getGain(); }
        juce::Slider& getPreviewVolumeSlider() { return volumeSlider; }
        juce::Label& getMonitorLabel() { return monitorLabel; }
        juce::Label& getTimeLabel() { return timeLabel; }
        // One tick of the preview's 30 ms timer (also driven by the tests).
        void tick() { timerCallback(); }

        // Zoom.
        void zoomIn();
        void zoomOut();
        void zoomFit();
        double getZoomFactor() const { return zoomFactor; }
        double getViewStart() const { return viewStart; }
        juce::DrawableButton& getZoomWheelButton() { return zoomWheelButton; }
        juce::ScrollBar& getScrollBar() { return scrollBar; }

        // Markers on the waveform.
        enum class MarkerPart { none = 0, handle = 1, edit = 2, remove = 3 };
        struct MarkerHit { juce::uint32 id = 0; MarkerPart part = MarkerPart::none; };
        MarkerHit hitTestMarker (int x, int y) const;
        void addMessageMarkerAt (double seconds);
        juce::DrawableButton& getAddMarkerButton() { return addMarkerButton; }
        // The waveform's icons are made from embedded documents; a test takes them away to see
        // the text drawn in their place.
        void forgetWaveformIcons();

        // Geometry.
        juce::Rectangle<int> waveformArea() const;
        int stripX() const { return waveformArea().getX() + 30; }
        int stripWidth() const { return juce::jmax (0, waveformArea().getWidth() - 60); }
        double timeToX (double t) const;
        double xToTime (int x) const;
        static juce::String formatTime (double seconds);
        juce::String timeReadout (double position) const;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void visibilityChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void timerCallback() override;
        void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

        void loadWaveform();
        void waveformRead (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader, double length);
        void updateZoomRange();
        void updateZoomLabel();
        void updateMonitorLabel();
        void updateVolumeLabel();
        void snapPreviewVolume();
        void showMonitorError (const juce::String& key);
        void openPreview (double at, bool sayWhenUnreadable);
        double visibleDuration() const { return totalLength / zoomFactor; }
        bool inView (double t) const { return t >= viewStart && t <= juce::jmin (totalLength, viewStart + visibleDuration()); }
        void drawWaveform (juce::Graphics&, juce::Rectangle<int> area);
        void drawMessageMarkers (juce::Graphics&, juce::Rectangle<int> area);
        void openMarkerEditor (juce::uint32 id);

        SlotEditDialog& owner;
        juce::DrawableButton backToStartButton { "backToStart", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton stopButton { "stop", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton playButton { "play", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton pauseButton { "pause", juce::DrawableButton::ImageOnButtonBackground };
        juce::Slider volumeSlider;
        juce::Label volumeLabel;
        juce::DrawableButton muteButton { "mute", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton addMarkerButton { "addMarker", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton zoomInButton { "zoomIn", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton zoomOutButton { "zoomOut", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton zoomFitButton { "zoomFit", juce::DrawableButton::ImageOnButtonBackground };
        juce::DrawableButton zoomWheelButton { "zoomWheel", juce::DrawableButton::ImageOnButtonBackground };
        juce::Label zoomLabel;
        juce::ScrollBar scrollBar { false };
        juce::OwnedArray<juce::TextButton> skipButtons;
        juce::Label timeLabel;
        juce::Label monitorLabel;

        SlotEditDialog::VolumeSliderLookAndFeel sliderLook;
        zentrel::app::UnifiedButtonLookAndFeel buttonLook { zentrel::app::UnifiedButtonLookAndFeel::tertiary };
        juce::AudioThumbnailCache thumbnailCache { 5 };
        juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };
        juce::String currentFile;
        bool fileLoaded = false;      // a waveform was asked for the current file
        bool lengthKnown = false;     // ... and its reader has been opened
        double totalLength = 0.0;
        bool newFileTrims = false;    // the file was replaced: the next read checks the start trim
        int loadGeneration = 0;

        PreviewPlayer preview;
        float previewVolume = 0.8f;
        bool isMuted = false;

        double zoomFactor = 1.0;
        double viewStart = 0.0;
        bool draggingStart = false, draggingEnd = false;
        juce::uint32 draggedMarkerId = 0;
        MarkerHit hovered;
        juce::Rectangle<int> zoomBox, timeBox, volumeBox;
        int controlsHeight = 190;   // below the waveform: scroll bar, control rows, monitor label, toggles
        int layOutControls (int top, bool apply);

        std::unique_ptr<juce::Drawable> startResetIcon, endResetIcon, dragHandleIcon, editIcon, deleteIcon;
    };
}

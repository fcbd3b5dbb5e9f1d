#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <optional>

#include "model/SlotLifetime.h"
#include "ui/main/SongButton.h"

namespace zentrel::ui
{
    // One badge of the playback timeline: a snapshot of one playing, paused or running entry,
    // built afresh by the owner on every tick of its playback timer.
    struct TimelineEntry
    {
        // The slot. A safe pointer: a slot deleted while its badge fades out reads as null and is
        // never handed to a callback.
        juce::Component::SafePointer<SongButton> button;
        juce::String title;
        juce::uint32 colour = 0xff555555;
        double position = 0.0;      // seconds; a scene: seconds since it started
        double length = 0.0;        // seconds; a scene: its display time
        double startTrim = 0.0;
        double endTrim = 0.0;       // 0: the end of the file
        double remaining = -1.0;    // a playlist: the time its items' played spans still hold;
                                    // below 0: the end less the position
        bool loop = false;
        bool exclusive = false;
        bool paused = false;
        float opacity = 1.0f;       // set by the timeline
        int pageIndex = -1;
        bool isScene = false;
        bool isPlaylist = false;

        // The timeline's own layout of the badge.
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> pauseButtonRect;
        juce::Rectangle<int> stopButtonRect;

        SongButton* getButton() const { return button.getComponent(); }
    };

    // A strip that shows every playing slot as a badge sliding past a fixed playhead in its middle:
    // left of the playhead the time still to play, right of it the time played.
    class PlaybackTimeline : public juce::Component,
                             public zentrel::model::SlotLifetimeListener,
                             private juce::Timer
    {
    public:
        PlaybackTimeline();
        ~PlaybackTimeline() override;

        std::function<void (int pageIndex)> onPageSelected;
        std::function<void (SongButton*)> onPauseClicked;
        std::function<void (SongButton*)> onStopClicked;

        // Replaces the playing list; slots that left it fade out.
        void setPlayingSlots (const std::vector<TimelineEntry>& newList);
        // Pixels per second.
        void setScale (float pixelsPerSecond);
        float getScale() const noexcept { return scale; }

        // Drops every badge of the slot at once (the slot is about to be deleted).
        void forgetSlot (const SongButton* button);
        // The same, told on the slot lifetime channel: drops the badges of the button that holds it.
        void slotGoing (zentrel::model::SlotData& slot) override;

        const std::vector<TimelineEntry>& getEntries() const noexcept { return entries; }
        // The remaining time a badge shows.
        juce::String remainingText (const TimelineEntry& e) const;
        const std::vector<TimelineEntry>& getFadingEntries() const noexcept { return fadingEntries; }
        const std::vector<TimelineEntry>& getOverflowBadges() const noexcept { return overflowBadges; }
        int laneOfSlot (const SongButton* button) const;

        // "m:ss" of whole seconds, at least 0.
        static juce::String formatRemaining (double seconds);

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        // One fade step of the stopped badges (runs every 16 ms while any badge fades).
        void timerCallback() override;
        bool isFading() const { return isTimerRunning(); }

    private:
        struct HoverState
        {
            int badge = -1, pauseButton = -1, stopButton = -1;
            int compactBadge = -1, compactPause = -1, compactStop = -1;
            bool operator== (const HoverState& o) const
            {
                return badge == o.badge && pauseButton == o.pauseButton && stopButton == o.stopButton
                    && compactBadge == o.compactBadge && compactPause == o.compactPause && compactStop == o.compactStop;
            }
            bool anything() const { return ! (*this == HoverState()); }
        };

        void startFadeTimerIfNeeded();
        void updateLayout();
        void updateOverflowBadges();
        HoverState hitTestAt (juce::Point<int> position) const;
        void setHover (const HoverState& newHover);
        void refreshHover();
        int laneY (int lane) const;
        double endOf (const TimelineEntry& e) const;
        juce::String percentText (const TimelineEntry& c) const;
        juce::String shownState() const;

        void paintBadge (juce::Graphics&, const TimelineEntry&, int index);
        void paintCompactBadge (juce::Graphics&, const TimelineEntry&, int index);
        void paintFadingBadge (juce::Graphics&, const TimelineEntry&);
        void paintPauseButton (juce::Graphics&, juce::Rectangle<int>, bool paused, bool hovered, float plainOutline, float hoveredOutline);
        void paintStopButton (juce::Graphics&, juce::Rectangle<int>, bool hovered, float plainOutline, float hoveredOutline);

        std::vector<TimelineEntry> entries;
        std::vector<TimelineEntry> fadingEntries;
        std::vector<TimelineEntry> overflowBadges;
        std::map<const SongButton*, int> laneOf;
        float scale = 1.0f;
        HoverState hover;
        std::optional<juce::Point<int>> lastMousePosition;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackTimeline)
    };
}

#include "ui/main/SongButton.h"
#include "ui/main/SlotIcons.h"
#include "ui/main/SlotMenus.h"
#include "ui/main/SlotPalette.h"
#include "app/Texts.h"
#include "app/Theme.h"

#include <cmath>
#include <set>

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        constexpr juce::uint32 missingOrange = 0xffffa500;
        constexpr juce::uint32 darkenedGrey = 0xff5b5b5b;   // grey 0xff808080 darkened by 1/1.4
        constexpr float twoPi = 6.2831855f;

        // Each colour channel moved toward white: 255 − (255 − c) × keep, truncated.
        juce::Colour towardWhite (juce::Colour c, float keep)
        {
            auto channel = [keep] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * keep); };
            return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
        }

        int clampNonNegative (int v) { return juce::jmax (0, v); }

        // The extension of a path: from its last full stop on, when that lies after the last
        // folder separator; otherwise empty.
        juce::String extensionOf (const juce::String& path)
        {
            const int dot = path.lastIndexOfChar ('.');
            const int separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
            return dot > separator ? path.substring (dot) : juce::String();
        }

        // Platform check of the file's attributes for a cloud file that is not held locally. This
        // build never asks the file system: no attribute that the cloud clients of this system
        // share marks such a file, so only the slot's own mark counts.
        bool platformSaysCloudPlaceholder (const juce::File&)
        {
            return false;
        }
    }

    //==============================================================================
    SongButton::SongButton (int index)
        : data (index)
    {
        positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
        positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        positionSlider.setRange (0.0, 1.0, 0.001);
        positionSlider.setEnabled (false);
        positionSlider.setColour (juce::Slider::trackColourId, juce::Colour (darkenedGrey));
        positionSlider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        positionSlider.setInterceptsMouseClicks (false, false);

        elapsedLabel.setJustificationType (juce::Justification::centredLeft);
        remainingLabel.setJustificationType (juce::Justification::centredRight);
        for (auto* label : { &elapsedLabel, &remainingLabel })
        {
            label->setColour (juce::Label::textColourId, juce::Colours::white);
            label->setFont (juce::Font (12.0f));
            label->setInterceptsMouseClicks (false, false);
        }

        addChildComponent (positionSlider);
        addChildComponent (elapsedLabel);
        addChildComponent (remainingLabel);
    }

    SongButton::~SongButton()
    {
        // Let the owner forget this slot while it is still whole.
        if (auto notify = std::move (onAboutToBeDeleted))
            notify (this);
        stopPulse();
    }

    //==============================================================================
    void SongButton::setFilePath (const juce::String& path)
    {
        data.setFilePath (path);
        // The first answer for the file is on its way before the slot paints. The file is kept
        // fresh only while its slot is on screen.
        zentrel::playback::MediaPresence::get().lookUp (path, false);
        repaint();
    }

    void SongButton::setCustomTitle (const juce::String& text)
    {
        data.setCustomTitle (text);
        repaint();
    }

    void SongButton::setColour (juce::Colour colour, bool isCustom)
    {
        data.setColour (colour.getARGB(), isCustom);
        repaint();
    }

    void SongButton::setMissingFile (const juce::String& path)
    {
        data.setMissingFile (path);
        repaint();
    }

    // The slot forgets its file (found or missing) and takes its default title, stopped.
    void SongButton::forgetFile()
    {
        data.filePath.clear();
        data.title = "Slot " + juce::String (data.index + 1);
        data.hasCustomTitle = false;
        data.playState = PlayState::Stopped;
        data.missingFile = false;
        data.missingFilePath.clear();
    }

    void SongButton::clear()
    {
        if (onAboutToClear)
            onAboutToClear (this);
        forgetFile();
        repaint();

        if (onCleared)
            onCleared (this);
    }

    void SongButton::setPlayState (int state)
    {
        data.playState = state;

        if (state == PlayState::Playing)
        {
            pulsePhase = 0.0f;
            startPulse();
        }
        else
        {
            stopPulse();
        }

        const bool showTime = (state == PlayState::Playing || state == PlayState::Paused);
        positionSlider.setVisible (showTime);
        elapsedLabel.setVisible (showTime);
        remainingLabel.setVisible (showTime);

        if (state == PlayState::Stopped)
        {
            data.position = 0.0;
            data.length = 0.0;
            positionSlider.setValue (0.0, juce::dontSendNotification);
        }

        resized();
        repaint();
    }

    const char* SongButton::getStateIconName() const
    {
        if (data.missingFile)
            return "exclamationsolidfull_svg";
        if (data.playState == PlayState::Playing)
            return "playsolidfull_svg";
        if (data.playState == PlayState::Paused)
            return "pausesolidfull_svg";
        return nullptr;
    }

    void SongButton::setPlaybackPosition (double position, double length, double remaining)
    {
        data.position = position;
        data.length = length;

        if (data.slotMode == SlotMode::Playlist)
        {
            if (length > 0.0)
                setSliderFraction (position / length);
            elapsedLabel.setText (formatMinutesSeconds (position), juce::dontSendNotification);
            // The items' trims are not in the position: what is left comes from the engine.
            remainingLabel.setText ("-" + formatMinutesSeconds (remaining >= 0.0 ? remaining : length - position),
                                    juce::dontSendNotification);
        }
        else
        {
            const double start = data.startTime;
            const double end = (data.endTime > 0.0 && data.startTime < data.endTime) ? data.endTime : length;
            if (end - start > 0.0)
                setSliderFraction ((position - start) / (end - start));
            elapsedLabel.setText (formatMinutesSeconds (position - start), juce::dontSendNotification);
            remainingLabel.setText ("-" + formatMinutesSeconds (end - position), juce::dontSendNotification);
        }
    }

    void SongButton::setSliderFraction (double fraction)
    {
        // A file whose length is unknown or broken leaves the slider where it was.
        if (! std::isfinite (fraction))
            return;

        // Each new value repaints the slider and the part of the button below it. On the 30 ms
        // progress updates the value moves by far less than a pixel; it is passed on when the
        // thumb would move by at least one (the track is at most the slider's width long).
        const double pixels = std::abs (juce::jlimit (0.0, 1.0, fraction) - positionSlider.getValue())
                            * (double) positionSlider.getWidth();
        if (pixels >= 1.0 || positionSlider.getWidth() <= 0)
            positionSlider.setValue (fraction, juce::dontSendNotification);
    }

    void SongButton::setSelectionMode (bool on)
    {
        if (selectionMode != on)
        {
            selectionMode = on;
            repaint();
        }
    }

    void SongButton::setSelected (bool isSelected)
    {
        if (selected != isSelected)
        {
            selected = isSelected;
            repaint();
        }
    }

    bool SongButton::audioFileExists() const
    {
        return zentrel::playback::MediaPresence::get().showsAsThere (data.filePath, false);
    }

    bool SongButton::isCloudPlaceholder() const
    {
        if (! audioFileExists())
            return false;

        return data.cloudPlaceholder || platformSaysCloudPlaceholder (juce::File (data.filePath));
    }

    void SongButton::requestCloudDownload()
    {
        // The open waits as long as the file's share does: it runs on a thread of the record of
        // the media files, which also checks that the file is there first.
        juce::Component::SafePointer<SongButton> safeThis (this);
        zentrel::playback::MediaPresence::get().touch (data.filePath, [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->repaint();
        });
    }

    // The record checks again, about once a second, the files it is told are on screen, and no
    // others: a window left alone still follows its files, and the slots of the pages not shown
    // cost the disk nothing. Twice a second the slots on screen are gathered (what the window
    // shows, no disk) and the record hears of the set when it changed.
    struct SongButton::ShownFilesClock : private juce::Timer
    {
        ~ShownFilesClock() override
        {
            stopTimer();
            zentrel::playback::MediaPresence::get().showPaths ({});
        }

        void add (SongButton* b)
        {
            buttons.add (b);
            if (! isTimerRunning())
                startTimer (gatherMs);
        }

        void remove (SongButton* b)
        {
            buttons.removeFirstMatchingValue (b);
            if (buttons.isEmpty())
            {
                stopTimer();
                told.clear();
                zentrel::playback::MediaPresence::get().showPaths ({});
            }
        }

    private:
        // Within refreshAfterMs: a page left gets at most one more check, a page come to is
        // checked again at once; and seldom enough that a window at rest hardly wakes for it.
        static constexpr int gatherMs = zentrel::playback::MediaPresence::refreshAfterMs / 2;

        void timerCallback() override
        {
            std::set<juce::String> paths;
            for (auto* b : buttons)
                if (b->data.slotMode != SlotMode::Scene && b->data.filePath.isNotEmpty() && visibleInItsWindow (*b))
                    paths.insert (b->data.filePath);
            if (paths == told)
                return;
            told = std::move (paths);
            juce::StringArray shown;
            for (const auto& path : told)
                shown.add (path);
            zentrel::playback::MediaPresence::get().showPaths (shown);
        }

        // Visible up to a window of its own, asking nobody. isShowing would also ask the window
        // system whether the window is minimised: a round trip to the display for every slot on
        // screen at every gathering, the most of what the window costs at rest.
        static bool visibleInItsWindow (const juce::Component& c)
        {
            for (auto* p = &c; p != nullptr; p = p->getParentComponent())
                if (! p->isVisible())
                    return false;
            return c.getPeer() != nullptr;
        }

        juce::Array<SongButton*> buttons;
        std::set<juce::String> told;
    };

    SongButton::PresenceWatch::PresenceWatch (SongButton& b)
        : button (b), shownFiles (std::make_unique<juce::SharedResourcePointer<ShownFilesClock>>())
    {
        zentrel::playback::MediaPresence::get().addListener (this);
        (*shownFiles)->add (&button);
    }

    SongButton::PresenceWatch::~PresenceWatch()
    {
        (*shownFiles)->remove (&button);
        zentrel::playback::MediaPresence::get().removeListener (this);
    }

    void SongButton::PresenceWatch::mediaPresenceChanged (const juce::String& path)
    {
        if (path == button.data.filePath)
            button.repaint();
    }

    void SongButton::resetSlot()
    {
        if (onAboutToClear)
            onAboutToClear (this);
        forgetFile();

        if (getDefaultColour)
            data.setColour (getDefaultColour().getARGB(), false);

        data.useFadeIn = true;
        data.useFadeOut = true;
        data.loop = false;
        data.volume = 1.0f;
        data.startTime = 0.0;
        data.endTime = 0.0;
        data.slotMode = SlotMode::Single;
        data.playlistItems.clear();
        data.sceneMessages.clear();
        data.messageMarkers.clear();

        repaint();

        if (onCleared)
            onCleared (this);
    }

    juce::String SongButton::formatMinutesSeconds (double seconds)
    {
        // A position a few milliseconds beyond its end would otherwise read "0:-0"-like nonsense.
        if (! (seconds > 0.0))
            seconds = 0.0;
        const auto whole = (juce::int64) juce::jmin (seconds, 1.0e12);
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    bool SongButton::hasAudioExtension (const juce::String& path)
    {
        static const juce::StringArray audioExtensions { ".mp3", ".wav", ".flac", ".ogg", ".aac",
                                                         ".m4a", ".wma", ".aiff", ".aif" };
        return audioExtensions.contains (extensionOf (path).toLowerCase());
    }

    bool SongButton::hasContent() const
    {
        return audioFileExists() || ! data.playlistItems.empty() || data.slotMode != SlotMode::Single;
    }

    // How the slot is drawn: a found file keeps its look while a slow share's next check is late.
    bool SongButton::fileLooksThere() const
    {
        return zentrel::playback::MediaPresence::get().looksThere (data.filePath);
    }

    bool SongButton::looksFilled() const
    {
        return fileLooksThere() || ! data.playlistItems.empty() || data.slotMode != SlotMode::Single;
    }

    //==============================================================================
    juce::Rectangle<int> SongButton::getModeIconArea() const
    {
        const int w = getWidth(), h = getHeight();
        const int a = juce::jmin (clampNonNegative (w - 16), 20);
        const int b = juce::jmin (clampNonNegative (h - 16), 20);
        return { w - 8 - a, 8, a, b };
    }

    juce::Rectangle<int> SongButton::getCloudIconArea() const
    {
        const int w = getWidth(), h = getHeight();
        const int a = juce::jmin (clampNonNegative (w - 16), 20);
        const int b = juce::jmin (clampNonNegative (h - 16), 20);
        const int c = clampNonNegative (juce::jmin (w - 16 - a, 20));
        return { w - 12 - a - c, 8, c, b };
    }

    juce::Rectangle<int> SongButton::getSelectionHitArea() const
    {
        return { getWidth() - 22, getHeight() - 22, 16, 16 };
    }

    //==============================================================================
    void SongButton::paint (juce::Graphics& g)
    {
        const int w = getWidth(), h = getHeight();
        const auto base = juce::Colour (data.colour);
        const bool playing = data.playState == PlayState::Playing;
        const float p = 0.7f + 0.3f * std::sin (pulsePhase);

        // 1. Glow around a playing slot.
        if (playing)
        {
            const auto glow = towardWhite (base, 0.5f);
            for (int i = 3; i >= 1; --i)
            {
                const float grow = 2.5f * (float) i;
                g.setColour (glow.withAlpha ((p * 0.25f) / (float) i));
                g.fillRoundedRectangle (getLocalBounds().toFloat().expanded (grow), 12.0f + grow);
            }
        }

        // 2. Body.
        const juce::Rectangle<float> body (4.0f, 4.0f, (float) clampNonNegative (w - 8), (float) clampNonNegative (h - 8));
        juce::Colour fill = base;
        if (data.playState == PlayState::Playing || data.playState == PlayState::Paused)
            fill = towardWhite (base, 0.71428573f);
        else if (isHovered)
            fill = towardWhite (base, 0.8333333f);
        g.setColour (fill);
        g.fillRoundedRectangle (body, 8.0f);

        // 3. Border.
        if (playing)
        {
            g.setColour (towardWhite (base, 0.4f).withAlpha (0.5f + 0.5f * p));
            g.drawRoundedRectangle (body, 8.0f, 4.0f);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
            g.drawRoundedRectangle (body, 8.0f, 2.0f);
        }

        // 4. Mode icon, top right.
        const char* modeIcon = data.slotMode == SlotMode::Playlist ? "listsolidfull_svg"
                             : data.slotMode == SlotMode::Scene    ? "clapperboardsolidfull_svg"
                                                                   : "musicsolidfull_svg";
        if (g.clipRegionIntersects (getModeIconArea()))
            SlotIcons::draw (g, modeIcon, getModeIconArea().toFloat(), juce::Colours::white.withAlpha ((juce::uint8) 0x99));

        // 5. Cloud icon left of it (what lies outside the area being repainted is skipped).
        if (data.slotMode != SlotMode::Scene && g.clipRegionIntersects (getCloudIconArea()) && isCloudPlaceholder())
            SlotIcons::draw (g, "cloudsolidfull_svg", getCloudIconArea().toFloat(), juce::Colours::white.withAlpha ((juce::uint8) 0x80));

        // 6. State icon, top left.
        const juce::Rectangle<float> stateArea (8.0f, 8.0f,
                                                (float) juce::jmin (clampNonNegative (w - 16), 16),
                                                (float) juce::jmin (clampNonNegative (h - 16), 16));
        if (! g.clipRegionIntersects (stateArea.getSmallestIntegerContainer()))
        {
        }
        else if (auto* icon = getStateIconName())
            SlotIcons::draw (g, icon, stateArea, data.missingFile ? juce::Colour (missingOrange) : juce::Colours::white);

        // 7. Text.
        const bool wide = w > 140;
        const float titleHeight = wide ? juce::jlimit (12.0f, 18.0f, (float) w * 0.08f)
                                       : juce::jlimit (10.0f, 16.0f, (float) w * 0.09f);
        const int titleLines = wide ? 2 : 3;
        const float smallHeight = juce::jlimit (10.0f, 16.0f, (float) w * 0.07f);

        auto textArea = getLocalBounds().reduced (10);
        textArea.removeFromTop (juce::jmax (0, juce::jmin (h - 20, 10)));

        if (! g.clipRegionIntersects (textArea.expanded (2)))
        {
        }
        else if (data.missingFile)
        {
            g.setColour (juce::Colour (missingOrange));
            g.setFont (juce::Font (smallHeight, juce::Font::bold));
            g.drawFittedText ("Sound file\nnot found", textArea, juce::Justification::centred, 2);
        }
        else if (looksFilled() || data.hasCustomTitle)
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (titleHeight, juce::Font::bold));
            g.drawFittedText (data.title, textArea, juce::Justification::centred, titleLines);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.setFont (juce::Font (smallHeight));
            g.drawFittedText (getText ("slot_button_empty") + "\n" + getText ("slot_button_click_to_edit"),
                              textArea, juce::Justification::centred, 2);
        }

        // 8. Badges of the slot's options and messages.
        if (g.clipRegionIntersects (badgeRowArea()))
            drawBadges (g, w, h);

        // 9. Selection check box.
        if (selectionMode)
        {
            const juce::Rectangle<float> box ((float) (w - 24), (float) (h - 24), 16.0f, 16.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (juce::Colour (darkenedGrey));
            g.drawRoundedRectangle (box, 3.0f, 1.5f);

            if (selected)
            {
                juce::Path tick;
                tick.startNewSubPath (box.getX() + 3.0f, box.getY() + 8.0f);
                tick.lineTo (box.getX() + 8.0f, box.getY() + 13.0f);
                tick.lineTo (box.getX() + 13.0f, box.getY() + 3.0f);
                g.setColour (Theme::pick (0xff0066cc, 0xff4a90e2));
                g.strokePath (tick, juce::PathStrokeType (2.0f));
            }
        }
    }

    float SongButton::badgeTop (int h) const
    {
        const float hInner = (float) clampNonNegative (h - 16);
        const float z = juce::jmin (hInner, positionSlider.isVisible() ? 45.0f : 18.0f);
        return hInner - z / 2.0f;
    }

    // The row the badges are drawn in (whole width, with room for their text).
    juce::Rectangle<int> SongButton::badgeRowArea() const
    {
        return juce::Rectangle<float> (0.0f, badgeTop (getHeight()), (float) getWidth(), 16.0f).expanded (0.0f, 2.0f)
                   .getSmallestIntegerContainer();
    }

    void SongButton::drawBadges (juce::Graphics& g, int w, int h)
    {
        enum class Badge { fadeIn, exclusive, loop, fadeOut, osc, midi, mqtt };
        juce::Array<Badge> badges;

        const bool scene = data.slotMode == SlotMode::Scene;
        if (! scene && data.useFadeIn)   badges.add (Badge::fadeIn);
        if (data.singlePlayback)         badges.add (Badge::exclusive);
        if (data.loop)                   badges.add (Badge::loop);
        if (! scene && data.useFadeOut)  badges.add (Badge::fadeOut);

        bool hasType[3] = { false, false, false };
        auto mark = [&hasType] (const SceneMessage& m)
        {
            if (m.enabled && m.type >= 0 && m.type <= 2)
                hasType[m.type] = true;
        };
        if (scene)
            for (auto& m : data.sceneMessages) mark (m);
        else if (data.slotMode == SlotMode::Single)
            for (auto& marker : data.messageMarkers) mark (marker.message);

        if (hasType[SceneMessageType::OSC])  badges.add (Badge::osc);
        if (hasType[SceneMessageType::MIDI]) badges.add (Badge::midi);
        if (hasType[SceneMessageType::MQTT]) badges.add (Badge::mqtt);

        if (badges.isEmpty())
            return;

        const int n = badges.size();
        const float top = badgeTop (h);
        float x = (float) w / 2.0f - (float) (24 * n - 8) / 2.0f;

        // The badges themselves (with the enlarged message badges, and the "1" of the exclusive
        // badge beside its icon) lie outside the area being repainted: skip them.
        const juce::Rectangle<float> span (x - 2.0f, top - 2.0f, (float) (24 * n) + 4.0f, 20.0f);
        if (! g.clipRegionIntersects (span.getSmallestIntegerContainer()))
            return;
        if (data.slotMode == SlotMode::Single && ! fileLooksThere())
            return;

        for (auto badge : badges)
        {
            const juce::Rectangle<float> area (x, top, 16.0f, 16.0f);
            switch (badge)
            {
                case Badge::fadeIn:  SlotIcons::draw (g, "fadeinsolidfull_svg", area, juce::Colours::white); break;
                case Badge::loop:    SlotIcons::draw (g, "repeatsolidfull_svg", area, juce::Colours::white); break;
                case Badge::fadeOut: SlotIcons::draw (g, "fadeoutsolidfull_svg", area, juce::Colours::white); break;
                case Badge::exclusive:
                {
                    SlotIcons::draw (g, "playsolidfull_svg", area.withWidth (area.getWidth() * 0.6f), juce::Colours::white);
                    g.setColour (juce::Colours::white);
                    g.setFont (juce::Font (area.getHeight() / 2.0f, juce::Font::bold));
                    g.drawText ("1", area.withX (area.getCentreX()), juce::Justification::centred, false);
                    break;
                }
                case Badge::osc:  drawMessageBadge (g, area, "OSC");  break;
                case Badge::midi: drawMessageBadge (g, area, "MIDI"); break;
                case Badge::mqtt: drawMessageBadge (g, area, "MQTT"); break;
            }
            x += 24.0f;
        }
    }

    void SongButton::drawMessageBadge (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text)
    {
        const auto enlarged = area.withSizeKeepingCentre (area.getWidth() * 1.1f, area.getHeight() * 1.1f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillEllipse (enlarged);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xf2));
        g.setFont (juce::Font (text == "OSC" ? 8.0f : 6.5f, juce::Font::bold));
        g.drawText (text, enlarged.toNearestInt(), juce::Justification::centred, false);
    }

    void SongButton::resized()
    {
        const int w = getWidth(), h = getHeight();
        const float labelHeight = juce::jlimit (8.0f, 14.0f, (float) w * 0.07f);
        elapsedLabel.setFont (juce::Font (labelHeight));
        remainingLabel.setFont (juce::Font (labelHeight));

        if (! positionSlider.isVisible())
            return;

        const int wInner = clampNonNegative (w - 16);
        const int hInner = clampNonNegative (h - 16);
        const int s = juce::jmin (hInner, 30);
        const int top = 8 + hInner - s;
        const int l = juce::jmin (s, 15);
        elapsedLabel.setBounds (8, top, juce::jmin (wInner, 50), l);
        const int r = juce::jmin (wInner - juce::jmin (wInner, 50), 50);
        remainingLabel.setBounds (8 + wInner - r, top, r, l);
        positionSlider.setBounds (8, top + l, wInner, s - l);
    }

    struct SongButton::PulseClock : private juce::Timer
    {
        ~PulseClock() override { stopTimer(); }

        void add (SongButton* b)
        {
            buttons.addIfNotAlreadyThere (b);
            if (drivers == 0 && ! isTimerRunning())
                startTimer (30);
        }

        void remove (SongButton* b)
        {
            buttons.removeFirstMatchingValue (b);
            if (buttons.isEmpty())
                stopTimer();
        }

        void addDriver()
        {
            ++drivers;
            stopTimer();
        }

        void removeDriver()
        {
            if (--drivers == 0 && ! buttons.isEmpty())
                startTimer (30);
        }

        void advance()
        {
            const auto now = buttons;   // a button may stop while the others are served
            for (auto* b : now)
                if (buttons.contains (b))
                    b->advancePulse();
        }

    private:
        void timerCallback() override { advance(); }

        juce::Array<SongButton*> buttons;
        int drivers = 0;
    };

    SongButton::PulseDriver::PulseDriver() : clock (std::make_unique<juce::SharedResourcePointer<PulseClock>>())
    {
        (*clock)->addDriver();
    }

    SongButton::PulseDriver::~PulseDriver()
    {
        (*clock)->removeDriver();
    }

    void SongButton::PulseDriver::tick()
    {
        (*clock)->advance();
    }

    void SongButton::startPulse()
    {
        if (pulseClock == nullptr)
            pulseClock = std::make_unique<juce::SharedResourcePointer<PulseClock>>();
        (*pulseClock)->add (this);
    }

    void SongButton::stopPulse()
    {
        if (pulseClock == nullptr)
            return;
        (*pulseClock)->remove (this);
        pulseClock.reset();
    }

    void SongButton::advancePulse()
    {
        pulsePhase += 0.12f;
        if (pulsePhase > twoPi)
            pulsePhase -= twoPi;
        repaintPulseFrame();
    }

    void SongButton::repaintPulseFrame()
    {
        // The pulse changes the glow and the border only: both lie in a frame along the edges. The
        // glow shows only outside the opaque body (the 4 pixel margin, and at the corners outside
        // the body's 8 pixel rounding, which ends 8 pixels in); the 4 pixel border is centred on the
        // body's edge (2 to 6 pixels in, and at the corners its inner edge keeps 6 pixels from the
        // rounding's centre at 12, 12: nothing of it reaches a pixel at 8, 8). Repainting that
        // 8 pixel frame instead of the whole button keeps the title (10 pixels in), the icons and
        // the badges out of the 30 ms redraw.
        constexpr int frame = 8;
        const int w = getWidth(), h = getHeight();
        if (w <= 2 * frame || h <= 2 * frame)
        {
            repaint();
            return;
        }
        repaint (0, 0, w, frame);
        repaint (0, h - frame, w, frame);
        repaint (0, frame, frame, h - 2 * frame);
        repaint (w - frame, frame, frame, h - 2 * frame);
    }

    //==============================================================================
    void SongButton::mouseEnter (const juce::MouseEvent&)
    {
        // Only where the pointer really is: on X, an enter that comes while the window is being
        // placed can name a point the pointer is not at, and no exit would ever follow it.
        isHovered = getScreenBounds().contains (juce::Desktop::getMousePosition());
        repaint();
    }

    void SongButton::mouseExit (const juce::MouseEvent&)
    {
        isHovered = false;
        repaint();
    }

    void SongButton::toggleSelection()
    {
        selected = ! selected;
        repaint();
        if (onSelectionChanged)
            onSelectionChanged (this, selected);
    }

    void SongButton::mouseDown (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown())
        {
            showContextMenu();
            return;
        }

        const auto pos = e.getEventRelativeTo (this).getPosition();

        if (selectionMode)
        {
            if (getSelectionHitArea().contains (pos) || e.mods.isCtrlDown())
                toggleSelection();
            return;
        }

        if (data.slotMode != SlotMode::Scene && isCloudPlaceholder() && getCloudIconArea().contains (pos))
        {
            requestCloudDownload();
            return;
        }

        if (onClick)
            onClick (this);
    }

    //==============================================================================
    juce::PopupMenu SongButton::buildContextMenu()
    {
        const int selectionCount = getSelectionCount ? getSelectionCount() : 0;
        const int clipboardCount = getClipboardCount ? getClipboardCount() : 0;
        const bool pasteEnabled = ! isPasteBlocked || (clipboardCount >= 1 && ! isPasteBlocked());

        juce::PopupMenu menu;
        menu.setLookAndFeel (&SlotMenus::lookAndFeel());
        menu.addItem (1, getText ("context_edit"));
        menu.addSeparator();
        menu.addItem (2, getText ("context_rename"));
        menu.addItem (4, getText ("context_change_color"));
        menu.addItem (5, getText ("context_clear"));
        menu.addSeparator();

        const auto count = juce::String (selectionCount);
        menu.addItem (6, selectionCount >= 2 ? getText ("context_copy_multiple").replace ("{COUNT}", count)
                                             : getText ("context_copy"),
                      selectionCount > 0);
        menu.addItem (7, selectionCount >= 2 ? getText ("context_cut_multiple").replace ("{COUNT}", count)
                                             : getText ("context_cut"),
                      selectionCount > 0);
        menu.addItem (8, (pasteEnabled && clipboardCount > 1)
                             ? getText ("context_paste_multiple").replace ("{COUNT}", juce::String (clipboardCount))
                             : getText ("context_paste"),
                      pasteEnabled);

        // Offered for every mode: a scene chosen here runs as on a click (it has nothing to hold).
        menu.addSeparator();
        menu.addItem (9, getText ("context_play_next"), playNextGuard && ! playNextGuard());
        return menu;
    }

    void SongButton::showContextMenu() { showMenu (buildContextMenu(), &SongButton::handleContextMenuResult); }

    // A menu at the pointer whose answer reaches this slot only while it still exists.
    void SongButton::showMenu (juce::PopupMenu menu, void (SongButton::*handle) (int))
    {
        juce::Component::SafePointer<SongButton> safeThis (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                            [safeThis, handle] (int result)
                            {
                                if (auto* button = safeThis.getComponent())
                                    (button->*handle) (result);
                            });
    }

    void SongButton::handleContextMenuResult (int itemId)
    {
        switch (itemId)
        {
            case 1:
                if (isEditingLocked && isEditingLocked())
                {
                    if (showLockedMessage)
                        showLockedMessage ("Slot editing is locked");
                }
                else if (onEdit)
                {
                    onEdit (this);
                }
                break;

            case 2:
                showRenameDialog();
                break;

            case 4:
                if (isColorPickerLocked && isColorPickerLocked())
                {
                    if (showLockedMessage)
                        showLockedMessage ("Color picker is locked");
                }
                else
                {
                    showColourMenu();
                }
                break;

            case 5: confirmClear(); break;
            case 6: if (onCopy) onCopy(); break;
            case 7: if (onCut) onCut(); break;
            case 8: if (onPaste) onPaste (this); break;

            case 9:
                if (onPlayNext)
                    onPlayNext (this);
                break;

            default:
                break;
        }
    }

    juce::PopupMenu SongButton::buildColourMenu()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&SlotMenus::lookAndFeel());

        if (getDefaultColour)
        {
            juce::PopupMenu::Item standard ("Standard Color");
            standard.itemID = -1;
            standard.colour = getDefaultColour();
            menu.addItem (standard);
            menu.addSeparator();
        }

        int id = 1;
        for (auto& entry : SlotPalette::entries())
        {
            juce::PopupMenu::Item item (entry.englishName);
            item.itemID = id++;
            item.colour = juce::Colour (entry.argb);
            menu.addItem (item);
        }
        return menu;
    }

    void SongButton::showColourMenu() { showMenu (buildColourMenu(), &SongButton::handleColourMenuResult); }

    void SongButton::handleColourMenuResult (int itemId)
    {
        if (itemId == -1 && getDefaultColour)
            data.setColour (getDefaultColour().getARGB(), false);
        else if (itemId >= 1 && itemId <= SlotPalette::size)
            data.setColour (SlotPalette::colour (itemId - 1).getARGB(), true);
        else
            return;

        repaint();
        if (onChanged)
            onChanged (this);
    }

    void SongButton::applyRename (const juce::String& newTitle)
    {
        if (newTitle.isEmpty())
            return;

        data.setCustomTitle (newTitle);
        repaint();
        if (onChanged)
            onChanged (this);
    }

    void SongButton::showRenameDialog()
    {
        auto* window = new juce::AlertWindow (getText ("rename_slot_title"), {}, juce::MessageBoxIconType::NoIcon);
        SlotMenus::styleRenameWindow (*window, data.title);

        juce::Component::SafePointer<SongButton> safeThis (this);
        juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);

        window->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, safeWindow] (int result)
        {
            if (result != 1 || safeThis == nullptr || safeWindow == nullptr)
                return;
            if (auto* editor = safeWindow->getTextEditor ("name"))
                safeThis->applyRename (editor->getText());
        }), true);

        juce::MessageManager::callAsync ([safeWindow]
        {
            if (safeWindow != nullptr)
                if (auto* editor = safeWindow->getTextEditor ("name"))
                    editor->grabKeyboardFocus();
        });
    }

    void SongButton::confirmClear()
    {
        juce::Component::SafePointer<SongButton> safeThis (this);
        SlotMenus::showClearConfirmation (*this, [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->resetSlot();
        });
    }

    //==============================================================================
    bool SongButton::isInterestedInFileDrag (const juce::StringArray& files)
    {
        return files.size() == 1 && hasAudioExtension (files[0]);
    }

    void SongButton::filesDropped (const juce::StringArray& files, int, int)
    {
        if (files.size() == 1 && onFileDropped && juce::File::isAbsolutePath (files[0]))
            onFileDropped (this, juce::File (files[0]));
    }
}

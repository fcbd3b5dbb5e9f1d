/*
 * Draws the slot's file as a zoomable waveform with its trims and time markers, and plays a
 * preview of it on the monitor output. The file is read in the background: loadWaveform asks for
 * it, waveformRead stores the length and settles the trims, and a generation count drops results
 * that come too late. Drawing and mouse handling share timeToX and the view (viewStart,
 * zoomFactor), so that a click meets what is painted. The transport methods drive one preview
 * object, whose position a 30 ms timer follows. Markers belong to the owner and are looked up by
 * id.
 */
#include "ui/slot_editor/PlaybackTab.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "playback/AudioFileInfo.h"
#include "playback/MediaPresence.h"
#include "ui/slot_editor/FileInfoJob.h"
#include "ui/slot_editor/MessageEditors.h"
#include "ui/slot_editor/SlotEditIcons.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        // Lays 15 % black over a light colour or 15 % white over a dark one, which gives a faint
        // outline in either theme.
        juce::Colour contrasting (juce::Colour c)
        {
            return c.overlaidWith ((c.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white).withAlpha (0.15f));
        }

        const juce::Colour markerPink (0xffff1493), markerHover (0xffff69b4), trimOrange (0xffff8800);

        // An icon within its area, or its text stand-in in the box when the icon could not be made.
        void drawIcon (juce::Graphics& g, const std::unique_ptr<juce::Drawable>& icon, juce::Rectangle<float> area,
                       juce::Rectangle<float> box, const char* standInUtf8, float fontHeight, juce::Colour standInColour)
        {
            if (icon != nullptr)
            {
                icon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
                return;
            }
            g.setColour (standInColour);
            g.setFont (juce::Font (fontHeight));
            g.drawText (juce::String::fromUTF8 (standInUtf8), box, juce::Justification::centred, false);
        }

        // Spelled as bytes so that the source file's encoding plays no part; drawIcon reads them
        // as UTF-8.
        const char* const leftRightArrow = "\xe2\x86\x94";
        const char* const multiplication = "\xc3\x97";

        // The default message of a new marker.
        SceneMessage defaultMarkerMessage()
        {
            SceneMessage m;
            m.type = SceneMessageType::OSC;
            m.enabled = true;
            m.oscPort = 9000;
            return m;
        }
    }

    //==============================================================================
    SlotEditDialog::PlaybackTab::PlaybackTab (SlotEditDialog& o) : owner (o)
    {
        zentrel::playback::registerAudioFormats (formatManager);
        // The thumbnail reports as its level data comes in, and each report repaints the waveform.
        thumbnail.addChangeListener (this);

        SlotEditIcons::showSlotOptionToggles (*this, singlePlaybackToggle, loopToggle, fadeInToggle, fadeOutToggle);

        const auto on = Theme::accent().withAlpha (0.3f);
        const std::pair<juce::DrawableButton*, const char*> buttons[] = {
            { &backToStartButton, "backwardstepsolidfull_svg" }, { &stopButton, "stopsolidfull_svg" },
            { &playButton, "playsolidfull_svg" }, { &pauseButton, "pausesolidfull_svg" },
            { &muteButton, "volumehighsolidfull_svg" }, { &addMarkerButton, "clapperboardsolidfull_svg" },
            { &zoomInButton, "magnifyingglassplussolidfull_svg" }, { &zoomOutButton, "magnifyingglassminussolidfull_svg" },
            { &zoomFitButton, "maximizesolidfull_svg" }, { &zoomWheelButton, "magnifyingglasssolidfull_svg" } };
        for (auto& [button, icon] : buttons)
        {
            SlotEditIcons::setUp (*button, icon, on);
            button->setLookAndFeel (&buttonLook);
            addAndMakeVisible (*button);
        }
        zoomWheelButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xff3dd435));
        zoomWheelButton.setClickingTogglesState (true);
        zoomWheelButton.setTooltip ("Mouse wheel zoom (Bright Green = ON, Gray = OFF)\nWhen OFF: Click waveform to set playback position");
        addMarkerButton.setTooltip ("Add message marker at current time position");

        backToStartButton.onClick = [this] { rewindPreview(); };
        stopButton.onClick = [this] { stopPreview(); };
        playButton.onClick = [this] { startPreview(); };
        pauseButton.onClick = [this] { pausePreview(); };
        muteButton.onClick = [this] { toggleMute(); };
        zoomInButton.onClick = [this] { zoomIn(); };
        zoomOutButton.onClick = [this] { zoomOut(); };
        zoomFitButton.onClick = [this] { zoomFit(); };
        zoomWheelButton.onClick = [this] { repaint(); };
        // Without a preview there is no current position, so the marker goes to the beginning of
        // the file.
        addMarkerButton.onClick = [this]
        {
            if (! owner.slotMessagesLocked())
                addMessageMarkerAt (preview.hasChain() ? preview.getPosition() : 0.0);
        };

        zoomLabel.setText ("1.0x", juce::dontSendNotification);
        zoomLabel.setFont (juce::Font (14.0f, juce::Font::bold));
        zoomLabel.setJustificationType (juce::Justification::centred);
        zoomLabel.setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (zoomLabel);

        // At zoom 1 the bar covers its whole range; with auto-hide on, JUCE would then hide it.
        scrollBar.setAutoHide (false);
        scrollBar.addListener (this);
        addAndMakeVisible (scrollBar);

        const std::pair<const char*, double> skips[] = { { "-1min", -60.0 }, { "-1s", -1.0 }, { "-0.1s", -0.1 },
                                                         { "+0.1s", 0.1 }, { "+1s", 1.0 }, { "+1min", 60.0 } };
        for (auto& [text, seconds] : skips)
        {
            auto* b = skipButtons.add (new juce::TextButton (text));
            b->setColour (juce::TextButton::buttonColourId, Theme::secondaryBackground());
            b->setColour (juce::TextButton::textColourOffId, Theme::text());
            b->setLookAndFeel (&buttonLook);
            // A lambda cannot capture a structured binding in C++17, hence the plain copy.
            const double d = seconds;
            b->onClick = [this, d] { skipBy (d); };
            addAndMakeVisible (b);
        }

        timeLabel.setText ("0:00.0", juce::dontSendNotification);
        timeLabel.setFont (juce::Font (14.0f, juce::Font::bold));
        timeLabel.setJustificationType (juce::Justification::centredLeft);
        timeLabel.setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (timeLabel);

        volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
        volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        volumeSlider.setRange (0.0, 100.0, 1.0);
        volumeSlider.setLookAndFeel (&sliderLook);
        volumeSlider.setColour (juce::Slider::thumbColourId, Theme::accent().brighter (0.3f));
        volumeSlider.onValueChange = [this] { snapPreviewVolume(); };
        volumeSlider.setValue (80.0, juce::dontSendNotification);
        addAndMakeVisible (volumeSlider);
        volumeLabel.setFont (juce::Font (12.0f));
        volumeLabel.setJustificationType (juce::Justification::centredLeft);
        volumeLabel.setColour (juce::Label::textColourId, Theme::text());
        addAndMakeVisible (volumeLabel);
        // The 80 was set without notification, so onValueChange did not run; this call gives
        // previewVolume its first value and fills the percentage label.
        snapPreviewVolume();

        monitorLabel.setFont (juce::Font (12.0f));
        monitorLabel.setJustificationType (juce::Justification::centred);
        monitorLabel.setColour (juce::Label::textColourId, Theme::pick (0xff555555, 0xffcccccc));
        addAndMakeVisible (monitorLabel);

        // White in either theme, because the waveform's background is dark in both.
        const auto white = juce::Colours::white;
        startResetIcon = SlotEditIcons::make ("backwardstepsolidfull_svg", white);
        endResetIcon = SlotEditIcons::make ("forwardstepsolidfull_svg", white);
        dragHandleIcon = SlotEditIcons::make ("arrowsleftrightsolidfull_svg", white);
        editIcon = SlotEditIcons::make ("pentosquaresolidfull_svg", white);
        deleteIcon = SlotEditIcons::make ("xsolidfull_svg", white);
    }

    SlotEditDialog::PlaybackTab::~PlaybackTab()
    {
        stopTimer();
        // This also updates the monitor label, which asks the owner for its device, so the owner
        // must still be alive here.
        stopPreview();
        thumbnail.removeChangeListener (this);
        scrollBar.removeListener (this);
        // The looks are members of this tab, so the controls must give them up before the members
        // are destroyed.
        for (auto* b : { &backToStartButton, &stopButton, &playButton, &pauseButton, &muteButton, &addMarkerButton,
                         &zoomInButton, &zoomOutButton, &zoomFitButton, &zoomWheelButton })
            b->setLookAndFeel (nullptr);
        for (auto* b : skipButtons)
            b->setLookAndFeel (nullptr);
        volumeSlider.setLookAndFeel (nullptr);
    }

    //==============================================================================
    // Waveform

    void SlotEditDialog::PlaybackTab::visibilityChanged()
    {
        // The file is read when the tab is shown; a tab that stays hidden reads nothing.
        if (isVisible())
            loadWaveform();
    }

    void SlotEditDialog::PlaybackTab::loadWaveform()
    {
        // fileLoaded means that a read was started, not that it succeeded. A file that does not
        // show as there leaves it false, so the next time the tab becomes visible it is tried
        // again.
        if (fileLoaded)
            return;
        const auto file = owner.getCurrentFile();
        if (! zentrel::playback::MediaPresence::get().showsAsThere (file.getFullPathName()))
            return;
        currentFile = file.getFullPathName();
        fileLoaded = true;
        lengthKnown = false;
        // clearWaveform and each new load raise the count. A result is wanted only while the tab
        // exists and the count is the one noted here, so a slow read of the old file cannot
        // overwrite the new file's waveform.
        const int generation = ++loadGeneration;
        juce::Component::SafePointer<PlaybackTab> self (this);
        readFileInfoAsync (file, true, false,
                           [self, generation] { return self != nullptr && self->loadGeneration == generation; },
                           [self] (FileInfo& info)
        {
            self->waveformRead (info.file, std::move (info.reader), info.lengthInSeconds());
        });
    }

    void SlotEditDialog::PlaybackTab::waveformRead (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader, double length)
    {
        // Known even when the file cannot be read: the answer is in, and the length is then 0.
        lengthKnown = true;
        if (reader == nullptr)
        {
            totalLength = 0.0;
            repaint();
            return;
        }
        // The level data is computed on the thumbnail cache's thread; paint draws what is there.
        thumbnail.setReader (reader.release(), (juce::int64) file.getFullPathName().hashCode64());
        // setReader took ownership of the reader, so the length comes from the thumbnail or, when
        // it reports none, from the file information handed in.
        totalLength = thumbnail.getTotalLength() > 0.0 ? thumbnail.getTotalLength() : length;

        // An end of 0 means the whole file; stored trims stay as they are. After a new file was
        // chosen, a start the new file cannot hold goes back to its beginning.
        if (endTime == 0.0)
            endTime = totalLength;
        // With a start of 40 s, a new file of 30 s gets an end of 30 and its start goes back to 0;
        // one of 60 s keeps the start at 40 and ends at 60. Without newFileTrims the start is left
        // alone.
        if (newFileTrims && startTime >= endTime)
            startTime = 0.0;
        newFileTrims = false;
        updateZoomRange();
        repaint();
    }

    void SlotEditDialog::PlaybackTab::clearWaveform()
    {
        ++loadGeneration;
        thumbnail.clear();
        currentFile = {};
        fileLoaded = false;
        lengthKnown = false;
        totalLength = 0.0;
        repaint();
    }

    void SlotEditDialog::PlaybackTab::fileChanged()
    {
        // A preview of the old file stops; the waveform, its length and the trims follow the new one.
        stopPreview();
        // Must come before loadWaveform: it resets fileLoaded, without which loadWaveform would
        // return at once.
        clearWaveform();
        zoomFactor = 1.0;
        viewStart = 0.0;
        updateZoomLabel();
        if (owner.getCurrentFile().getFullPathName().isEmpty())
        {
            startTime = 0.0;
            endTime = 0.0;
        }
        else
        {
            // The new file's length decides which trims still fit; until it is known the end trim
            // is unset, so a shorter file never keeps an end beyond its length.
            endTime = 0.0;
            newFileTrims = true;
            // A hidden tab reads nothing now; visibilityChanged does it when the tab is shown.
            if (isShowing())
                loadWaveform();
        }
        // Until waveformRead supplies a length it is 0, so this disables the scroll bar for the
        // time being.
        updateZoomRange();
    }

    void SlotEditDialog::PlaybackTab::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        repaint();
    }

    //==============================================================================
    // Geometry

    juce::Rectangle<int> SlotEditDialog::PlaybackTab::waveformArea() const
    {
        // Leaves 20 px on each side, and the bottom lies controlsHeight + 20 above the tab's lower
        // edge: at 1500 by 600 with a controlsHeight of 190 the area is 1460 by 360 at (20, 30)
        // and ends at 390. controlsHeight is worked out in resized, which must have run for the
        // current size.
        const int h0 = juce::jmax (0, getHeight() - 40);
        const int top = juce::jmin (10, h0);
        return { 20, 20 + top, juce::jmax (0, getWidth() - 40), juce::jmax (0, h0 - top - controlsHeight) };
    }

    double SlotEditDialog::PlaybackTab::timeToX (double t) const
    {
        // Linear within the view: viewStart falls on the strip's left edge, and viewStart plus the
        // visible duration on its right edge. A time out of view gives an x beyond the strip,
        // which is why callers test inView or clip. With no duration each time falls on the left
        // edge.
        const double v = visibleDuration();
        return v > 0.0 ? stripX() + (t - viewStart) / v * stripWidth() : (double) stripX();
    }

    double SlotEditDialog::PlaybackTab::xToTime (int x) const
    {
        const int w = stripWidth();
        // Pixels beyond the strip count as its nearest edge, so a drag that leaves the waveform
        // stops at the edge of the view.
        const double u = w > 0 ? juce::jlimit (0.0, 1.0, (double) (x - stripX()) / w) : 0.0;
        return juce::jlimit (0.0, totalLength, u * visibleDuration() + viewStart);
    }

    juce::String SlotEditDialog::PlaybackTab::formatTime (double x)
    {
        // 75.3 s gives 1 and 15.3, shown as 1:15.3.
        const int m = (int) (x / 60.0);
        return juce::String (m) + ":" + juce::String (x - 60.0 * m, 1);
    }

    juce::String SlotEditDialog::PlaybackTab::timeReadout (double position) const
    {
        return formatTime (position) + " / " + formatTime (totalLength) + "  [" + formatTime (startTime) + " - " + formatTime (endTime) + "]";
    }

    //==============================================================================
    // Zoom and scrolling

    void SlotEditDialog::PlaybackTab::updateZoomLabel()
    {
        zoomLabel.setText (juce::String (zoomFactor, 1) + "x", juce::dontSendNotification);
    }

    void SlotEditDialog::PlaybackTab::zoomIn()
    {
        // viewStart is left as it is, so zooming in with the button holds the left edge of the
        // view in place.
        zoomFactor = juce::jmin (100.0, zoomFactor + 1.0);
        updateZoomLabel();
        updateZoomRange();
        repaint();
    }

    void SlotEditDialog::PlaybackTab::zoomOut()
    {
        zoomFactor = juce::jmax (1.0, zoomFactor - 1.0);
        // updateZoomRange leaves viewStart alone at factor 1, so it has to be reset here.
        if (zoomFactor == 1.0)
            viewStart = 0.0;
        updateZoomLabel();
        updateZoomRange();
        repaint();
    }

    void SlotEditDialog::PlaybackTab::zoomFit()
    {
        zoomFactor = 1.0;
        viewStart = 0.0;
        updateZoomLabel();
        updateZoomRange();
        repaint();
    }

    void SlotEditDialog::PlaybackTab::updateZoomRange()
    {
        const double t = totalLength;
        if (t > 0.0 && zoomFactor > 1.0)
        {
            // The visible duration is asked for afresh, so callers change zoomFactor first. With
            // 25 s visible of a 100 s file, viewStart is held to at most 75. The bar is set
            // without notification, so that it does not call back into scrollBarMoved.
            const double v = visibleDuration();
            viewStart = juce::jlimit (0.0, juce::jmax (0.0, t - v), viewStart);
            scrollBar.setRangeLimits (0.0, t, juce::dontSendNotification);
            scrollBar.setCurrentRange (viewStart, v, juce::dontSendNotification);
            scrollBar.setEnabled (true);
        }
        else
        {
            // There is nothing to scroll at factor 1 or without a length: the bar spans its whole
            // range and is disabled.
            scrollBar.setRangeLimits (0.0, juce::jmax (t, 0.0), juce::dontSendNotification);
            scrollBar.setCurrentRange (0.0, juce::jmax (t, 0.0), juce::dontSendNotification);
            scrollBar.setEnabled (false);
        }
    }

    void SlotEditDialog::PlaybackTab::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
    {
        if (bar != &scrollBar)
            return;
        viewStart = newRangeStart;
        repaint();
    }

    //==============================================================================
    // Mouse

    void SlotEditDialog::PlaybackTab::mouseMove (const juce::MouseEvent& e)
    {
        if (! isWaveformLoaded())
            return;
        const auto a = waveformArea();
        MarkerHit hit;
        // Outside the waveform the hit stays empty, which takes away a highlight left from before.
        if (a.contains (e.getPosition()))
            hit = hitTestMarker (e.x, e.y);
        if (hit.id != hovered.id || hit.part != hovered.part)
        {
            hovered = hit;
            repaint();
        }
    }

    // One click does one thing, tried in this order: marker parts, start trim handle, end trim
    // handle, the two reset boxes, then seeking. What is tested first wins where the zones
    // overlap.
    void SlotEditDialog::PlaybackTab::mouseDown (const juce::MouseEvent& e)
    {
        const auto a = waveformArea();
        if (! isWaveformLoaded() || ! a.contains (e.getPosition()) || totalLength <= 0.0)
            return;
        const int px = e.x, py = e.y;

        // Markers first; a hit ends the click, whether or not the lock refused the action.
        const auto hit = hitTestMarker (px, py);
        if (hit.part != MarkerPart::none)
        {
            if (owner.slotMessagesLocked())
                return;
            // The handle is the one part that starts a drag. The id is kept and not an index,
            // because the owner's list may change order or lose the marker meanwhile.
            if (hit.part == MarkerPart::handle)
                draggedMarkerId = hit.id;
            else if (hit.part == MarkerPart::edit)
                openMarkerEditor (hit.id);
            else if (hit.part == MarkerPart::remove)
            {
                owner.removeMarker (hit.id);
                // The marker under the mouse is gone, so its highlight must not outlive it.
                hovered = {};
                owner.markersChanged();
            }
            repaint();
            return;
        }

        const double xs = timeToX (startTime), xe = timeToX (endTime);
        // The grip zone is 40 px wide and 30 high, larger than the 20 px box painted inside it.
        if (inView (startTime) && px >= xs - 20 && px < xs + 20 && py >= a.getY() && py < a.getY() + 30)
        {
            draggingStart = true;
            repaint();
            return;
        }
        if (inView (endTime) && px >= xe - 20 && px < xe + 20 && py >= a.getY() && py < a.getY() + 30)
        {
            draggingEnd = true;
            repaint();
            return;
        }
        const bool inResetRow = py >= a.getBottom() - 25 && py < a.getBottom() - 5;
        // The 0.001 s tolerance and the 30 by 20 px box are those of drawWaveform, so that a click
        // lands where a reset box is painted. The two places must change together.
        if (startTime > 0.001 && inView (startTime) && inResetRow && px >= xs - 15 && px < xs + 15)
        {
            startTime = 0.0;
            repaint();
            return;
        }
        if (endTime < totalLength - 0.001 && inView (endTime) && inResetRow && px >= xe - 15 && px < xe + 15)
        {
            endTime = totalLength;
            repaint();
            return;
        }
        // With wheel zoom on, a plain click does not seek.
        if (! zoomWheelButton.getToggleState() && px >= stripX() && px < stripX() + stripWidth())
            seekTo (xToTime (px));
    }

    void SlotEditDialog::PlaybackTab::mouseDrag (const juce::MouseEvent& e)
    {
        if (! isWaveformLoaded() || totalLength <= 0.0)
            return;
        if (! draggingStart && ! draggingEnd && draggedMarkerId == 0)
            return;
        // A marker is looked up at each move; if it has gone in the meantime the drag does
        // nothing. The owner is told of the new time in mouseUp, not at each step. The trims stop
        // at each other: with the end at 30 s, a start dragged to 35 stays at 30.
        const double t = xToTime (e.x);
        if (draggedMarkerId != 0)
        {
            const int i = owner.findMarker (draggedMarkerId);
            if (i >= 0)
                owner.getMarkers()[(size_t) i].marker.timePosition = t;
        }
        else if (draggingStart)
            startTime = juce::jmin (endTime, t);
        else if (draggingEnd)
            endTime = juce::jmax (startTime, t);
        repaint();
    }

    void SlotEditDialog::PlaybackTab::mouseUp (const juce::MouseEvent&)
    {
        if (! draggingStart && ! draggingEnd && draggedMarkerId == 0)
            return;
        // Noted before the drag state is cleared, since draggedMarkerId is 0 afterwards.
        const bool markerMoved = draggedMarkerId != 0;
        draggingStart = draggingEnd = false;
        draggedMarkerId = 0;
        if (markerMoved)
            owner.markersChanged();   // the Messages tab shows the new time
        repaint();
    }

    void SlotEditDialog::PlaybackTab::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        // The wheel never scrolls the dialog behind the waveform.
        if (! zoomWheelButton.getToggleState() || ! isWaveformLoaded() || totalLength <= 0.0
            || ! waveformArea().contains (e.getPosition()))
            return;
        const double z = zoomFactor;
        // A wheel delta of 0.5 takes factor 2 to 2.5. At either limit the factor cannot change
        // further and the view stays put.
        const double z2 = juce::jlimit (1.0, 100.0, z + wheel.deltaY);
        if (z2 == z)
            return;
        const int w = stripWidth();
        const double u = w > 0 ? juce::jlimit (0.0, 1.0, (double) (e.x - stripX()) / w) : 0.0;
        // Keeps the time under the mouse in place by moving the start by the share u of the span
        // that is lost. In a 100 s file at factor 2 with viewStart 20, 45 s lies under a mouse in
        // the middle. Factor 2.5 shrinks the span from 50 to 40 s, the start moves by 0.5 * 10 to
        // 25, and the middle is 45 again. Near the ends of the file the clamp takes precedence.
        viewStart = juce::jlimit (0.0, juce::jmax (0.0, totalLength - totalLength / z2), viewStart + u * (totalLength / z - totalLength / z2));
        zoomFactor = z2;
        updateZoomLabel();
        updateZoomRange();
        repaint();
    }

    //==============================================================================
    // Markers on the waveform

    SlotEditDialog::PlaybackTab::MarkerHit SlotEditDialog::PlaybackTab::hitTestMarker (int px, int py) const
    {
        if (totalLength <= 0.0)
            return {};
        const auto a = waveformArea();
        // Time markers in view are the ones with parts to hit; where two overlap, the first in
        // list order wins.
        for (auto& m : owner.getMarkers())
        {
            if (m.marker.triggerType != MessageTriggerType::TimePosition || ! inView (m.marker.timePosition))
                continue;
            const double x = timeToX (m.marker.timePosition);
            if (px >= x - 20 && px < x + 20 && py >= a.getY() + 5 && py < a.getY() + 35)
                return { m.id, MarkerPart::handle };
            // The edit box lies left of the line and the remove box right of it, with 4 px between
            // them that belong to neither. The numbers are those of drawMessageMarkers and must
            // change with them.
            const bool bottom = py >= a.getBottom() - 25 && py < a.getBottom() - 5;
            if (bottom && px >= x - 22 && px < x - 2)
                return { m.id, MarkerPart::edit };
            if (bottom && px >= x + 2 && px < x + 22)
                return { m.id, MarkerPart::remove };
        }
        return {};
    }

    void SlotEditDialog::PlaybackTab::addMessageMarkerAt (double seconds)
    {
        if (owner.slotMessagesLocked())
            return;
        addMarkerOnWaveform (owner, defaultMarkerMessage(), seconds);
    }

    void SlotEditDialog::PlaybackTab::openMarkerEditor (juce::uint32 id) { editMarkerMessage (owner, id); }

    void SlotEditDialog::PlaybackTab::forgetWaveformIcons()
    {
        for (auto* icon : { &startResetIcon, &endResetIcon, &dragHandleIcon, &editIcon, &deleteIcon })
            icon->reset();
        repaint();
    }

    //==============================================================================
    // Preview on the monitor output

    void SlotEditDialog::PlaybackTab::showMonitorError (const juce::String& key)
    {
        monitorLabel.setText (getText (key), juce::dontSendNotification);
        monitorLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
    }

    void SlotEditDialog::PlaybackTab::openPreview (double at, bool sayWhenUnreadable)
    {
        // The file opens off the message thread; the preview plays once it is open.
        SlotEditDialog& dialog = owner;
        preview.open (owner.getCurrentFile(),
                      [&dialog] { return dialog.getMonitorDeviceManager ? dialog.getMonitorDeviceManager() : nullptr; }, at,
                      [this, sayWhenUnreadable] (bool built)
        {
            if (! built)
            {
                // A click on the waveform passes false and fails silently; the play button passes
                // true.
                if (sayWhenUnreadable)
                    showMonitorError ("slot_error_cannot_read");
                return;
            }
            // The gain goes in before the start, so that a muted preview is not heard at first.
            preview.setGain (isMuted ? 0.0f : previewVolume);
            preview.start();
            startTimer (30);
            updateMonitorLabel();
            repaint();
        });
    }

    void SlotEditDialog::PlaybackTab::startPreview()
    {
        // The checks go from the monitor output to the file, and the first that fails gives the
        // message. The first two also keep the manager from being used when there is none.
        if (! owner.getMonitorDeviceManager)
            return showMonitorError ("slot_error_no_monitor");
        auto* manager = owner.getMonitorDeviceManager();
        if (manager == nullptr)
            return showMonitorError ("slot_error_monitor_not_init");
        if (manager->getCurrentAudioDevice() == nullptr)
            return showMonitorError ("slot_error_no_output");
        // A file whose check has gone silent (a share that stopped answering) cannot be read now;
        // an empty path, a folder or a file known to be missing is no audio file.
        const auto file = owner.getCurrentFile();
        const auto presence = zentrel::playback::MediaPresence::get().lookUp (file.getFullPathName());
        if (presence == zentrel::playback::MediaPresence::Answer::silent)
            return showMonitorError ("slot_error_cannot_read");
        if (presence == zentrel::playback::MediaPresence::Answer::notThere)
            return showMonitorError ("slot_error_no_audio");

        // A preview that is open already goes on from where it stands, so play after pause
        // resumes; a newly opened one begins at the start trim.
        if (preview.hasChain() && preview.getLengthInSeconds() > 0.0)
        {
            preview.start();
            startTimer (30);
            updateMonitorLabel();
            return;
        }
        if (preview.isOpening())
            return;
        stopPreview();
        openPreview (startTime, true);
    }

    // Gives the preview up altogether, unlike pausePreview, so the next play opens the file again
    // and begins at startTime.
    void SlotEditDialog::PlaybackTab::stopPreview()
    {
        stopTimer();
        preview.tearDown();
        updateMonitorLabel();
        repaint();
    }

    void SlotEditDialog::PlaybackTab::pausePreview()
    {
        if (! preview.hasChain())
            return preview.tearDown();   // an open under way does not start playing
        // The chain and its position stay, which lets startPreview resume.
        preview.stop();
        stopTimer();
        updateMonitorLabel();
    }

    void SlotEditDialog::PlaybackTab::rewindPreview()
    {
        if (! preview.hasChain())
            return;
        // Goes to the beginning of the file, not to the start trim.
        preview.setPosition (0.0);
        updateMonitorLabel();
    }

    void SlotEditDialog::PlaybackTab::toggleMute()
    {
        // The slider keeps its value: the gain goes to 0, and unmuting applies previewVolume,
        // including a change made while muted.
        isMuted = ! isMuted;
        // DrawableButton copies the image it is given, so the icon may go out of scope here.
        if (auto icon = SlotEditIcons::make (isMuted ? "volumexmarksolidfull_svg" : "volumehighsolidfull_svg", Theme::text()))
            muteButton.setImages (icon.get());
        preview.setGain (isMuted ? 0.0f : previewVolume);
    }

    void SlotEditDialog::PlaybackTab::snapPreviewVolume()
    {
        double v = volumeSlider.getValue();
        const double snapped = SlotEditDialog::snapToMarks (v, { 0, 50, 80, 100 });
        // Without notification, or this method would run itself again through onValueChange.
        if (snapped != v)
            volumeSlider.setValue (snapped, juce::dontSendNotification);
        v = snapped;
        previewVolume = (float) (v / 100.0);
        // While muted only previewVolume changes; toggleMute applies it later.
        if (! isMuted)
            preview.setGain (previewVolume);
        updateVolumeLabel();
    }

    void SlotEditDialog::PlaybackTab::updateVolumeLabel()
    {
        volumeLabel.setText (juce::String ((int) volumeSlider.getValue()) + "%", juce::dontSendNotification);
    }

    void SlotEditDialog::PlaybackTab::updateMonitorLabel()
    {
        juce::String name;
        if (owner.getMonitorDeviceManager)
            if (auto* manager = owner.getMonitorDeviceManager())
                if (auto* device = manager->getCurrentAudioDevice())
                    name = device->getName();
        // No preview gives no text, a playing one gives green text with the device name, and a
        // paused one gives grey text, but only when a device name is known.
        if (! preview.hasChain())
            monitorLabel.setText ({}, juce::dontSendNotification);
        else if (preview.isPlaying())
        {
            monitorLabel.setText (getText ("slot_playing_to") + " " + name, juce::dontSendNotification);
            monitorLabel.setColour (juce::Label::textColourId, juce::Colour (0xff90ee90));
        }
        else if (name.isNotEmpty())
        {
            monitorLabel.setText (getText ("slot_monitor") + " " + name, juce::dontSendNotification);
            monitorLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
        }
        else
            monitorLabel.setText ({}, juce::dontSendNotification);
    }

    void SlotEditDialog::PlaybackTab::seekTo (double t)
    {
        t = juce::jlimit (0.0, juce::jmax (0.0, totalLength), t);
        if (preview.hasChain())
        {
            // Stopped for the jump and started again afterwards, so a paused preview stays paused
            // and a playing one plays on.
            const bool wasPlaying = preview.isPlaying();
            if (wasPlaying)
                preview.stop();
            preview.setPosition (t);
            timeLabel.setText (formatTime (t), juce::dontSendNotification);
            if (wasPlaying)
            {
                preview.start();
                startTimer (30);
            }
            updateMonitorLabel();
            repaint();
            return;
        }
        if (preview.isOpening())
        {
            // The position is handed to the preview that is opening, instead of starting a second
            // open.
            preview.setPosition (t);
            return;
        }
        // Without a preview a click starts one there, when there is a monitor output and the file is
        // there; otherwise, and when the file cannot be read, it does nothing and says nothing.
        const auto file = owner.getCurrentFile();
        auto* manager = owner.getMonitorDeviceManager ? owner.getMonitorDeviceManager() : nullptr;
        if (manager == nullptr || ! zentrel::playback::MediaPresence::get().showsAsThere (file.getFullPathName()))
            return;
        openPreview (t, false);
    }

    void SlotEditDialog::PlaybackTab::skipBy (double d)
    {
        if (! preview.hasChain())
            return;
        // Limited to the whole file, not to the trims: in a 90 s file, +60 from 70 s lands on 90,
        // and -1 from 0.4 s on 0. When a playing preview lands at or past the end trim, the next
        // timer tick treats that as the end.
        const double n = juce::jlimit (0.0, juce::jmax (0.0, totalLength), preview.getPosition() + d);
        if (preview.isPlaying())
        {
            preview.stop();
            preview.setPosition (n);
            preview.start();
            startTimer (30);
        }
        else
            preview.setPosition (n);
        timeLabel.setText (timeReadout (n), juce::dontSendNotification);
        repaint();
    }

    void SlotEditDialog::PlaybackTab::timerCallback()
    {
        if (! preview.hasChain())
        {
            repaint();
            return;
        }
        const double p = preview.getPosition();
        // The end trim ends the preview as it ends the slot (an end of 0 or past the file: the file's end).
        const double end = endTime > 0.0 ? endTime : totalLength;
        // With looping on, playback carries on from the start trim and the timer keeps running.
        // Otherwise the preview stops, is put back to the start trim for the next play, and the
        // timer ends.
        if (preview.isPlaying() && end > 0.0 && p >= end)
        {
            if (loopToggle.getToggleState())
                preview.setPosition (startTime);
            else
            {
                preview.stop();
                preview.setPosition (startTime);
                stopTimer();
                updateMonitorLabel();
            }
        }
        timeLabel.setText (timeReadout (p), juce::dontSendNotification);
        repaint();
    }

    //==============================================================================
    // Painting and layout

    void SlotEditDialog::PlaybackTab::paint (juce::Graphics& g)
    {
        const auto a = waveformArea();
        // Also the case while a file is still being read.
        if (thumbnail.getNumChannels() == 0)
        {
            g.setColour (juce::Colour (0xff1a1a1a));
            g.fillRect (a);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (16.0f));
            g.drawText ("No Audio File Loaded", a, juce::Justification::centred, false);
        }
        else
            drawWaveform (g, a);

        const auto fill = Theme::secondaryBackground();
        for (auto box : { zoomBox, timeBox, volumeBox })
        {
            if (box.isEmpty())
                continue;
            g.setColour (fill);
            g.fillRoundedRectangle (box.toFloat(), 6.0f);
            g.setColour (contrasting (fill));
            g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 6.0f, 1.0f);
        }
    }

    void SlotEditDialog::PlaybackTab::drawWaveform (juce::Graphics& g, juce::Rectangle<int> a)
    {
        g.setColour (juce::Colour (0xff1a1a1a));
        g.fillRect (a);
        const double t = totalLength;
        const double v = visibleDuration();
        // The view may point past the end after the length or zoom changed, so it is pulled back
        // before anything is placed with timeToX.
        if (viewStart + v > t)
            viewStart = juce::jmax (0.0, t - v);
        const double visibleEnd = juce::jmin (t, viewStart + v);
        const int x0 = stripX(), w = stripWidth();
        const int n = thumbnail.getNumChannels();
        // The channels share the height less 2 px above and below: 360 px and two channels give
        // lanes of 178.
        const int laneHeight = juce::jmax (0, a.getHeight() - 4) / juce::jmax (1, n);

        for (int i = 0; i < n; ++i)
        {
            juce::Rectangle<int> lane (x0 + 2, a.getY() + 2 + i * laneHeight, juce::jmax (0, w - 4), laneHeight);
            g.setColour (juce::Colour (0xff444444));
            g.fillRect (x0, lane.getCentreY(), w, 1);
            const int xs = (int) timeToX (startTime), xe = (int) timeToX (endTime);
            // Each part draws the whole lane with the full time range and lets the clip show its
            // slice, so the waveform runs on unbroken where the colours meet. Parts of no width
            // are skipped.
            auto drawPart = [&] (int from, int to, juce::Colour c)
            {
                if (to <= from)
                    return;
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (from, lane.getY(), to - from, lane.getHeight());
                g.setColour (c);
                thumbnail.drawChannel (g, lane, viewStart, visibleEnd, i, 1.0f);
            };
            // Dark before the start trim, bright between the trims, dark after the end trim. The
            // bounds are held to the strip, since a trim may lie out of view.
            if (startTime > viewStart)
                drawPart (x0, juce::jmin (xs, x0 + w), juce::Colour (0xff2a4a7f));
            drawPart (juce::jmax (x0, xs), juce::jmin (xe, x0 + w), juce::Colour (0xff4a9eff));
            if (visibleEnd > endTime)
                drawPart (juce::jmax (x0, xe), x0 + w, juce::Colour (0xff2a4a7f));
        }

        if (t > 0.0)
        {
            const int mid = a.getY() + a.getHeight() / 2;
            g.setColour (juce::Colour (0xff444444));
            g.fillRect (x0, mid, w, 1);
            // The spacing grows with the view: 90 s in view gives a tick every 10 s.
            const double step = v < 60 ? 5 : v < 120 ? 10 : v < 300 ? 30 : 60;
            g.setFont (juce::Font (10.0f));
            // Starting from a multiple of the step keeps the ticks on round times while scrolling:
            // a view from 47 s with a step of 10 starts at 40, skips it because it lies before the
            // view, and draws 50 first.
            for (double k = std::floor (viewStart / step) * step; k <= visibleEnd; k += step)
            {
                if (k < viewStart)
                    continue;
                const float x = (float) timeToX (k);
                g.setColour (juce::Colour (0xff888888));
                g.drawLine (x, (float) mid - 3.0f, x, (float) mid + 3.0f, 1.5f);
                const int s = (int) k;
                g.drawText (juce::String::formatted ("%d:%02d", s / 60, s % 60), juce::Rectangle<int> ((int) x - 20, mid + 5, 40, 15),
                            juce::Justification::centred, false);
            }
        }

        // While either trim is dragged, both show only their lines, without handle or reset box.
        const bool dragging = draggingStart || draggingEnd;
        auto drawTrim = [&] (double time, bool showReset, const std::unique_ptr<juce::Drawable>& resetIcon, const char* glyph)
        {
            if (! inView (time))
                return;
            const float x = (float) timeToX (time);
            g.setColour (trimOrange);
            g.fillRect (x - 1.0f, (float) a.getY(), 2.0f, (float) a.getHeight());
            if (dragging)
                return;
            juce::Rectangle<float> box (x - 10.0f, (float) a.getY() + 5.0f, 20.0f, 20.0f);
            g.fillRoundedRectangle (box, 3.0f);
            drawIcon (g, dragHandleIcon, box.reduced (3.0f), box, leftRightArrow, 14.0f, juce::Colours::white);
            if (showReset)
            {
                juce::Rectangle<float> reset (x - 15.0f, (float) a.getBottom() - 25.0f, 30.0f, 20.0f);
                g.setColour (juce::Colour (0xaa333333));
                g.fillRoundedRectangle (reset, 3.0f);
                g.setColour (juce::Colours::white);
                g.drawRoundedRectangle (reset, 3.0f, 1.0f);
                drawIcon (g, resetIcon, { reset.getX() + 3.0f, reset.getY() + 3.0f, 24.0f, 14.0f }, reset, glyph, 12.0f, juce::Colours::white);
            }
        };
        drawTrim (startTime, startTime > 0.001, startResetIcon, "\xe2\x8f\xae");
        drawTrim (endTime, endTime < t - 0.001, endResetIcon, "\xe2\x8f\xad");

        drawMessageMarkers (g, a);

        // Comes after the trims and markers so that the play line lies on top: white while
        // playing, green while paused.
        if (preview.hasChain() && inView (preview.getPosition()))
        {
            const float x = (float) timeToX (preview.getPosition());
            g.setColour (preview.isPlaying() ? juce::Colours::white : juce::Colour (0xff00ff00));
            g.drawLine (x, (float) a.getY(), x, (float) a.getBottom(), 1.5f);
        }
    }

    void SlotEditDialog::PlaybackTab::drawMessageMarkers (juce::Graphics& g, juce::Rectangle<int> a)
    {
        // While locked, a marker keeps its line but shows no handle or boxes, in step with
        // mouseDown, which refuses them.
        const bool locked = owner.slotMessagesLocked();
        for (auto& m : owner.getMarkers())
        {
            if (m.marker.triggerType != MessageTriggerType::TimePosition || ! inView (m.marker.timePosition))
                continue;
            // A disabled message is drawn at 30 % strength, but its marker can still be dragged,
            // edited and removed.
            const float alpha = m.marker.message.enabled ? 1.0f : 0.3f;
            const float x = (float) timeToX (m.marker.timePosition);
            g.setColour (markerPink.withMultipliedAlpha (alpha));
            g.fillRect (x - 1.0f, (float) a.getY(), 2.0f, (float) a.getHeight());
            if (locked)
                continue;
            auto isHovered = [&] (MarkerPart part) { return hovered.id == m.id && hovered.part == part; };
            juce::Rectangle<float> handle (x - 10.0f, (float) a.getY() + 5.0f, 20.0f, 20.0f);
            g.setColour ((isHovered (MarkerPart::handle) ? markerHover : markerPink).withMultipliedAlpha (alpha));
            g.fillRoundedRectangle (handle, 3.0f);
            const auto standIn = juce::Colours::white.withAlpha (alpha);
            drawIcon (g, dragHandleIcon, handle.reduced (3.0f), handle, leftRightArrow, 14.0f, standIn);
            auto drawBox = [&] (juce::Rectangle<float> box, juce::Colour fill, const std::unique_ptr<juce::Drawable>& icon,
                                const char* text, float fontHeight)
            {
                g.setColour (fill.withMultipliedAlpha (alpha));
                g.fillRoundedRectangle (box, 3.0f);
                g.setColour (juce::Colours::white.withAlpha (alpha));
                g.drawRoundedRectangle (box, 3.0f, 1.0f);
                drawIcon (g, icon, box.reduced (4.0f), box, text, fontHeight, standIn);
            };
            const float bottom = (float) a.getBottom() - 25.0f;
            drawBox ({ x - 22.0f, bottom, 20.0f, 20.0f }, isHovered (MarkerPart::edit) ? juce::Colour (0xff666666) : juce::Colour (0xff333333),
                     editIcon, "E", 12.0f);
            drawBox ({ x + 2.0f, bottom, 20.0f, 20.0f }, isHovered (MarkerPart::remove) ? juce::Colour (0xffaa0000) : juce::Colour (0xff333333),
                     deleteIcon, multiplication, 14.0f);
        }
    }

    void SlotEditDialog::PlaybackTab::resized()
    {
        // The control row wraps on a narrow tab; the waveform gives up the height the further rows need.
        const int rows = layOutControls (0, false);
        // The first pass only counts rows, because the waveform's height depends on them; the
        // second places the controls below it. One row needs 190 px and each further one 45, the
        // row pitch of layOutControls, so two rows take 235.
        controlsHeight = 190 + 45 * (rows - 1);
        const auto a = waveformArea();
        const int inner = juce::jmax (0, getWidth() - 40);
        scrollBar.setBounds (20, a.getBottom(), inner, 20);
        layOutControls (a.getBottom() + 40, true);
        // Set here, so a change of the lock reaches the button once resized runs again.
        addMarkerButton.setEnabled (! owner.slotMessagesLocked());
    }

    // Goes through the controls from left to right and returns the number of rows. With apply
    // false nothing is moved; both passes must make the same place and wrap calls to reach the
    // same count. A tab 1500 px wide holds everything in one row. At 1000 px the readout group
    // would run from 870 to 1410, past the right limit of 980, and starts a second row.
    int SlotEditDialog::PlaybackTab::layOutControls (int top, bool apply)
    {
        const int inner = juce::jmax (0, getWidth() - 40);
        int rowY = top;
        int rows = 1;
        int x = 20;
        const int right = 20 + inner;
        auto wrap = [&] (int width)
        {
            // The test for x > 20 stops a control wider than the tab from opening another row when
            // it already stands at the start of one.
            if (x + width > right && x > 20)
            {
                x = 20;
                rowY += 45;
                ++rows;
            }
        };
        auto place = [&] (juce::Component* c, int width, int gapAfter, int height = 40) -> juce::Rectangle<int>
        {
            wrap (width);
            juce::Rectangle<int> slot (x, rowY, width, 40);
            if (apply && c != nullptr)
                c->setBounds (slot.withSizeKeepingCentre (width, height));
            x += width + gapAfter;
            return slot;
        };
        place (&zoomFitButton, 40, 5);
        place (&zoomInButton, 40, 5);
        place (&zoomOutButton, 40, 5);
        place (&zoomWheelButton, 40, 5);
        auto zoomSlot = place (&zoomLabel, 50, 30);
        place (&backToStartButton, 40, 5);
        place (&stopButton, 40, 5);
        place (&playButton, 40, 5);
        place (&pauseButton, 40, 30);
        // The skip buttons, and the readout with the volume, wrap as groups.
        wrap (6 * 55 + 5 * 5);
        for (int i = 0; i < skipButtons.size(); ++i)
            place (skipButtons[i], 55, i == skipButtons.size() - 1 ? 30 : 5);
        // The widths and gaps of the time label, mute button, slider and percentage, 540 px in
        // all. The marker button is not counted and may wrap alone.
        wrap (280 + 30 + 45 + 125 + 60);
        auto timeSlot = place (&timeLabel, 280, 30, 30);
        place (&muteButton, 40, 5);
        auto volumeSlot = place (&volumeSlider, 120, 5, 30);
        auto labelSlot = place (&volumeLabel, 60, 30, 30);
        place (&addMarkerButton, 40, 0);
        if (! apply)
            return rows;

        zoomBox = zoomSlot;
        timeBox = timeSlot;
        volumeBox = volumeSlot.getUnion (labelSlot);
        monitorLabel.setBounds (20, rowY + 50, inner, 20);
        const int toggleY = rowY + 80;
        // Four columns with 10 px between them, the last taking whatever width is left, rounding
        // included. With an inner width of 1460 the first three are 355 wide and the last 365.
        const int toggleWidth = juce::jmax (0, inner / 4 - 10);
        singlePlaybackToggle.setBounds (20, toggleY, toggleWidth, 30);
        loopToggle.setBounds (20 + (toggleWidth + 10), toggleY, toggleWidth, 30);
        fadeInToggle.setBounds (20 + 2 * (toggleWidth + 10), toggleY, toggleWidth, 30);
        fadeOutToggle.setBounds (20 + 3 * (toggleWidth + 10), toggleY, juce::jmax (0, right - (20 + 3 * (toggleWidth + 10))), 30);
        return rows;
    }
}

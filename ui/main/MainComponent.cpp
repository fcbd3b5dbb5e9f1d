#include "ui/main/MainComponent.h"

#include "app/HelpViewer.h"
#include "app/Log.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;

    //==============================================================================
    // Log and status line

    void MainComponent::logMessage (const juce::String& text)
    {
        if (logFile == juce::File())
            return;
        zentrel::app::log::write (text);
    }

    void MainComponent::reportPhase (const juce::String& text)
    {
        if (startupStatus)
            startupStatus (text);
    }

    void MainComponent::logElapsed (const juce::String& phase)
    {
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTimeMs) / 1000.0;
        logMessage ("Elapsed: " + juce::String (seconds, 3) + "s - " + phase);
    }

    void MainComponent::showStatusMessage (const juce::String& text, int durationMs)
    {
        statusLabel.setText (text, juce::dontSendNotification);
        statusCountdownMs = juce::jmax (0, durationMs);
        statusDeadlineMs = nowMs() + statusCountdownMs;
        scheduleNextTick();
    }

    void MainComponent::setStatusText (const juce::String& text)
    {
        statusLabel.setText (text, juce::dontSendNotification);
    }

    void MainComponent::showIdleStatus()
    {
        const auto text = showDefaultStatus();
        statusLabel.setText (text, juce::dontSendNotification);
        idleWarningShown = text == unconnectedOutputText (audioOutputs) ? text : juce::String();
    }

    juce::String MainComponent::showDefaultStatus() const
    {
        // Nothing of the show is heard: that stays in sight until a patchbay connects the ports.
        if (const auto warning = unconnectedOutputText (audioOutputs); warning.isNotEmpty())
            return warning;
        const bool anySelected = pageManager != nullptr && pageManager->clipboard.getSelectionCount() > 0;
        return getText (anySelected ? "status_selection_help" : "status_default");
    }

    void MainComponent::openHelp()
    {
        // Without a browser (or with one that fails) nothing would be seen: say where the manual is.
        juce::Component::SafePointer<MainComponent> self (this);
        HelpViewer::open ([self] (const juce::File& manual)
        {
            if (self == nullptr)
                return;
            self->logMessage ("WARNING: Could not open the help in a browser - the manual was written to: " + manual.getFullPathName());
            self->showStatusMessage (getText ("status_help_not_opened").replace ("{PATH}", manual.getFullPathName()), 10000);
        });
    }

    void MainComponent::takeKeyboardFocusWhenShown()
    {
        focusTriesLeft = 40;
        takeKeyboardFocusAttempt();
    }

    void MainComponent::takeKeyboardFocusAttempt()
    {
        // Something of the window's own (a dialog field, a click) has the focus: leave it there.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == this || (focused != nullptr && focused != getTopLevelComponent()))
            return;

        if (isShowing())
            grabKeyboardFocus();

        // The window may not be on screen yet (the display maps it a moment later).
        if (! hasKeyboardFocus (false) && --focusTriesLeft > 0)
            focusTask.run (50, [this] { takeKeyboardFocusAttempt(); });
    }

    //==============================================================================
    // Main timer: playback work of the engine, then the status countdown. It ticks every 30 ms
    // while the engine has work at every tick; otherwise it rests at a slow rate (the engine's
    // remaining duties and the status countdown count elapsed time) and the engine wakes it
    // (`ensureTimerRunning`) when something starts.

    void MainComponent::timerCallback()
    {
        engine.timerTick();

        if (statusCountdownMs > 0)
        {
            statusCountdownMs = juce::jmax (0, juce::roundToInt (statusDeadlineMs - nowMs()));
            if (statusCountdownMs <= 0)
                showIdleStatus();
        }
        else if (idleWarningShown.isNotEmpty() && statusLabel.getText() == idleWarningShown
                 && unconnectedOutputText (audioOutputs) != idleWarningShown)
        {
            showIdleStatus();
        }

        // Audio plays only from listed slots: while any is listed, the level meter runs. Their
        // buttons pulse on this tick (it runs every 30 ms while anything is listed).
        if (! engine.isPlayingListEmpty())
            levelMeter.wake();
        pulseDriver.tick();

        scheduleNextTick();
    }

    double MainComponent::nowMs() const
    {
        return engine.clock ? engine.clock() * 1000.0 : juce::Time::getMillisecondCounterHiRes();
    }

    int MainComponent::nextTickIntervalMs() const
    {
        if (engine.needsFrequentTicks())
            return mainTimerIntervalMs;
        // A status message ends on time, not up to a resting interval late.
        if (statusCountdownMs > 0)
            return juce::jlimit (mainTimerIntervalMs, restingTimerIntervalMs, statusCountdownMs);
        return restingTimerIntervalMs;
    }

    void MainComponent::scheduleNextTick()
    {
        runTicksEvery (nextTickIntervalMs());
    }

    void MainComponent::runTicksEvery (int interval)
    {
        // While something moves, the tick rides on the frames in which the repaint pacer paints
        // the windows: what a tick changes is painted in that same frame, and no second timer
        // wakes the program thirty times a second. Where the pacer does not paint the windows
        // (their own timers do), the tick keeps its timer.
        auto* pacer = app::RepaintPacer::getIfMade();
        if (interval == mainTimerIntervalMs && pacer != nullptr && pacer->hasTakenOverWindowRefresh())
        {
            stopTimer();
            frameTicks.start (interval);
            return;
        }

        frameTicks.stop();
        // A running timer is restarted only to change its rate (a restart postpones its next tick).
        if (! isTimerRunning() || getTimerInterval() != interval)
            startTimer (interval);
    }

    bool MainComponent::isTickingFrequently() const
    {
        return frameTicks.isRunning() || (isTimerRunning() && getTimerInterval() == mainTimerIntervalMs);
    }

    //==============================================================================
    // Painting

    void MainComponent::paint (juce::Graphics& g)
    {
        // A child's repaint runs this paint for the child's area only; whatever lies outside that
        // area is skipped rather than drawn and clipped away.
        g.fillAll (Theme::windowBackground());

        auto drawPanel = [&g] (const juce::Component& panel)
        {
            if (! panel.isVisible() || ! g.clipRegionIntersects (panel.getBounds().expanded (1)))
                return;
            const auto r = panel.getBounds().toFloat();
            g.setColour (Theme::panelBackground());
            g.fillRoundedRectangle (r, 9.0f);
            g.setColour (Theme::border());
            g.drawRoundedRectangle (r, 9.0f, 1.0f);
        };

        drawPanel (topPanel);
        drawPanel (bottomPanel);
        if (settingsValues.showVolumeControl)
            drawPanel (volumePanel);
        drawPanel (timelinePanel);

        // The logo sits beside the top panel, in the logo box at the right end of the top row.
        const auto box = logoBox();
        if (logo != nullptr && g.clipRegionIntersects (box))
        {
            const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
            if (! logoImage.isValid() || logoImageScale != scale)
                renderLogoImage (scale);
            g.drawImage (logoImage, box.toFloat());
        }
    }

    // The box that holds the logo and its two shadow layers, in whole pixels. The layers lie at
    // half-pixel offsets from the right edge (W - 62.5), so their place inside the box is the same
    // for every width.
    juce::Rectangle<int> MainComponent::logoBox() const
    {
        return { getWidth() - 64, 3, 56, 56 };
    }

    void MainComponent::renderLogoImage (float scale)
    {
        const auto box = logoBox();
        logoImageScale = scale;
        logoImage = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) box.getWidth() * scale)),
                                 juce::jmax (1, juce::roundToInt ((float) box.getHeight() * scale)), true);
        juce::Graphics g (logoImage);
        g.addTransform (juce::AffineTransform::scale (scale));

        // Relative to the box: L = W - 62.5 lies 1.5 pixels right of its left edge.
        const float L = 1.5f, top = -3.0f;
        logo->drawWithin (g, { L + 1.5f, top + 6.5f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 0.5f);
        logo->drawWithin (g, { L - 0.5f, top + 4.5f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 0.5f);
        logo->drawWithin (g, { L, top + 5.0f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    //==============================================================================
    // Layout

    namespace
    {
        int nonNegative (int v) { return juce::jmax (0, v); }

        // The control row's width classes: what a window W pixels wide shows in its bottom row.
        struct WidthClass
        {
            bool indicators, status, talk, play, pause, fadeOut;
            int transportWidth;   // E: the transport buttons with their gaps
        };

        WidthClass widthClassFor (int W)
        {
            WidthClass c;
            c.indicators = W >= 820;
            c.status = W >= 1220;
            c.talk = W >= 640;
            c.play = W >= 520;
            c.pause = W >= 400;
            c.fadeOut = W >= 280;
            c.transportWidth = c.fadeOut ? 240 + (c.pause ? 120 : 0) + (c.play ? 120 : 0) + (c.talk ? 120 : 0) : 110;
            return c;
        }

        // The first widths of the narrow classes, where a button more takes its place.
        constexpr int narrowClassStarts[] = { 280, 400, 520, 640 };

        // What the transport area leaves at the left end of the row in a window narrower than 820
        // pixels (no status line there).
        int roomLeftOfTransport (int W)
        {
            return nonNegative (W - (widthClassFor (W).transportWidth + 20));
        }

        // The room for the protocol lamps: the first 180 pixels in the wide classes; in the narrow
        // ones what the transport buttons leave, at this width and at every wider one. A class
        // that adds a button takes back room that the narrower class had, so the room counted is
        // the least of all wider widths: a lamp that is shown then stays shown as the window
        // widens, and never lies over a transport button.
        int lampRoomFor (int W)
        {
            if (widthClassFor (W).indicators)
                return juce::jmin (W, 180);
            int room = roomLeftOfTransport (W);
            for (int start : narrowClassStarts)
                if (start > W)
                    room = juce::jmin (room, roomLeftOfTransport (start));
            return room;
        }
    }

    void MainComponent::resized()
    {
        logMessage ("resized() called");

        const int W = getWidth();
        const int H = getHeight();

        // Top row.
        const int T = juce::jmin (H, 60);
        menuButton.setBounds (5, 5, nonNegative (juce::jmin (W, 60) - 10), nonNegative (T - 10));

        const int strip = nonNegative (juce::jmin (W - 60, 170));
        {
            int x = 65;
            int left = nonNegative (strip - 10);
            auto place = [&] (juce::Component& c, int width, bool gapAfter)
            {
                const int w = juce::jmin (width, left);
                c.setBounds (x, 5, nonNegative (w), nonNegative (T - 10));
                x += w;
                left -= w;
                if (gapAfter)
                {
                    const int gap = juce::jmin (5, left);
                    x += gap;
                    left -= gap;
                }
            };
            place (scrollLeftButton, 50, true);
            place (scrollRightButton, 50, true);
            place (addPageButton, 50, false);
        }
        markShownPage();

        const int tabX = 60 + 5 + strip;
        const int R = W - 60 - strip;
        pageTabBar.setBounds (tabX, 8, nonNegative (R - juce::jmin (R, 80) - 10), nonNegative (T - 16));
        topPanel.setBounds (tabX - 4, 5, nonNegative (W - (tabX - 4) - 76), 50);
        topPanel.toBack();

        // Bottom rows.
        const int C = nonNegative (juce::jmin (H - T, 58));
        const int rowTop = H - C;
        const int timelineTop = rowTop - 5 - 110;
        timelinePanel.setBounds (5, timelineTop + 5, nonNegative (W - 10), 105);
        timelinePanel.toBack();
        timeline.setBounds (13, timelineTop + 5, nonNegative (W - 26), 105);

        // Width classes of the control row.
        const auto widthClass = widthClassFor (W);
        const bool showIndicators = widthClass.indicators;
        const bool showStatus = widthClass.status;
        const bool showTalk = widthClass.talk;
        const bool showPlay = widthClass.play;
        const bool showPause = widthClass.pause;
        const bool showFadeOut = widthClass.fadeOut;
        const int E = widthClass.transportWidth;

        int rowLeft = 0;   // start of what remains of the row
        int rowWidth = W;
        if (showIndicators)
        {
            rowLeft = 180;
            rowWidth = nonNegative (W - 180);
        }

        // The status line keeps its place in the row while it is hidden.
        int statusWidth = juce::jmin (juce::jlimit (200, 400, W - 940), rowWidth);
        statusLabel.setBounds (rowLeft + 10, rowTop + 5, nonNegative (statusWidth - 20), nonNegative (C - 10));
        statusLabel.setVisible (showStatus);
        if (! showStatus)
            statusWidth = 0;

        const int remaining = nonNegative (rowWidth - statusWidth);
        const int transportWidth = juce::jmin (remaining, E + 20);
        const int transportLeft = W - transportWidth;
        {
            int right = W - 10;
            int left = nonNegative (transportWidth - 10);
            auto place = [&] (juce::Component& c, int width, bool shown, bool gapBefore)
            {
                if (! shown)
                {
                    c.setVisible (false);
                    return;
                }
                if (gapBefore)
                {
                    const int gap = juce::jmin (10, left);
                    right -= gap;
                    left -= gap;
                }
                const int w = juce::jmin (width, left);
                c.setBounds (right - w, rowTop + 10, nonNegative (w), nonNegative (C - 20));
                c.setVisible (true);
                right -= w;
                left -= w;
            };
            place (stopButton, 110, true, false);
            place (fadeOutButton, 120, showFadeOut, true);
            place (pauseButton, 110, showPause, true);
            place (playButton, 110, showPlay, true);
            place (talkButton, 110, showTalk, true);
        }

        // The protocol lamps keep their places at the left end of the control row, in the room
        // that `lampRoomFor` gives. A lamp that does not fit whole there gets no size, so it never
        // lies over a transport button; and every layout places all three, so none keeps a place
        // of an earlier, wider layout over the pages. Visibility follows their protocol's state
        // (set where that changes), so a narrow window does not hide an enabled protocol's lamp
        // that fits.
        {
            const int lampRoom = lampRoomFor (W);
            jassert (lampRoom <= transportLeft);
            const int xs[] = { 10, 65, 120 };
            IndicatorLabel* lamps[] = { &oscIndicator, &midiIndicator, &mqttIndicator };
            for (int k = 0; k < 3; ++k)
                lamps[k]->setBounds (xs[k], rowTop + 8, xs[k] + 50 <= lampRoom ? 50 : 0, nonNegative (C - 16));
        }

        const int leftover = transportLeft - (rowLeft + statusWidth);
        if (showStatus && leftover >= 101)
        {
            deviceInfoLabel.setBounds (rowLeft + statusWidth + 10, rowTop + 5, leftover - 20, nonNegative (C - 10));
            deviceInfoLabel.setVisible (true);
        }
        else
        {
            deviceInfoLabel.setVisible (false);
        }

        bottomPanel.setBounds (5, H - 53, nonNegative (W - 10), 48);
        bottomPanel.toBack();

        // Page area and volume column.
        const int column = settingsValues.showVolumeControl ? juce::jmin (W, 80) : juce::jmin (W, 10);
        const int areaHeight = nonNegative (timelineTop - 5 - T + 5 - 5);
        pageTabs.setBounds (5, T, nonNegative (W - column - 5), areaHeight);

        if (settingsValues.showVolumeControl && column > 0 && areaHeight > 0 && pageTabs.getWidth() > 0)
        {
            const int X0 = W - 80;
            volumePanel.setBounds (X0 + 10, T, 65, areaHeight);
            volumePanel.toBack();
            volumeValueLabel.setBounds (X0 + 18, T + 5, 49, nonNegative (juce::jmin (areaHeight - 10, 20)));
            const int remainingHeight = areaHeight - 35;
            const int S = nonNegative ((int) (remainingHeight - 58.5 - 20));
            masterVolumeSlider.setBounds (X0 + 10, T + 30, 65, S);
            masterVolumeSlider.setSliderStyle (juce::Slider::LinearVertical);
            levelMeter.setBounds (X0 + 18, T + 30, 50, S);
            levelMeter.toBack();
            const int below = nonNegative (areaHeight - 30 - S);
            const int gap = juce::jmin (below, 20);
            muteButton.setBounds (X0 + 15, T + 30 + S + gap, 55, nonNegative (below - gap));
        }

        // The panels stay behind everything.
        for (auto* p : { &volumePanel, &timelinePanel, &bottomPanel, &topPanel })
            p->toBack();

        // The open dialogs and questions keep their places over the window: the dialog host's and
        // those of the page operations, the clipboard and the file drops (all through the page
        // operations, once they exist), and the update notice in the middle.
        if (pageManager != nullptr)
            pageManager->layOutDialogs();
        else
            dialogs.layOut();
        if (updateNotificationDialog != nullptr)
            updateNotificationDialog->setCentrePosition (W / 2, H / 2);

        logMessage ("resized() complete");
    }

    void MainComponent::markShownPage()
    {
        const int current = getCurrentPageIndex();
        pageTabBar.setActiveTab (current);
        scrollLeftButton.setEnabled (current > 0);
        scrollRightButton.setEnabled (current < pageTabs.getNumTabs() - 1);
        addPageButton.setEnabled (pages.size() < maxPages && ! isLocked (settingsValues.adminLock.lockPageManagement));
    }

    //==============================================================================
    // Mouse: the logo opens the About box, the device label the audio settings.

    void MainComponent::mouseDown (const juce::MouseEvent& e)
    {
        const auto pos = e.getEventRelativeTo (this).getPosition();
        const int W = getWidth();
        const auto raw = e.getPosition();

        if (e.eventComponent == this && raw.x >= W - 65 && raw.x < W - 15 && raw.y >= 5 && raw.y < 55)
        {
            showAboutDialog();
            return;
        }
        juce::ignoreUnused (pos);

        if (e.eventComponent == &deviceInfoLabel)
            showSettingsDialog (2);   // the Audio tab
    }
}

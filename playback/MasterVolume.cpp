#include "playback/MasterVolume.h"
#include "app/Log.h"

#include <juce_events/juce_events.h>

namespace zentrel::playback
{
    using namespace zentrel::app;

    namespace
    {
        void writeLog (const juce::String& line) { log::write (line); }
        juce::String boolText (bool b) { return b ? "true" : "false"; }
    }

    MasterVolume::MasterVolume (Host& h, SessionVolumeSource& session) : host (h), systemVolume (session) {}

    void MasterVolume::onVolumeSliderChanged (float value, bool mouseDownOnSlider)
    {
        userChangingVolume = true;
        volumeHoldStart = host.clockSeconds();
        volumeLevel = juce::jlimit (0.0f, 100.0f, value);

        if (linkToMasterVolume)
        {
            if (mouseDownOnSlider)
            {
                pendingEndpointWrite = true;
                pendingEndpointValue = volumeLevel;
            }
            else
            {
                setEndpointVolume (volumeLevel);
            }
            if (systemVolume.hasSession())
                systemVolume.setSessionVolume (1.0f);
        }
        else
        {
            setAppVolume (volumeLevel);
        }

        host.masterLevelChanged (volumeLevel);
        host.volumeFeedback ("/zentrel/volume", juce::var (volumeLevel / 100.0f));
        host.gainChanged();
    }

    void MasterVolume::holdForUser()
    {
        userChangingVolume = true;
        volumeHoldStart = host.clockSeconds();
    }

    void MasterVolume::commitPendingEndpointWrite()
    {
        if (! pendingEndpointWrite)
            return;
        pendingEndpointWrite = false;
        setEndpointVolume (pendingEndpointValue);
    }

    void MasterVolume::setVolumeLevelQuietly (float value)
    {
        volumeLevel = juce::jlimit (0.0f, 100.0f, value);
        host.masterLevelChanged (volumeLevel);
        // Every gain is built from the level: the slots playing take it now, as a fade-in's end, a
        // resume or a new start will, so two cues never play a new volume a factor apart.
        host.gainChanged();
    }

    void MasterVolume::presetStart (float level, bool muted)
    {
        // Linked, the level already acts through every slot's gain: the session playing it too
        // would give its square.
        volumeLevel = juce::jlimit (0.0f, 100.0f, level);
        systemVolume.presetSession (linkToMasterVolume ? 1.0f : volumeLevel / 100.0f, muted);
    }

    float MasterVolume::startLevel() const
    {
        return linkToMasterVolume ? volumeLevel : getAppVolume();
    }

    void MasterVolume::writeSystemVolume (float level)
    {
        if (linkToMasterVolume)
        {
            setEndpointVolume (level);
            if (systemVolume.hasSession())
                systemVolume.setSessionVolume (1.0f);
        }
        else
        {
            setAppVolume (level);
        }
    }

    void MasterVolume::initializeEndpointVolumeControl (const juce::String& deviceName, const juce::String& deviceTypeName)
    {
        systemVolume.bindEndpoint (deviceName, deviceTypeName);
    }

    void MasterVolume::releaseEndpointVolume() { systemVolume.releaseEndpoint(); }

    void MasterVolume::setEndpointVolume (float level)
    {
        if (! systemVolume.hasEndpoint())
            return;
        systemVolume.setEndpointVolume (level / 100.0f);
        lastEndpointWriteMs = juce::Time::currentTimeMillis();
    }

    float MasterVolume::getEndpointVolume()
    {
        if (! systemVolume.hasEndpoint())
            return 100.0f;
        if (juce::Time::currentTimeMillis() - lastEndpointWriteMs < 150)
            return volumeLevel;
        float scalar = 1.0f;
        return systemVolume.getEndpointVolume (scalar) ? scalar * 100.0f : 100.0f;
    }

    void MasterVolume::initializeAppVolumeControl() { systemVolume.bindSession(); }
    void MasterVolume::releaseAppVolume() { systemVolume.releaseSession(); }

    void MasterVolume::setAppVolume (float level)
    {
        if (! systemVolume.hasSession())
            return;
        writeLog ("[APP VOLUME WRITE] Setting app volume to " + juce::String (level));
        systemVolume.setSessionVolume (level / 100.0f);
    }

    float MasterVolume::getAppVolume() const { return systemVolume.getSessionVolume() * 100.0f; }

    void MasterVolume::setAppMute (bool muted) { systemVolume.setSessionMute (muted); }
    bool MasterVolume::getAppMute() const { return systemVolume.getSessionMute(); }

    void MasterVolume::toggleMute()
    {
        // The new state follows what the button shows, so mute can always be undone, whether
        // or not a session is bound.
        muteState = ! muteState;
        setAppMute (muteState);
        host.muteChanged (muteState);
        host.volumeFeedback ("/zentrel/mute", juce::var (muteState ? 1 : 0));
    }

    void MasterVolume::startVolumeSync()
    {
        syncActive = true;
        host.wakeTimer();
    }

    void MasterVolume::countDownUserHold (double now)
    {
        if (userChangingVolume && now - volumeHoldStart >= volumeHoldSeconds)
            userChangingVolume = false;
    }

    void MasterVolume::syncVolumeWithSystem (double now)
    {
        if (! syncActive)
            return;

        // Log lines only when what they report changes: the sync runs every tick. The line is
        // built only when one of the values in it changed (building it every tick costs more
        // than the rest of an idle tick).
        auto logOnChange = [this] (const std::array<float, 3>& values, auto&& line)
        {
            if (values == lastSyncValues)
                return;
            lastSyncValues = values;
            const auto text = line();
            if (text != lastSyncLog)
                writeLog (text);
            lastSyncLog = text;
        };

        if (syncThrottleRestart.exchange (false))
            syncThrottleStart = now;

        const bool mouseDown = host.isLevelHeldByUser();
        if ((userChangingVolume || talkRampInProgress || mouseDown) && ! talkTogglePending.load())
        {
            logOnChange ({ -1.0f, (float) ((userChangingVolume ? 1 : 0) + (mouseDown ? 2 : 0)), talkRampInProgress ? 1.0f : 0.0f }, [&]
            {
                return "[SYNC BLOCKED] isUserChanging=" + boolText (userChangingVolume) + ", mouseDown=" + boolText (mouseDown)
                     + ", talkFade=" + boolText (talkRampInProgress);
            });
            syncThrottleStart = now;
            return;
        }

        // Linked to the device, its volume is read about once a second.
        if (linkToMasterVolume)
        {
            if (now - syncThrottleStart < linkedSyncSeconds)
                return;
            syncThrottleStart = now;
        }

        if (! systemVolume.hasSession() && ! systemVolume.hasEndpoint())
            return;

        // Linked to a device without a volume control of its own, there is nothing to follow: the
        // slider keeps its value rather than being pulled to 100 % every second.
        const bool compareVolume = ! linkToMasterVolume || systemVolume.hasEndpoint();
        if (compareVolume)
        {
            const float s = linkToMasterVolume ? getEndpointVolume() : getAppVolume();
            const float diff = std::abs (volumeLevel - s);
            logOnChange ({ volumeLevel, s, diff }, [&]
            {
                return "[SYNC CHECK] sliderValue=" + juce::String ((double) volumeLevel) + ", systemVolume="
                     + juce::String ((double) s) + ", diff=" + juce::String ((double) diff);
            });

            if (diff > (linkToMasterVolume ? 3.0f : 0.5f))
            {
                writeLog ("[SYNC UPDATE] Setting slider from " + juce::String ((double) volumeLevel) + " to " + juce::String ((double) s));
                volumeLevel = s;
                host.masterLevelChanged (volumeLevel);
                host.gainChanged();
            }
        }

        const bool systemMute = getAppMute();
        if (systemVolume.hasSession() && systemMute != muteState)
        {
            muteState = systemMute;
            host.muteChanged (muteState);
        }
    }

    //==============================================================================
    void MasterVolume::requestTalkToggle()
    {
        talkRequested.store (! talkActive.load());
        talkTogglePending.store (true);
        syncThrottleRestart.store (true);

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
            host.wakeTimer();
    }

    void MasterVolume::applyTalkRequest (double now)
    {
        if (! talkTogglePending.exchange (false))
            return;

        const bool on = talkRequested.load();
        talkActive.store (on);

        if (on)
        {
            savedVolume = volumeLevel;
            rampStartVolume = savedVolume;
            rampTargetVolume = (1.0f - talkVolumeReduction) * savedVolume;
        }
        else
        {
            rampStartVolume = volumeLevel;
            rampTargetVolume = savedVolume;
        }
        host.talkSwitched (on, talkVolumeReduction);

        talkRampActive = true;
        talkRampInProgress = true;
        rampStartTime = now;
    }

    void MasterVolume::stepTalkRamp (double now)
    {
        if (! talkRampActive)
        {
            talkRampInProgress = false;
            return;
        }

        talkRampInProgress = true;
        const double p = juce::jmin (1.0, (now - rampStartTime) / rampDuration);
        const float v = (float) (rampStartVolume + (rampTargetVolume - rampStartVolume) * p);

        // The system volume is written at most every 100 ms (and at the ramp's end), and the
        // volume label changes only with it: between two writes only the slider and the gains move.
        const auto nowMs = juce::Time::currentTimeMillis();
        const bool writeDue = nowMs - lastWindowsVolumeWriteMs >= 100 || p >= 1.0;

        volumeLevel = v;
        host.masterLevelRamped (v);
        host.gainChanged();

        if (writeDue)
        {
            lastWindowsVolumeWriteMs = nowMs;
            if (linkToMasterVolume)
                setEndpointVolume (v);
            else
                setAppVolume (v);
            host.masterLevelChanged (v);
        }

        if (p >= 1.0)
        {
            talkRampActive = false;
            talkRampInProgress = false;
        }
    }
}

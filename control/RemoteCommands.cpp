#include "control/RemoteCommands.h"
#include "control/MIDIController.h"
#include "control/ValueText.h"
#include "app/Log.h"
#include "app/Texts.h"

#include <cmath>

namespace
{
    constexpr int statusMs = 3000;

    juce::String slotSuffix (int page, int row, int column)
    {
        return " " + juce::String (page) + "," + juce::String (row) + "," + juce::String (column);
    }

    juce::String slotStateAddress (int page, int row, int column)
    {
        return "/zentrel/slot/" + juce::String (page) + "/" + juce::String (row) + "/" + juce::String (column) + "/state";
    }

    std::vector<juce::var> coordinates (int page, int row, int column)
    {
        return { juce::var (page), juce::var (row), juce::var (column) };
    }

    // Splits at every '/', keeping empty segments ("/a//b" gives "", "a", "", "b").
    juce::StringArray splitAddress (const juce::String& address)
    {
        juce::StringArray segments;
        int start = 0;

        for (;;)
        {
            const int slash = address.indexOfChar (start, '/');

            if (slash < 0)
            {
                segments.add (address.substring (start));
                return segments;
            }

            segments.add (address.substring (start, slash));
            start = slash + 1;
        }
    }

    float volumeArgument (const juce::var& value)
    {
        double v = 0.0;

        if (value.isInt() || value.isInt64() || value.isDouble())
            v = (double) value;
        else if (value.isString())
            v = (double) zentrel::valuetext::toFloat (value.toString());

        if (! std::isfinite (v))
            v = 0.0;

        return (float) juce::jlimit (0.0, 1.0, v);
    }
}

RemoteCommands::RemoteCommands (RemoteCommandTarget& t) : target (t)
{
    self = this;
}

RemoteCommands::~RemoteCommands()
{
    masterReference.clear();
}

void RemoteCommands::write (const juce::String& line) const
{
    if (log)
        log (line);
    else
        zentrel::log::write (line);
}

int RemoteCommands::addressNumber (const juce::String& segment)
{
    return zentrel::valuetext::toInt (segment);
}

void RemoteCommands::post (const juce::WeakReference<RemoteCommands>& weak, std::function<void (RemoteCommands&)> action)
{
    juce::MessageManager::callAsync ([weak, action = std::move (action)]
    {
        if (auto* commands = weak.get())
            action (*commands);
    });
}

void RemoteCommands::postOscMessage (const OSCController::SimpleOSCMessage& message)
{
    post (self, [copy = message] (RemoteCommands& commands) { commands.handleOscMessage (copy); });
}

std::function<void (const OSCController::SimpleOSCMessage&)> RemoteCommands::makeOscCallback()
{
    return [weak = self] (const OSCController::SimpleOSCMessage& message)
    {
        post (weak, [copy = message] (RemoteCommands& commands) { commands.handleOscMessage (copy); });
    };
}

void RemoteCommands::installMidiCallbacks (MIDIController& controller)
{
    const auto w = self;
    controller.onGlobalPlay   = [w] { post (w, [] (RemoteCommands& c) { c.onMidiGlobalPlay(); }); };
    controller.onGlobalPause  = [w] { post (w, [] (RemoteCommands& c) { c.onMidiGlobalPause(); }); };
    controller.onGlobalStop   = [w] { post (w, [] (RemoteCommands& c) { c.onMidiGlobalStop(); }); };
    controller.onGlobalResume = [w] { post (w, [] (RemoteCommands& c) { c.onMidiGlobalResume(); }); };
    controller.onTalkToggle   = [w] { post (w, [] (RemoteCommands& c) { c.onMidiTalkToggle(); }); };
    controller.onMuteToggle   = [w] { post (w, [] (RemoteCommands& c) { c.onMidiMuteToggle(); }); };
    controller.onVolumeSet    = [w] (float v) { post (w, [v] (RemoteCommands& c) { c.midiVolumeSet (v); }); };
    controller.onSlotPlay     = [w] (int n) { post (w, [n] (RemoteCommands& c) { c.midiSlotPlay (n); }); };
    controller.onSlotPause    = [w] (int n) { post (w, [n] (RemoteCommands& c) { c.midiSlotPause (n); }); };
    controller.onSlotStop     = [w] (int n) { post (w, [n] (RemoteCommands& c) { c.midiSlotStop (n); }); };
    controller.onSlotResume   = [w] (int n) { post (w, [n] (RemoteCommands& c) { c.midiSlotResume (n); }); };
}

//==============================================================================
void RemoteCommands::handleOscMessage (const OSCController::SimpleOSCMessage& message)
{
    target.flashOscIndicator();
    write ("OSC Message received: " + message.address);

    if (! message.address.startsWith ("/zentrel"))
        return;

    const auto parts = splitAddress (message.address);

    if (parts.size() < 3)
        return;

    const auto command = parts[2];
    write ("OSC Command: " + command);

    const bool hasPage = parts.size() >= 4;
    const int page = hasPage ? addressNumber (parts[3]) : 0;
    const int row = parts.size() >= 5 ? addressNumber (parts[4]) : 0;
    const int column = parts.size() >= 6 ? addressNumber (parts[5]) : 0;
    const auto where = "page:" + juce::String (page) + " row:" + juce::String (row) + " col:" + juce::String (column);

    // Finds the slot; false when the page or the index is out of range. The index is worked out
    // in 64 bits, so huge coordinates are simply out of range.
    auto lookUp = [&] (juce::int64& index, juce::int64& total, bool logGrid) -> bool
    {
        int rows = 0, columns = 0, buttons = 0;

        if (page < 0 || page >= target.getNumPages() || ! target.getPageGrid (page, rows, columns, buttons))
        {
            if (logGrid)
                write ("OSC: Page index out of range");
            return false;
        }

        if (logGrid)
            write ("OSC: Target page found. Grid: " + juce::String (rows) + "x" + juce::String (columns));

        index = (juce::int64) column + (juce::int64) row * (juce::int64) columns;
        total = (juce::int64) rows * (juce::int64) columns;

        if (logGrid)
            write ("OSC: Button index: " + juce::String (index) + " / " + juce::String (total));

        return true;
    };

    auto unknown = [&] { write ("OSC: Unknown command: " + command); };

    if (command == "play")
    {
        if (! hasPage)
            return unknown();

        write ("OSC: Play command - " + where);
        write ("OSC: Pages available: " + juce::String (target.getNumPages()));

        juce::int64 index = 0, total = 0;
        bool ok = lookUp (index, total, true);

        if (ok && (index < 0 || index >= total))
        {
            write ("OSC: Button index out of range");
            ok = false;
        }

        if (ok)
        {
            const auto state = target.getSlotState (page, (int) index);

            if (! state.exists || ! state.hasAudioFile)
            {
                write ("OSC: Button has no song or button is null");
                ok = false;
            }
        }

        if (! ok)
        {
            target.showStatusMessage (getText ("osc_play_failed"), statusMs);
            return;
        }

        write ("OSC: Song found, playing");
        target.playSlot (page, (int) index);
        target.showStatusMessage (getText ("osc_playing") + slotSuffix (page, row, column), statusMs);
        target.sendOscFeedback ("/zentrel/ack/play", coordinates (page, row, column));
        target.sendOscFeedback ("/zentrel/status", { "playing" });
        target.sendOscFeedback (slotStateAddress (page, row, column), { "playing" });
    }
    else if (command == "stop")
    {
        write ("OSC: Stop all songs");
        target.stopAllSongs();
        target.showStatusMessage (getText ("osc_stopped_all"), statusMs);
        target.sendOscFeedback ("/zentrel/ack/stop", {});
        target.sendOscFeedback ("/zentrel/status", { "stopped" });
    }
    else if (command == "pause")
    {
        write ("OSC: Pause all songs");
        target.pauseAllSongs();
        target.showStatusMessage (getText ("osc_paused_all"), statusMs);
        target.sendOscFeedback ("/zentrel/ack/pause", {});
        target.sendOscFeedback ("/zentrel/status", { "paused" });
    }
    else if (command == "resume")
    {
        if (! target.hasPausedSlots())
        {
            write ("OSC: Resume ignored - no paused slots");
            return;
        }

        write ("OSC: Resume all songs");
        target.resumeAllSongs();
        target.showStatusMessage (getText ("osc_resumed_all"), statusMs);
        target.sendOscFeedback ("/zentrel/ack/resume", {});
        target.sendOscFeedback ("/zentrel/status", { "resumed" });
    }
    else if (command == "volume" && ! message.args.empty())
    {
        const float value = volumeArgument (message.args.front());
        write ("OSC: Volume set to " + juce::String (value));
        target.setVolumeFromOsc (value);
        target.showStatusMessage (getText ("osc_volume") + " " + juce::String ((int) (value * 100.0f)) + "%", statusMs);
        target.sendOscFeedback ("/zentrel/volume", { (double) value });
    }
    else if (command == "mute")
    {
        write ("OSC: Mute toggled");
        const bool muted = target.toggleMuteFromOsc();
        target.showStatusMessage (getText (muted ? "osc_muted" : "osc_unmuted"), statusMs);
        target.sendOscFeedback ("/zentrel/ack/mute", { muted ? 1 : 0 });
        target.sendOscFeedback ("/zentrel/mute", { muted ? 1 : 0 });
    }
    else if (command == "talk")
    {
        write ("OSC: Talk mode toggled");
        const bool wasOn = target.requestTalkToggle();
        target.sendOscFeedback ("/zentrel/ack/talk", { wasOn ? 1 : 0 });
        target.sendOscFeedback ("/zentrel/talk", { wasOn ? 1 : 0 });
    }
    else if (command == "pauseslot" && hasPage)
    {
        write ("OSC: Pause slot - " + where);
        juce::int64 index = 0, total = 0;
        const bool found = lookUp (index, total, false) && index >= 0 && index < total;
        const auto state = found ? target.getSlotState (page, (int) index) : RemoteCommandTarget::SlotState();

        if (! state.exists || ! state.inPlayingList || state.isScene)
        {
            target.showStatusMessage (getText ("osc_pause_slot_failed"), statusMs);
            return;
        }

        target.pauseSlot (page, (int) index);
        target.showStatusMessage (getText ("osc_paused_slot") + slotSuffix (page, row, column), statusMs);
        target.sendOscFeedback ("/zentrel/ack/pauseslot", coordinates (page, row, column));
        target.sendOscFeedback (slotStateAddress (page, row, column), { "paused" });
    }
    else if (command == "resumeslot" && hasPage)
    {
        write ("OSC: Resume slot - " + where);
        juce::int64 index = 0, total = 0;
        const bool found = lookUp (index, total, false) && index >= 0 && index < total;
        const auto state = found ? target.getSlotState (page, (int) index) : RemoteCommandTarget::SlotState();

        if (! state.exists || ! state.inPlayingList)
        {
            target.showStatusMessage (getText ("osc_resume_slot_failed"), statusMs);
            return;
        }

        if (! state.paused || ! state.hasTransport || state.isScene)
        {
            write ("OSC: Resume slot ignored - slot not paused");
            return;
        }

        target.resumeSlot (page, (int) index);
        target.showStatusMessage (getText ("osc_resumed_slot") + slotSuffix (page, row, column), statusMs);
        target.sendOscFeedback ("/zentrel/ack/resumeslot", coordinates (page, row, column));
        target.sendOscFeedback (slotStateAddress (page, row, column), { "playing" });
    }
    else if (command == "stopslot" && hasPage)
    {
        write ("OSC: Stop slot - " + where);
        write ("OSC: Parts size: " + juce::String (parts.size()));

        auto fail = [&]
        {
            write ("OSC: Stop slot failed - page:" + juce::String (page) + " pages size:" + juce::String (target.getNumPages()));
            target.showStatusMessage (getText ("osc_stop_slot_failed"), statusMs);
        };

        int rows = 0, columns = 0, buttons = 0;

        if (page < 0 || page >= target.getNumPages() || ! target.getPageGrid (page, rows, columns, buttons))
            return fail();

        const auto index = (juce::int64) column + (juce::int64) row * (juce::int64) columns;
        const auto total = (juce::int64) rows * (juce::int64) columns;
        write ("OSC: Button index: " + juce::String (index) + " / " + juce::String (total));
        write ("OSC: Playing slots count: " + juce::String (target.getPlayingCount()));

        if (index < 0 || index >= total)
            return fail();

        const auto state = target.getSlotState (page, (int) index);
        write ("OSC: Button found: " + juce::String (state.exists ? 1 : 0));
        write ("OSC: Slot found: " + juce::String (state.exists && state.inPlayingList ? 1 : 0));

        if (! state.exists || ! state.inPlayingList || state.isScene)
            return fail();

        target.stopSlot (page, (int) index, true);
        target.showStatusMessage (getText ("osc_stopped_slot") + slotSuffix (page, row, column), statusMs);
        target.sendOscFeedback ("/zentrel/ack/stopslot", coordinates (page, row, column));
        target.sendOscFeedback (slotStateAddress (page, row, column), { "stopped" });
    }
    else
    {
        unknown();
    }
}

//==============================================================================
void RemoteCommands::onMidiGlobalPlay()
{
    target.flashMidiIndicator();
    target.resumeAllSongs();
    target.showStatusMessage (getText ("midi_global_play"), statusMs);
}

void RemoteCommands::onMidiGlobalPause()
{
    target.flashMidiIndicator();
    target.pauseAllSongs();
    target.showStatusMessage (getText ("midi_global_pause"), statusMs);
}

void RemoteCommands::onMidiGlobalStop()
{
    target.flashMidiIndicator();
    target.stopAllSongs();
    target.showStatusMessage (getText ("midi_global_stop"), statusMs);
}

void RemoteCommands::onMidiGlobalResume()
{
    target.flashMidiIndicator();
    target.resumeAllSongs();
    target.showStatusMessage (getText ("midi_global_resume"), statusMs);
}

void RemoteCommands::onMidiTalkToggle()
{
    target.flashMidiIndicator();
    target.clickTalkButton();
    target.showStatusMessage (getText ("midi_talk_toggle"), statusMs);
}

void RemoteCommands::onMidiMuteToggle()
{
    target.flashMidiIndicator();
    target.clickMuteButton();
    target.showStatusMessage (getText ("midi_mute_toggle"), statusMs);
}

void RemoteCommands::midiVolumeSet (float value)
{
    target.flashMidiIndicator();
    value = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    target.setVolumeFromMidi (value);
    target.showStatusMessage (getText ("midi_volume_set") + ": " + juce::String ((int) (value * 100.0f)) + "%", statusMs);
}

bool RemoteCommands::midiSlot (int slotNumber, int& page, int& index, RemoteCommandTarget::SlotState& state)
{
    target.flashMidiIndicator();

    if (slotNumber < 0)
        return false;

    page = slotNumber / 10;
    index = slotNumber % 10;
    int rows = 0, columns = 0, buttons = 0;

    if (page >= target.getNumPages() || ! target.getPageGrid (page, rows, columns, buttons) || index >= buttons)
        return false;

    state = target.getSlotState (page, index);
    return state.exists;
}

void RemoteCommands::midiSlotPlay (int n)
{
    int page = 0, index = 0;
    RemoteCommandTarget::SlotState state;

    if (! midiSlot (n, page, index, state) || ! state.hasAudioFile)
        return;

    target.playSlot (page, index);
    target.showStatusMessage (getText ("midi_slot_play") + ": " + juce::String (n), statusMs);
}

void RemoteCommands::midiSlotPause (int n)
{
    int page = 0, index = 0;
    RemoteCommandTarget::SlotState state;

    if (! midiSlot (n, page, index, state) || ! state.hasAudioFile || state.isScene
        || ! state.inPlayingList || state.paused)
        return;

    target.pauseSlot (page, index);
    target.showStatusMessage (getText ("midi_slot_pause") + ": " + juce::String (n), statusMs);
}

void RemoteCommands::midiSlotStop (int n)
{
    int page = 0, index = 0;
    RemoteCommandTarget::SlotState state;

    if (! midiSlot (n, page, index, state))
        return;

    target.stopSlot (page, index, false);
    target.showStatusMessage (getText ("midi_slot_stop") + ": " + juce::String (n), statusMs);
}

void RemoteCommands::midiSlotResume (int n)
{
    int page = 0, index = 0;
    RemoteCommandTarget::SlotState state;

    if (! midiSlot (n, page, index, state) || ! state.hasAudioFile || state.isScene
        || ! state.inPlayingList || ! state.paused)
        return;

    target.resumeSlot (page, index);
    target.showStatusMessage (getText ("midi_slot_resume") + ": " + juce::String (n), statusMs);
}

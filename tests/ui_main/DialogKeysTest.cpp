#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"

#include "ui/main/MainComponent.h"
#include "app/Texts.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;

using zentrel::test::deliverPostedMessages;
using zentrel::test::waitUntil;

namespace
{
    using DialogKeysTest = zentrel::test::MainComponentFixture;

    // What the window's keys can change about the show, as an operator would notice it.
    struct ShowState
    {
        int play;
        juce::String status;
        double volume;
        size_t selected;
        int talkClicks;

        bool operator== (const ShowState& o) const
        {
            return play == o.play && status == o.status && volume == o.volume && selected == o.selected && talkClicks == o.talkClicks;
        }
    };

    std::ostream& operator<< (std::ostream& out, const ShowState& s)
    {
        return out << "play " << s.play << ", status \"" << s.status << "\", volume " << s.volume
                   << ", selected " << s.selected << ", talk clicks " << s.talkClicks;
    }

    // The first button inside the dialog that takes the keyboard: a key pressed there goes up
    // through the dialog to the window, as when the operator clicked a button of the dialog.
    juce::Component* focusableButtonIn (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getWantsKeyboardFocus() && button->isShowing() && button->isEnabled())
                return button;
            if (auto* found = focusableButtonIn (*child))
                return found;
        }
        return nullptr;
    }
}

//==============================================================================
TEST_F (DialogKeysTest, KeysTypedIntoADialogNeverReachTheShowBehindItAndActOnceItIsClosed)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 120.0));

    auto& mc = make();
    parts (mc).engine.fadeOutTime = 0.0f;
    parts (mc).engine.fadeInTime = 0.0f;
    ASSERT_TRUE (mc.saveConfiguration (temp.file ("show.json")));   // so that Ctrl+S has a file to write

    // The window on the screen, so that keys come the way the display delivers them.
    mc.addToDesktop (0);
    mc.setVisible (true);
    auto* peer = mc.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* cue = parts (mc).pages[0]->buttons[3];
    cue->setFilePath (tone.getFullPathName());

    auto state = [&]
    {
        int talkClicks = 0;
        for (auto& line : logLines())
            if (line.startsWith ("=== TALK BUTTON CLICKED"))
                ++talkClicks;
        return ShowState { cue->getPlayState(), parts (mc).statusLabel.getText(), parts (mc).masterVolumeSlider.getValue(),
                           mc.getSelectedSlots().size(), talkClicks };
    };

    // Until what a key started (a TALK ramp, a fade) has come to its end.
    auto settle = [&]
    {
        return zentrel::test::waitUntilQuiet ([&]
        {
            const auto s = state();
            return (juce::String (s.play) + s.status + juce::String (s.volume) + juce::String ((int) parts (mc).engine.isTalkActive())).hashCode();
        }, 300, 6000);
    };

    // Before each key: the cue plays, TALK is off, slots are selected and the status line holds
    // a text of its own that no countdown replaces.
    auto prepare = [&]
    {
        ASSERT_TRUE (settle());
        if (parts (mc).engine.isTalkActive())
        {
            mc.onTalkClicked();
            ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).engine.isTalkActive(); }, 3000));
            ASSERT_TRUE (settle());
        }
        if (cue->getPlayState() == PlayState::Paused)
            mc.resumeAllSongs();
        if (cue->getPlayState() == PlayState::Stopped)
        {
            ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 3000));
            cue->onClick (cue);
        }
        ASSERT_TRUE (waitUntil ([&] { return cue->getPlayState() == PlayState::Playing; }, 3000));
        parts (mc).pageManager->clipboard.selectAllSlots();
        parts (mc).statusCountdownMs = 0;
        mc.setStatusText ("before the key");
    };

    auto focusOn = [&] (juce::Component& target)
    {
        return waitUntil ([&] { target.grabKeyboardFocus(); return target.hasKeyboardFocus (false); }, 5000);
    };

    struct Dialog { const char* name; std::function<void()> open; };
    const Dialog dialogs[] = {
        { "slot editor", [&] { mc.showSlotEditDialog (parts (mc).pages[0]->buttons[0]); } },
        { "settings dialog", [&] { mc.showSettingsDialog(); } },
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    struct Key { const char* name; juce::KeyPress press; };
    const Key keys[] = {
        { "space", juce::KeyPress (juce::KeyPress::spaceKey) },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey) },
        { "f", juce::KeyPress ('f', {}, 'f') },
        { "F", juce::KeyPress ('F', juce::ModifierKeys::shiftModifier, 'F') },
        { "t", juce::KeyPress ('t', {}, 't') },
        { "+", juce::KeyPress ('+', {}, '+') },
        { "-", juce::KeyPress ('-', {}, '-') },
        { "Ctrl+S", juce::KeyPress ('S', ctrl, 0) },
        { "Ctrl+A", juce::KeyPress ('A', ctrl, 0) },
        { "Ctrl+D", juce::KeyPress ('D', ctrl, 0) },
        { "Ctrl+C", juce::KeyPress ('C', ctrl, 0) },
        { "Ctrl+X", juce::KeyPress ('X', ctrl, 0) },
        { "Ctrl+V", juce::KeyPress ('V', ctrl, 0) },
    };

    for (auto& dialog : dialogs)
    {
        for (const bool focusInDialog : { false, true })
        {
            for (auto& key : keys)
            {
                const auto what = juce::String (key.name) + " with the " + dialog.name + " open, focus on "
                                + (focusInDialog ? "a button of the dialog" : "the window");
                prepare();
                if (HasFatalFailure())
                    return;

                dialog.open();
                auto* shown = parts (mc).dialogs.getDialog();
                ASSERT_NE (shown, nullptr) << what;
                auto* focus = focusInDialog ? focusableButtonIn (*shown) : static_cast<juce::Component*> (&mc);
                ASSERT_NE (focus, nullptr) << what;
                ASSERT_TRUE (focusOn (*focus)) << what;

                const auto before = state();
                peer->handleKeyPress (key.press);
                ASSERT_TRUE (deliverPostedMessages());
                ASSERT_EQ (state(), before) << what;

                // Once the dialog is closed the same key acts on the show.
                parts (mc).dialogs.close();
                ASSERT_TRUE (deliverPostedMessages());
                ASSERT_TRUE (focusOn (mc)) << key.name;
                const auto closed = state();
                EXPECT_TRUE (peer->handleKeyPress (key.press)) << key.name << " after the " << dialog.name << " closed";
                EXPECT_TRUE (waitUntil ([&]() -> bool { return ! (state() == closed); }, 3000))
                    << key.name << " did nothing after the " << dialog.name << " closed: " << state();
            }
        }
    }
    mc.removeFromDesktop();
}

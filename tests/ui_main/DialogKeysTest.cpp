/*
 * Opens each question from one shared table of cases, which say how to open it, how to find it on
 * the screen and where it should lie, and then sends keys to the window or resizes it. The key
 * test first proves that each key changes a snapshot of the show, then presses the same keys with
 * each question open and expects the snapshot to stay the same. The resize test uses the same
 * table without the questions that have a window of their own. The window has to be opened before
 * the table is made, because the cases refer into it. Opening and answering may work through
 * posted messages, so these are delivered before a question is looked for.
 */
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"

#include "ui/main/MainComponent.h"
#include "ui/main/NewPageDialog.h"
#include "ui/exchange/UpdateNotificationDialog.h"
#include "program/zentrel0_1Application.h"
#include "app/ConfirmDialogs.h"
#include "app/DisplayConnection.h"
#include "app/Texts.h"

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;
using zentrel::program::zentrel0_1Application;

using zentrel::test::deliverPostedMessages;
using zentrel::test::waitUntil;

// Every question and dialog the main window can open, on the real main window: while one is open
// the window's keys leave the show alone, and every one keeps its place when the window changes
// size.
namespace
{
    // What the window's keys can change about the show, as an operator would notice it.
    struct ShowState
    {
        int play;
        juce::String status;
        // Compared exactly: both values are read from the same slider, so an untouched one gives
        // the same number.
        double volume;
        size_t selected;
        // Counted from the log, so a click is noticed even when TALK has gone on and off again
        // between two looks.
        int talkClicks;

        // A field added to the struct needs a place here, or the tests will not notice its change,
        // and in the output operator below.
        bool operator== (const ShowState& o) const
        {
            return play == o.play && status == o.status && volume == o.volume && selected == o.selected && talkClicks == o.talkClicks;
        }
    };

    // GoogleTest prints both states with this when a comparison fails.
    std::ostream& operator<< (std::ostream& out, const ShowState& s)
    {
        return out << "play " << s.play << ", status \"" << s.status << "\", volume " << s.volume
                   << ", selected " << s.selected << ", talk clicks " << s.talkClicks;
    }

    // The first button inside the dialog that takes the keyboard: a key pressed there goes up
    // through the dialog to the window, as when the operator clicked a button of the dialog.
    juce::Component* focusableButtonIn (juce::Component& parent)
    {
        // Searches depth first, each child before its own children. Buttons that are hidden,
        // disabled or refuse the focus are passed over, since no key could be pressed on them.
        // Null means there is none, which the key test treats as a failure.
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

    // The frontmost question of that kind that lies on a window (the close flow's on the main
    // window, a slot's in a window of its own).
    template <typename Type>
    juce::Component* questionOn (juce::Component* window)
    {
        // Children are stored back to front, so the loop runs on and keeps the last match. Only
        // direct children are looked at. A null window gives null, which is the case when nothing
        // is modal.
        Type* found = nullptr;
        if (window != nullptr)
            for (auto* child : window->getChildren())
                if (auto* question = dynamic_cast<Type*> (child); question != nullptr && question->isVisible())
                    found = question;
        return found;
    }

    // Where a question lies over its parent once that changed size: nowhere in it (a window of
    // its own), in its middle at its own size, or over all of it.
    enum class Placement { ownWindow, centred, wholeParent };

    // One row of the table both tests go through. `open` can run several times for one window,
    // because a key may close the question and the test then asks again. `find` looks afresh at
    // each call, so no pointer to an answered question is kept.
    struct QuestionCase
    {
        const char* name;
        Placement placement;
        std::function<void()> open;
        // The question on the screen, null once it is answered.
        std::function<juce::Component*()> find;
    };

    class DialogKeysTest : public zentrel::test::MainComponentFixture
    {
    protected:
        // Menus and modal windows are ended first and their callbacks delivered while the main
        // window still exists, as those may refer to it. Then the window goes, and the fixture's
        // own clean-up comes last.
        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            // Leaving the modal state makes the one below it current, so the loop ends when none
            // is left.
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            zentrel::test::pumpMessages (50);
            window.reset();
            MainComponentFixture::TearDown();
        }

        // The program's main window, with its main component and the show of two 6 x 6 pages.
        MainComponent& openWindow()
        {
            DisplayConnection::open();
            window = std::make_unique<zentrel0_1Application::MainWindow> ("Zentrel");
            // Replaces the way out of the program by nothing, so that the close questions cannot
            // end the test run.
            window->requestQuit = [] {};
            auto* content = dynamic_cast<MainComponent*> (window->getContentComponent());
            EXPECT_NE (content, nullptr);
            return *content;
        }

        // The cases hold references to the main component and its window and may be used only
        // while that window exists.
        std::vector<QuestionCase> questions (MainComponent& mc)
        {
            // Fetches the page manager at each use, so every lambda below can take this small
            // function by value.
            auto pm = [&mc]() -> PageManager& { return *parts (mc).pageManager; };
            auto onHost = [&mc] { return parts (mc).dialogs.getDialog(); };
            // Questions with a window of their own are not children of the main window; they are
            // found as the component that is modal at the moment.
            auto modal = [] { return juce::Component::getCurrentlyModalComponent(); };
            auto& win = *window;

            // The cases run in this order on one and the same window, so each has to leave it
            // usable for the next. The two close questions use the same close button:
            // `setUnsavedChanges` decides whether a `ConfirmDialog` or an `UnsavedChangesDialog`
            // is looked for. The slot menu's entries are called directly by their result number,
            // so no popup menu has to be opened.
            return {
                { "\"Not Enough Space\" paste question", Placement::wholeParent,
                  [pm] { auto& clip = pm().clipboard; clip.selectAllSlots(); clip.copySelectedSlots(); clip.pasteIntoEmptySlots (4); },
                  [pm]() -> juce::Component* { return pm().clipboard.getOverflowDialog(); } },
                { "Delete Page question", Placement::centred,
                  [pm] { pm().confirmDeletePage (1); },
                  [pm]() -> juce::Component* { auto& open = pm().getDeleteDialogs(); return open.isEmpty() ? nullptr : open.getLast(); } },
                { "file-drop question", Placement::centred,
                  [pm, &mc, this] { pm().drops.loadDroppedFilesIntoPage (parts (mc).pages[0], { temp.file ("a.wav").getFullPathName(),
                                                                                                  temp.file ("b.wav").getFullPathName() }, nullptr); },
                  [pm]() -> juce::Component* { return pm().drops.getConfirmDialog(); } },
                { "Clear Slot question", Placement::ownWindow,
                  [&mc] { parts (mc).pages[0]->buttons[5]->handleContextMenuResult (5); },
                  [modal] { return questionOn<ConfirmDialog> (modal()); } },
                { "Rename Slot window", Placement::ownWindow,
                  [&mc] { parts (mc).pages[0]->buttons[5]->handleContextMenuResult (2); },
                  [modal]() -> juce::Component* { return dynamic_cast<juce::AlertWindow*> (modal()); } },
                { "Rename Page window", Placement::ownWindow,
                  [pm] { pm().renamePage (0); },
                  [modal]() -> juce::Component* { return dynamic_cast<juce::AlertWindow*> (modal()); } },
                { "new-page dialog", Placement::centred,
                  [&mc] { mc.showNewPageDialog(); },
                  [pm]() -> juce::Component* { return pm().getNewPageDialog(); } },
                { "Resize Page dialog", Placement::centred,
                  [pm] { pm().showResizePageDialog (0); },
                  [pm]() -> juce::Component* { return pm().getNewPageDialog(); } },
                { "close question", Placement::centred,
                  [&mc, &win] { mc.setUnsavedChanges (false); win.closeButtonPressed(); },
                  [&win] { return questionOn<ConfirmDialog> (&win); } },
                { "close question with unsaved changes", Placement::centred,
                  [&mc, &win] { mc.setUnsavedChanges (true); win.closeButtonPressed(); },
                  [&win] { return questionOn<UnsavedChangesDialog> (&win); } },
                { "unsaved-changes question of a load", Placement::centred,
                  [&mc] { mc.askUnsavedChanges ([] (auto) {}); }, onHost },
                { "overwrite question of Save As", Placement::centred,
                  [&mc] { mc.askOverwrite ("show.json", [] (bool) {}); }, onHost },
                { "update notice", Placement::centred,
                  [&mc] { zentrel::ui::exchange::VersionChecker::VersionInfo info; info.latestVersion = "9.9.9"; info.isNewer = true;
                          // The version info is filled in by hand, so the notice opens without
                          // asking any server.
                          mc.showUpdateNotification (info); },
                  [&mc]() -> juce::Component* { return parts (mc).updateNotificationDialog.get(); } },
                { "slot editor", Placement::centred, [&mc] { mc.showSlotEditDialog (parts (mc).pages[0]->buttons[0]); }, onHost },
                { "settings dialog", Placement::centred, [&mc] { mc.showSettingsDialog(); }, onHost },
                { "About box", Placement::centred, [&mc] { mc.showAboutDialog(); }, onHost },
                { "admin lock dialog", Placement::centred, [&mc] { mc.showAdminLockDialog(); }, onHost },
            };
        }

        // Answers the question as the operator would who wants nothing done: its cancelling
        // button (the editors on the dialog host are closed without one).
        static void cancel (juce::Component& question, MainComponent& mc)
        {
            // Picks the button by the dialog's type. A new kind of question without a branch here
            // falls through to the last one, which closes only what lies on the dialog host; the
            // tests would then report that it stayed open. `triggerClick` acts through a posted
            // message, so callers deliver messages before they look at the result.
            if (auto* confirm = dynamic_cast<ConfirmDialog*> (&question))
                confirm->getNoButton().triggerClick();
            else if (auto* unsaved = dynamic_cast<UnsavedChangesDialog*> (&question))
                unsaved->getCancelButton().triggerClick();
            else if (auto* grid = dynamic_cast<NewPageDialog*> (&question))
                grid->getCancelButton().triggerClick();
            else if (auto* notice = dynamic_cast<zentrel::ui::exchange::UpdateNotificationDialog*> (&question))
                notice->remindLaterButton.triggerClick();
            else if (auto* alert = dynamic_cast<juce::AlertWindow*> (&question))
                alert->exitModalState (0);
            else
                parts (mc).dialogs.close();
        }

        // Owned by the test and reset in `TearDown`, before the fixture's members go.
        std::unique_ptr<zentrel0_1Application::MainWindow> window;
    };
}

//==============================================================================
TEST_F (DialogKeysTest, KeysNeverReachTheShowWhileAnyQuestionIsOpenAndActOnceItIsAnswered)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    const auto tone = temp.file ("tone.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 120.0));

    auto& mc = openWindow();
    // `openWindow` reports with `EXPECT`, which does not end the test; this line does.
    ASSERT_FALSE (HasFailure());
    // Without fades a cue starts and stops at once, and the waits below need not allow for a ramp.
    parts (mc).engine.fadeOutTime = 0.0f;
    parts (mc).engine.fadeInTime = 0.0f;
    ASSERT_TRUE (mc.saveConfiguration (temp.file ("show.json")));   // so that Ctrl+S has a file to write

    // Slot 3 stays out of the way of the question cases, which edit slot 0 and clear or rename
    // slot 5.
    auto* cue = parts (mc).pages[0]->buttons[3];
    cue->setFilePath (tone.getFullPathName());

    auto state = [&]
    {
        int talkClicks = 0;
        // Clicks are found by the beginning of their log line, so that wording is part of this
        // test.
        for (auto& line : logLines())
            if (line.startsWith ("=== TALK BUTTON CLICKED"))
                ++talkClicks;
        return ShowState { cue->getPlayState(), parts (mc).statusLabel.getText(), parts (mc).masterVolumeSlider.getValue(),
                           mc.getSelectedSlots().size(), talkClicks };
    };

    // Until what a key started (a TALK ramp, a fade) has come to its end.
    auto settle = [&]
    {
        // Folds everything that may still be moving into one number and waits until it stops
        // changing. Whether TALK is active is added because `ShowState` does not hold it.
        return zentrel::test::waitUntilQuiet ([&]
        {
            const auto s = state();
            return (juce::String (s.play) + s.status + juce::String (s.volume) + juce::String ((int) parts (mc).engine.isTalkActive())).hashCode();
        }, 300, 6000);
    };

    // Before the keys: the cue plays, TALK is off, slots are selected and the status line holds
    // a text of its own that no countdown replaces.
    auto prepare = [&]
    {
        // A failed `ASSERT` in a lambda leaves only the lambda, so callers check `HasFatalFailure`
        // after it. Settling comes first, because the key before may have started something whose
        // end would otherwise be taken for the effect of the next key.
        ASSERT_TRUE (settle());
        if (parts (mc).engine.isTalkActive())
        {
            // The same call switches TALK on and off, so it is made only while TALK is active. The
            // second wait lets the volume come back.
            mc.onTalkClicked();
            ASSERT_TRUE (waitUntil ([&] { return ! parts (mc).engine.isTalkActive(); }, 3000));
            ASSERT_TRUE (settle());
        }
        if (cue->getPlayState() == PlayState::Paused)
            mc.resumeAllSongs();
        if (cue->getPlayState() == PlayState::Stopped)
        {
            // A cue can already read as stopped while the engine still has it in its playing list;
            // it is started again only when that list is empty.
            ASSERT_TRUE (waitUntil ([&] { return parts (mc).engine.isPlayingListEmpty(); }, 3000));
            cue->onClick (cue);
        }
        ASSERT_TRUE (waitUntil ([&] { return cue->getPlayState() == PlayState::Playing; }, 3000));
        parts (mc).pageManager->clipboard.selectAllSlots();
        parts (mc).statusCountdownMs = 0;
        // A known text, so a key whose only visible effect is a message in the status line still
        // changes the state.
        mc.setStatusText ("before the key");
    };

    // Asks for the focus again at each look, since a window that has just come up may not get it
    // the first time. `false` means the component itself must have it, not one of its children.
    auto focusOn = [&] (juce::Component& target)
    {
        return waitUntil ([&] { target.grabKeyboardFocus(); return target.hasKeyboardFocus (false); }, 5000);
    };

    // The key as the display delivers it to the window that has the focus.
    auto press = [&] (juce::Component& focus, const juce::KeyPress& key)
    {
        // Going through the peer takes JUCE's own path, from the focused component up through its
        // parents and with the rules for modal components. A direct call of `keyPressed` would
        // skip both.
        auto* peer = focus.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // A key added to the table must change something in `ShowState`, or the first loop fails for
    // it.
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

    // With no question open, every key of the table acts on the show.
    for (auto& key : keys)
    {
        // This loop is the control for the rest: a key that did nothing at all would pass every
        // check with a question open. Each key starts from a prepared show, because the one before
        // has changed it.
        prepare();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (focusOn (mc)) << key.name;
        const auto before = state();
        EXPECT_TRUE (press (mc, key.press)) << key.name;
        EXPECT_TRUE (waitUntil ([&]() -> bool { return ! (state() == before); }, 3000))
            << key.name << " did nothing with no question open: " << state();
    }

    for (auto& question : questions (mc))
    {
        // Both ways a key can reach the show are tried: straight at the window, and from a button
        // of the question upwards through its parents.
        for (const bool focusInQuestion : { false, true })
        {
            const auto where = juce::String (" with the ") + question.name + " open, focus on "
                             + (focusInQuestion ? "a button of the question" : "the window");
            prepare();
            if (HasFatalFailure())
                return;
            question.open();   // what opening it shows in the status line stays
            ASSERT_TRUE (deliverPostedMessages()) << question.name;
            // Taken once for all thirteen keys. None of them may change anything, so the show is
            // not prepared again between them and an effect that arrives late still fails at a
            // later key.
            const auto before = state();

            for (auto& key : keys)
            {
                const auto what = key.name + where;

                // A key may answer the question itself (Escape leaves a rename window): ask again.
                if (question.find() == nullptr)
                {
                    // `before` is not taken anew, so asking again has to leave the show and the
                    // status line as the first time.
                    question.open();
                    ASSERT_TRUE (deliverPostedMessages()) << what;
                }
                // Looked up again for each key, because the question may be a new object since the
                // last one.
                auto* shown = question.find();
                ASSERT_NE (shown, nullptr) << what;
                ASSERT_TRUE (mc.isQuestionOpen()) << what;
                auto* focus = focusInQuestion ? focusableButtonIn (*shown) : static_cast<juce::Component*> (&mc);
                ASSERT_NE (focus, nullptr) << what;
                ASSERT_TRUE (focusOn (*focus)) << what;

                // The result is ignored on purpose: the question may use the key for itself. Only
                // the state of the show counts, read after posted messages have had their turn.
                press (*focus, key.press);
                ASSERT_TRUE (deliverPostedMessages()) << what;
                ASSERT_EQ (state(), before) << what;
            }

            // Once it is answered the keys act again.
            if (auto* shown = question.find())
                cancel (*shown, mc);
            ASSERT_TRUE (deliverPostedMessages());
            ASSERT_TRUE (waitUntil ([&] { return question.find() == nullptr && ! mc.isQuestionOpen(); }, 3000))
                << question.name << " stayed open after Cancel";
            ASSERT_TRUE (focusOn (mc)) << question.name;
            EXPECT_TRUE (press (mc, juce::KeyPress (juce::KeyPress::spaceKey))) << "space after the " << question.name << " was answered";
            EXPECT_TRUE (waitUntil ([&]() -> bool { return ! (state() == before); }, 3000))
                << "space did nothing after the " << question.name << " was answered: " << state();
        }
    }
}

//==============================================================================
TEST_F (DialogKeysTest, QuestionsKeepTheirPlaceOverTheWindowWhenItChangesSize)
{
    auto& mc = openWindow();
    ASSERT_FALSE (HasFailure());
    // A window in full screen would not take the bounds set below.
    window->setFullScreen (false);

    // The opening size first, then a larger and a smaller one, so a question has to follow in both
    // directions.
    const juce::Rectangle<int> sizes[] = { { 20, 20, 900, 700 }, { 10, 10, 1240, 960 }, { 30, 30, 700, 560 } };

    for (auto& question : questions (mc))
    {
        // A window of its own has no place inside the main window to be checked.
        if (question.placement == Placement::ownWindow)
            continue;

        window->setBounds (sizes[0]);
        question.open();
        ASSERT_TRUE (deliverPostedMessages()) << question.name;
        auto* shown = question.find();
        ASSERT_NE (shown, nullptr) << question.name;
        // The place is measured in whatever the question lies on, which can be the window, its
        // content or the dialog host. Question and parent are looked up once and kept for all
        // sizes: the open question itself has to move.
        auto* parent = shown->getParentComponent();
        ASSERT_NE (parent, nullptr) << question.name;

        for (auto& size : sizes)
        {
            const auto what = juce::String (question.name) + " in a window of " + juce::String (size.getWidth()) + " x "
                            + juce::String (size.getHeight());
            window->setBounds (size);
            ASSERT_TRUE (deliverPostedMessages()) << what;
            // The content must reach the window's lower right corner, 900, 700 for the first size.
            // This shows that the new size has arrived before the question is measured. Comparing
            // as text makes a failure print the numbers.
            ASSERT_EQ (mc.getBounds().getBottomRight().toString(), size.withZeroOrigin().getBottomRight().toString()) << what;

            const auto area = parent->getLocalBounds();
            // Only the middle is compared for a centred question, since it keeps a size of its
            // own; in an area of 900 x 700 its centre has to be at 450, 350.
            if (question.placement == Placement::wholeParent)
                EXPECT_EQ (shown->getBounds().toString(), area.toString()) << what;
            else
                EXPECT_EQ (shown->getBounds().getCentre().toString(), area.getCentre().toString()) << what;

            // Every overlay under a question covers the whole window, so no click reaches the
            // show beside the question.
            for (auto* child : mc.getChildren())
            {
                if (dynamic_cast<DialogOverlay*> (child) != nullptr)
                {
                    EXPECT_EQ (child->getBounds().toString(), mc.getLocalBounds().toString()) << what << ": an overlay";
                }
            }
        }

        // Answered before the next case, so that no two questions lie over the window at once.
        cancel (*shown, mc);
        ASSERT_TRUE (deliverPostedMessages());
        ASSERT_TRUE (waitUntil ([&] { return question.find() == nullptr; }, 3000)) << question.name << " stayed open after Cancel";
    }
}

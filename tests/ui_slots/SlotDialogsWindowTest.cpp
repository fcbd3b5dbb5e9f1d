/*
 * Drives the slot's menu, its clear and rename dialogs, the tab overflow call-out and the hover
 * highlight in real windows. Each test asks for a display before it creates a window, opens a
 * dialog through the same entry point the menu result uses or through a mouse event, and finds it
 * as JUCE's current modal component or as a child. Results arrive through the message loop, so
 * messages have to be pumped between answering a dialog and checking its effect.
 */
#include <gtest/gtest.h>
#include "SlotTestSupport.h"
#include "ComponentSearch.h"
#include "ui/main/SongButton.h"
#include "ui/main/Page.h"
#include "app/ConfirmDialogs.h"
#include "app/DisplayConnection.h"
#include "ui/main/PageTabBar.h"

using namespace zentrel::app;
using namespace zentrel::ui;

using namespace slots_test;

// The menus and dialogs of a slot need a real window.
namespace
{
    // Holds one slot button in a visible window. Members are built in order of declaration and
    // destroyed in reverse: the display is prepared first, and the window goes before the button
    // it shows but does not own.
    struct SlotWindow
    {
        SlotWindow()
        {
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (&button, false);
            button.setSize (200, 120);
            window.setTopLeftPosition (50, 50);
            window.setVisible (true);
        }

        // Closes whatever a test left open, for instance after a failed ASSERT. Ending one modal
        // component brings up the next, so the loop runs until none is left. The pump then
        // delivers the pending results while the button and window still exist, since members are
        // destroyed after this body.
        ~SlotWindow()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            zentrel::test::pumpMessages (50);
        }

        // The window-manager atoms must exist before the framework first talks to the display.
        struct PrepareDisplay { PrepareDisplay() { DisplayConnection::open(); } } prepareDisplay;
        SongButton button { 0 };
        juce::DocumentWindow window { "slot", juce::Colours::black, juce::DocumentWindow::closeButton };
    };

    using zentrel::test::findChild;
}

TEST (SlotDialogsWindow, RightClickOpensTheMenuEvenInSelectionMode)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    SlotWindow w;
    bool toggled = false;
    w.button.onSelectionChanged = [&] (SongButton*, bool) { toggled = true; };
    w.button.setSelectionMode (true);

    // Inside the check box. The menu window opens at once; it may close by itself soon after
    // when another test's window takes the focus, so it is looked for right away.
    w.button.mouseDown (mouseEvent (w.button, { 185, 105 }, rightButton()));
    // JUCE returns true here only if a menu was open, so this one call both proves that the menu
    // came up and closes it.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    zentrel::test::pumpMessages (50);
    EXPECT_FALSE (toggled);
    EXPECT_FALSE (w.button.isSelected());
}

TEST (SlotDialogsWindow, ClearConfirmationResetsOnlyOnYes)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    SlotWindow w;
    int cleared = 0;
    w.button.onCleared = [&] (SongButton*) { ++cleared; };
    // The custom title is the evidence: it survives No and falls back to the default after Yes.
    w.button.setCustomTitle ("Keep me");

    // No keeps the slot.
    w.button.handleContextMenuResult (5);
    // The modal component may be a window around the dialog, so the dialog is searched for from
    // there down.
    auto* dialog = findChild<ConfirmDialog> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    // The question stands over the middle of the slot's window, away from the desktop's origin.
    ASSERT_NE (w.window.getScreenPosition(), juce::Point<int>());
    EXPECT_EQ (dialog->getScreenBounds().getCentre(), w.window.getScreenBounds().getCentre());
    // triggerClick posts the click instead of running it at once, so nothing has happened until
    // the messages are pumped.
    dialog->getNoButton().triggerClick();
    zentrel::test::pumpMessages (100);
    EXPECT_EQ (w.button.getTitle(), "Keep me");
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // Yes resets it.
    w.button.handleContextMenuResult (5);
    dialog = findChild<ConfirmDialog> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    dialog->getYesButton().triggerClick();
    zentrel::test::pumpMessages (100);
    EXPECT_EQ (w.button.getTitle(), "Slot 1");
    // One call in total: No must not report a clear, and Yes must report it once.
    EXPECT_EQ (cleared, 1);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST (SlotDialogsWindow, RenameWindowAndADeletedButton)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    {
        // The block destroys this window and any leftover dialog before the second half starts, so
        // the modal component found there belongs to the new button.
        SlotWindow w;
        int changes = 0;
        w.button.onChanged = [&] (SongButton*) { ++changes; };
        w.button.handleContextMenuResult (2);
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        auto* editor = alert->getTextEditor ("name");
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), "Slot 1");
        editor->setText ("House lights");
        // Ends the dialog as its confirming button would. JUCE delivers the result later, so the
        // new title appears after the pump.
        alert->exitModalState (1);
        zentrel::test::pumpMessages (100);
        EXPECT_EQ (w.button.getTitle(), "House lights");
        EXPECT_EQ (changes, 1);
    }

    // A show replaced while the rename window is open deletes the button: the late result must
    // not touch it (AddressSanitizer watches).
    DisplayConnection::open();
    juce::DocumentWindow window ("slot", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (true);
    auto button = std::make_unique<SongButton> (0);
    button->setSize (200, 120);
    window.setContentNonOwned (button.get(), true);
    window.setVisible (true);
    button->handleContextMenuResult (2);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    alert->getTextEditor ("name")->setText ("Too late");
    // The window does not own the button, so it lets go of it before the button is deleted.
    window.clearContentComponent();
    button.reset();
    // The rename window has outlived its button and now returns a confirming result. The pump runs
    // the late callback, which has to notice that the button is gone.
    alert->exitModalState (1);
    zentrel::test::pumpMessages (100);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST (SlotDialogsWindow, OverflowCallOutSelectsAndCloses)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();

    juce::Component content;
    content.setSize (500, 300);
    PageTabBar bar;
    bar.setBounds (0, 0, 400, 44);
    content.addAndMakeVisible (bar);
    juce::DocumentWindow window ("tabs", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&content, true);
    window.setVisible (true);

    // The room is 400 - 51 = 349, enough for four 80 px tabs. With tab 0 active, tabs 0 to 3 show
    // and the panel lists 4 to 8, which is why its last row has index 8.
    bar.rebuildTabs (9);
    bar.setActiveTab (0);
    ASSERT_TRUE (bar.getOverflowButton().isVisible());
    juce::Array<int> selected;
    bar.onTabSelected = [&] (int index) { selected.add (index); };

    bar.getOverflowButton().mouseDown (mouseEvent (bar.getOverflowButton(), { 5, 5 }));
    auto* box = findChild<juce::CallOutBox> (&content);
    ASSERT_NE (box, nullptr);
    auto* panel = findChild<PageOverflowPanel> (box);
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (panel->items.isEmpty());
    const int last = panel->items.getLast()->index;
    EXPECT_EQ (last, 8);

    // The box deletes itself some time after the click, so the raw pointer must not be used to
    // watch it. The SafePointer turns null on deletion, and that is what the wait looks for.
    juce::Component::SafePointer<juce::CallOutBox> safeBox (box);
    panel->items.getLast()->mouseDown (mouseEvent (*panel->items.getLast(), { 5, 5 }));
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return safeBox == nullptr; }, 3000));
    EXPECT_EQ (selected, juce::Array<int> ({ 8 }));
    EXPECT_EQ (bar.getActiveTabIndex(), 8);
    // Tab 8 was hidden before, so choosing it in the panel must also bring it into the strip.
    EXPECT_TRUE (bar.getTabButton (8)->isVisible());
}

TEST (SlotDialogsWindow, OnlyTheSlotUnderThePointerIsHighlighted)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
    DisplayConnection::open();
    Page page (2, 2, "P");
    page.setSize (400, 400);
    juce::DocumentWindow window { "page", juce::Colours::black, juce::DocumentWindow::closeButton };
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&page, true);
    window.setTopLeftPosition (50, 50);
    window.setVisible (true);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return page.isShowing(); }));
    zentrel::test::pumpMessages (200);

    auto& first = *page.buttons[0];
    auto& last = *page.buttons[3];
    // Near the first slot's lower right corner: after the page shrinks, inside the last slot.
    const auto pointer = first.getScreenBounds().getBottomRight() - juce::Point<int> (6, 6);
    juce::ChildProcess xdotool;
    // Two moves with a pause between them: X reports no motion for a pointer that already rests on
    // the target, so the second step makes sure the slot sees one.
    ASSERT_TRUE (xdotool.start ("xdotool mousemove " + juce::String (pointer.x - 20) + " " + juce::String (pointer.y - 20)
                                + " sleep 0.1 mousemove " + juce::String (pointer.x) + " " + juce::String (pointer.y)));
    xdotool.waitForProcessToFinish (5000);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return first.isHoveredNow(); }, 3000)) << "the pointer over the first slot";

    // The window shrinks under the resting pointer.
    window.setSize (window.getWidth() - 100, window.getHeight() - 100);
    // In page coordinates, the first slot spans 7 to 198 at 400 px, so the pointer is at 192. At
    // 300 px the cells are (300 - 14 - 4) / 2 = 141 wide and the last slot starts at 7 + 145 =
    // 152, which puts the resting pointer inside it.
    ASSERT_TRUE (last.getScreenBounds().contains (pointer));
    // The pointer does not move in this step, so the highlight has to follow the layout change and
    // cannot wait for a mouse move.
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return ! first.isHoveredNow() && last.isHoveredNow(); }, 3000))
        << "the slot the pointer left lost its highlight, the one it is over now has it";

    // An enter that names a point the pointer is not at (as X can send while a window is being
    // placed) highlights nothing; a later move of the window would leave it standing.
    auto& second = *page.buttons[1];
    // The event claims a point in the second slot while the real pointer rests over the last one,
    // so the slot has to check where the pointer really is.
    second.mouseEnter (mouseEvent (second, { 10, 10 }, {}));
    EXPECT_FALSE (second.isHoveredNow());
    // Detaches the page, which lives on the stack and belongs to this test, before both go out of
    // scope.
    window.setContentNonOwned (nullptr, false);
}

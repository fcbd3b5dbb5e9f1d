#include "PageTestHost.h"
#include "app/DisplayConnection.h"

using namespace zentrel::app;
using namespace zentrel::ui;

using namespace pages_test;

// The rename window and the page menus need a real display.
namespace
{
    // The window-manager atoms must exist before any test of this program first talks to the
    // display, also when all tests run in one process.
    struct DisplayEnvironment : public ::testing::Environment
    {
        void SetUp() override { DisplayConnection::open(); }
    };
    const auto* const displayEnvironment = ::testing::AddGlobalTestEnvironment (new DisplayEnvironment);

    struct PageWindow
    {
        PageWindow()
        {
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (&host.window, false);
            window.setTopLeftPosition (40, 40);
            window.setVisible (true);
        }

        ~PageWindow()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            // The modal callbacks and deletions are posted: let them run while the host lives.
            zentrel::test::deliverPostedMessages();
        }

        struct PrepareDisplay { PrepareDisplay() { DisplayConnection::open(); } } prepareDisplay;
        ScopedEnglish english;
        TestHost host;
        juce::DocumentWindow window { "pages", juce::Colours::black, juce::DocumentWindow::closeButton };
    };
}

TEST (PageWindow, RenameWindowRenamesThePageItWasOpenedFor)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    PageWindow w;
    w.host.pm().createNewPage (2, 2, {});
    w.host.pm().createNewPage (2, 2, {});
    w.host.unsaved = false;

    w.host.pm().renamePage (1);
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (zentrel::test::waitUntil ([&]
    {
        alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return alert != nullptr;
    }));
    auto* editor = alert->getTextEditor ("name");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "Page 2");
    editor->setText ("Finale");

    // The page moves while the window is open: the rename still reaches it.
    w.host.pm().movePageLeft (1);
    alert->exitModalState (1);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return w.host.page (0).getName() == "Finale"; }));
    EXPECT_EQ (w.host.strip.getTabButton (0)->name, "Finale");
    EXPECT_TRUE (w.host.unsaved);

    // Cancel changes nothing, whatever was typed.
    w.host.unsaved = false;
    w.host.pm().renamePage (0);
    ASSERT_TRUE (zentrel::test::waitUntil ([&]
    {
        alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return alert != nullptr;
    }));
    ASSERT_NE (alert->getTextEditor ("name"), nullptr);
    alert->getTextEditor ("name")->setText ("Typed, then cancelled");
    juce::Component::SafePointer<juce::AlertWindow> closing (alert);
    alert->exitModalState (0);
    // The window goes once its answer has been handled.
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return closing == nullptr; }));
    EXPECT_EQ (w.host.page (0).getName(), "Finale");
    EXPECT_FALSE (w.host.unsaved);
}

TEST (PageWindow, TabMenuOpensAndDismissingItChangesNothing)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    PageWindow w;
    w.host.pm().createNewPage (2, 2, {});
    w.host.pm().createNewPage (2, 2, {});
    w.host.unsaved = false;

    // Each menu opens at once as a modal window on the screen; dismissing it closes it.
    auto expectMenuOpensAndCloses = [] (const std::function<void()>& open)
    {
        open();
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        EXPECT_TRUE (menu->isOnDesktop());
        EXPECT_TRUE (menu->isShowing());
        juce::Component::SafePointer<juce::Component> closing (menu);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        EXPECT_TRUE (zentrel::test::waitUntil ([&] { return closing == nullptr; }));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    };

    const auto at = w.host.window.getScreenPosition() + juce::Point<int> (100, 20);
    expectMenuOpensAndCloses ([&] { w.host.pm().showPageTabMenu (0, at.x, at.y); });
    expectMenuOpensAndCloses ([&] { w.host.pm().showColourAllSlotsMenu (1); });

    EXPECT_EQ (w.host.pages.size(), 2);
    EXPECT_EQ (w.host.page (0).getName(), "Page 1");
    EXPECT_FALSE (w.host.unsaved);
}

#include <gtest/gtest.h>
#include "TestSupport.h"
#include "ui/main/DialogHost.h"

using namespace zentrel::ui;

namespace
{
    // A dialog whose button closes it, as the program's dialogs do; it records its own deletion
    // and reads itself after the close, which trips the address sanitizer if the close deleted it.
    struct ClosingDialog : public juce::Component
    {
        ClosingDialog (DialogHost& h, bool& deletedFlag) : host (h), deleted (deletedFlag) { setSize (300, 200); }
        ~ClosingDialog() override { deleted = true; }

        void clickClose()
        {
            host.close();
            closedWidth = getWidth();
        }

        DialogHost& host;
        bool& deleted;
        int closedWidth = 0;
    };
}

TEST (DialogHostTest, ShowsOneDialogCentredOverAnOverlayAndFollowsTheParentsSize)
{
    juce::Component window;
    window.setSize (1000, 700);
    DialogHost host (window);

    auto first = std::make_unique<juce::Component>();
    juce::Component::SafePointer<juce::Component> firstSeen (first.get());
    host.show (std::move (first));
    ASSERT_NE (host.getOverlay(), nullptr);
    EXPECT_EQ (host.getOverlay()->getBounds(), window.getLocalBounds());
    EXPECT_EQ (host.getDialog()->getBounds(), juce::Rectangle<int> (290, 250, 420, 200));   // no size: 420 x 200
    EXPECT_EQ (window.getIndexOfChildComponent (host.getDialog()), window.getNumChildComponents() - 1);

    // A second dialog replaces the first: one dialog and one overlay remain.
    auto second = std::make_unique<juce::Component>();
    second->setSize (400, 300);
    host.show (std::move (second));
    EXPECT_EQ (window.getNumChildComponents(), 2);
    EXPECT_EQ (firstSeen->getParentComponent(), nullptr);

    window.setSize (800, 600);
    host.layOut();
    EXPECT_EQ (host.getDialog()->getBounds(), juce::Rectangle<int> (200, 150, 400, 300));
    EXPECT_EQ (host.getOverlay()->getBounds(), window.getLocalBounds());

    // A window smaller than the dialog holds it whole; grown again, the dialog has its size again.
    window.setSize (350, 250);
    host.layOut();
    EXPECT_EQ (host.getDialog()->getBounds(), juce::Rectangle<int> (0, 0, 350, 250));
    window.setSize (800, 260);
    host.layOut();
    EXPECT_EQ (host.getDialog()->getBounds(), juce::Rectangle<int> (200, 0, 400, 260));
    window.setSize (800, 600);
    host.layOut();
    EXPECT_EQ (host.getDialog()->getBounds(), juce::Rectangle<int> (200, 150, 400, 300));

    host.close();
    EXPECT_EQ (host.getDialog(), nullptr);
    EXPECT_EQ (host.getOverlay(), nullptr);
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

TEST (DialogHostTest, ADialogClosedFromItsOwnCallbackLivesUntilTheCallbackReturns)
{
    juce::Component window;
    window.setSize (1000, 700);
    bool deleted = false;
    {
        DialogHost host (window);
        auto dialog = std::make_unique<ClosingDialog> (host, deleted);
        auto* shown = dialog.get();
        host.show (std::move (dialog));

        shown->clickClose();
        EXPECT_EQ (shown->closedWidth, 300);
        EXPECT_FALSE (deleted);
        EXPECT_EQ (host.getDialog(), nullptr);
        EXPECT_EQ (window.getNumChildComponents(), 0);

        // Deleted by the host's next message-loop task, however late a busy machine runs it.
        EXPECT_TRUE (zentrel::test::waitUntil ([&deleted] { return deleted; }));
    }

    // A host that goes before its closed dialog was deleted takes it along.
    deleted = false;
    {
        DialogHost host (window);
        host.show (std::make_unique<ClosingDialog> (host, deleted));
        host.close();
    }
    EXPECT_TRUE (deleted);
}

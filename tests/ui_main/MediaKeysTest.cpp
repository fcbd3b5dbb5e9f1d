// The media keys when another client of the X display (the desktop, a player) holds some or all
// of them, and the X error trap that notices the refused grabs.
#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"

#include "ui/main/MainComponent.h"
#include "ui/main/MediaKeys.h"

// After the framework's headers: X defines macros such as KeyPress and None.
#include <X11/Xlib.h>
#include "ui/main/XErrorTrap.h"

#include <vector>

using zentrel::test::waitUntil;

namespace
{
    using MediaKeysTest = zentrel::test::MainComponentFixture;

    const KeySym playSym = 0x1008FF14, stopSym = 0x1008FF15, prevSym = 0x1008FF16, nextSym = 0x1008FF17;

    // A second client of the display that holds the given media keys, as a desktop does, until
    // it goes.
    struct KeyHolder
    {
        explicit KeyHolder (std::vector<KeySym> syms) : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;
            for (auto sym : syms)
                if (const auto code = XKeysymToKeycode (display, sym); code != 0)
                    XGrabKey (display, code, AnyModifier, DefaultRootWindow (display), False, GrabModeAsync, GrabModeAsync);
            XSync (display, False);
        }

        ~KeyHolder()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        Display* display;
    };

    void pressKey (const char* name)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (juce::String ("xdotool key ") + name));
        xdotool.waitForProcessToFinish (5000);
    }
}

TEST_F (MediaKeysTest, KeysAnotherClientHoldsAreNotTakenAndTheLogSaysSo)
{
    {
        KeyHolder probe ({});
        ASSERT_NE (probe.display, nullptr);
        for (auto sym : { playSym, stopSym, prevSym, nextSym })
            ASSERT_NE (XKeysymToKeycode (probe.display, sym), 0) << "the display's keyboard has the media keys";
    }

    struct Case
    {
        const char* name;
        std::vector<KeySym> held;
        bool taken;              // some key was taken: the success line, else the failure line
        const char* warning;     // the keys named as held elsewhere, or nothing
    };
    const Case cases[] = {
        { "none held", {}, true, nullptr },
        { "play held", { playSym }, true, "WARNING: Media keys held by another program stay with it: XF86AudioPlay" },
        { "all held", { playSym, stopSym, prevSym, nextSym }, false,
          "WARNING: Media keys held by another program stay with it: XF86AudioPlay, XF86AudioStop, XF86AudioPrev, XF86AudioNext" },
    };

    zentrel::model::SettingsValues values;
    values.enableMediaControls = true;
    writeSettings (values);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeyHolder holder (c.held);
        ASSERT_NE (holder.display, nullptr);
        auto& mc = make();

        const auto lines = logLines();
        EXPECT_EQ (lines.contains ("Windows Media Controls (keyboard hook) registered successfully"), c.taken);
        EXPECT_EQ (lines.contains ("Failed to register keyboard hook for media keys"), ! c.taken);
        EXPECT_EQ (mc.isMediaKeysHooked(), c.taken);
        int warnings = 0;
        for (auto& line : lines)
            if (line.startsWith ("WARNING: Media keys held"))
            {
                ++warnings;
                EXPECT_EQ (line, c.warning);
            }
        EXPECT_EQ (warnings, c.warning != nullptr ? 1 : 0);
        EXPECT_TRUE (lines.contains ("Windows Media Controls enabled"));

        // The keys that were granted work: next track switches the page.
        if (c.taken && juce::File ("/usr/bin/xdotool").existsAsFile())
        {
            pressKey ("XF86AudioNext");
            EXPECT_TRUE (waitUntil ([&] { return mc.getCurrentPageIndex() == 1; }, 3000));
        }
        component.reset();
    }
}

namespace
{
    std::vector<Display*> handedOn;   // the connections whose errors reached the process's handler

    int recordError (Display* display, XErrorEvent*)
    {
        handedOn.push_back (display);
        return 0;
    }

    // A request that X answers with an error (no window has the id 0).
    void provokeError (Display* display)
    {
        XMapWindow (display, 0);
        XSync (display, False);
    }
}

TEST (XErrorTrap, TakesOnlyItsOwnConnectionsErrorsAndPutsTheHandlerBack)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    Display* own = XOpenDisplay (nullptr);
    Display* other = XOpenDisplay (nullptr);
    ASSERT_NE (own, nullptr);
    ASSERT_NE (other, nullptr);
    handedOn.clear();
    const auto before = XSetErrorHandler (recordError);

    {
        zentrel::ui::XErrorTrap trap (own, &XSetErrorHandler);
        provokeError (own);
        EXPECT_EQ (trap.getErrorCount(), 1);
        EXPECT_TRUE (handedOn.empty()) << "the trapped connection's error went on";

        // Another connection's error (the framework's own, say) still reaches the handler.
        provokeError (other);
        EXPECT_EQ (handedOn, std::vector<Display*> ({ other }));
        EXPECT_EQ (trap.getErrorCount(), 1);
    }

    // The trap is gone: its connection's errors reach the handler again, which is the one set before.
    provokeError (own);
    EXPECT_EQ (handedOn, std::vector<Display*> ({ other, own }));
    EXPECT_EQ (XSetErrorHandler (before), &recordError);

    XCloseDisplay (own);
    XCloseDisplay (other);
}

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

#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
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
        // Enabled only when a key was taken: after the failure the log does not claim it.
        EXPECT_EQ (lines.contains ("Windows Media Controls enabled"), c.taken);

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

namespace
{
    // The ids of this process's threads (their folders in /proc/self/task).
    std::set<juce::String> threadIds()
    {
        std::set<juce::String> ids;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            ids.insert (entry.getFile().getFileName());
        return ids;
    }

    // How often the thread has gone to sleep and been woken since it began.
    long wakeUps (const juce::File& task)
    {
        std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                return std::stol (line.substr (line.find (':') + 1));
        return -1;
    }
}

// At rest the listener sleeps until the display has a key for it: it does not wake to look. A key
// still reaches the callback, and the object's end ends the thread. The listener is found as the
// thread that the start makes, whatever it is called.
TEST (MediaKeys, TheListenerSleepsUntilAKeyComesAndEndsWithTheObject)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    ZENTREL_REQUIRE_SERVICE (juce::File ("/usr/bin/xdotool").existsAsFile(), "xdotool");
    using Key = zentrel::ui::MediaKeys::Key;

    auto pressed = std::make_shared<std::vector<Key>>();
    auto keys = std::make_unique<zentrel::ui::MediaKeys> ([pressed] (Key key) { pressed->push_back (key); });
    const auto threadsBefore = threadIds();
    ASSERT_TRUE (keys->start());
    std::vector<juce::String> made;
    for (const auto& id : threadIds())
        if (threadsBefore.count (id) == 0)
            made.push_back (id);
    ASSERT_EQ (made.size(), 1u) << "the start made no thread to listen, or more than one";
    const juce::File task ("/proc/self/task/" + made.front());

    const auto wokenBefore = wakeUps (task);
    ASSERT_GE (wokenBefore, 0);
    zentrel::test::pumpMessages (3000);
    EXPECT_LE (wakeUps (task) - wokenBefore, 5) << "woken without a key to read";

    pressKey ("XF86AudioPlay");
    EXPECT_TRUE (waitUntil ([&] { return pressed->size() == 1; }, 5000));
    EXPECT_EQ (*pressed, std::vector<Key> ({ Key::playPause }));

    // Ended from a thread of its own, so a listener that never hears the stop fails the test
    // instead of hanging it.
    struct Stopping
    {
        std::unique_ptr<zentrel::ui::MediaKeys> keys;
        std::atomic<bool> done { false };
    };
    auto stopping = std::make_shared<Stopping>();
    stopping->keys = std::move (keys);
    std::thread ([stopping] { stopping->keys.reset(); stopping->done = true; }).detach();
    EXPECT_TRUE (waitUntil ([&] { return stopping->done.load(); }, 5000));
    EXPECT_FALSE (task.exists());
}

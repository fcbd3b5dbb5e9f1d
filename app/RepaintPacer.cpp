// The X headers come with the framework's header only when asked for, and the pacer needs the
// framework's X connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/RepaintPacer.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zentrel::app
{
    namespace
    {
        RepaintPacer* current = nullptr;

        // Rides on a top-level component as its "cached image": the framework tells it of every
        // repaint in the component's window, which is all it listens for.
        class RepaintWatcher final : public juce::CachedComponentImage
        {
        public:
            explicit RepaintWatcher (juce::Component& c) : owner (c) {}

            // A window paints its component itself and never asks here. This is reached only
            // when the component is later put inside another one: it paints as it would unwatched.
            void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }

            bool invalidateAll() override
            {
                notify();
                return true;
            }

            bool invalidate (const juce::Rectangle<int>&) override
            {
                notify();
                return true;
            }

            // The window is going: what it covered must be painted again.
            void releaseResources() override { notify(); }

        private:
            static void notify()
            {
                if (auto* pacer = RepaintPacer::getIfMade())
                    pacer->wake();
            }

            juce::Component& owner;
        };
    }

    RepaintPacer& RepaintPacer::get()
    {
        if (current == nullptr)
        {
            // Made first, so the framework's X connection outlives the pacer at shutdown (the
            // objects deleted at shutdown go in the reverse order of their making).
            juce::XWindowSystem::getInstance();
            current = new RepaintPacer();
        }
        return *current;
    }

    RepaintPacer* RepaintPacer::getIfMade() noexcept
    {
        return current;
    }

    RepaintPacer::RepaintPacer() = default;

    RepaintPacer::~RepaintPacer()
    {
        stopTimer();
        stopWatchingXConnection();
        if (current == this)
            current = nullptr;
    }

    void RepaintPacer::takeOverWindowRefresh()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto* windowSystem = juce::XWindowSystem::getInstance();
        if (inCharge || windowSystem->getDisplay() == nullptr)
            return;

        inCharge = true;
        keepDisplaysTakenOver();
        watchXConnection();
        wake();
    }

    void RepaintPacer::keepDisplaysTakenOver()
    {
        // Each window reads its display's rate when it is made and when it moves: a rate below
        // zero stops its timer. The real rate sets the pacer's frames. A change of displays
        // (a screen plugged in) reads the real rates again; they are taken over again at the next
        // frame, and a window that restarted its timer in between paints on both until it moves.
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        int fastestHz = 0;
        bool found = false;
        for (auto& display : displays.displays)
        {
            const auto hz = display.verticalFrequencyHz.value_or (0.0);
            if (hz < 0.0)
                continue;
            found = true;
            fastestHz = juce::jmax (fastestHz, juce::roundToInt (hz));
            display.verticalFrequencyHz = -1.0;
        }
        if (found)
            frameMs = fastestHz > 0 ? juce::jlimit (4, 42, juce::roundToInt (1000.0 / fastestHz)) : 16;
    }

    void RepaintPacer::watchXConnection()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return;

        // The framework's event loop takes one reader per descriptor, and the X connection has
        // the framework's own: a copy of the descriptor is polled beside it. It reads nothing; the
        // framework's reader takes the events in the same round.
        connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
        watchedConnection = ::fcntl (connection, F_DUPFD_CLOEXEC, 0);
        if (watchedConnection < 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (
            watchedConnection, [] (int) {
                if (auto* pacer = getIfMade())
                    pacer->wake();
            },
            POLLIN);
    }

    void RepaintPacer::stopWatchingXConnection()
    {
        if (watchedConnection < 0)
            return;
        juce::LinuxEventLoop::unregisterFdCallback (watchedConnection);
        ::close (watchedConnection);
        watchedConnection = -1;
    }

    void RepaintPacer::wake() noexcept
    {
        framesLeft = framesAfterWake;
        if (isResting())
            startTimer (1);
    }

    void RepaintPacer::addFrameClient (FrameClient& client)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        clients.addIfNotAlreadyThere (&client);
        if (isResting())
            startTimer (1);
    }

    void RepaintPacer::removeFrameClient (FrameClient& client)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        clients.removeFirstMatchingValue (&client);
    }

    void RepaintPacer::timerCallback()
    {
        frame();
    }

    void RepaintPacer::takeQueuedXEvents()
    {
        // The framework reads the X connection when data arrives on it. A call that waits for the
        // server (a window taken down waits for it to go) reads the events that came meanwhile
        // into the connection's queue, and there they stay until the next data arrives: the
        // expose of what a closed pop-up menu covered waited for the next move of the pointer.
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        if (connection < 0 || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return;

        int queued = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = juce::X11Symbols::getInstance()->xEventsQueued (windowSystem->getDisplay(), QueuedAlready);
        }
        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    }

    void RepaintPacer::frame()
    {
        if (inCharge)
        {
            keepDisplaysTakenOver();
            takeQueuedXEvents();
        }

        const auto now = juce::Time::getMillisecondCounterHiRes();
        // A client may remove itself (or another) while it is called.
        for (int i = clients.size(); --i >= 0;)
            if (i < clients.size())
                clients.getUnchecked (i)->onFrame (now);

        const bool windowsWaiting = inCharge && paintWindows();

        const bool afterWake = framesLeft > 0;
        if (afterWake)
            --framesLeft;

        if (windowsWaiting || afterWake || ! clients.isEmpty())
        {
            if (getTimerInterval() != frameMs)
                startTimer (frameMs);
        }
        else if (inCharge)
        {
            if (getTimerInterval() != restMs)
                startTimer (restMs);
        }
        else
        {
            stopTimer();
        }
    }

    bool RepaintPacer::paintWindows()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        bool waiting = false;

        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            auto& component = peer->getComponent();

            if (auto* image = component.getCachedComponentImage())
            {
                // Someone else's image on a window: its repaints are not told here, so frames
                // go on for as long as the window is up.
                if (dynamic_cast<RepaintWatcher*> (image) == nullptr)
                    waiting = true;
            }
            else
            {
                component.setCachedComponentImage (new RepaintWatcher (component));
            }

            // A window whose last paint the X server has not finished with is painted in a
            // later frame, as the framework's own refresh does.
            if (windowSystem != nullptr)
            {
                const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
                windowSystem->processPendingPaintsForWindow (window);
                if (windowSystem->getNumPaintsPendingForWindow (window) > 0)
                {
                    waiting = true;
                    continue;
                }
            }

            peer->performAnyPendingRepaintsNow();
        }
        return waiting;
    }

    //==============================================================================
    RepaintPacer::FrameTicker::FrameTicker (std::function<void()> t) : tick (std::move (t)) {}

    RepaintPacer::FrameTicker::~FrameTicker()
    {
        stop();
    }

    void RepaintPacer::FrameTicker::start (int interval)
    {
        intervalMs = interval;
        if (running)
            return;
        running = true;
        lastTickMs = juce::Time::getMillisecondCounterHiRes();
        RepaintPacer::get().addFrameClient (*this);
    }

    void RepaintPacer::FrameTicker::stop()
    {
        if (! running)
            return;
        running = false;
        if (auto* pacer = getIfMade())
            pacer->removeFrameClient (*this);
    }

    void RepaintPacer::FrameTicker::onFrame (double nowMs)
    {
        const auto halfFrame = 0.5 * RepaintPacer::get().getFrameIntervalMs();
        if (! running || nowMs - lastTickMs < intervalMs - halfFrame)
            return;
        lastTickMs = nowMs;
        tick();
    }
}

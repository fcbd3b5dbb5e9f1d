#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::app
{
    // Paints the program's windows at the display's pace while something changes on them, and
    // wakes nothing while nothing does.
    //
    // JUCE 7 on Linux gives every window a timer at the refresh rate of its display (100 Hz when
    // the X server reports none, as Xvfb and some remote desktops do) that runs for the window's
    // whole life and finds, nearly every time, that nothing is to be painted; at rest that timer
    // was most of the program's CPU. `takeOverWindowRefresh` keeps those timers from starting
    // (a window starts its timer at the rate its display reports, and a rate below zero stops it)
    // and lets the pacer do their work instead, one frame at a time:
    // - A window's repaint request wakes the pacer: each top-level component carries a small
    //   watcher that the framework tells of every repaint in its window.
    // - Every X event wakes it too (the pacer watches the X connection beside the framework),
    //   so uncovered parts of a window (an expose), new windows and finished paints are seen;
    //   and so does a window that goes (what it covered is painted again).
    // - A frame hands on the X events that wait in the connection's queue (see
    //   `takeQueuedXEvents`), takes back the finished shared-memory paints, then paints what
    //   each window has pending. Frames go on while something waits and for a few frames after
    //   the last wake; then the pacer rests, with a check once a second as a guard against a
    //   request that reached a window some other way.
    // Animations (the level meter) are frame clients: while one is registered, frames run.
    // Message thread only; `wake` also on a thread that holds the message manager's lock.
    class RepaintPacer : private juce::Timer, private juce::DeletedAtShutdown
    {
    public:
        // The pacer of this process, made on first use; it is deleted at shutdown.
        static RepaintPacer& get();
        // The pacer, or null once it is deleted (or before it is made).
        static RepaintPacer* getIfMade() noexcept;

        // Takes the painting of every window over from the framework's per-window timers. Call
        // once the framework's GUI is up and before the first window is made; windows made
        // before keep their own timer (and are painted by both). Without an X display this
        // does nothing.
        void takeOverWindowRefresh();
        bool hasTakenOverWindowRefresh() const noexcept { return inCharge; }

        // Something may need painting soon: the next frame comes within a millisecond when the
        // pacer rests, and frames go on for a few more.
        void wake() noexcept;

        class FrameClient
        {
        public:
            virtual ~FrameClient() = default;
            // Once a frame, before the windows are painted; `nowMs` is the high-resolution
            // millisecond counter at the frame.
            virtual void onFrame (double nowMs) = 0;
        };

        // Frames run while a client is registered. Adding one that is there does nothing.
        void addFrameClient (FrameClient&);
        void removeFrameClient (FrameClient&);

        int getFrameIntervalMs() const noexcept { return frameMs; }
        // No frames are running: the pacer waits for a wake (or its once-a-second check).
        bool isResting() const noexcept { return ! isTimerRunning() || getTimerInterval() == restMs; }

        // A repeating tick that rides on the frames, for work that repaints what it changes: the
        // change is painted in the frame that made it, and no timer of its own wakes the program.
        // It calls `tick` in the first frame at least `intervalMs` (less half a frame) after the
        // last call; frames run while it runs.
        class FrameTicker : private FrameClient
        {
        public:
            explicit FrameTicker (std::function<void()> tick);
            ~FrameTicker() override;

            void start (int intervalMs);
            void stop();
            bool isRunning() const noexcept { return running; }

        private:
            void onFrame (double nowMs) override;

            std::function<void()> tick;
            int intervalMs = 0;
            double lastTickMs = 0.0;
            bool running = false;
        };

    private:
        RepaintPacer();
        ~RepaintPacer() override;

        void timerCallback() override;
        void frame();
        bool paintWindows();
        void keepDisplaysTakenOver();
        void watchXConnection();
        void takeQueuedXEvents();
        void stopWatchingXConnection();

        static constexpr int restMs = 1000;
        static constexpr int framesAfterWake = 3;

        bool inCharge = false;
        int frameMs = 16;
        int framesLeft = 0;
        juce::Array<FrameClient*> clients;
        int connection = -1, watchedConnection = -1;

        JUCE_DECLARE_NON_COPYABLE (RepaintPacer)
    };
}

#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zentrel::ui
{
    // The keyboard's media keys, system-wide: play/pause, stop, next and previous track are grabbed
    // on the X display's root window, so they reach Zentrel whichever window has the focus. Each
    // key-down is posted to the message thread and handed to the callback there; other programs do
    // not see the grabbed keys while the grab lasts. A key that another client holds already is
    // refused by X and left to it. The grab ends with this object.
    class MediaKeys
    {
    public:
        enum class Key { playPause, stop, next, previous };

        explicit MediaKeys (std::function<void (Key)> onKey);
        ~MediaKeys();

        // Grabs the four keys and starts listening. False when there is no X display, or none of
        // the keys could be taken: none has a key code there, or other clients hold them all.
        bool start();
        bool isActive() const noexcept { return active; }

        // The keys that another client of the display (the desktop, a player) held at the last
        // start: X refused their grab, so they keep going to that client, not to Zentrel.
        const std::vector<Key>& getKeysHeldElsewhere() const noexcept { return heldElsewhere; }

        // The key's X name ("XF86AudioPlay" ...).
        static const char* getKeyName (Key);

    private:
        struct X11;
        void listen();

        std::function<void (Key)> onKey;
        std::unique_ptr<X11> x11;
        std::atomic<bool> running { false };
        std::unique_ptr<std::thread> thread;
        int wakeFd = -1;   // written by the stop, so the listener need not look for it on a timer
        std::vector<Key> heldElsewhere;
        bool active = false;

        JUCE_DECLARE_NON_COPYABLE (MediaKeys)
    };
}

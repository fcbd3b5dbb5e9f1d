#include "ui/main/MediaKeys.h"
#include "app/ThreadStart.h"
#include "ui/main/XErrorTrap.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace zentrel::ui
{
    // The X library is opened at run time, so the program starts (without media keys) on a system
    // that has none.
    struct MediaKeys::X11
    {
        void* library = nullptr;
        Display* display = nullptr;
        Window root = 0;

        struct Grab
        {
            KeyCode code;
            Key key;
        };
        std::vector<Grab> grabs;

        decltype (&XOpenDisplay) openDisplay = nullptr;
        decltype (&XCloseDisplay) closeDisplay = nullptr;
        decltype (&XKeysymToKeycode) keysymToKeycode = nullptr;
        decltype (&XGrabKey) grabKey = nullptr;
        decltype (&XUngrabKey) ungrabKey = nullptr;
        decltype (&XPending) pending = nullptr;
        decltype (&XNextEvent) nextEvent = nullptr;
        decltype (&XSync) sync = nullptr;
        decltype (&XSetErrorHandler) setErrorHandler = nullptr;
        decltype (&XConnectionNumber) connectionNumber = nullptr;

        bool load()
        {
            library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
            if (library == nullptr)
                return false;
            auto get = [this] (auto& fn, const char* name)
            {
                fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (library, name));
                return fn != nullptr;
            };
            return get (openDisplay, "XOpenDisplay") && get (closeDisplay, "XCloseDisplay")
                && get (keysymToKeycode, "XKeysymToKeycode") && get (grabKey, "XGrabKey")
                && get (ungrabKey, "XUngrabKey") && get (pending, "XPending")
                && get (nextEvent, "XNextEvent") && get (sync, "XSync")
                && get (setErrorHandler, "XSetErrorHandler") && get (connectionNumber, "XConnectionNumber");
        }

        ~X11()
        {
            if (display != nullptr)
            {
                for (auto& g : grabs)
                    ungrabKey (display, g.code, AnyModifier, root);
                sync (display, False);
                closeDisplay (display);
            }
            if (library != nullptr)
                dlclose (library);
        }
    };

    MediaKeys::MediaKeys (std::function<void (Key)> callback) : onKey (std::move (callback)) {}

    const char* MediaKeys::getKeyName (Key key)
    {
        switch (key)
        {
            case Key::playPause: return "XF86AudioPlay";
            case Key::stop:      return "XF86AudioStop";
            case Key::previous:  return "XF86AudioPrev";
            case Key::next:      return "XF86AudioNext";
        }
        return "";
    }

    MediaKeys::~MediaKeys()
    {
        running = false;
        if (wakeFd >= 0)
        {
            const eventfd_t stop = 1;
            [[maybe_unused]] const auto written = ::write (wakeFd, &stop, sizeof (stop));
        }
        if (thread != nullptr && thread->joinable())
            thread->join();
        x11.reset();
        if (wakeFd >= 0)
            ::close (wakeFd);
    }

    bool MediaKeys::start()
    {
        if (active)
            return true;

        auto x = std::make_unique<X11>();
        if (! x->load())
            return false;
        x->display = x->openDisplay (nullptr);
        if (x->display == nullptr)
            return false;
        x->root = DefaultRootWindow (x->display);

        // XF86AudioPlay, XF86AudioStop, XF86AudioPrev, XF86AudioNext.
        const std::pair<KeySym, Key> keys[] = { { 0x1008FF14, Key::playPause }, { 0x1008FF15, Key::stop },
                                                { 0x1008FF16, Key::previous },  { 0x1008FF17, Key::next } };
        heldElsewhere.clear();
        {
            // X refuses a grab that another client (the desktop, a player) already holds, with an
            // error that comes back with the reply: each grab is synced and its error looked for,
            // so only the keys really granted count as taken.
            XErrorTrap trap (x->display, x->setErrorHandler);
            for (auto& [sym, key] : keys)
            {
                const auto code = x->keysymToKeycode (x->display, sym);
                if (code == 0)
                    continue;
                const int errorsBefore = trap.getErrorCount();
                x->grabKey (x->display, code, AnyModifier, x->root, False, GrabModeAsync, GrabModeAsync);
                x->sync (x->display, False);
                if (trap.getErrorCount() == errorsBefore)
                    x->grabs.push_back ({ code, key });
                else
                    heldElsewhere.push_back (key);
            }
        }

        if (x->grabs.empty())
            return false;

        // The listener sleeps until the display has something for it or this counter is written
        // (the stop).
        wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0)
            return false;

        x11 = std::move (x);
        running = true;
        auto listener = std::make_unique<std::thread>();
        if (! zentrel::app::startThread (*listener, [this] { listen(); }))
        {
            // No thread to be had (the process is at its limit): the keys are let go and the media
            // controls fail to start instead of ending the program.
            running = false;
            x11.reset();
            ::close (wakeFd);
            wakeFd = -1;
            return false;
        }
        thread = std::move (listener);
        active = true;
        return true;
    }

    void MediaKeys::listen()
    {
        ::pthread_setname_np (::pthread_self(), "zentrel-keys");
        const int displayFd = x11->connectionNumber (x11->display);

        while (running.load())
        {
            // What the connection has read already is handled before it sleeps: an event in Xlib's
            // queue would not wake the poll.
            while (running.load() && x11->pending (x11->display) > 0)
            {
                XEvent event;
                x11->nextEvent (x11->display, &event);
                if (event.type != KeyPress)
                    continue;
                for (auto& g : x11->grabs)
                {
                    if (g.code != event.xkey.keycode)
                        continue;
                    auto callback = onKey;
                    const auto key = g.key;
                    juce::MessageManager::callAsync ([callback, key] { if (callback) callback (key); });
                }
            }
            if (! running.load())
                return;

            pollfd fds[2] { { displayFd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if ((fds[1].revents & POLLIN) != 0)
                return;
            // A connection the server closed has nothing more to give: without this the poll
            // would return at once, again and again.
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0)
                return;
        }
    }
}

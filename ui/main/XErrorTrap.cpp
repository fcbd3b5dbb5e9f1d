#include "ui/main/XErrorTrap.h"

#include <atomic>
#include <mutex>

namespace zentrel::ui
{
    namespace
    {
        // Xlib keeps one handler for the process, so the trap's state is the process's too.
        std::mutex oneTrapAtATime;
        std::atomic<Display*> trappedDisplay { nullptr };
        std::atomic<XErrorHandler> previousHandler { nullptr };
        std::atomic<int> trappedErrors { 0 };

        int onXError (Display* display, XErrorEvent* event)
        {
            if (display != nullptr && display == trappedDisplay.load())
            {
                ++trappedErrors;
                return 0;
            }
            // Another connection's error (the framework's, say) is none of the trap's business.
            // The previous handler is kept after the trap goes: a handler set while the trap lived
            // may have taken this one as its own previous handler and still pass errors on to it.
            if (auto previous = previousHandler.load(); previous != nullptr && previous != &onXError)
                return previous (display, event);
            return 0;
        }
    }

    XErrorTrap::XErrorTrap (Display* display, SetErrorHandler setHandler)
        : setErrorHandler (setHandler)
    {
        oneTrapAtATime.lock();
        trappedErrors = 0;
        trappedDisplay = display;
        // Xlib tells the previous handler only in exchange for the new one: an error of another
        // connection in that instant goes to the handler that an earlier trap found.
        const auto previous = setErrorHandler (&onXError);
        if (previous != &onXError)
            previousHandler = previous;
    }

    XErrorTrap::~XErrorTrap()
    {
        // Whatever arrives from here on goes where it went before the trap.
        const auto current = setErrorHandler (previousHandler.load());
        if (current != &onXError)
            setErrorHandler (current);   // someone set a handler of their own meanwhile: it stays
        trappedDisplay = nullptr;
        oneTrapAtATime.unlock();
    }

    int XErrorTrap::getErrorCount() const noexcept
    {
        return trappedErrors.load();
    }
}

#pragma once

// Brings in X's headers and their macros (None, Bool, KeyPress ...): include it only where those
// may stand, after the framework's headers.
#include <X11/Xlib.h>

namespace zentrel::ui
{
    // X answers a refused request (a key grab that another client holds) with an error, and hands
    // every error to one handler for the whole process, which the framework's own connection on
    // the message thread uses as well. While a trap lives, the errors of its one connection are
    // counted here and go no further; the errors of every other connection go on to the handler
    // that was set before. One trap lives at a time in the process: a second one waits for the
    // first to go.
    class XErrorTrap
    {
    public:
        // `setErrorHandler` is Xlib's XSetErrorHandler, as the caller reaches the library.
        using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

        XErrorTrap (Display* display, SetErrorHandler setErrorHandler);
        ~XErrorTrap();

        // The connection's errors that have arrived since the trap was set. Errors arrive with
        // the replies: sync the connection before reading this.
        int getErrorCount() const noexcept;

        XErrorTrap (const XErrorTrap&) = delete;
        XErrorTrap& operator= (const XErrorTrap&) = delete;

    private:
        SetErrorHandler setErrorHandler;
    };
}

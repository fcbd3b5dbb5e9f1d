/*
 * Tries to connect every 50 ms until the deadline, then asks the server for each atom in a way
 * that creates the missing ones, and disconnects again.
 */
#include "BareDisplay.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

bool prepareBareDisplay (const std::string& display, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    ::Display* connection = nullptr;
    // The first attempt comes before the deadline is checked, so a timeoutMs of 0 still tries
    // once.
    while ((connection = XOpenDisplay (display.c_str())) == nullptr)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW", "_NET_WM_NAME",
                              "_NET_WM_ICON", "_MOTIF_WM_HINTS", "XdndAware" })
        XInternAtom (connection, name, False);

    // Waits until the server has handled all requests.
    XSync (connection, False);
    XCloseDisplay (connection);
    return true;
}

#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace zentrel::app
{
    // A thread cannot always be had: a process at its thread limit (or without the memory for one
    // more stack) is refused one, and std::thread reports that by throwing. Left uncaught that
    // would end the program mid-show; every thread start goes through here and is told instead,
    // so its caller can fail the way it fails for any other reason.

    // Starts `body` on a new thread held by `thread`, which must hold none. False when no thread
    // could be had: `thread` then still holds none and `body` has not run (and never will).
    template <typename Body>
    bool startThread (std::thread& thread, Body&& body)
    {
        try
        {
            thread = std::thread (std::forward<Body> (body));
            return true;
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    // The same for a thread that nobody joins: it runs on by itself until `body` returns.
    template <typename Body>
    bool startDetachedThread (Body&& body)
    {
        std::thread thread;
        if (! startThread (thread, std::forward<Body> (body)))
            return false;
        thread.detach();
        return true;
    }
}

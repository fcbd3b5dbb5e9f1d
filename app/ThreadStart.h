#pragma once

#include <juce_core/juce_core.h>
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

    // Linux keeps a thread name of at most 15 bytes and refuses a longer one outright: the thread
    // then goes on under the name of the thread that started it ("Zentrel" for most), and top, gdb
    // or a crash report no longer tell it apart. A name that cannot be chosen short enough (one
    // with a user's text in it) is cut to fit, at a whole character, keeping `suffix` whole.
    inline juce::String threadNameThatFits (const juce::String& name, const juce::String& suffix = {})
    {
        constexpr size_t mostBytes = 15;
        const auto room = mostBytes - juce::jmin (mostBytes, suffix.getNumBytesAsUTF8());
        juce::String kept;
        size_t bytes = 0;
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            bytes += juce::CharPointer_UTF8::getBytesRequiredFor (c);
            if (bytes > room)
                break;
            kept += c;
        }
        return kept + suffix;
    }

    // Names the calling thread, cut to fit as above.
    inline void nameCurrentThread (const juce::String& name, const juce::String& suffix = {})
    {
        juce::Thread::setCurrentThreadName (threadNameThatFits (name, suffix));
    }
}

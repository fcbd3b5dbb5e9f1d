#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "PrivateHome.h"

#include <X11/Xlib.h>
#include <cstdio>

// The programs run as JUCE applications, whose X error handler logs an error and carries on.
// Test programs are not applications, so Xlib's default handler would end the whole test
// program on the first X error (a bare test X server without a window manager produces some).
// Do what the programs do instead.
static int logXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);
    return 0;
}

int main (int argc, char** argv)
{
    if (refuseOutsidePrivateHome (argc > 0 ? argv[0] : "test"))
        return 2;

    testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (logXError);
    // The tests run on the message thread, as the program's own code does.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#include "app/DisplayConnection.h"
#include "app/RepaintPacer.h"
#include "app/SplashWindow.h"
#include "program/zentrel0_1Application.h"

namespace zentrel::program
{
    static juce::JUCEApplicationBase* createZentrelApplication()
    {
        return new zentrel0_1Application();
    }
}

// The entry point puts the splash up before the application object is made, so the operator
// sees progress at once, then runs the application through the framework's usual start, message
// loop and shutdown.
int main (int argc, char* argv[])
{
    // Set before anything touches the window system, which sets itself up for a standalone
    // application (threaded X calls, error handlers) only when an application will be made.
    juce::JUCEApplicationBase::createInstance = &zentrel::program::createZentrelApplication;

    // Nothing here touches the display unless one was named and answers: the framework would
    // otherwise open :0.0 on its own. Without one the start goes on (a settings reset and the
    // hand-over to a running instance need no display; the application object says the rest).
    // The one connection that asks also makes the window-manager atoms, before the first window.
    const bool displayAnswers = zentrel::app::DisplayConnection::open().isEmpty();

    int exitCode = 0;
    {
        // Keeps the framework's GUI support alive around the application's own, so the splash
        // can be shown first and taken down last.
        juce::ScopedJuceInitialiser_GUI gui;
        auto& splash = zentrel::app::SplashWindow::getInstance();
        if (displayAnswers)
        {
            // Windows are painted when they change, not polled a hundred times a second.
            zentrel::app::RepaintPacer::get().takeOverWindowRefresh();
            splash.show();
        }
        splash.setStatus ("Starting Zentrel...");

        exitCode = juce::JUCEApplicationBase::main (argc, (const char**) argv);

        // Still up when the program ended early (a second instance, a settings reset).
        splash.close();
        zentrel::app::startupStatusCallback = nullptr;
    }
    return exitCode;
}

#include "lumbrex/DisplayConnection.h"
#include "lumbrex/MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdio>

class LumbrexApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override       { return "Lumbrex"; }
    const juce::String getApplicationVersion() override    { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String&) override
    {
        // The arguments one by one: the framework's parameter line is re-joined from them, and a
        // file name cannot always be told apart in it.
        mainWindow = std::make_unique<lumbrex::MainWindow> (getApplicationName(), getCommandLineParameterArray());
    }

    void shutdown() override                               { mainWindow = nullptr; }
    void systemRequestedQuit() override                    { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::unique_ptr<lumbrex::MainWindow> mainWindow;
};

JUCE_CREATE_APPLICATION_DEFINE (LumbrexApplication)

int main (int argc, char* argv[])
{
    // The tool is nothing but its window: without a display (started over ssh, or with a stale
    // DISPLAY) the framework would fail inside the first window it makes. The connection that
    // asks also makes the window-manager atoms before the framework opens the display.
    if (const auto failure = lumbrex::DisplayConnection::open(); failure.isNotEmpty())
    {
        std::fprintf (stderr, "Lumbrex: %s\n", failure.toRawUTF8());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

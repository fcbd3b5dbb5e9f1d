#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <set>

class SongButton;

// The content of the main window and the hub of the program. Its constructor is the program's
// start-up after the main window exists; it reports each phase through the start-up status
// callback it is given (may be empty).
//
// This is the shell of the component: the log, the start-up phases, the status line, the
// window background and the area where the pages go. The audio chains, controllers, settings,
// pages and widgets join it as they are built.
class MainComponent : public juce::Component,
                      public juce::Timer
{
public:
    explicit MainComponent (std::function<void (const juce::String&)> startupStatusCallback = {});
    ~MainComponent() override;

    // Appends one line to the log file (nothing while `logFile` is not set). Safe from any thread.
    void logMessage (const juce::String& text);

    // Shows a text in the status line for the given time, then the idle text returns.
    void showStatusMessage (const juce::String& text, int durationMs);
    // The idle text of the status line (not set by this call).
    juce::String showDefaultStatus() const;

    // Marks the show as changed or saved.
    void setUnsavedChanges (bool changed);

    // Writes the embedded manual to the private temporary folder and opens it in the browser.
    void openHelp();

    // Writes the show to the file. Until the configuration writer joins the component it
    // writes nothing and logs an error.
    void saveConfiguration (const juce::File& target);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Members that the rest of the program reads and writes.
    juce::File logFile;
    bool hasUnsavedChanges = false;
    juce::File currentConfigFile;
    std::set<SongButton*> selectedSlots;

    juce::Label statusLabel;
    int statusCountdownMs = 0;

    // The area where the page tabs and the slot grid are laid out.
    juce::Rectangle<int> getPageArea() const { return pageArea; }

    static constexpr int mainTimerIntervalMs = 30;

private:
    void reportPhase (const juce::String& text);
    void logElapsed (const juce::String& phase);

    std::function<void (const juce::String&)> startupStatus;
    double startTimeMs = 0.0;
    juce::Rectangle<int> pageArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

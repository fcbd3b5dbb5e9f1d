#include "ui/main/MainComponent.h"

#include "app/HelpViewer.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"

MainComponent::MainComponent (std::function<void (const juce::String&)> startupStatusCallback)
    : startupStatus (std::move (startupStatusCallback))
{
    // The log of this run, beside the executable (in the settings folder when that one cannot
    // be written); the previous run's log is deleted.
    logFile = zentrel::log::startNewRun (zentrel::paths::executableFolder(), [] { return zentrel::paths::appDataFolder(); });
    startTimeMs = juce::Time::getMillisecondCounterHiRes();
    logMessage ("=== Zentrel Started ===");
    logMessage ("Log file location: " + logFile.getFullPathName());

    reportPhase ("Initializing audio formats...");
    reportPhase ("Initializing audio devices...");
    reportPhase ("Creating MIDI/OSC/MQTT controllers...");
    reportPhase ("Loading settings...");
    reportPhase ("Loading configuration...");

    statusLabel.setText (getText ("status_default"), juce::dontSendNotification);
    statusLabel.setFont (juce::Font (14.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, lightThemeFlag != 0 ? juce::Colour (0xff2a2a2a) : juce::Colours::white);
    addAndMakeVisible (statusLabel);

    logElapsed ("Before creating pages");
    reportPhase ("Creating user interface...");

    setWantsKeyboardFocus (true);
    setSize (900, 700);
    logElapsed ("Constructor complete");

    // The phase reports end with the construction.
    startupStatus = nullptr;
}

MainComponent::~MainComponent()
{
    stopTimer();
}

void MainComponent::logMessage (const juce::String& text)
{
    if (logFile == juce::File())
        return;
    zentrel::log::write (text);
}

void MainComponent::reportPhase (const juce::String& text)
{
    if (startupStatus)
        startupStatus (text);
}

void MainComponent::logElapsed (const juce::String& phase)
{
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTimeMs) / 1000.0;
    logMessage ("Elapsed: " + juce::String (seconds, 3) + "s - " + phase);
}

void MainComponent::showStatusMessage (const juce::String& text, int durationMs)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusCountdownMs = durationMs;
    if (! isTimerRunning())
        startTimer (mainTimerIntervalMs);
}

juce::String MainComponent::showDefaultStatus() const
{
    return getText (selectedSlots.empty() ? "status_default" : "status_selection_help");
}

void MainComponent::setUnsavedChanges (bool changed)
{
    hasUnsavedChanges = changed;
}

void MainComponent::openHelp()
{
    HelpViewer::open();
}

void MainComponent::saveConfiguration (const juce::File& target)
{
    logMessage ("ERROR: Saving the show is not available yet; not written: " + target.getFullPathName());
}

void MainComponent::timerCallback()
{
    // Status line countdown.
    if (statusCountdownMs > 0)
    {
        statusCountdownMs -= mainTimerIntervalMs;
        if (statusCountdownMs <= 0)
        {
            statusLabel.setText (showDefaultStatus(), juce::dontSendNotification);
            statusCountdownMs = 0;
        }
    }
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Theme::windowBackground());

    // The page area, until the page tabs and slot grid fill it.
    g.setColour (Theme::panelBackground());
    g.fillRoundedRectangle (pageArea.toFloat(), 8.0f);
    g.setColour (Theme::border());
    g.drawRoundedRectangle (pageArea.toFloat().reduced (0.5f), 8.0f, 1.0f);
}

void MainComponent::resized()
{
    auto area = getLocalBounds().reduced (10);
    statusLabel.setBounds (area.removeFromBottom (28));
    area.removeFromBottom (6);
    pageArea = area;
}

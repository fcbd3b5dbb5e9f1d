/*
 * Runs the JUCE application, which keeps one 1200 by 800 window with the system's title bar from
 * start-up until shutdown.
 */
#include <juce_gui_extra/juce_gui_extra.h>

class ZentrelApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Zentrel"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Zentrel", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setSize (1200, 800);
        window->setVisible (true);
    }
    // The window is deleted here, while the framework is still up, not later with the application
    // object.
    void shutdown() override { window = nullptr; }
private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION (ZentrelApplication)

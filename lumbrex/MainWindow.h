#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumbrex
{
    class MainComponent;

    // The tool's one window: dark, resizable, holding the MainComponent.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        // `arguments` are the program's arguments as it was started with them (configuration
        // path and options), each one whole.
        MainWindow (const juce::String& name, const juce::StringArray& arguments);

        // Ends the tool at once, also while an export runs.
        void closeButtonPressed() override;

        MainComponent& getMainComponent();

        // The small window icon, decoded from the embedded "zentrel_icon_mini.png" (the same
        // picture as Zentrel's); invalid when it does not decode.
        static juce::Image createIcon();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zentrel::ui
{
    // The program's file choosers open one at a time. A chooser runs as a window of its own that
    // takes a moment to appear: a second press of Load, Add Song or "+" meanwhile would otherwise
    // open a second chooser, and both answers would act. While a chooser is open (until it answers
    // or is destroyed), a request for another is refused.
    namespace FileChoosers
    {
        // Launches `chooser` with `flags` unless another chooser is open; `onChosen` gets the chosen
        // file (empty when the operator cancelled). Returns whether the chooser was launched.
        // Message thread only.
        bool launch (std::shared_ptr<juce::FileChooser> chooser, int flags, std::function<void (const juce::File&)> onChosen);

        // Whether a chooser launched here has not answered yet.
        bool isOpen();
    }
}

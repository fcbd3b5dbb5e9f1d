#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zentrel::ui
{
    // The program's file choosers. On the desktop a chooser is the desktop's own dialog program
    // (zenity, or kdialog in a KDE session), started as a process of its own; without either, the
    // framework's own chooser opens in a window.
    //
    // The dialog program is started without forking this process: a fork of a process with many
    // threads can stop in the child before the program starts (a lock that another thread held at
    // that moment), which left the chooser missing and, while the framework waited for a check
    // of the same kind, the window frozen.
    //
    // Choosers open one at a time. A chooser takes a moment to appear: a second press of Load, Add
    // Song or "+" meanwhile would otherwise open a second chooser, and both answers would act.
    // While a chooser is open (until it answers), a request for another is refused.
    //
    // A dialog program that cannot be started (broken, not a program) is logged and the
    // framework's own chooser opens instead; one that ends with an error rather than the operator's
    // Cancel is logged, and the request ends without a file.
    namespace FileChoosers
    {
        enum class Mode { openFile, saveFile };

        struct Request
        {
            juce::String title;
            juce::File startFolder;   // where the chooser opens; the home folder when it is none
            juce::String patterns;    // "*.json" or "*.wav;*.mp3"; empty for every file
            Mode mode = Mode::openFile;
        };

        // Opens a chooser unless another is open; `onChosen` gets the chosen file (empty when the
        // operator cancelled or the chooser failed), later, on the message thread. Returns whether
        // a chooser was opened (false only when another is open). Message thread only.
        bool launch (const Request& request, std::function<void (const juce::File&)> onChosen);

        // Whether a chooser opened here has not answered yet. Message thread only.
        bool isOpen();

        // Closes an open chooser without an answer (the program ends). Message thread only.
        void closeOpen();
    }
}

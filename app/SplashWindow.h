#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

namespace zentrel::app
{
    // The start-up splash: a borderless window above all others that shows the product image, a
    // version line and one status line. It is put up by the entry point before the application
    // object initialises and closed shortly after the main window is shown (or at process exit,
    // when the program ends before that, as a second instance or after resetting the settings).
    class SplashWindow
    {
    public:
        static constexpr int width = 512;
        static constexpr int height = 600;
        static constexpr juce::uint32 backgroundColour = 0xff2b2b2b;
        static constexpr juce::uint32 textColour = 0xff8ca2b3;
        static constexpr juce::uint32 accentColour = 0xff2ed1c3;
        static constexpr const char* versionText = "Version 0.5.5";

        // The one instance, made on first use.
        static SplashWindow& getInstance();

        // Puts the window up, centred on the primary display. Does nothing when it is already up
        // or when there is no display to show it on.
        void show();

        // Stores the text; when the window is up, repaints it at once and lets waiting messages
        // run so the new text is on screen before the caller goes on.
        void setStatus (const juce::String& text);
        juce::String getStatus() const { return status; }

        // Puts the window back above the others (it stays above the main window until closed).
        void keepOnTop();

        // Takes the window down; safe to call repeatedly or when it was never shown.
        void close();

        bool isShowing() const { return window != nullptr; }

        // Dispatches the messages waiting on the calling (message) thread and returns.
        static void pumpMessages();

        // Draws the splash at its size: the product image (or the built-in figure when the image
        // is missing or cannot be decoded), the version line and the status text.
        static void paintContent (juce::Graphics& g, int w, int h, const juce::String& statusText,
                                  const juce::Image& productImage);

        // The splash's face at a size in pixels: the size of its em, as a font size in pixels
        // means (24 for the version line, bold; 14 for the status).
        static juce::Font font (float pixels, bool bold);

        // The embedded product image; invalid when the program carries none that decodes.
        static juce::Image loadProductImage();

        ~SplashWindow();

    private:
        SplashWindow() = default;
        class Window;

        std::unique_ptr<Window> window;
        juce::String status { "Initializing..." };
    };

    // Reports start-up phases to the splash. Empty until the application object sets it; the main
    // component gets a copy and calls it during its construction.
    extern std::function<void (const juce::String&)> startupStatusCallback;
}

#pragma once

#include <juce_gui_extra/juce_gui_extra.h>
#include <memory>
#include <vector>
#include "app/HoverTooltips.h"
#include "app/OneShotTask.h"
#include "app/SingleInstance.h"

namespace zentrel::program
{
    // The application object: one running instance, "--reset-settings", the start-up phases on the
    // splash, the main window.
    class zentrel0_1Application : public juce::JUCEApplication
    {
    public:
        zentrel0_1Application();
        ~zentrel0_1Application() override;

        const juce::String getApplicationName() override    { return "zentrel"; }
        const juce::String getApplicationVersion() override { return "1.0.0"; }

        // One instance at a time is kept by SingleInstance (per settings folder), not by
        // the framework's check, which on this system locks a file shared by all users and never
        // tells the running instance.
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String& commandLine) override;
        void shutdown() override;
        void anotherInstanceStarted (const juce::String& commandLine) override;
        void systemRequestedQuit() override;

        // Deletes the settings file, ends this instance's hold on the settings folder, and deletes
        // the folder when nothing else is left in it.
        void resetSettings();

        // The program's only top-level window; owns the main component.
        class MainWindow : public juce::DocumentWindow
        {
        public:
            explicit MainWindow (const juce::String& name);
            ~MainWindow() override;

            void closeButtonPressed() override;
            // The open close questions stay in the middle of the window.
            void resized() override;

            // How the close flow asks the program to end: the application's quit request (a test
            // puts its own probe here).
            std::function<void()> requestQuit = []
            {
                if (auto* app = juce::JUCEApplication::getInstance())
                    app->systemRequestedQuit();
            };

        private:
            void saveOnCloseDefault (juce::Component* dialog);
            void showCloseDialog (juce::Component* dialog);
            void dismissCloseDialog (juce::Component* dialog);

            zentrel::app::HoverTooltips tooltips { *this };
            // The open close questions, the newest last, and the one last answered.
            std::vector<std::unique_ptr<juce::Component>> closeDialogs;
            std::unique_ptr<juce::Component> retiredCloseDialog;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
        };

        MainWindow* getMainWindow() const { return mainWindow.get(); }

    private:
        // A log-off or shutdown asks a program to end with SIGTERM (or SIGHUP when its terminal
        // goes): that request takes the same road as any other quit, so the shutdown work runs.
        class TerminationWatcher;

        std::unique_ptr<zentrel::app::SingleInstance> singleInstance;
        std::unique_ptr<TerminationWatcher> terminationWatcher;
        std::unique_ptr<MainWindow> mainWindow;
        zentrel::app::OneShotTask splashCloseTask;

        JUCE_DECLARE_WEAK_REFERENCEABLE (zentrel0_1Application)
    };
}

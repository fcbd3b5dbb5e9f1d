#pragma once

#include "lumbrex/CommandLine.h"
#include "lumbrex/ConfigMedia.h"
#include "lumbrex/DebugLog.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <map>
#include <memory>

namespace lumbrex
{
    // A progress bar inset by 2 px that shows the percentage of a value its creator owns. The
    // percentage is drawn dark over the filled part and light over the rest, so it stays readable
    // on the bright bar colour as well as on the dark background.
    class RoundedProgressBar : public juce::Component
    {
    public:
        explicit RoundedProgressBar (double& value);
        ~RoundedProgressBar() override;
        void resized() override;
        juce::ProgressBar& bar() { return progressBar; }

        struct Look : public juce::LookAndFeel_V4
        {
            static const juce::Colour textOnBar, textOnBackground;
            void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                                  double progress, const juce::String& textToShow) override;
        };

    private:
        Look look;
        juce::ProgressBar progressBar;
    };

    // The one-line, read-only status field, inset by 4 px.
    class RoundedLogEditor : public juce::Component
    {
    public:
        RoundedLogEditor();
        void resized() override;
        void setText (const juce::String& text);
        juce::String getText() const { return editor.getText(); }

    private:
        juce::TextEditor editor;
    };

    // How the tool asks the user for files. The window uses the system's dialogs; tests put in
    // their own answers. `done` gets the chosen file, or an invalid File when cancelled.
    class FileChoosers
    {
    public:
        virtual ~FileChoosers() = default;
        virtual void chooseConfigFile (const juce::String& title, const juce::File& startFolder,
                                       std::function<void (juce::File)> done) = 0;
        virtual void chooseDestinationFolder (const juce::String& title, const juce::File& startFolder,
                                              std::function<void (juce::File)> done) = 0;
    };

    // The system's asynchronous dialogs; each lives until the next dialog of its kind.
    class NativeFileChoosers : public FileChoosers
    {
    public:
        void chooseConfigFile (const juce::String& title, const juce::File& startFolder,
                               std::function<void (juce::File)> done) override;
        void chooseDestinationFolder (const juce::String& title, const juce::File& startFolder,
                                      std::function<void (juce::File)> done) override;

    private:
        std::unique_ptr<juce::FileChooser> configChooser, destinationChooser;
    };

    // The whole content of the Lumbrex window: choosing the configuration and destination, the
    // export run driven one step per timer tick, the status line and the language switch.
    class MainComponent : public juce::Component,
                          private juce::Timer
    {
    public:
        explicit MainComponent (std::unique_ptr<FileChoosers> choosers = nullptr);
        ~MainComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        // What the command line asks for: the language, then the configuration it names.
        void applyCommandLine (const CommandLineRequest& request);
        void loadConfigFromCommandLine (const juce::String& argument);

        void updateTexts();
        void toggleLanguage();
        void updateConfigButtonText();
        void updateStartButtonState();
        void setStatus (const juce::String& text);

        void openConfigChooser();
        void onConfigChosen (const juce::File& result);
        void openDestinationChooser();
        void onDestinationChosen (const juce::File& result);
        // A chooser's answer, handed to the window only while it still exists.
        std::function<void (juce::File)> answerTo (void (MainComponent::*handle) (const juce::File&));

        void startExport();
        void pauseExport();

        // How a run reads the media list of the configuration; tests put in a reader of their own.
        std::function<MediaListResult (const juce::File&, juce::StringArray&)> readMediaList = collectReferencedMedia;

        // One step of the running export, or the end of a status reset when none runs.
        void timerCallback() override;

        // Read access for the window and the tests.
        bool exporting() const                       { return isExporting; }
        double getProgress() const                   { return progress; }
        int getExportedCount() const                 { return exportedCount; }
        int getFailedCount() const                   { return failedCount; }
        int getCurrentStep() const                   { return currentStep; }
        int getTotalSteps() const                    { return totalSteps; }
        const juce::String& getConfigFilePath() const      { return configFilePath; }
        const juce::String& getDestinationPath() const     { return destinationPath; }
        const juce::String& getTempExportPath() const      { return tempExportPath; }
        const juce::String& getZipFilePath() const         { return zipFilePath; }
        const juce::StringArray& getMediaPaths() const     { return mediaPaths; }
        const PathMapping& getWrittenCopies() const  { return writtenCopies; }
        juce::String getStatusText() const           { return statusBox.getText(); }
        bool isTimerActive() const                   { return isTimerRunning(); }

        juce::TextButton selectConfigButton, selectDestinationButton, startExportButton,
                         pauseExportButton, closeButton, languageButton;
        juce::ToggleButton zipToggle;

    private:
        // Before the bar, which reads the value it is given as it is made.
        double progress = 0.0;
        RoundedProgressBar progressBar;
        RoundedLogEditor statusBox;

    public:
        juce::Label configLabel, destinationLabel;

    private:
        bool isExporting = false;
        bool exportAsZip = false;
        juce::String configFilePath;
        int exportedCount = 0;
        juce::String destinationPath;

        juce::StringArray mediaPaths;
        PathMapping writtenCopies;   // source as spelled -> the copy written, in media-list order
        int currentFileIndex = 0;
        int failedCount = 0;
        int totalSteps = 0;
        int currentStep = 0;
        int exportState = 0;
        bool configUpdateFailed = false;
        bool zipFailed = false;
        juce::String tempExportPath;
        juce::String zipFilePath;
        std::unique_ptr<ExportWorkFolder> workFolder;   // held while a ZIP run uses it

        std::unique_ptr<FileChoosers> choosers;

        juce::File exportFolder() const;
        void copyNextFile();
        void runExportPhase();
        void countStep (const juce::String& label);
        void finishExport();
        void setInputsEnabled (bool enabled);
        void setStatusBox (const juce::String& text);
        void clearFinishedProgress();
        void showChosenConfig();
        void showChosenDestination();
        bool refuseChoiceDuringExport (const juce::File& result);
        void releaseWorkFolder();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
    };
}

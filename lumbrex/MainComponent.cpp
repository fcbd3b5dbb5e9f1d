/*
 * Runs the export window: the user picks a configuration and a destination folder, and Start
 * copies the media the configuration names, writes an adjusted configuration beside them and can
 * pack both into a ZIP. The work is driven by one timer on the message thread, a file or a phase
 * per tick. startExport() builds the list and resets the counters, copyNextFile() works through
 * it, runExportPhase() follows with exportState, and finishExport() reports and unlocks the
 * buttons. When no run is on, the same timer puts the ready text back, so isExporting decides what
 * a tick means.
 */
#include "lumbrex/MainComponent.h"

#include "lumbrex/CommandLine.h"
#include "lumbrex/ConfigMedia.h"
#include "lumbrex/DebugLog.h"
#include "lumbrex/MediaPaths.h"
#include "lumbrex/NewFiles.h"
#include "lumbrex/Texts.h"
#include "lumbrex/ZipArchive.h"

namespace lumbrex
{
    namespace
    {
        // Also the background of the log editor and of the progress bar, so that both blend into
        // the window.
        const juce::Colour windowColour (0xff1a1a1a);
        const juce::Colour buttonColour (0xff3a3a3a);

        juce::String percentOf (double value)
        {
            // The cast cuts the fraction off: step 3 of 14 is 0.214 and gives "21", and 2 of 3
            // gives "66".
            return juce::String ((int) (value * 100.0));
        }
    }

    //==============================================================================
    const juce::Colour RoundedProgressBar::Look::textOnBar (0xff000000);
    const juce::Colour RoundedProgressBar::Look::textOnBackground (0xffffffff);

    // Paints in three layers: the empty track, the filled part, and the text in two colours that
    // change where the fill ends.
    void RoundedProgressBar::Look::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                                    double value, const juce::String& textToShow)
    {
        const auto bounds = juce::Rectangle<int> (width, height).toFloat();
        const auto corner = (float) height * 0.5f;

        g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
        g.fillRoundedRectangle (bounds, corner);

        // The clamp turns a negative value into an empty bar and one above 1 into a full bar, so
        // the fill never leaves the track.
        const auto filled = bounds.withWidth (bounds.getWidth() * (float) juce::jlimit (0.0, 1.0, value));
        {
            juce::Graphics::ScopedSaveState state (g);
            juce::Path outline;
            outline.addRoundedRectangle (bounds, corner);
            // A fill narrower than the rounded end cannot follow its curve by itself. Clipping to
            // the outline of the whole track keeps a small value from showing outside the left
            // corner.
            g.reduceClipRegion (outline);
            g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
            g.fillRoundedRectangle (filled, corner);
        }

        if (textToShow.isEmpty())
            return;

        g.setFont ((float) height * 0.6f);
        const auto split = filled.getRight();
        // The same text is drawn once for each side of the split. At a width of 200 and a value of
        // 0.25 the split is at 50: the text is black from 0 to 50 and white from 50 to 200. At 0
        // or 1 one of the parts is empty and is skipped.
        for (const auto& [part, colour] : { std::pair { bounds.withRight (split), textOnBar },
                                             std::pair { bounds.withLeft (split), textOnBackground } })
        {
            if (part.isEmpty())
                continue;
            // Restores the clip after each pass. Without it the second part would be clipped to
            // the first one as well, and next to nothing of its text would show.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (part.getSmallestIntegerContainer());
            g.setColour (colour);
            // Laid out over the full size and not over the part, so that the two halves of a
            // letter cut by the split meet exactly.
            g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
        }
    }

    // The bar keeps a reference to the double and watches it, so the variable must live as long as
    // this component.
    RoundedProgressBar::RoundedProgressBar (double& value) : progressBar (value)
    {
        progressBar.setLookAndFeel (&look);
        addAndMakeVisible (progressBar);
    }

    RoundedProgressBar::~RoundedProgressBar()
    {
        // The bar does not own its look, so it has to let go of it before the members are
        // destroyed.
        progressBar.setLookAndFeel (nullptr);
    }

    void RoundedProgressBar::resized()
    {
        // The margin is at most half the size, so a tiny component gives an empty bar and no
        // negative size: a width of 3 takes 1 from each side and leaves 1.
        progressBar.setBounds (getLocalBounds().reduced (juce::jmin (2, getWidth() / 2), juce::jmin (2, getHeight() / 2)));
    }

    RoundedLogEditor::RoundedLogEditor()
    {
        editor.setMultiLine (false);
        editor.setReadOnly (true);
        editor.setCaretVisible (false);
        editor.setColour (juce::TextEditor::backgroundColourId, windowColour);
        // Both outlines take the window colour, so no frame appears, also not when the editor gets
        // the focus.
        editor.setColour (juce::TextEditor::outlineColourId, windowColour);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, windowColour);
        editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        addAndMakeVisible (editor);
    }

    void RoundedLogEditor::resized()
    {
        // A margin of 4, cut down to half the size in small windows: a height of 6 takes 3 from
        // each side and leaves 0.
        editor.setBounds (getLocalBounds().reduced (juce::jmin (4, getWidth() / 2), juce::jmin (4, getHeight() / 2)));
    }

    void RoundedLogEditor::setText (const juce::String& text)
    {
        // False keeps the editor from sending a text change message for texts set by the program.
        editor.setText (text, false);
    }

    //==============================================================================
    void NativeFileChoosers::chooseConfigFile (const juce::String& title, const juce::File& startFolder,
                                               std::function<void (juce::File)> done)
    {
        // launchAsync() returns at once and the chooser must live until it answers, hence the
        // member and not a local. A new call replaces the chooser before it. A cancelled dialog
        // gives an invalid File, which the handlers read as a cancel.
        configChooser = std::make_unique<juce::FileChooser> (title, startFolder, "*.json", true);
        configChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [done] (const juce::FileChooser& chooser) { done (chooser.getResult()); });
    }

    void NativeFileChoosers::chooseDestinationFolder (const juce::String& title, const juce::File& startFolder,
                                                      std::function<void (juce::File)> done)
    {
        // Held in a member of its own, so that opening this dialog does not destroy a
        // configuration chooser that is still open.
        destinationChooser = std::make_unique<juce::FileChooser> (title, startFolder, juce::String(), true);
        destinationChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                         [done] (const juce::FileChooser& chooser) { done (chooser.getResult()); });
    }

    //==============================================================================
    MainComponent::MainComponent (std::unique_ptr<FileChoosers> fileChoosers)
        : progressBar (progress),
          choosers (fileChoosers != nullptr ? std::move (fileChoosers) : std::make_unique<NativeFileChoosers>())
    {
        // Has to be set before updateTexts() below fills in the first texts. applyCommandLine()
        // may replace it later.
        toolLanguageFlag = systemLanguageFlag();

        for (auto* label : { &configLabel, &destinationLabel })
        {
            label->setColour (juce::Label::textColourId, juce::Colours::white);
            label->setFont (juce::Font (12.0f, juce::Font::plain));
        }

        for (auto* button : { &selectConfigButton, &selectDestinationButton, &startExportButton,
                              &pauseExportButton, &closeButton, &languageButton })
        {
            button->setColour (juce::TextButton::buttonColourId, buttonColour);
            button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        }

        zipToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        zipToggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
        zipToggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::white);
        zipToggle.setToggleState (false, juce::dontSendNotification);

        // Start stays off until both paths are chosen, see updateStartButtonState(); Pause is on
        // only during a run.
        startExportButton.setEnabled (false);
        pauseExportButton.setEnabled (false);

        selectConfigButton.onClick      = [this] { openConfigChooser(); };
        selectDestinationButton.onClick = [this] { openDestinationChooser(); };
        startExportButton.onClick       = [this] { startExport(); };
        pauseExportButton.onClick       = [this] { pauseExport(); };
        // The later steps of a run read exportAsZip again on each tick, so it must not change
        // half-way. setInputsEnabled() disables the toggle for that time.
        zipToggle.onStateChange         = [this] { exportAsZip = zipToggle.getToggleState(); };
        languageButton.onClick          = [this] { toggleLanguage(); };
        closeButton.onClick             = [this]
        {
            // Looked up at the click, because the component has no parent yet while it is being
            // constructed. Outside a DocumentWindow the button does nothing.
            if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
                window->closeButtonPressed();
        };

        for (auto* child : std::initializer_list<juce::Component*> { &configLabel, &selectConfigButton, &destinationLabel,
                                                                     &selectDestinationButton, &startExportButton, &pauseExportButton,
                                                                     &zipToggle, &closeButton, &languageButton })
            addAndMakeVisible (child);

        updateTexts();

        progressBar.bar().setPercentageDisplay (true);
        progressBar.bar().setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff00ff00));
        progressBar.bar().setColour (juce::ProgressBar::backgroundColourId, windowColour);
        addAndMakeVisible (progressBar);
        addAndMakeVisible (statusBox);

        // Calls resized() at once, so it comes after the children are set up.
        setSize (700, 380);
    }

    MainComponent::~MainComponent()
    {
        stopTimer();

        // Closed while a ZIP run goes on: its work folder holds only an unfinished part of the
        // show, which nobody would look for.
        if (isExporting && workFolder != nullptr)
        {
            // The folder is still locked here, so no other instance touches it meanwhile. keep()
            // is not called: should part of the folder remain with its mark,
            // removeLeftWorkFolders() can take it away at a later export. A paused or finished run
            // has already released its folder and does not get here.
            workFolder->getFolder().deleteRecursively();
            writeDebugLog ("Export closed before it finished. Temp directory removed: " + workFolder->getFolder().getFullPathName());
        }
    }

    void MainComponent::releaseWorkFolder()
    {
        // A run that ends or pauses before its folder was cleaned up leaves it where it is.
        if (workFolder != nullptr)
            workFolder->keep();
        // Must come after keep(). If the lock went first, another instance could find the folder
        // marked but not held, take it for a leftover and delete the copies.
        workFolder.reset();
    }

    void MainComponent::paint (juce::Graphics& g)
    {
        g.fillAll (windowColour);
    }

    // Cuts rows from the top of the window, so the order of the calls is the order on screen. At
    // 700 by 380 the area inside the margin is 680 by 360 and the rows and gaps use 245 of its
    // height.
    void MainComponent::resized()
    {
        auto area = getLocalBounds().reduced (10);
        const int half = area.getWidth() / 2;

        // Changes area through the reference; a call whose result is not used is just a gap. The
        // height is limited to what is left, so rows in a low window shrink to nothing instead of
        // overlapping.
        auto take = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };
        // Splits a row at the middle and takes each gap off its own side. With half at 340 and
        // gaps of 2 and 4, the left button is 338 wide, the right one 336, and 6 pixels lie
        // between them.
        auto splitPair = [half] (juce::Rectangle<int> row, juce::Component& left, juce::Component& right,
                                 int leftGap, int rightGap)
        {
            auto leftArea = row.removeFromLeft (juce::jmin (half, row.getWidth()));
            left.setBounds (leftArea.withTrimmedRight (juce::jmin (leftGap, leftArea.getWidth())));
            right.setBounds (row.withTrimmedLeft (juce::jmin (rightGap, row.getWidth())));
        };

        take (10);
        splitPair (take (20), configLabel, destinationLabel, 5, 5);
        take (8);
        splitPair (take (40), selectConfigButton, selectDestinationButton, 2, 4);
        take (8);
        zipToggle.setBounds (take (25).withWidth (juce::jmin (200, area.getWidth())));
        take (8);
        splitPair (take (40), startExportButton, pauseExportButton, 2, 4);
        take (8);
        progressBar.setBounds (take (30));
        take (8);

        auto bottom = take (40);
        // The last 220 pixels are kept for the two buttons. Of 680 the status box gets 460 less 2,
        // then come a gap of 4, the language button with 60 less 2, another gap of 4, and 152 for
        // the close button.
        auto statusArea = bottom.removeFromLeft (juce::jmax (0, bottom.getWidth() - 220));
        statusBox.setBounds (statusArea.withTrimmedRight (juce::jmin (2, statusArea.getWidth())));
        bottom.removeFromLeft (juce::jmin (4, bottom.getWidth()));
        auto languageArea = bottom.removeFromLeft (juce::jmin (60, bottom.getWidth()));
        languageButton.setBounds (languageArea.withTrimmedRight (juce::jmin (2, languageArea.getWidth())));
        bottom.removeFromLeft (juce::jmin (4, bottom.getWidth()));
        closeButton.setBounds (bottom);
    }

    //==============================================================================
    void MainComponent::applyCommandLine (const CommandLineRequest& request)
    {
        // The language goes first: the messages of the load then use it, and updateTexts(), which
        // writes the ready text into the status box, cannot wipe out the result of the load.
        // Without a flag the system's language stays.
        if (request.languageFlag.has_value())
        {
            toolLanguageFlag = *request.languageFlag;
            updateTexts();
        }
        loadConfigFromCommandLine (request.configArgument);
    }

    // Takes the configuration over only after both checks. A missing or invalid file leaves the
    // earlier choice as it was, unlike onConfigChosen(), which clears it.
    void MainComponent::loadConfigFromCommandLine (const juce::String& argument)
    {
        writeDebugLog ("Loading config file from command line: " + argument);

        const auto path = unquoteArgument (argument);
        const auto file = configFileFromArgument (argument);
        writeDebugLog ("Cleaned path: " + file.getFullPathName());

        if (file == juce::File() || ! file.existsAsFile())
        {
            writeDebugLog ("Config file does not exist: " + path);
            setStatus (text (Text::configNotFound));
            return;
        }

        writeDebugLog ("Config file exists!");
        if (! isValidConfigFile (file))
        {
            writeDebugLog ("Config file validation failed!");
            setStatus (text (Text::invalidConfig));
            return;
        }

        configFilePath = file.getFullPathName();
        clearFinishedProgress();
        showChosenConfig();
        updateConfigButtonText();
        setStatus (text (Text::configLoaded) + file.getFileName());
        writeDebugLog ("Config file validated and loaded successfully!");
        // Start comes on here only if a destination has been chosen too.
        updateStartButtonState();
    }

    //==============================================================================
    void MainComponent::updateTexts()
    {
        selectDestinationButton.setButtonText (text (Text::selectDestination));
        startExportButton.setButtonText (text (Text::startExport));
        pauseExportButton.setButtonText (text (Text::pauseExport));
        zipToggle.setButtonText (text (Text::exportAsZip));
        closeButton.setButtonText (text (Text::close));
        languageButton.setButtonText (text (Text::languageButton));
        // Written straight to the box, since this text needs no timer to replace it later.
        statusBox.setText (text (Text::readyToExport));

        // A choice already made stays visible, in the new language.
        if (configFilePath.isEmpty())
            configLabel.setText (text (Text::noConfigSelected), juce::dontSendNotification);
        else
            showChosenConfig();

        if (destinationPath.isEmpty())
            destinationLabel.setText (text (Text::noDestinationSelected), juce::dontSendNotification);
        else
            showChosenDestination();

        updateConfigButtonText();
    }

    void MainComponent::toggleLanguage()
    {
        // Any value other than 1 becomes 1, so the flag is 0 or 1 after the first switch.
        toolLanguageFlag = toolLanguageFlag == 1 ? 0 : 1;
        languageButton.setButtonText (text (Text::languageButton));
        updateTexts();
        // Comes after updateTexts(), which would otherwise cover it with the ready text.
        setStatus (text (Text::languageChanged));
    }

    void MainComponent::updateConfigButtonText()
    {
        selectConfigButton.setButtonText (configFilePath.isNotEmpty() ? text (Text::changeConfigFile) : selectConfigFileText());
    }

    void MainComponent::updateStartButtonState()
    {
        // Has to be called after each change of one of these three values; nothing else watches
        // them.
        startExportButton.setEnabled (! isExporting && configFilePath.isNotEmpty() && destinationPath.isNotEmpty());
    }

    // For passing messages: outside a run the text stands for three seconds, then timerCallback()
    // puts the ready text back. During a run the timer is left alone, because it drives the export
    // and a change to 3000 ms would slow it to one file every three seconds.
    void MainComponent::setStatus (const juce::String& newText)
    {
        statusBox.setText (newText);
        if (! isExporting)
        {
            stopTimer();
            startTimer (3000);
        }
    }

    // Starts no timer, so the text stays until something else replaces it. Progress lines and the
    // final result of a run use this one.
    void MainComponent::setStatusBox (const juce::String& newText)
    {
        statusBox.setText (newText);
        repaint();
    }

    void MainComponent::clearFinishedProgress()
    {
        // A new choice begins a new export: the bar of the last one would read as its result.
        if (isExporting)
            return;
        // The bar reads this variable, so setting it is enough to empty the bar.
        progress = 0.0;
        progressBar.repaint();
    }

    void MainComponent::showChosenConfig()
    {
        configLabel.setText (text (Text::selectedPrefix) + juce::File (configFilePath).getFileName(), juce::dontSendNotification);
    }

    void MainComponent::showChosenDestination()
    {
        destinationLabel.setText (text (Text::selectedPrefix) + fileNameOf (destinationPath), juce::dontSendNotification);
    }

    //==============================================================================
    void MainComponent::openConfigChooser()
    {
        setStatus (text (Text::openingFileChooser));
        const auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // Returns before the user has answered; the result arrives later in onConfigChosen().
        choosers->chooseConfigFile (text (Text::configChooserTitle), start, answerTo (&MainComponent::onConfigChosen));
    }

    // Wraps one of the two handlers in the callback form that the choosers expect, so the check
    // for a closed window is written once for both.
    std::function<void (juce::File)> MainComponent::answerTo (void (MainComponent::*handle) (const juce::File&))
    {
        // The window may be closed while a chooser is open: the answer then goes nowhere.
        juce::Component::SafePointer<MainComponent> safeThis (this);
        return [safeThis, handle] (juce::File result)
        {
            if (auto* window = safeThis.getComponent())
                (window->*handle) (result);
        };
    }

    bool MainComponent::refuseChoiceDuringExport (const juce::File& result)
    {
        // A chooser opened before Start can answer while the run goes on. The run keeps the show,
        // the folder and the copies it started with: taking the answer now would rewrite another
        // show with this run's copies, or split the copies between two folders.
        if (! isExporting)
            return false;

        // A cancelled dialog changes nothing and is passed over in silence, so that it does not
        // cover the progress text.
        if (result != juce::File())
        {
            writeDebugLog ("Choice made during the export not taken: " + result.getFullPathName());
            setStatusBox (text (Text::choiceRefusedDuringExport));
        }
        // True for a cancel as well: the caller must stop, or it would show its own cancel message
        // in the middle of the run.
        return true;
    }

    void MainComponent::onConfigChosen (const juce::File& result)
    {
        if (refuseChoiceDuringExport (result))
            return;

        // A cancel keeps the configuration chosen before.
        if (result == juce::File())
        {
            setStatus (text (Text::fileSelectionCancelled));
            return;
        }

        if (isValidConfigFile (result))
        {
            configFilePath = result.getFullPathName();
            clearFinishedProgress();
            showChosenConfig();
            updateConfigButtonText();
            setStatus (text (Text::validConfigSelected));
        }
        else
        {
            setStatus (text (Text::invalidZentrelConfig));
            // An invalid choice also drops the valid one before it, so that the label, the button
            // text and the Start button all agree that nothing is chosen.
            configFilePath.clear();
            configLabel.setText (text (Text::noConfigSelected), juce::dontSendNotification);
            updateConfigButtonText();
        }
        updateStartButtonState();
    }

    void MainComponent::openDestinationChooser()
    {
        setStatus (text (Text::openingDestinationChooser));
        const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        choosers->chooseDestinationFolder (text (Text::destinationChooserTitle), start, answerTo (&MainComponent::onDestinationChosen));
    }

    void MainComponent::onDestinationChosen (const juce::File& result)
    {
        if (refuseChoiceDuringExport (result))
            return;

        // As with the configuration, a cancel keeps the folder chosen before.
        if (result != juce::File())
        {
            destinationPath = result.getFullPathName();
            clearFinishedProgress();
            showChosenDestination();
            setStatus (text (Text::destinationSelected) + destinationPath);
        }
        else
        {
            setStatus (text (Text::destinationSelectionCancelled));
        }
        updateStartButtonState();
    }

    //==============================================================================
    juce::File MainComponent::exportFolder() const
    {
        // Each copy and the new configuration go through here, so they end up together: in the
        // work folder for a ZIP run, else straight in the destination. A path that is empty or not
        // absolute gives an invalid File.
        const auto& path = exportAsZip ? tempExportPath : destinationPath;
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    // Locks or unlocks the window for a run, with Pause as the opposite of the rest. Close and the
    // language button stay usable throughout. It turns Start on without looking at the paths, so
    // updateStartButtonState() must follow when a run ends.
    void MainComponent::setInputsEnabled (bool enabled)
    {
        startExportButton.setEnabled (enabled);
        selectConfigButton.setEnabled (enabled);
        selectDestinationButton.setEnabled (enabled);
        zipToggle.setEnabled (enabled);
        pauseExportButton.setEnabled (! enabled);
    }

    // Everything that can refuse the run comes before isExporting is set. An early return
    // therefore leaves the buttons as they were, and the message it shows gives way to the ready
    // text after three seconds.
    void MainComponent::startExport()
    {
        if (isExporting)
            return;

        if (configFilePath.isEmpty())
        {
            setStatus (text (Text::selectConfigFirst));
            return;
        }
        if (destinationPath.isEmpty())
        {
            setStatus (text (Text::selectDestinationFirst));
            return;
        }

        // Emptied before the read, because collectReferencedMedia() leaves the old entries in
        // place when it fails. A run after a pause also passes here and so starts again at the
        // first file.
        mediaPaths.clear();
        writtenCopies.clear();
        currentFileIndex = 0;
        exportedCount = 0;
        failedCount = 0;
        configUpdateFailed = false;
        zipFailed = false;

        // A reader that was not set counts as a failed read.
        const auto result = readMediaList ? readMediaList (juce::File (configFilePath), mediaPaths) : MediaListResult::failed;
        if (result != MediaListResult::ok)
        {
            // An exception is named on its way; the run then ends as any failed read does.
            if (result == MediaListResult::exception)
                setStatus (extractionExceptionText());
            setStatus (text (Text::extractFailed));
            return;
        }
        setStatus (mediaFoundText (mediaPaths.size()));
        if (mediaPaths.isEmpty())
        {
            setStatus (text (Text::noMediaFound));
            return;
        }

        // What runs that were killed half-way left behind goes first: their partial files in the
        // destination and their work folders.
        for (const auto& left : removeLeftPartialFiles (juce::File (destinationPath)))
            writeDebugLog ("Removed a partial file left by an interrupted export: " + left.getFullPathName());
        // Other instances may be exporting at this moment. Their folders are locked and so are
        // left alone.
        for (const auto& left : removeLeftWorkFolders())
            writeDebugLog ("Removed a temp directory left by an interrupted export: " + left.getFullPathName());

        // A ZIP run copies into a fresh private work folder; without one there is nowhere safe
        // to copy to, so the run does not start.
        std::unique_ptr<ExportWorkFolder> newWorkFolder;
        // Held in a local until the run is certain to start; if no folder could be made, the
        // return below leaves the members untouched.
        if (exportAsZip)
        {
            newWorkFolder = std::make_unique<ExportWorkFolder>();
            if (newWorkFolder->getFolder() == juce::File())
            {
                writeDebugLog ("Failed to create temp directory for ZIP!");
                setStatus ("Failed to create temp folder for ZIP!");
                return;
            }
        }

        // Set before the status messages below, so that setStatus() leaves the timer alone.
        isExporting = true;
        setInputsEnabled (false);
        progress = 0.0;
        currentFileIndex = 0;
        currentStep = 0;
        exportState = 0;
        zipFilePath.clear();
        // In a ZIP run with 10 files this is 14: ten copies, the configuration, the archive, the
        // cleanup and the finish. The list is not empty here, so countStep() never divides by
        // zero.
        totalSteps = mediaPaths.size() + 3 + (exportAsZip ? 1 : 0);

        writeDebugLog ("=== PROGRESS TRACKING INITIALIZED ===");
        writeDebugLog ("Number of media files: " + juce::String (mediaPaths.size()));
        writeDebugLog ("Export as ZIP: " + juce::String (exportAsZip ? "YES" : "NO"));
        writeDebugLog ("Total export steps: " + juce::String (totalSteps));
        writeDebugLog (juce::String::repeatedString ("=", 36));

        workFolder = std::move (newWorkFolder);
        if (workFolder != nullptr)
        {
            tempExportPath = workFolder->getFolder().getFullPathName();
            writeDebugLog ("Created temp directory for ZIP: " + tempExportPath);
            setStatus (mediaFoundZipText (mediaPaths.size()));
        }
        else
        {
            tempExportPath.clear();
            // Counts only files directly in the folder, and the result is just a warning: when a
            // name is taken, copyNextFile() copies under another one.
            const auto existing = juce::File (destinationPath).getNumberOfChildFiles (juce::File::findFiles, "*");
            if (existing > 0)
            {
                writeDebugLog ("WARNING: Destination folder is not empty. Contains " + juce::String (existing) + " existing files.");
                setStatus (destinationNotEmptyText (existing));
            }
            setStatus (text (Text::startingExportTo) + fileNameOf (destinationPath));
        }

        // Replaces a three second timer that may still be running from an earlier message. Between
        // ticks the window can repaint and take a click on Pause.
        startTimer (100);
    }

    // Ends the run rather than holding it: nothing is kept to resume from. Files already copied
    // stay where they are, in a ZIP run in the work folder, which releaseWorkFolder() protects
    // from later cleanups.
    void MainComponent::pauseExport()
    {
        if (! isExporting)
            return;

        // Cleared first, because updateStartButtonState() and setStatus() below both depend on it.
        isExporting = false;
        releaseWorkFolder();
        setInputsEnabled (true);
        updateStartButtonState();
        stopTimer();
        // After stopTimer(), because it starts the timer again to take the message away in three
        // seconds.
        setStatus (exportPausedText (exportedCount));
    }

    void MainComponent::timerCallback()
    {
        // No run is on, so this tick comes from setStatus(): its message has had its time. One
        // tick is enough, hence the stop.
        if (! isExporting)
        {
            stopTimer();
            statusBox.setText ("Ready to export media files.");
            return;
        }

        if (currentFileIndex < mediaPaths.size())
            copyNextFile();
        else
            runExportPhase();
    }

    // Called as a step begins in most cases, so the bar counts the current file as done. With 10
    // files in a ZIP run the first call gives 1 of 14, logged as 7%.
    void MainComponent::countStep (const juce::String& label)
    {
        ++currentStep;
        progress = (double) currentStep / (double) totalSteps;
        writeDebugLog ("PROGRESS: Step " + juce::String (currentStep) + "/" + juce::String (totalSteps) + " = "
                       + percentOf (progress) + "% " + label);
        repaint();
    }

    // Handles exactly one entry of the list. A missing source, no free name and a failed copy each
    // add to failedCount and the run goes on, so at the end exportedCount and failedCount add up
    // to the length of the list.
    void MainComponent::copyNextFile()
    {
        const auto index = currentFileIndex;
        const auto sourcePath = mediaPaths[index];
        const auto name = fileNameOf (sourcePath);
        const auto source = resolveMediaSource (sourcePath);

        writeDebugLog ("Processing file " + juce::String (index) + ": " + sourcePath);
        writeDebugLog ("  Source exists: " + juce::String (source != juce::File() ? "true" : "false"));

        countStep ("- Starting file " + juce::String (index));
        setStatusBox ("Copying: " + name);

        const auto folder = exportFolder();
        writeDebugLog ("  Destination dir: " + folder.getFullPathName());

        if (source != juce::File())
        {
            writeDebugLog ("  Destination file: " + folder.getChildFile (name).getFullPathName());
            // Gives a name that is free in the folder, with a suffix when two sources share a file
            // name or the destination already has such a file.
            const auto target = findFreeTarget (folder, name);
            if (target == juce::File())
            {
                ++failedCount;
                writeDebugLog ("  Copy failed! No usable target name for: " + name);
                setStatusBox ("Failed: " + name);
            }
            else
            {
                if (target.getFileName() != name)
                {
                    writeDebugLog ("  File exists! Using suffix: " + target.getFullPathName());
                    setStatusBox ("File exists! Copying as: " + target.getFileName());
                }

                if (copyToNewFile (source, target))
                {
                    ++exportedCount;
                    // Keyed by the path as the configuration spells it, which is how
                    // copyAndUpdateConfigFile() finds the entries to change. Only successful
                    // copies are listed, so a failed file is not pointed at a copy that does not
                    // exist.
                    writtenCopies.emplace_back (sourcePath, target);
                    writeDebugLog ("  Copy successful!");
                    setStatusBox ("Exported: " + target.getFileName());
                }
                else
                {
                    ++failedCount;
                    writeDebugLog ("  Copy failed!");
                    setStatusBox ("Failed: " + name);
                }
            }
        }
        else
        {
            ++failedCount;
            writeDebugLog ("  Source file does not exist!");
            setStatusBox ("Not found: " + name);
        }

        // Moves on after a failure too; otherwise the same file would be tried again on each tick.
        ++currentFileIndex;
        repaint();
        if (currentFileIndex >= mediaPaths.size())
        {
            writeDebugLog ("All media files processed. Moving to config update state.");
            // The configuration is left to the next tick, since it needs the complete list of
            // copies.
            exportState = 1;
        }
    }

    // One phase per tick, with exportState naming the next. A ZIP run goes 1, 2, 3, 4; a plain run
    // goes from 1 to 4, and so does any run whose configuration could not be written.
    void MainComponent::runExportPhase()
    {
        switch (exportState)
        {
            case 1:
            {
                writeDebugLog ("Updating config file...");
                setStatusBox ("Updating config file...");
                const auto written = copyAndUpdateConfigFile (juce::File (configFilePath), exportFolder(), writtenCopies);
                if (written != juce::File())
                {
                    statusBox.setText ("Config file updated and copied!");
                    writeDebugLog ("Config file updated successfully.");
                    countStep ("(CONFIG)");
                    if (exportAsZip && tempExportPath.isNotEmpty())
                    {
                        // The archive goes into the destination and not into the work folder,
                        // which is deleted once the archive exists.
                        const auto zip = chooseZipPath (juce::File (destinationPath), juce::File (configFilePath).getFileName());
                        zipFilePath = zip.getFullPathName();
                        exportState = 2;
                        return;
                    }
                }
                else
                {
                    configUpdateFailed = true;
                    writeDebugLog ("Config file update failed!");
                    setStatusBox ("Config file update failed!");
                }
                // Reached by plain runs and by failures. In a ZIP run a failure thus skips the
                // cleanup, and the copies stay in the work folder.
                exportState = 4;
                return;
            }

            case 2:
            {
                writeDebugLog ("Creating ZIP file...");
                setStatusBox ("Creating ZIP file...");
                countStep ("(ZIP)");
                if (zipFilePath.isNotEmpty() && createZipFile (juce::File (tempExportPath), juce::File (zipFilePath)))
                {
                    writeDebugLog ("ZIP created successfully: " + juce::File (zipFilePath).getFileName());
                }
                else
                {
                    zipFailed = true;
                    writeDebugLog ("ZIP creation failed!");
                    setStatusBox ("ZIP creation failed!");
                }
                // Also after a failure, because the next phase decides whether the copies are kept
                // or deleted.
                exportState = 3;
                return;
            }

            case 3:
            {
                writeDebugLog ("Cleaning up temp directory...");
                setStatusBox ("Cleaning up...");
                countStep ("(CLEANUP)");
                if (tempExportPath.isNotEmpty())
                {
                    // Without an archive the work folder holds the only copies: keep them, also
                    // where the archive written has gone since (moved or removed by another hand).
                    if (zipFailed || ! juce::File (zipFilePath).existsAsFile())
                    {
                        writeDebugLog ("Copied files kept in: " + tempExportPath);
                    }
                    else
                    {
                        juce::File (tempExportPath).deleteRecursively();
                        // Reset without keep(), as the folder and its mark are gone. It comes
                        // after the deletion so that the lock is held until then, and
                        // releaseWorkFolder() later finds nothing to do.
                        workFolder.reset();
                        writeDebugLog ("Temp directory cleaned up.");
                    }
                }
                exportState = 4;
                return;
            }

            case 4:
                finishExport();
                return;

            default:
                return;
        }
    }

    // Builds the final message from the flags and counters of the run, then brings the window back
    // to its idle state.
    void MainComponent::finishExport()
    {
        ++currentStep;
        // Set to full directly instead of being worked out from the step count, because runs that
        // skip phases count fewer steps.
        progress = 1.0;
        writeDebugLog ("PROGRESS: Step " + juce::String (currentStep) + "/" + juce::String (totalSteps) + " = 100% (FINISHED)");
        repaint();

        const auto zipName = juce::File::isAbsolutePath (zipFilePath) ? juce::File (zipFilePath).getFileName() : juce::String();
        // Looks on the disk again, since the archive may have gone after it was written.
        const bool zipMade = exportAsZip && zipFilePath.isNotEmpty() && ! zipFailed && juce::File (zipFilePath).existsAsFile();
        const auto counts = juce::String (exportedCount) + " files exported, " + juce::String (failedCount) + " failed.";

        juce::String message;
        // The order matters: a failed configuration also means that no archive was made, so it is
        // tested first to name the real cause. Failed files come after both, as the export itself
        // was still completed.
        if (configUpdateFailed)
        {
            message = "Export failed: config file update failed! " + counts;
            // Empty in a plain run, where the copies are already in the folder the user chose.
            if (tempExportPath.isNotEmpty())
                message << " Copied files kept in: " << tempExportPath;
        }
        else if (exportAsZip && ! zipMade)
        {
            message = "Export failed: ZIP creation failed! " + counts;
            if (tempExportPath.isNotEmpty())
                message << " Copied files kept in: " << tempExportPath;
        }
        else if (failedCount > 0)
        {
            // With 8 of 10 files copied into show.zip: "Export finished with errors! ZIP:
            // show.zip, 8 files exported, 2 failed."
            message = "Export finished with errors! " + (zipMade ? "ZIP: " + zipName + ", " : juce::String()) + counts;
        }
        else if (zipMade)
        {
            message = "Export complete! ZIP: " + zipName;
        }
        else
        {
            message = "Export complete! " + juce::String (exportedCount) + " files exported.";
        }
        setStatusBox (message);

        writeDebugLog ("Export complete: " + juce::String (exportedCount) + " copied, " + juce::String (failedCount) + " failed");
        if (message.startsWith ("Export failed") || failedCount > 0)
            writeDebugLog (message);

        // Has to be cleared before updateStartButtonState(), which keeps Start off while a run is
        // on.
        isExporting = false;
        exportState = 0;
        // Work folders that still exist here hold copies the user was told about, so they lose
        // their mark and survive later cleanups.
        releaseWorkFolder();
        setInputsEnabled (true);
        updateStartButtonState();
        // No timer runs from here on, so the result stays in the status box until the next action.
        stopTimer();
    }
}

#include "ui/main/FileChoosers.h"

#include "app/Log.h"
#include "app/ProgramLauncher.h"

#include <atomic>
#include <memory>
#include <unistd.h>

namespace zentrel::ui::FileChoosers
{
    namespace
    {
        // A dialog program that runs, until its answer has been read.
        struct Running
        {
            std::shared_ptr<app::ProgramLauncher::Child> child;   // set on the message thread
            std::atomic<bool> closed { false };
        };

        // What is open now: a dialog program, or the framework's own chooser (watched only: its
        // callback keeps it alive until it answers).
        std::shared_ptr<Running>& runningProgram()
        {
            static std::shared_ptr<Running> running;
            return running;
        }

        std::weak_ptr<juce::FileChooser>& ownChooser()
        {
            static std::weak_ptr<juce::FileChooser> chooser;
            return chooser;
        }

        // The program of that name in a folder of PATH, or none.
        juce::File findProgram (const juce::String& name)
        {
            juce::StringArray folders;
            folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
            for (auto& folder : folders)
            {
                if (! juce::File::isAbsolutePath (folder))
                    continue;
                const auto candidate = juce::File (folder).getChildFile (name);
                if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                    return candidate;
            }
            return {};
        }

        juce::String topWindowId()
        {
            if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
                return juce::String ((juce::uint64) (juce::pointer_sized_uint) top->getWindowHandle());
            return {};
        }

        // The arguments of the dialog program, as the desktop's choosers take them.
        juce::StringArray zenityArguments (const juce::File& program, const Request& request)
        {
            juce::StringArray args { program.getFullPathName(), "--file-selection" };
            if (request.title.isNotEmpty())
                args.add ("--title=" + request.title);
            if (request.mode == Mode::saveFile)
                args.add ("--save");
            if (request.patterns.isNotEmpty() && request.patterns != "*" && request.patterns != "*.*")
            {
                juce::StringArray patterns;
                patterns.addTokens (request.patterns, ";,|", "\"");
                args.add ("--file-filter=" + patterns.joinIntoString (" "));
            }
            return args;
        }

        juce::StringArray kdialogArguments (const juce::File& program, const Request& request, const juce::File& folder)
        {
            juce::StringArray args { program.getFullPathName() };
            if (request.title.isNotEmpty())
                args.add ("--title=" + request.title);
            if (const auto window = topWindowId(); window.isNotEmpty())
                args.addArray ({ "--attach", window });
            args.add (request.mode == Mode::saveFile ? "--getsavefilename" : "--getopenfilename");
            args.add (folder.getFullPathName());
            args.add ("(" + request.patterns.replaceCharacter (';', ' ') + ")");
            return args;
        }

        bool launchOwnChooser (const Request& request, std::function<void (const juce::File&)> onChosen)
        {
            auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startFolder, request.patterns, false);
            const int flags = (request.mode == Mode::saveFile ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                            | juce::FileBrowserComponent::canSelectFiles;
            ownChooser() = chooser;
            chooser->launchAsync (flags, [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
            {
                if (ownChooser().lock() == chooser)
                    ownChooser().reset();
                if (onChosen)
                    onChosen (fc.getResult());
            });
            return true;
        }

        // What the dialog program's ending says: the chosen path, nothing for a real Cancel, or a
        // failure, which is logged. zenity and kdialog both end with status 1 and print nothing
        // when the operator cancels; any other ending is the program failing (zenity's -1 for an
        // error, a crash), and the operator must be able to find out why no chooser came.
        juce::String answerOf (const app::ProgramLauncher::Ending& ending, const juce::File& program)
        {
            const auto output = juce::String::fromUTF8 (ending.output.c_str()).trim();
            if (ending.exitedCleanly())
                return output;
            if (! (ending.exited && ending.status == 1 && output.isEmpty()))
                app::log::write ("WARNING: File chooser " + program.getFullPathName() + " failed (" + ending.describe()
                                 + ") - no file chosen");
            return {};
        }

        bool launchDialogProgram (const juce::File& program, bool kdialog, const Request& request,
                                  std::function<void (const juce::File&)> onChosen)
        {
            const auto folder = request.startFolder.isDirectory() ? request.startFolder
                                                                  : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            auto running = std::make_shared<Running>();
            auto answered = [running, folder, onChosen] (const juce::String& answer)
            {
                // The answer frees the way for the next chooser before it acts, so what it does
                // may open one.
                if (runningProgram() == running)
                    runningProgram().reset();
                if (onChosen)
                    onChosen (answer.isEmpty() ? juce::File() : folder.getChildFile (answer));
            };

            app::ProgramLauncher::Options options;
            options.arguments = kdialog ? kdialogArguments (program, request, folder) : zenityArguments (program, request);
            options.ownSession = false;
            options.streams = app::ProgramLauncher::Options::Streams::capture;
            options.workingFolder = folder;
            // The dialog pops up over the window that asked for it.
            options.environment.push_back ({ "WINDOWID", topWindowId().toStdString() });
            options.onEnded = [running, program, answered] (const app::ProgramLauncher::Ending& ending)
            {
                // Closed by Zentrel as it ends: no answer is wanted, nor a report of the signal.
                const auto answer = running->closed ? juce::String() : answerOf (ending, program);
                juce::MessageManager::callAsync ([answered, answer] { answered (answer); });
            };

            juce::String whyNot;
            running->child = app::ProgramLauncher::run (std::move (options), &whyNot);
            if (running->child == nullptr)
            {
                // A chooser that cannot start must not leave the operator without one.
                app::log::write ("WARNING: File chooser " + program.getFullPathName() + " could not be started (" + whyNot
                                 + ") - the built-in chooser opens instead");
                return launchOwnChooser (request, std::move (onChosen));
            }
            runningProgram() = running;
            return true;
        }
    }

    bool isOpen()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return runningProgram() != nullptr || ! ownChooser().expired();
    }

    bool launch (const Request& request, std::function<void (const juce::File&)> onChosen)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (isOpen())
            return false;

        // kdialog in a KDE session or where there is no zenity, as the desktop expects.
        const auto zenity = findProgram ("zenity");
        const auto kdialog = findProgram ("kdialog");
        const bool kdeSession = juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true");
        if (kdialog != juce::File() && (kdeSession || zenity == juce::File()))
            return launchDialogProgram (kdialog, true, request, std::move (onChosen));
        if (zenity != juce::File())
            return launchDialogProgram (zenity, false, request, std::move (onChosen));
        return launchOwnChooser (request, std::move (onChosen));
    }

    void closeOpen()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (auto running = runningProgram())
        {
            running->closed = true;
            running->child->terminate();
        }
    }
}

#include "ui/main/FileChoosers.h"

#include "app/ProgramLauncher.h"

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zentrel::ui::FileChoosers
{
    namespace
    {
        // A dialog program that runs, until its answer has been read. Its process is collected
        // under the lock, so that closing it never signals a process that took its number since.
        struct Running
        {
            pid_t pid = 0;
            std::mutex lock;
            bool collected = false;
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

        // Starts the program with its output on a pipe and its working folder set, without a fork
        // of this process. The read end of the pipe, or -1.
        int spawn (const juce::StringArray& arguments, const juce::File& workingFolder, pid_t& pid)
        {
            app::ProgramLauncher::CStrings argv (arguments);

            // The dialog pops up over the window that asked for it.
            std::vector<std::string> environment;
            for (auto** e = environ; *e != nullptr; ++e)
                if (std::string (*e).rfind ("WINDOWID=", 0) != 0)
                    environment.emplace_back (*e);
            if (const auto window = topWindowId(); window.isNotEmpty())
                environment.push_back ("WINDOWID=" + window.toStdString());
            app::ProgramLauncher::CStrings envp (std::move (environment));

            int output[2];
            if (::pipe2 (output, O_CLOEXEC) != 0)
                return -1;

            const auto folder = workingFolder.getFullPathName().toStdString();
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_adddup2 (&actions, output[1], 1);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addclosefrom_np (&actions, 3);
            posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

            const int result = ::posix_spawn (&pid, argv.front().c_str(), &actions, nullptr, argv.data(), envp.data());
            posix_spawn_file_actions_destroy (&actions);
            ::close (output[1]);
            if (result != 0)
            {
                ::close (output[0]);
                return -1;
            }
            return output[0];
        }

        // Reads the program's answer until it ends; runs on a thread of its own.
        juce::String readAnswer (int fd, Running& running)
        {
            std::string text;
            char buffer[4096];
            for (;;)
            {
                const auto n = ::read (fd, buffer, sizeof (buffer));
                if (n > 0)
                    text.append (buffer, (size_t) n);
                else if (n == 0 || errno != EINTR)
                    break;
            }
            ::close (fd);
            siginfo_t ended {};
            while (::waitid (P_PID, (id_t) running.pid, &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
            int status = 0;
            {
                const std::lock_guard<std::mutex> guard (running.lock);
                while (::waitpid (running.pid, &status, 0) < 0 && errno == EINTR) {}
                running.collected = true;
            }
            // A cancelled dialog ends with a status of its own and says nothing.
            return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? juce::String::fromUTF8 (text.c_str()).trim() : juce::String();
        }

        bool launchDialogProgram (const juce::File& program, bool kdialog, const Request& request,
                                  std::function<void (const juce::File&)> onChosen)
        {
            const auto folder = request.startFolder.isDirectory() ? request.startFolder
                                                                  : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            const auto arguments = kdialog ? kdialogArguments (program, request, folder) : zenityArguments (program, request);

            auto running = std::make_shared<Running>();
            const int fd = spawn (arguments, folder, running->pid);
            if (fd < 0)
                return false;

            auto answered = [running, folder, onChosen = std::move (onChosen)] (const juce::String& answer)
            {
                // The answer frees the way for the next chooser before it acts, so what it does
                // may open one.
                if (runningProgram() == running)
                    runningProgram().reset();
                if (onChosen)
                    onChosen (answer.isEmpty() ? juce::File() : folder.getChildFile (answer));
            };

            try
            {
                std::thread ([fd, running, answered = std::move (answered)]
                {
                    const auto answer = readAnswer (fd, *running);
                    juce::MessageManager::callAsync ([answered, answer] { answered (answer); });
                }).detach();
            }
            catch (const std::system_error&)
            {
                // No thread to wait for its answer: the dialog goes again.
                ::kill (running->pid, SIGTERM);
                ::close (fd);
                while (::waitpid (running->pid, nullptr, 0) < 0 && errno == EINTR) {}
                return false;
            }

            runningProgram() = running;
            return true;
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
            const std::lock_guard<std::mutex> guard (running->lock);
            if (! running->collected)
                ::kill (running->pid, SIGTERM);
        }
    }
}

#include "program/zentrel0_1Application.h"

#include "app/ConfirmDialogs.h"
#include "app/DisplayConnection.h"
#include "app/Paths.h"
#include "app/SplashWindow.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/main/MainComponent.h"
#include "ZentrelBinaryData.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace zentrel::program
{
    using namespace zentrel::app;
    using namespace zentrel::ui;

    //==============================================================================
    namespace
    {
        // The write end of the watcher's pipe; -1 while no watcher listens.
        std::atomic<int> terminationPipeWrite { -1 };

        constexpr char signalArrived = 1, watcherEnds = 0;

        extern "C" void onTerminationSignal (int)
        {
            // write() is safe in a signal handler; the pipe never blocks it.
            const int fd = terminationPipeWrite.load();
            if (fd >= 0)
            {
                const auto savedErrno = errno;
                [[maybe_unused]] const auto written = ::write (fd, &signalArrived, 1);
                errno = savedErrno;
            }
        }
    }

    // Waits on a pipe that the signal handler writes to, so nothing polls while no signal comes. The
    // quit request is handed to the message thread, through the application's weak reference.
    class zentrel0_1Application::TerminationWatcher : private juce::Thread
    {
    public:
        explicit TerminationWatcher (zentrel0_1Application& appIn)
            : juce::Thread ("Zentrel signals"), app (&appIn)
        {
            if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            {
                fds[0] = fds[1] = -1;
                return;
            }
            terminationPipeWrite.store (fds[1]);

            struct sigaction action {};
            action.sa_handler = onTerminationSignal;
            sigemptyset (&action.sa_mask);
            ::sigaction (SIGTERM, &action, nullptr);
            ::sigaction (SIGHUP, &action, nullptr);
            startThread();
        }

        ~TerminationWatcher() override
        {
            ::signal (SIGTERM, SIG_DFL);
            ::signal (SIGHUP, SIG_DFL);
            terminationPipeWrite.store (-1);
            if (fds[1] >= 0)
                [[maybe_unused]] const auto written = ::write (fds[1], &watcherEnds, 1);
            stopThread (2000);
            for (int fd : fds)
                if (fd >= 0)
                    ::close (fd);
        }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                pollfd p { fds[0], POLLIN, 0 };
                if (::poll (&p, 1, -1) < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return;
                }

                char c = watcherEnds;
                if (::read (fds[0], &c, 1) != 1)
                    continue;
                if (c != signalArrived)
                    return;

                juce::MessageManager::callAsync ([target = app]
                {
                    if (target != nullptr)
                        target->systemRequestedQuit();
                });
                return;
            }
        }

        int fds[2] { -1, -1 };
        juce::WeakReference<zentrel0_1Application> app;
    };

    //==============================================================================
    zentrel0_1Application::zentrel0_1Application() = default;
    zentrel0_1Application::~zentrel0_1Application() = default;

    void zentrel0_1Application::initialise (const juce::String& commandLine)
    {
        // One instance: a later start hands its command line over and ends before anything else.
        singleInstance = std::make_unique<SingleInstance> (zentrel::app::paths::appDataFolder(),
                                                           zentrel::app::paths::privateTempFolder());
        const auto claim = singleInstance->claimOrHandOver (commandLine, [this] (const juce::String& otherCommandLine)
        {
            anotherInstanceStarted (otherCommandLine);
        });
        if (claim != SingleInstance::Result::primary)
        {
            // A start that reached the running instance has done its work; one that could not
            // (it listens in another runtime folder, or hangs) is kept out all the same, and says
            // so instead of ending as if it had handed over.
            if (claim == SingleInstance::Result::otherRunning)
            {
                std::cerr << "Zentrel: already running for " << zentrel::app::paths::appDataFolder().getFullPathName()
                          << ", and it could not be reached" << std::endl;
                setApplicationReturnValue (1);
            }
            singleInstance.reset();
            quit();
            return;
        }

        if (commandLine.contains ("--reset-settings") || commandLine.contains ("/reset-settings"))
        {
            resetSettings();
            quit();
            return;
        }

        // Everything above works without a display; the main window does not (the framework would
        // fail deep inside it). Started over ssh or with a stale DISPLAY, the program says so and
        // ends with a failure instead.
        if (const auto failure = DisplayConnection::open(); failure.isNotEmpty())
        {
            std::cerr << "Zentrel: " << failure << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        terminationWatcher = std::make_unique<TerminationWatcher> (*this);

        auto& splash = SplashWindow::getInstance();
        splash.setStatus ("Loading audio engine...");
        startupStatusCallback = [] (const juce::String& text) { SplashWindow::getInstance().setStatus (text); };

        splash.setStatus ("Creating main window...");
        mainWindow.reset();
        mainWindow = std::make_unique<MainWindow> ("Zentrel");

        splash.setStatus ("Loading complete");
        mainWindow->toFront (true);
        splash.keepOnTop();

        splashCloseTask.run (300, [] { SplashWindow::getInstance().close(); });
    }

    void zentrel0_1Application::shutdown()
    {
        terminationWatcher = nullptr;
        mainWindow = nullptr;
        singleInstance = nullptr;
    }

    void zentrel0_1Application::anotherInstanceStarted (const juce::String&)
    {
        if (mainWindow == nullptr)
            return;

        if (mainWindow->isMinimised())
            mainWindow->setMinimised (false);
        mainWindow->toFront (true);
    }

    void zentrel0_1Application::systemRequestedQuit()
    {
        quit();
    }

    void zentrel0_1Application::resetSettings()
    {
        const auto settings = zentrel::app::paths::settingsFile();
        if (settings.existsAsFile())
            settings.deleteFile();

        // This instance's lock file lies in the settings folder and goes with it.
        singleInstance = nullptr;

        const auto folder = settings.getParentDirectory();
        if (folder.isDirectory()
            && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") == 0
            && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            folder.deleteFile();
    }

    //==============================================================================
    zentrel0_1Application::MainWindow::MainWindow (const juce::String& name)
        : juce::DocumentWindow (name,
                                juce::Colour (lightThemeFlag != 0 ? 0xfff5f5f5 : 0xff1a1a1a),
                                juce::DocumentWindow::allButtons,
                                true)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new MainComponent (startupStatusCallback), true);

        int size = 0;
        if (auto* data = ZentrelBinaryData::getNamedResource ("zentrel_icon_mini_png", size))
        {
            const auto icon = juce::ImageFileFormat::loadFrom (data, (size_t) size);
            if (icon.isValid())
            {
                setIcon (icon);
                if (auto* peer = getPeer())
                    peer->setIcon (icon);
            }
        }

        setResizable (true, true);
        centreWithSize (getWidth(), getHeight());
        // Shown first, so that the window manager sees the request to fill the screen.
        setVisible (true);
        setFullScreen (true);

        // The operator's first key (Space, Escape) must reach the main component without a click.
        // The window itself takes no keys: focus that the system gives the window (when it is shown
        // or comes back to the front) passes on to the main component.
        setWantsKeyboardFocus (false);
        if (auto* content = dynamic_cast<MainComponent*> (getContentComponent()))
            content->takeKeyboardFocusWhenShown();
    }

    zentrel0_1Application::MainWindow::~MainWindow()
    {
        closeDialogs.clear();
        retiredCloseDialog = nullptr;
        clearContentComponent();
    }

    void zentrel0_1Application::MainWindow::showCloseDialog (juce::Component* dialog)
    {
        closeDialogs.emplace_back (dialog);
        dialog->setVisible (true);
        // On top of the content, in the window itself (the framework would rather have content only).
        Component::addChildComponent (dialog);
        dialog->setCentrePosition (getLocalBounds().getCentre());
        dialog->toFront (true);
    }

    void zentrel0_1Application::MainWindow::resized()
    {
        juce::DocumentWindow::resized();
        for (auto& dialog : closeDialogs)
            dialog->setCentrePosition (getLocalBounds().getCentre());
    }

    void zentrel0_1Application::MainWindow::dismissCloseDialog (juce::Component* dialog)
    {
        // Called from inside the dialog's own button click: the dialog is taken away now but kept
        // alive until the next dismissal or the window's end, so the click returns into a live object.
        const auto open = std::find_if (closeDialogs.begin(), closeDialogs.end(), [dialog] (const auto& d) { return d.get() == dialog; });
        if (open == closeDialogs.end())
            return;

        dialog->setVisible (false);
        removeChildComponent (dialog);
        retiredCloseDialog = std::move (*open);
        closeDialogs.erase (open);
    }

    void zentrel0_1Application::MainWindow::closeButtonPressed()
    {
        // Every press asks: a press while a question is open puts a new one on top of it, and each
        // question goes away by its own answer.
        if (auto* content = dynamic_cast<MainComponent*> (getContentComponent()))
        {
            content->logMessage ("=== closeButtonPressed called ===");
            content->logMessage (juce::String ("hasUnsavedChanges: ") + (content->isShowUnsaved() ? "true" : "false"));

            if (content->isShowUnsaved())
            {
                content->logMessage ("Showing unsaved changes dialog");
                auto* dialog = new UnsavedChangesDialog (getText ("unsaved_title"), getText ("unsaved_message"));
                dialog->onSave = [this, dialog] { saveOnCloseDefault (dialog); };
                dialog->onDontSave = [this, dialog] { dismissCloseDialog (dialog); requestQuit(); };
                dialog->onCancel = [this, dialog] { dismissCloseDialog (dialog); };
                showCloseDialog (dialog);
                return;
            }

            content->logMessage ("No unsaved changes - showing close confirmation dialog");
        }

        auto* dialog = new ConfirmDialog (getText ("close_title"), getText ("close_message"),
                                          getText ("close_yes"), getText ("close_no"));
        dialog->onYes = [this, dialog] { requestQuit(); dismissCloseDialog (dialog); };
        dialog->onNo = [this, dialog] { dismissCloseDialog (dialog); };
        showCloseDialog (dialog);
    }

    void zentrel0_1Application::MainWindow::saveOnCloseDefault (juce::Component* dialog)
    {
        // The show file in use, or the default file in the shared documents folder. Quitting after
        // a failed save would lose the show: the window then stays open with the error in the
        // status line and the log, and the operator can save elsewhere.
        if (auto* content = dynamic_cast<MainComponent*> (getContentComponent()))
        {
            if (! content->saveShowOnClose())
            {
                dismissCloseDialog (dialog);
                return;
            }
        }

        dismissCloseDialog (dialog);
        requestQuit();
    }
}

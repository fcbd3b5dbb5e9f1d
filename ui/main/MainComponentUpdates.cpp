#include "ui/main/MainComponent.h"

#include "app/Paths.h"
#include "app/ProgramLauncher.h"
#include "app/Texts.h"
#include "ui/exchange/MediaToolLauncher.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::ui::exchange;

    //==============================================================================
    // About box

    void MainComponent::showAboutDialog()
    {
        logMessage ("showAboutDialog() called");
        auto dialog = std::make_unique<AboutDialog>();
        auto* about = dialog.get();
        about->onClose = [this] { onAboutClose(); };
        about->onCheckForUpdates = [this] { onAboutCheckForUpdates(); };
        // Replaces any open dialog (and an open About box) together with the overlay.
        showDialog (std::move (dialog));
        aboutDialog = about;
    }

    void MainComponent::onAboutClose()
    {
        logMessage ("About dialog closed");
        // The box goes after its Close button's click has returned.
        juce::Component::SafePointer<MainComponent> self (this);
        juce::Component::SafePointer<AboutDialog> about (aboutDialog);
        juce::MessageManager::callAsync ([self, about]
        {
            if (self != nullptr && about != nullptr && self->aboutDialog == about)
                self->closeAboutDialog();
        });
    }

    void MainComponent::closeAboutDialog()
    {
        if (aboutDialog != nullptr && dialogs.isShowing (aboutDialog.getComponent()))
            closeDialog();
        aboutDialog = nullptr;
    }

    void MainComponent::onAboutCheckForUpdates()
    {
        logMessage ("Manual update check triggered from About dialog");
        if (aboutDialog != nullptr)
        {
            aboutDialog->setUpdateStatus (getText ("version_checking"));
            // The box waits for the next result: that of the check started now, or of the one
            // already running, which answers this request too.
            aboutBoxAwaitingCheck = aboutDialog;
        }
        startUpdateCheck (true);
    }

    //==============================================================================
    // Update check

    void MainComponent::startUpdateCheck (bool fromAboutBox)
    {
        const auto server = settingsValues.updateServerUrl.trim();
        if (server.isEmpty())
        {
            // There is no fixed server: nothing is asked until the user names one.
            logMessage ("Version check: no update server set (\"updateServerUrl\" in settings.json)");
            if (fromAboutBox)
                showCheckResultInAboutBox (getText ("version_no_server"));
            return;
        }
        VersionChecker::getInstance()->startVersionCheckIfIdle (server);
    }

    void MainComponent::updateAvailable (const VersionChecker::VersionInfo& info)
    {
        logMessage ("Version check: Update available - " + info.latestVersion);
        showCheckResultInAboutBox (getText ("version_update_available"));
        showUpdateNotification (info);
    }

    void MainComponent::updateCheckFailed (const juce::String& error)
    {
        logMessage ("Version check failed: " + error);
        showCheckResultInAboutBox (getText ("version_check_failed"));
    }

    void MainComponent::updateCheckCompleted (bool isLatest)
    {
        // A failure has been shown by updateCheckFailed already.
        if (isLatest)
            showCheckResultInAboutBox (getText ("version_latest"));
    }

    void MainComponent::showCheckResultInAboutBox (const juce::String& status)
    {
        // A box that has been closed, or replaced by a new one, no longer waits.
        if (aboutBoxAwaitingCheck == nullptr || aboutBoxAwaitingCheck != aboutDialog)
        {
            aboutBoxAwaitingCheck = nullptr;
            return;
        }
        aboutBoxAwaitingCheck->setUpdateStatus (status);
        aboutBoxAwaitingCheck = nullptr;
    }

    void MainComponent::showUpdateNotification (const VersionChecker::VersionInfo& info)
    {
        closeUpdateNotification();

        // Both buttons close it; it goes after the click has returned, and only if it is still the
        // one shown (a later result may have replaced it meanwhile).
        juce::Component::SafePointer<MainComponent> self (this);
        auto shown = std::make_shared<juce::Component::SafePointer<UpdateNotificationDialog>>();
        auto dialog = std::make_unique<UpdateNotificationDialog> (info, [self, shown]
        {
            juce::MessageManager::callAsync ([self, shown]
            {
                if (self != nullptr && *shown != nullptr && self->updateNotificationDialog.get() == shown->getComponent())
                    self->closeUpdateNotification();
            });
        });
        *shown = dialog.get();
        dialog->onUnsafeAddress = [this] (const juce::String& address)
        {
            logMessage ("WARNING: Download address not opened (not an http or https address): " + address);
        };

        updateNotificationDialog = std::move (dialog);
        updateNotificationDialog->setCentrePosition (getWidth() / 2, getHeight() / 2);
        addAndMakeVisible (*updateNotificationDialog);
        updateNotificationDialog->toFront (true);
    }

    void MainComponent::closeUpdateNotification()
    {
        if (updateNotificationDialog != nullptr)
            removeChildComponent (updateNotificationDialog.get());
        updateNotificationDialog.reset();
    }

    //==============================================================================
    // Media export tool

    void MainComponent::launchMediaTool()
    {
        MediaToolLauncher launcher;
        launcher.log = [this] (const juce::String& line) { logMessage (line); };
        launcher.showStatus = [this] (const juce::String& text, int ms) { showStatusMessage (text, ms); };
        launcher.startProgram = [] (const juce::StringArray& arguments) { return ProgramLauncher::start (arguments); };
        launcher.launch (zentrel::app::paths::executableFolder(), currentConfigFile);
    }
}

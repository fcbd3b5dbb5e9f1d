// The admin lock: its dialogs, switching it on and off, and what it disables. The state lives in
// the settings (settingsValues.adminLock, the PIN salted and hashed); the check sites ask
// isLocked with their flag at the moment of use. The lock keeps an operator from changing a show
// by mistake; it is no protection against someone who can edit the settings file.

#include "ui/main/MainComponent.h"
#include "ui/settings/AdminLockDialogs.h"

#include "app/Texts.h"

namespace zentrel::ui
{
    using namespace zentrel::app;
    using namespace zentrel::model;
    using namespace zentrel::ui::settings;

    void MainComponent::reportAdminLockLoaded (const zentrel::model::SettingsReadReport& report)
    {
        using Status = zentrel::model::SettingsReadReport::Status;
        logMessage ("Loading admin lock configuration...");
        if (report.status == Status::missing)
            logMessage ("No settings file found, admin lock disabled by default");
        else if (report.status == Status::invalid)
            logMessage ("ERROR: Invalid settings file for lock config");
        else if (! report.has ("adminLock"))
            logMessage ("No admin lock configuration found, using defaults (disabled)");
        else if (report.adminLockRead)
            logMessage ("Admin lock loaded: " + juce::String (settingsValues.adminLock.enabled ? "ENABLED" : "disabled"));
        // An "adminLock" that is no object is not read, and nothing more is said about it.
    }

    void MainComponent::saveAdminLockConfig()
    {
        logMessage ("Saving admin lock configuration...");
        saveSettings();
    }

    void MainComponent::closeDialogLater (juce::Component* dialog)
    {
        // The dialog goes after the callback that got here has returned.
        juce::Component::SafePointer<MainComponent> self (this);
        juce::Component::SafePointer<juce::Component> target (dialog);
        juce::MessageManager::callAsync ([self, target]
        {
            if (self != nullptr && target != nullptr && self->dialogs.isShowing (target.getComponent()))
                self->closeDialog();
        });
    }

    void MainComponent::showAdminLockDialog()
    {
        const auto& lock = settingsValues.adminLock;
        auto dialog = std::make_unique<AdminLockDialog> (lock.lockSettings, lock.lockPageManagement, lock.lockSlotEditing,
                                                         lock.lockProtocols, lock.lockSlotMessages, lock.lockColorPicker,
                                                         lock.lockScenes, lock.lockMainVolume, nullptr);
        auto* opened = dialog.get();
        dialog->onResult = [this, opened] (bool confirmed, const juce::String& pin, bool a, bool b, bool c, bool d,
                                           bool e, bool f, bool g, bool h)
        {
            if (! opened->isEnabled())
                return;   // answered already; the dialog is on its way out
            opened->setEnabled (false);
            enableAdminLock (confirmed, pin, a, b, c, d, e, f, g, h);
            closeDialogLater (opened);
        };
        dialog->setSize (400, 510);
        showDialog (std::move (dialog));
    }

    void MainComponent::showUnlockDialog()
    {
        auto dialog = std::make_unique<UnlockDialog> (settingsValues.adminLock.pinHash, nullptr);
        auto* opened = dialog.get();
        dialog->onResult = [this, opened] (bool confirmed)
        {
            if (! opened->isEnabled())
                return;
            opened->setEnabled (false);
            disableAdminLock (confirmed);
            closeDialogLater (opened);
        };
        dialog->setSize (400, 280);
        showDialog (std::move (dialog));
    }

    void MainComponent::enableAdminLock (bool confirmed, const juce::String& pin, bool lockSettings, bool lockPageManagement,
                                         bool lockSlotEditing, bool lockProtocols, bool lockSlotMessages, bool lockColorPicker,
                                         bool lockScenes, bool lockMainVolume)
    {
        if (! confirmed)
            return;

        auto& lock = settingsValues.adminLock;
        lock.enabled = true;
        lock.setPin (pin);   // kept only as a salted hash
        lock.lockSettings = lockSettings;
        lock.lockPageManagement = lockPageManagement;
        lock.lockSlotEditing = lockSlotEditing;
        lock.lockProtocols = lockProtocols;
        lock.lockSlotMessages = lockSlotMessages;
        lock.lockColorPicker = lockColorPicker;
        lock.lockScenes = lockScenes;
        lock.lockMainVolume = lockMainVolume;
        saveAdminLockConfig();

        applyAdminLockToUi();
        showStatusMessage (getText ("Admin lock enabled"), 3000);
        logMessage ("Admin lock enabled");
    }

    void MainComponent::disableAdminLock (bool confirmed)
    {
        if (! confirmed)
            return;

        // The PIN and the flags stay for the next time the lock is set.
        settingsValues.adminLock.enabled = false;
        saveAdminLockConfig();
        releaseAdminLockFromUi();
        showStatusMessage (getText ("Admin lock disabled"), 3000);
        logMessage ("Admin lock disabled");
    }

    void MainComponent::releaseAdminLockFromUi()
    {
        settingsButton.setEnabled (true);
        addPageButton.setEnabled (pages.size() < maxPages);
        for (auto* lamp : { &oscIndicator, &midiIndicator, &mqttIndicator })
            lamp->setEnabled (true);
        masterVolumeSlider.setEnabled (true);
        muteButton.setEnabled (true);
        muteButton.setLocked (false);
        lockBadge.setLocked (false);
    }
}

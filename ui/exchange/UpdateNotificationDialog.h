#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

#include "app/LookAndFeels.h"
#include "ui/exchange/VersionChecker.h"

namespace zentrel::ui::exchange
{
    // Tells the user that a newer version exists: logo, current and latest version, the change lines
    // of the update document, and the buttons "Remind Me Later" and "Download Update". Both buttons
    // call `onClose`; the owner deletes the dialog.
    class UpdateNotificationDialog : public juce::Component
    {
    public:
        using VersionInfo = VersionChecker::VersionInfo;

        UpdateNotificationDialog (const VersionInfo& info, std::function<void()> onClose);
        ~UpdateNotificationDialog() override;

        // Opens the download address in the browser, when it is a web address, then closes.
        void openDownloadPage();

        // Only http and https addresses with a host are opened: the update document comes from the
        // network, and a file:, javascript: or local path must never reach the desktop's opener.
        static bool isSafeDownloadAddress (const juce::String& address);

        // How a web address is opened (the desktop's browser by default); replaced by tests.
        std::function<bool (const juce::String&)> openUrl;
        // Told of an address that was not opened because it is no web address.
        std::function<void (const juce::String&)> onUnsafeAddress;

        const VersionInfo& getInfo() const { return info; }

        void paint (juce::Graphics& g) override;
        void resized() override;

        static constexpr int width = 400, height = 520;

        std::unique_ptr<juce::Drawable> logo;
        juce::TextButton downloadButton, remindLaterButton;

    private:
        VersionInfo info;
        std::function<void()> onClose;
        zentrel::app::UnifiedButtonLookAndFeel downloadLookAndFeel { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel remindLookAndFeel { zentrel::app::UnifiedButtonLookAndFeel::secondary };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotificationDialog)
    };
}

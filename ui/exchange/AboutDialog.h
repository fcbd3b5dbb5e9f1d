#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

#include "app/LookAndFeels.h"

namespace zentrel::ui::exchange
{
    // The About box: the program's logo, a short description, its version with the state of an
    // update check after it, and the buttons "Check for Updates" and "Close". It reports both
    // buttons through its callbacks; the owner opens, closes and deletes it.
    class AboutDialog : public juce::Component
    {
    public:
        AboutDialog();
        ~AboutDialog() override;

        std::function<void()> onClose;
        std::function<void()> onCheckForUpdates;

        // The update state shown after the version ("Checking...", "Latest", ...).
        void setUpdateStatus (const juce::String& status);
        void clearUpdateStatus() { setUpdateStatus ({}); }
        const juce::String& getUpdateStatus() const { return updateStatus; }
        // The version line as it is drawn.
        juce::String getVersionLine() const;

        void paint (juce::Graphics& g) override;
        void resized() override;

        static constexpr int width = 400, height = 500;

        std::unique_ptr<juce::Drawable> logo;
        juce::TextButton closeButton, checkUpdatesButton;

    private:
        juce::String updateStatus;
        zentrel::app::UnifiedButtonLookAndFeel closeLookAndFeel { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel checkLookAndFeel { zentrel::app::UnifiedButtonLookAndFeel::secondary };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialog)
    };
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/LookAndFeels.h"
#include "app/OneShotTask.h"
#include "ui/settings/DialogFit.h"

#include <functional>

namespace zentrel::ui::settings
{
    // The two dialogs of the admin lock. They decide nothing themselves: each reports through its
    // one result callback, and the owner closes it (after the callback has returned; nothing of the
    // dialog is touched after the call). PIN fields take up to six digits and show bullets.

    // Sets a new PIN and chooses what the lock protects.
    class AdminLockDialog : public juce::Component
    {
    public:
        // confirmed, the PIN as typed, and the eight flags in toggle order: settings, page
        // management, slot editing, protocols, slot messages, colour picker, scenes, main volume.
        using Result = std::function<void (bool, const juce::String&, bool, bool, bool, bool, bool, bool, bool, bool)>;

        AdminLockDialog (bool lockSettings, bool lockPageManagement, bool lockSlotEditing, bool lockProtocols,
                         bool lockSlotMessages, bool lockColorPicker, bool lockScenes, bool lockMainVolume,
                         Result onResult);
        ~AdminLockDialog() override;

        Result onResult;

        // The confirm button: the first failing rule goes to the error label; all passed, onResult
        // gets true, the PIN and the flags.
        void validateAndSave();

        void paint (juce::Graphics&) override;
        void resized() override;

        // The size its owner gives it.
        static constexpr int defaultWidth = 400, defaultHeight = 510;

        // The PIN fields, the toggles and the error line, between the title and the buttons.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label title, pinLabel, confirmLabel, errorLabel;
        juce::TextEditor pinField, confirmField;
        juce::ToggleButton toggles[8];
        juce::TextButton confirmButton, cancelButton;

    private:
        zentrel::app::UnifiedButtonLookAndFeel primaryLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel secondaryLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::app::OneShotTask focusTask;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdminLockDialog)
    };

    // Asks for the PIN and switches the lock off when it matches.
    class UnlockDialog : public juce::Component
    {
    public:
        // `storedPin` is the PIN as the settings keep it (salted and hashed; empty when none was set,
        // which the empty entry matches). onResult: true when the PIN matched, false on cancel.
        UnlockDialog (const juce::String& storedPin, std::function<void (bool)> onResult);
        ~UnlockDialog() override;

        std::function<void (bool)> onResult;

        // The unlock button and the return key. A wrong PIN is answered in the dialog: "Incorrect
        // PIN", an empty field with the focus; the next try may follow at once.
        void tryUnlock();

        // The typed PIN against the stored form (the comparison takes the same time whatever the
        // typed digits are).
        static bool matchesStoredPin (const juce::String& typed, const juce::String& storedPin);

        void paint (juce::Graphics&) override;
        void resized() override;

        // The size its owner gives it.
        static constexpr int defaultWidth = 400, defaultHeight = 280;

        // The PIN field and the error line, between the title and the buttons.
        ScrollingBody body { *this, { defaultWidth, defaultHeight } };
        juce::Label title, pinLabel, errorLabel;
        juce::TextEditor pinField;
        juce::TextButton unlockButton, cancelButton;

    private:
        juce::String storedPin;
        zentrel::app::UnifiedButtonLookAndFeel primaryLook { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel secondaryLook { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::app::OneShotTask focusTask;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnlockDialog)
    };
}

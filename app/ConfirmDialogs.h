#pragma once

#include "app/LookAndFeels.h"

#include <functional>

namespace zentrel::app
{
    // A question the program puts to the operator. Every question is built on this, so that what
    // must wait for the answer can tell whether one is open, however and wherever it is shown
    // (over an overlay or not, inside the main window or in a window of its own): the main
    // window's keys do nothing while one is.
    class Question : public juce::Component
    {
    public:
        ~Question() override;

        // Whether a question of the program is on the screen now. Message thread only.
        static bool isAnyOpen();

    protected:
        Question();

    private:
        JUCE_DECLARE_NON_COPYABLE (Question)
    };

    // In-window questions before destructive steps. A dialog only reports the button pressed: the
    // owner adds it as a child, centres it, and removes and deletes it inside the callback. A button
    // whose callback is empty does nothing. No keyboard shortcuts of their own.

    class ConfirmDialog : public Question
    {
    public:
        ConfirmDialog (const juce::String& title, const juce::String& message,
                       const juce::String& yesText, const juce::String& noText);

        // Uses the texts of "ok" and "cancel" for the two buttons.
        ConfirmDialog (const juce::String& title, const juce::String& message);

        ~ConfirmDialog() override;

        std::function<void()> onYes;
        std::function<void()> onNo;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::TextButton& getYesButton() noexcept { return yesButton; }
        juce::TextButton& getNoButton() noexcept  { return noButton; }

    private:
        juce::String title, message;

        // Declared before the buttons so that they outlive them.
        UnifiedButtonLookAndFeel yesLookAndFeel { UnifiedButtonLookAndFeel::primary };
        UnifiedButtonLookAndFeel noLookAndFeel { UnifiedButtonLookAndFeel::secondary };

        juce::TextButton yesButton, noButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmDialog)
    };

    class UnsavedChangesDialog : public Question
    {
    public:
        UnsavedChangesDialog (const juce::String& title, const juce::String& message);
        ~UnsavedChangesDialog() override;

        std::function<void()> onSave;
        std::function<void()> onDontSave;
        std::function<void()> onCancel;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::TextButton& getSaveButton() noexcept     { return saveButton; }
        juce::TextButton& getDontSaveButton() noexcept { return dontSaveButton; }
        juce::TextButton& getCancelButton() noexcept   { return cancelButton; }

    private:
        juce::String title, message;

        UnifiedButtonLookAndFeel saveLookAndFeel { UnifiedButtonLookAndFeel::primary };
        UnifiedButtonLookAndFeel dontSaveLookAndFeel { UnifiedButtonLookAndFeel::secondary };
        UnifiedButtonLookAndFeel cancelLookAndFeel { UnifiedButtonLookAndFeel::secondary };

        juce::TextButton saveButton, dontSaveButton, cancelButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnsavedChangesDialog)
    };
}

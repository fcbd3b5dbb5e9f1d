/*
 * Builds, paints and lays out two kinds of question, and keeps the list that tells whether one is
 * showing. Each question enters itself in that list on construction and leaves it on destruction;
 * both happen on the message thread, so the list has no lock. A click runs the button's `onClick`,
 * which passes the owner's callback to `report`. Each dialog's constructor ends by setting its
 * size, which calls `resized` and so places the buttons.
 */
#include "app/ConfirmDialogs.h"
#include "app/Texts.h"
#include "app/Theme.h"

#include <algorithm>
#include <vector>

namespace zentrel::app
{
    namespace
    {
        // Every question alive, open or not (built and destroyed on the message thread).
        std::vector<Question*>& liveQuestions()
        {
            // Built on first use, so it exists before the first question enters itself. The
            // pointers own nothing.
            static std::vector<Question*> questions;
            return questions;
        }

        // The owner usually deletes the dialog inside the callback, which destroys the very
        // std::function being run; calling a copy keeps the owner's closure alive until it returns.
        void report (const std::function<void()>& callback)
        {
            // Once `copy` has returned the dialog may be gone, so nothing after the call may touch
            // it or `callback`.
            if (auto copy = callback)
                copy();
        }

        void paintDialog (juce::Graphics& g, juce::Component& dialog, const juce::String& title, const juce::String& message)
        {
            const auto w = dialog.getWidth();
            const auto h = dialog.getHeight();

            g.setColour (Theme::panelBackground());
            g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 10.0f);

            g.setColour (Theme::border());
            // A one-pixel line is centred on its path, so the path lies half a pixel inside the
            // edge; on the edge itself, half the line would be clipped.
            g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 10.0f, 1.0f);

            g.setColour (Theme::text());
            g.setFont (juce::Font (20.0f, juce::Font::bold));
            g.drawText (title, 0, 25, w, 30, juce::Justification::centred, true);

            // Wrapped between the 40-pixel margins; a long message runs on under the buttons.
            g.setFont (juce::Font (14.0f));
            // 75 is the baseline of the first line, not its top. A dialog 400 wide leaves 320 for
            // the text, and the clamp keeps one under 80 wide from asking for a negative width.
            g.drawMultiLineText (message, 40, 75, juce::jmax (0, w - 80), juce::Justification::left, 0.0f);
        }

        // Centres the buttons in the row from x = 40 to w - 40, 40 high at y = h - 50.
        void layOutButtonRow (juce::Component& dialog, std::initializer_list<juce::Button*> buttons, int buttonWidth)
        {
            const auto gap = 10;
            const auto count = (int) buttons.size();
            const auto total = count * buttonWidth + (count - 1) * gap;

            auto row = juce::Rectangle<int> (40, dialog.getHeight() - 50, juce::jmax (0, dialog.getWidth() - 80), 40);
            // With two buttons of 100 in a dialog 400 wide, the row is 320 and the total 210, so
            // 55 is cut off and the buttons start at x = 95 and 205. When the buttons need more
            // than the row, nothing is cut off and the last ones get only the width that is left.
            row.removeFromLeft (juce::jmax (0, (row.getWidth() - total) / 2));

            for (auto* button : buttons)
            {
                button->setBounds (row.removeFromLeft (buttonWidth));
                row.removeFromLeft (gap);
            }
        }
    }

    //==============================================================================
    Question::Question()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        liveQuestions().push_back (this);
    }

    Question::~Question()
    {
        auto& questions = liveQuestions();
        // Without this, `isAnyOpen` would call `isShowing` through a pointer to a destroyed
        // question.
        questions.erase (std::remove (questions.begin(), questions.end(), this), questions.end());
    }

    bool Question::isAnyOpen()
    {
        const auto& questions = liveQuestions();
        // A question that is built but not yet added to a visible parent is in the list and does
        // not count as open.
        return std::any_of (questions.begin(), questions.end(), [] (const Question* q) { return q->isShowing(); });
    }

    ConfirmDialog::ConfirmDialog (const juce::String& titleToShow, const juce::String& messageToShow,
                                  const juce::String& yesText, const juce::String& noText)
        : title (titleToShow), message (messageToShow)
    {
        yesButton.setButtonText (yesText);
        yesButton.setLookAndFeel (&yesLookAndFeel);
        yesButton.onClick = [this] { report (onYes); };
        addAndMakeVisible (yesButton);

        noButton.setButtonText (noText);
        noButton.setLookAndFeel (&noLookAndFeel);
        noButton.onClick = [this] { report (onNo); };
        addAndMakeVisible (noButton);

        // Calls this class's `resized` even if a further class overrides it, since the constructor
        // is still running.
        setSize (400, 180);
    }

    ConfirmDialog::ConfirmDialog (const juce::String& titleToShow, const juce::String& messageToShow)
        : ConfirmDialog (titleToShow, messageToShow, getText ("ok"), getText ("cancel"))
    {
    }

    ConfirmDialog::~ConfirmDialog()
    {
        // Detached while both looks are still alive, because a button keeps only a pointer to its
        // look.
        yesButton.setLookAndFeel (nullptr);
        noButton.setLookAndFeel (nullptr);
    }

    void ConfirmDialog::paint (juce::Graphics& g)
    {
        paintDialog (g, *this, title, message);
    }

    void ConfirmDialog::resized()
    {
        layOutButtonRow (*this, { &yesButton, &noButton }, 100);
    }

    //==============================================================================
    UnsavedChangesDialog::UnsavedChangesDialog (const juce::String& titleToShow, const juce::String& messageToShow)
        : title (titleToShow), message (messageToShow)
    {
        saveButton.setButtonText (getText ("unsaved_save"));
        saveButton.setLookAndFeel (&saveLookAndFeel);
        saveButton.onClick = [this] { report (onSave); };
        addAndMakeVisible (saveButton);

        dontSaveButton.setButtonText (getText ("unsaved_dont_save"));
        dontSaveButton.setLookAndFeel (&dontSaveLookAndFeel);
        dontSaveButton.onClick = [this] { report (onDontSave); };
        addAndMakeVisible (dontSaveButton);

        cancelButton.setButtonText (getText ("unsaved_cancel"));
        cancelButton.setLookAndFeel (&cancelLookAndFeel);
        cancelButton.onClick = [this] { report (onCancel); };
        addAndMakeVisible (cancelButton);

        // Wider than the two-button dialog: three buttons of 120 with two gaps need 380, which
        // fits the 420 between the margins here but not the 320 of a dialog 400 wide.
        setSize (500, 180);
    }

    UnsavedChangesDialog::~UnsavedChangesDialog()
    {
        saveButton.setLookAndFeel (nullptr);
        dontSaveButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    void UnsavedChangesDialog::paint (juce::Graphics& g)
    {
        paintDialog (g, *this, title, message);
    }

    void UnsavedChangesDialog::resized()
    {
        layOutButtonRow (*this, { &saveButton, &dontSaveButton, &cancelButton }, 120);
    }
}

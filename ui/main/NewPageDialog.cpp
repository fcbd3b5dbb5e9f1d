/*
 * Keeps two numbers, rows and columns, within the grid limits and mirrors them in the labels and
 * buttons. The +/- buttons and setRowsAndColumns both go through clampGrid and then updateTotal,
 * so a change to either number must take that route or the display falls behind. OK and Cancel
 * note the outcome in confirmed and then call the opener's callback.
 */
#include "ui/main/NewPageDialog.h"
#include "model/ShowRecords.h"
#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"

namespace zentrel::ui
{
    using namespace zentrel::app;

    namespace
    {
        // Calls a copy, so an owner that deletes the dialog inside the callback keeps the closure
        // alive until it returns.
        template <typename Fn, typename... Args>
        void report (const Fn& callback, Args... args)
        {
            // An unset callback is skipped. The arguments arrive by value, so the callback can
            // still read rows and columns after it has deleted the dialog that held them.
            if (auto copy = callback)
                copy (args...);
        }

        int clampGrid (int value)
        {
            return juce::jlimit (zentrel::model::minGridSize, zentrel::model::maxGridSize, value);
        }
    }

    NewPageDialog::NewPageDialog()
    {
        const auto textColour = Theme::pick (0xff2a2a2a, 0xffffffff);
        const auto valueColour = Theme::pick (0xff0066cc, 0xff4a90e2);

        DialogForm::setUpTitle (titleLabel, getText ("new_page_title"), 20.0f);

        rowsCaption.setText (getText ("new_page_rows"), juce::dontSendNotification);
        columnsCaption.setText (getText ("new_page_columns"), juce::dontSendNotification);
        for (auto* caption : { &rowsCaption, &columnsCaption })
        {
            caption->setFont (juce::Font (16.0f));
            caption->setJustificationType (juce::Justification::centredLeft);
        }

        totalLabel.setFont (juce::Font (16.0f));
        totalLabel.setJustificationType (juce::Justification::centred);

        for (auto* value : { &rowsValue, &columnsValue })
        {
            value->setFont (juce::Font (24.0f, juce::Font::bold));
            value->setJustificationType (juce::Justification::centred);
            value->setColour (juce::Label::textColourId, valueColour);
        }

        for (auto* label : { &rowsCaption, &columnsCaption, &totalLabel })
            label->setColour (juce::Label::textColourId, textColour);

        for (auto* label : { &titleLabel, &rowsCaption, &columnsCaption, &totalLabel, &rowsValue, &columnsValue })
            addAndMakeVisible (label);

        rowsPlus.onClick     = [this] { step (rows, 1); };
        rowsMinus.onClick    = [this] { step (rows, -1); };
        columnsPlus.onClick  = [this] { step (columns, 1); };
        columnsMinus.onClick = [this] { step (columns, -1); };
        for (auto* button : { &rowsPlus, &rowsMinus, &columnsPlus, &columnsMinus })
        {
            button->setLookAndFeel (&stepLookAndFeel);
            addAndMakeVisible (button);
        }

        DialogForm::showButtonPair (*this, okButton, getText ("button_ok"), okLookAndFeel,
                                    cancelButton, getText ("button_cancel"), cancelLookAndFeel);
        okButton.onClick = [this]
        {
            // Set before the report, since the callback may delete the dialog; no member is
            // touched afterwards.
            confirmed = true;
            report (onConfirm, rows, columns);
        };
        cancelButton.onClick = [this]
        {
            confirmed = false;
            report (onCancel);
        };

        // Setting the size calls resized() at once, which places the children. updateTotal() then
        // shows the starting 6 × 6 with its total of 36.
        setSize (400, 280);
        updateTotal();
    }

    NewPageDialog::~NewPageDialog()
    {
        // Detaches the buttons while the look-and-feel members still exist: a button does not own
        // the one it uses.
        for (auto* button : { &rowsPlus, &rowsMinus, &columnsPlus, &columnsMinus, &okButton, &cancelButton })
            button->setLookAndFeel (nullptr);
    }

    void NewPageDialog::setRowsAndColumns (int newRows, int newColumns)
    {
        // Each number is limited on its own: 0 × 12 becomes 1 × 8, total 8. No callback is called.
        rows = clampGrid (newRows);
        columns = clampGrid (newColumns);
        updateTotal();
    }

    void NewPageDialog::step (int& value, int delta)
    {
        // value refers to the rows or columns member itself. At 8, a step of 1 gives 9, which is
        // cut back to 8.
        value = clampGrid (value + delta);
        updateTotal();
    }

    void NewPageDialog::updateTotal()
    {
        rowsValue.setText (juce::String (rows), juce::dontSendNotification);
        columnsValue.setText (juce::String (columns), juce::dontSendNotification);
        totalLabel.setText (getText ("new_page_total") + " " + juce::String (rows * columns), juce::dontSendNotification);

        // A button goes off at the limit it would cross: at 8 × 6 only the rows' plus is disabled.
        rowsPlus.setEnabled (rows < zentrel::model::maxGridSize);
        rowsMinus.setEnabled (rows > zentrel::model::minGridSize);
        columnsPlus.setEnabled (columns < zentrel::model::maxGridSize);
        columnsMinus.setEnabled (columns > zentrel::model::minGridSize);
    }

    void NewPageDialog::paint (juce::Graphics& g)
    {
        DialogForm::paintPanel (g, getLocalBounds());
    }

    void NewPageDialog::resized()
    {
        const int w = getWidth();
        auto area = getLocalBounds().reduced (20);
        // Cuts a strip off the top of area, never more than is left, so a low dialog ends in empty
        // strips rather than overlapping ones.
        auto take = [&area] (int height) { return area.removeFromTop (juce::jmax (0, height)); };

        titleLabel.setBounds (take (40));
        take (15);

        auto layOutLine = [] (juce::Rectangle<int> line, juce::Label& caption, juce::Button& minus,
                              juce::Label& value, juce::Button& plus)
        {
            caption.setBounds (line.removeFromLeft (100));
            line.removeFromLeft (10);
            minus.setBounds (line.removeFromLeft (40));
            line.removeFromLeft (5);
            value.setBounds (line.removeFromLeft (60));
            line.removeFromLeft (5);
            plus.setBounds (line.removeFromLeft (40));
        };

        layOutLine (take (50), rowsCaption, rowsMinus, rowsValue, rowsPlus);
        take (10);
        layOutLine (take (50), columnsCaption, columnsMinus, columnsValue, columnsPlus);
        take (15);
        totalLabel.setBounds (take (30));
        take (10);

        // The buttons get what the lines above leave, up to 40: at height 280 that is 240 - 220 =
        // 20.
        auto buttonLine = take (juce::jmin (40, area.getHeight()));
        // Centres two buttons of 100 with a gap of 10, 210 in all. At width 400 this gives 20 +
        // 150 / 2 = 95, so Cancel starts at 205.
        const int okX = juce::jmax (0, 20 + (w - 40 - 210) / 2);
        okButton.setBounds (okX, buttonLine.getY(), 100, buttonLine.getHeight());
        cancelButton.setBounds (okX + 110, buttonLine.getY(), 100, buttonLine.getHeight());
    }
}

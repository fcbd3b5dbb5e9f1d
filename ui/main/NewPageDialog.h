#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "app/LookAndFeels.h"

#include <functional>

namespace zentrel::ui
{
    // The small panel that asks for a grid of rows × columns (1 to 8 each), for a new page or for
    // resizing one. It only reports the button pressed; its opener closes and deletes it.
    class NewPageDialog : public juce::Component
    {
    public:
        NewPageDialog();
        ~NewPageDialog() override;

        std::function<void (int rows, int columns)> onConfirm;
        std::function<void()> onCancel;

        // Each value limited to 1..8, then shown.
        void setRowsAndColumns (int newRows, int newColumns);
        // Shows rows, columns and their product and enables the +/- buttons within 1..8.
        void updateTotal();

        int getRows() const noexcept     { return rows; }
        int getColumns() const noexcept  { return columns; }
        bool isConfirmed() const noexcept { return confirmed; }

        juce::TextButton& getRowsPlusButton() noexcept      { return rowsPlus; }
        juce::TextButton& getRowsMinusButton() noexcept     { return rowsMinus; }
        juce::TextButton& getColumnsPlusButton() noexcept   { return columnsPlus; }
        juce::TextButton& getColumnsMinusButton() noexcept  { return columnsMinus; }
        juce::TextButton& getOkButton() noexcept            { return okButton; }
        juce::TextButton& getCancelButton() noexcept        { return cancelButton; }
        const juce::Label& getTotalLabel() const noexcept   { return totalLabel; }
        const juce::Label& getRowsValueLabel() const noexcept    { return rowsValue; }
        const juce::Label& getColumnsValueLabel() const noexcept { return columnsValue; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void step (int& value, int delta);

        // Declared before the buttons so that they outlive them.
        zentrel::app::UnifiedButtonLookAndFeel okLookAndFeel { zentrel::app::UnifiedButtonLookAndFeel::primary };
        zentrel::app::UnifiedButtonLookAndFeel cancelLookAndFeel { zentrel::app::UnifiedButtonLookAndFeel::secondary };
        zentrel::app::UnifiedButtonLookAndFeel stepLookAndFeel { zentrel::app::UnifiedButtonLookAndFeel::tertiary };

        juce::Label titleLabel, rowsCaption, columnsCaption, totalLabel, rowsValue, columnsValue;
        juce::TextButton rowsPlus { "+" }, rowsMinus { "-" }, columnsPlus { "+" }, columnsMinus { "-" };
        juce::TextButton okButton, cancelButton;

        int rows = 6;
        int columns = 6;
        bool confirmed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewPageDialog)
    };
}

/*
 * Drives the admin lock and unlock dialogs through their own controls and checks what they report.
 * Each fixture builds its dialog with a callback that stores the answer in the fixture, so a test
 * fills in fields and toggles, clicks a button, lets the posted messages run and then reads the
 * stored answer. Refused input must leave that answer untouched and show an error text instead.
 * The layout tests resize a dialog and compare control positions in dialog coordinates.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "model/PinHash.h"
#include "ui/settings/AdminLockDialogs.h"

#include <array>
#include <optional>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui::settings;

namespace
{
    // Where a control stands in its dialog, whichever part of the dialog holds it.
    juce::Rectangle<int> boundsIn (juce::Component& dialog, juce::Component& control)
    {
        // Converts through every parent in between; getBounds() would be relative to the direct
        // parent only.
        return dialog.getLocalArea (&control, control.getLocalBounds());
    }

    // One answer of the lock dialog, with the flags in the order the callback passes them.
    struct LockResult
    {
        bool confirmed = false;
        juce::String pin;
        std::array<bool, 8> flags {};
    };

    struct AdminLockDialogTest : public ::testing::Test
    {
        // Must come before make(), since the tests compare control texts with English ones.
        void SetUp() override { languageFlag = 0; }

        // A second call destroys the previous dialog, so references from earlier calls must not be
        // used afterwards. The counter and the result are left as they were.
        AdminLockDialog& make (std::array<bool, 8> flags = {})
        {
            dialog = std::make_unique<AdminLockDialog> (flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], flags[6], flags[7],
                [this] (bool confirmed, const juce::String& pin, bool a, bool b, bool c, bool d, bool e, bool f, bool g, bool h)
                {
                    ++calls;
                    // A later answer overwrites an earlier one; the call counter is what reveals a
                    // double report.
                    result = LockResult { confirmed, pin, { a, b, c, d, e, f, g, h } };
                });
            return *dialog;
        }

        std::unique_ptr<AdminLockDialog> dialog;
        int calls = 0;
        // Empty until the callback has run, so tests assert the call count before reading it.
        std::optional<LockResult> result;
    };

    struct UnlockDialogTest : public ::testing::Test
    {
        void SetUp() override { languageFlag = 0; }

        UnlockDialog& make (const juce::String& stored)
        {
            dialog = std::make_unique<UnlockDialog> (stored, [this] (bool ok) { answers.push_back (ok); });
            return *dialog;
        }

        void type (const juce::String& text)
        {
            dialog->pinField.setText (text, false);
        }

        std::unique_ptr<UnlockDialog> dialog;
        // Every answer in order, so a refused PIN shows as no entry and not as false.
        std::vector<bool> answers;
    };
}

TEST_F (AdminLockDialogTest, TogglesStartFromTheFlagsAndPinFieldsEmpty)
{
    auto& d = make ({ true, false, true, false, false, true, false, true });
    const bool expected[8] = { true, false, true, false, false, true, false, true };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (d.toggles[i].getToggleState(), expected[i]) << i;
    EXPECT_TRUE (d.pinField.isEmpty());
    EXPECT_TRUE (d.confirmField.isEmpty());
    EXPECT_EQ (d.toggles[3].getButtonText(), "Lock MQTT/MIDI/OSC Configuration (Settings)");
    EXPECT_EQ (d.getWidth(), 500);
}

TEST_F (AdminLockDialogTest, RulesAreCheckedInOrderAndTheFirstFailureIsShown)
{
    // A toggle of -1 switches none on, and a null error means the input must be accepted.
    struct Case { const char* pin; const char* confirm; int toggle; const char* error; };
    const Case cases[] = {
        { "123", "999", 0, "PIN must be at least 4 digits" },       // length before match
        { "", "", 0, "PIN must be at least 4 digits" },
        { "12345", "1234", 0, "PINs do not match" },
        { "1234", "1234", -1, "Select at least one option to lock" },
        { "1234", "1234", 6, nullptr },                            // scenes alone counts
        { "012345", "012345", 7, nullptr },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pin) + " / " + c.confirm);
        // All cases share one fixture, so the previous case's answer has to be cleared here.
        calls = 0;
        result.reset();
        auto& d = make();
        d.pinField.setText (c.pin, false);
        d.confirmField.setText (c.confirm, false);
        if (c.toggle >= 0)
            d.toggles[c.toggle].setToggleState (true, juce::dontSendNotification);
        d.confirmButton.triggerClick();
        // triggerClick() posts the click, so nothing has happened until messages are pumped.
        zentrel::test::pumpMessages (20);
        if (c.error != nullptr)
        {
            EXPECT_EQ (calls, 0);
            EXPECT_EQ (d.errorLabel.getText(), getText (c.error));
        }
        else
        {
            // An assertion that ends the test here keeps the lines below from reading an empty
            // result.
            ASSERT_EQ (calls, 1);
            EXPECT_TRUE (result->confirmed);
            EXPECT_EQ (result->pin, c.pin);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ (result->flags[(size_t) i], i == c.toggle) << i;
        }
    }
}

TEST_F (AdminLockDialogTest, FieldsTakeOnlySixDigits)
{
    auto& d = make();
    // Inserting at the caret runs the input filter, which setText() bypasses. The letter is
    // dropped, leaving 1234567, which is cut to 123456.
    d.pinField.insertTextAtCaret ("12a34567");
    EXPECT_EQ (d.pinField.getText(), "123456");
    d.pinField.clear();
    d.pinField.insertTextAtCaret ("12");
    d.confirmField.insertTextAtCaret ("12");
    // With matching PINs and one option chosen, the length of two digits is the one rule left to
    // refuse the input.
    d.toggles[0].setToggleState (true, juce::dontSendNotification);
    d.confirmButton.triggerClick();
    zentrel::test::pumpMessages (20);
    EXPECT_EQ (calls, 0);
}

TEST_F (AdminLockDialogTest, CancelReportsFalseWithNothingChosen)
{
    // Everything is switched on and a PIN entered, so the empty answer proves that cancelling
    // discards them.
    auto& d = make ({ true, true, true, true, true, true, true, true });
    d.pinField.setText ("1234", false);
    d.cancelButton.triggerClick();
    zentrel::test::pumpMessages (20);
    ASSERT_EQ (calls, 1);
    EXPECT_FALSE (result->confirmed);
    EXPECT_TRUE (result->pin.isEmpty());
    for (bool f : result->flags)
        EXPECT_FALSE (f);
}

TEST_F (AdminLockDialogTest, LayoutAtTheOwnersSize)
{
    auto& d = make();
    // At width 400 a field of 150 starts at (400 - 150) / 2 = 125. The two buttons with their gap
    // take 210, so they start at 95 and 205, and end at 490, 20 above the bottom.
    d.setSize (400, 510);
    EXPECT_EQ (boundsIn (d, d.title), juce::Rectangle<int> (20, 20, 360, 40));
    EXPECT_EQ (boundsIn (d, d.pinField), juce::Rectangle<int> (125, 95, 150, 30));
    EXPECT_EQ (boundsIn (d, d.confirmField), juce::Rectangle<int> (125, 160, 150, 30));
    EXPECT_EQ (boundsIn (d, d.toggles[7]), juce::Rectangle<int> (20, 205 + 25 * 7, 360, 25));
    EXPECT_EQ (boundsIn (d, d.errorLabel), juce::Rectangle<int> (20, 415, 360, 20));
    EXPECT_EQ (boundsIn (d, d.confirmButton), juce::Rectangle<int> (95, 455, 100, 35));
    EXPECT_EQ (boundsIn (d, d.cancelButton), juce::Rectangle<int> (205, 455, 100, 35));
}

//==============================================================================
TEST_F (UnlockDialogTest, WrongPinsAreRefusedAsOftenAsTypedThenTheRightOneUnlocks)
{
    auto& d = make (zentrel::model::pin::hash ("0123"));
    // The leading zero counts: 123 has the same numeric value but is refused. The others cover a
    // wrong last digit, an extra digit and no entry.
    for (const char* wrong : { "123", "1234", "0124", "01234", "" })
    {
        type (wrong);
        d.unlockButton.triggerClick();
        zentrel::test::pumpMessages (10);
        EXPECT_EQ (d.errorLabel.getText(), getText ("Incorrect PIN")) << wrong;
        EXPECT_TRUE (d.pinField.isEmpty()) << wrong;
    }
    EXPECT_TRUE (answers.empty());
    type ("0123");
    // Calling the handler directly needs no message pumping, unlike a triggered click.
    d.pinField.onReturnKey();   // the return key works as "Unlock"
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_TRUE (answers[0]);
}

TEST_F (UnlockDialogTest, ALockWithoutPinOpensWithTheEmptyEntryOnly)
{
    EXPECT_TRUE (UnlockDialog::matchesStoredPin ("", ""));
    EXPECT_FALSE (UnlockDialog::matchesStoredPin ("1234", ""));
    const auto stored = zentrel::model::pin::hash ("4711");
    EXPECT_TRUE (UnlockDialog::matchesStoredPin ("4711", stored));
    EXPECT_FALSE (UnlockDialog::matchesStoredPin ("", stored));
    // A PIN found in the clear is not compared as text.
    EXPECT_FALSE (UnlockDialog::matchesStoredPin ("4711", "4711"));
}

TEST_F (UnlockDialogTest, CancelReportsFalse)
{
    auto& d = make (zentrel::model::pin::hash ("1234"));
    d.cancelButton.triggerClick();
    zentrel::test::pumpMessages (20);
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_FALSE (answers[0]);
}

TEST_F (UnlockDialogTest, LayoutAtTheOwnersSize)
{
    auto& d = make ({});
    // The error label ends at 170 and the buttons start at 220, ending 20 above the bottom edge.
    d.setSize (400, 280);
    EXPECT_EQ (boundsIn (d, d.title), juce::Rectangle<int> (20, 20, 360, 40));
    EXPECT_EQ (boundsIn (d, d.pinLabel), juce::Rectangle<int> (125, 80, 150, 20));
    EXPECT_EQ (boundsIn (d, d.pinField), juce::Rectangle<int> (125, 105, 150, 30));
    EXPECT_EQ (boundsIn (d, d.errorLabel), juce::Rectangle<int> (20, 150, 360, 20));
    EXPECT_EQ (boundsIn (d, d.unlockButton), juce::Rectangle<int> (95, 220, 100, 40));
    EXPECT_EQ (boundsIn (d, d.cancelButton), juce::Rectangle<int> (205, 220, 100, 40));
}

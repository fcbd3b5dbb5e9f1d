/*
 * Builds two PIN forms, one that sets a lock and one that opens it. Their constructors fill the
 * controls, put the title and the buttons on the dialog itself and the fields in a scrolling body,
 * and ask for the focus a moment later. The buttons lead to validateAndSave() or tryUnlock(),
 * which either write the problem to the error label and leave the dialog as it is, or pass the
 * outcome to onResult. The layout cuts the buttons' strip off first, sized from the default
 * height, and gives the fields the rest.
 */
#include "ui/settings/AdminLockDialogs.h"

#include "app/DialogForm.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "model/PinHash.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        // The constructors run before the dialog is on screen, and a component can take the
        // keyboard focus only while it is showing; hence the wait, and the isShowing() test after
        // it.
        constexpr int focusDelayMs = 100;

        // Takes text that is already translated. The owner becomes the parent only: the label
        // stays a member of the dialog. The colour is stored as it is now, so a later change of
        // theme does not reach a label already set up.
        void setUpLabel (juce::Component& owner, juce::Label& label, const juce::String& text, juce::Font font,
                         juce::Justification justification = juce::Justification::centredLeft)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (font);
            label.setJustificationType (justification);
            label.setColour (juce::Label::textColourId, Theme::text());
            owner.addAndMakeVisible (label);
        }

        void setUpErrorLabel (juce::Component& owner, juce::Label& label)
        {
            DialogForm::setUpErrorLine (label, juce::Justification::centred);
            owner.addAndMakeVisible (label);
        }

        void setUpPinField (juce::Component& owner, juce::TextEditor& field)
        {
            field.setMultiLine (false);
            // The field itself refuses a seventh character and anything but digits, which is why
            // validateAndSave() tests the lower limit alone.
            field.setInputRestrictions (6, "0123456789");
            field.setPasswordCharacter ((juce::juce_wchar) 0x2022);
            field.setColour (juce::TextEditor::backgroundColourId, Theme::panelBackground());
            field.setColour (juce::TextEditor::textColourId, Theme::text());
            field.setColour (juce::TextEditor::outlineColourId, Theme::border());
            owner.addAndMakeVisible (field);
        }

        // The bottom strip: as high as the fields leave room for at the dialog's full size, at
        // most 50; its top 10 empty, two 100-wide buttons centred. A smaller dialog keeps the
        // strip so and scrolls the fields.
        juce::Rectangle<int> placeButtons (juce::Rectangle<int> area, int roomAtFullSize, int fieldsHeight,
                                           juce::Button& first, juce::Button& second)
        {
            // The set-up dialog has room for 420 and fields of 375, which gives a strip of 45: 10
            // empty and 35 for the buttons. The unlock dialog has 180 and 110; the 70 left are cut
            // to 50. Fields taller than the room would leave a strip of height 0, not a negative
            // one.
            auto strip = area.removeFromBottom (juce::jlimit (0, 50, roomAtFullSize - fieldsHeight));
            strip.removeFromTop (juce::jmin (10, strip.getHeight()));
            DialogForm::placeButtonsCentred (strip, first, second, 100, 10);
            return area;
        }

        juce::Rectangle<int> centred (juce::Rectangle<int> strip, int width)
        {
            // A strip 360 wide and a width of 150 leave 105 free on either side. In a strip
            // narrower than the width the control shrinks to the strip.
            return strip.withSizeKeepingCentre (juce::jmin (width, strip.getWidth()), strip.getHeight());
        }
    }

    //==============================================================================
    AdminLockDialog::AdminLockDialog (bool lockSettings, bool lockPageManagement, bool lockSlotEditing, bool lockProtocols,
                                      bool lockSlotMessages, bool lockColorPicker, bool lockScenes, bool lockMainVolume,
                                      Result resultCallback)
        : onResult (std::move (resultCallback))
    {
        DialogForm::setUpTitle (title, getText ("Admin Lock Configuration"), 18.0f);
        addAndMakeVisible (title);
        // Whatever has body.content() as its parent scrolls in a small dialog; the title and the
        // buttons are children of the dialog and stay in place.
        setUpLabel (body.content(), pinLabel, getText ("PIN (4-6 digits):"), juce::Font (14.0f), juce::Justification::centred);
        setUpPinField (body.content(), pinField);
        setUpLabel (body.content(), confirmLabel, getText ("Confirm PIN:"), juce::Font (14.0f), juce::Justification::centred);
        setUpPinField (body.content(), confirmField);

        const char* keys[8] = { "Lock Settings Dialog", "Lock Page Management", "Lock Slot Editing",
                                "Lock MQTT/MIDI/OSC Configuration (Settings)", "Lock MQTT/MIDI/OSC Configuration (Slot Button)",
                                "Lock Color Picker", "Lock Scene Management", "Lock Main Volume" };
        // The position ties everything together: keys[i], states[i] and toggles[i] are one option,
        // and validateAndSave() hands the toggles back by the same index. A new or moved option
        // has to change in all of these places and in Result.
        const bool states[8] = { lockSettings, lockPageManagement, lockSlotEditing, lockProtocols,
                                 lockSlotMessages, lockColorPicker, lockScenes, lockMainVolume };
        for (int i = 0; i < 8; ++i)
        {
            toggles[i].setButtonText (getText (keys[i]));
            toggles[i].setColour (juce::ToggleButton::textColourId, Theme::text());
            toggles[i].setColour (juce::ToggleButton::tickColourId, Theme::accent());
            // The box outline: the inherited look draws it in a colour meant for dark panels.
            toggles[i].setColour (juce::ToggleButton::tickDisabledColourId, Theme::pick (0xffaaaaaa, 0xff666666));
            toggles[i].setToggleState (states[i], juce::dontSendNotification);
            body.content().addAndMakeVisible (toggles[i]);
        }

        setUpErrorLabel (body.content(), errorLabel);
        DialogForm::showButtonPair (*this, confirmButton, getText ("Enable Lock"), primaryLook, cancelButton, getText ("cancel"), secondaryLook);
        confirmButton.onClick = [this] { validateAndSave(); };
        cancelButton.onClick = [this]
        {
            // On cancel the flags are all false whatever the toggles show, so the receiver has to
            // look at the first argument before it uses the rest.
            if (onResult)
                onResult (false, {}, false, false, false, false, false, false, false, false);
        };

        setSize (500, 510);
        focusTask.run (focusDelayMs, [this]
        {
            if (pinField.isShowing())
                pinField.grabKeyboardFocus();
        });
    }

    AdminLockDialog::~AdminLockDialog()
    {
        // The looks are declared after the buttons and so are destroyed before them. JUCE expects
        // that no component still uses a look when it goes, so the buttons let go of theirs here.
        confirmButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    // Tests the rules in a fixed order and shows only the first that fails: "123" against "124" is
    // reported as too short, "1234" against "1243" as not matching, and the toggles are looked at
    // only when the PIN is in order.
    void AdminLockDialog::validateAndSave()
    {
        const auto pin = pinField.getText();
        juce::String problem;
        if (pin.length() < 4)
            problem = getText ("PIN must be at least 4 digits");
        else if (pin != confirmField.getText())
            problem = getText ("PINs do not match");
        else if (std::none_of (std::begin (toggles), std::end (toggles), [] (const juce::ToggleButton& t) { return t.getToggleState(); }))
            problem = getText ("Select at least one option to lock");

        if (problem.isNotEmpty())
        {
            errorLabel.setText (problem, juce::dontSendNotification);
            return;
        }
        // The PIN goes out as plain digits; hashing it for the settings is left to the receiver.
        if (onResult)
            onResult (true, pin, toggles[0].getToggleState(), toggles[1].getToggleState(), toggles[2].getToggleState(),
                      toggles[3].getToggleState(), toggles[4].getToggleState(), toggles[5].getToggleState(),
                      toggles[6].getToggleState(), toggles[7].getToggleState());
    }

    void AdminLockDialog::paint (juce::Graphics& g)
    {
        DialogForm::paintPanel (g, getLocalBounds());
    }

    void AdminLockDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        title.setBounds (area.removeFromTop (40));
        area.removeFromTop (10);
        // Adds up the steps below, from the PIN label to the error line (365), and 10 spare: 375.
        // A changed height or gap below has to change here too, or the strip and the scrolling
        // body work with a wrong height.
        constexpr int fieldsHeight = 20 + 5 + 30 + 10 + 20 + 5 + 30 + 15 + 8 * 25 + 10 + 20 + 10;
        // The strip goes first; the body then takes the rest and returns the area in which its
        // content is laid out.
        area = body.place (placeButtons (area, defaultHeight - 20 - 40 - 10 - 20, fieldsHeight, confirmButton, cancelButton));

        // Takes the next slice from the top, drops the gap after it and returns the middle 150. It
        // uses up `area`, so the order of the calls is the order on screen.
        auto column = [&area] (int height, int gapAfter)
        {
            auto strip = area.removeFromTop (height);
            area.removeFromTop (gapAfter);
            return centred (strip, 150);
        };
        pinLabel.setBounds (column (20, 5));
        pinField.setBounds (column (30, 10));
        confirmLabel.setBounds (column (20, 5));
        confirmField.setBounds (column (30, 15));

        for (auto& toggle : toggles)
            toggle.setBounds (area.removeFromTop (25));
        area.removeFromTop (10);
        errorLabel.setBounds (area.removeFromTop (20));
    }

    //==============================================================================
    UnlockDialog::UnlockDialog (const juce::String& stored, std::function<void (bool)> resultCallback)
        : onResult (std::move (resultCallback)), storedPin (stored)
    {
        DialogForm::setUpTitle (title, getText ("Admin Lock - Enter PIN"), 18.0f);
        addAndMakeVisible (title);
        setUpLabel (body.content(), pinLabel, getText ("PIN:"), juce::Font (14.0f), juce::Justification::centred);
        setUpPinField (body.content(), pinField);
        // The return key and the button take the same path, so a wrong PIN is answered alike for
        // both.
        pinField.onReturnKey = [this] { tryUnlock(); };
        setUpErrorLabel (body.content(), errorLabel);
        DialogForm::showButtonPair (*this, unlockButton, getText ("Unlock"), primaryLook, cancelButton, getText ("cancel"), secondaryLook);
        unlockButton.onClick = [this] { tryUnlock(); };
        cancelButton.onClick = [this]
        {
            if (onResult)
                onResult (false);
        };

        setSize (400, 240);
        focusTask.run (focusDelayMs, [this]
        {
            if (pinField.isShowing())
                pinField.grabKeyboardFocus();
        });
    }

    UnlockDialog::~UnlockDialog()
    {
        unlockButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

    bool UnlockDialog::matchesStoredPin (const juce::String& typed, const juce::String& stored)
    {
        // A lock switched on without a PIN (a hand-edited file) opens with the empty entry.
        if (stored.isEmpty())
            return typed.isEmpty();
        // The stored form is salted and hashed, so comparing the two strings directly would not
        // match; the typed PIN comes first.
        return zentrel::model::pin::verify (typed, stored);
    }

    void UnlockDialog::tryUnlock()
    {
        if (! matchesStoredPin (pinField.getText(), storedPin))
        {
            errorLabel.setText (getText ("Incorrect PIN"), juce::dontSendNotification);
            pinField.clear();
            pinField.repaint();
            // A click on the button may have taken the focus from the field, so it is fetched back
            // for the next try. The test covers a call made while the dialog is not on screen.
            if (pinField.isShowing())
                pinField.grabKeyboardFocus();
            return;
        }
        if (onResult)
            onResult (true);
    }

    void UnlockDialog::paint (juce::Graphics& g)
    {
        DialogForm::paintPanel (g, getLocalBounds());
    }

    void UnlockDialog::resized()
    {
        auto area = getLocalBounds().reduced (20);
        title.setBounds (area.removeFromTop (40));
        area.removeFromTop (20);
        // The steps below come to 90, with 20 spare under the error line: 110.
        constexpr int fieldsHeight = 20 + 5 + 30 + 15 + 20 + 20;
        area = body.place (placeButtons (area, defaultHeight - 20 - 40 - 20 - 20, fieldsHeight, unlockButton, cancelButton));
        pinLabel.setBounds (centred (area.removeFromTop (20), 150));
        area.removeFromTop (5);
        pinField.setBounds (centred (area.removeFromTop (30), 150));
        area.removeFromTop (15);
        errorLabel.setBounds (area.removeFromTop (20));
    }
}

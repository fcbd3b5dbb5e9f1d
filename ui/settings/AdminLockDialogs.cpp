#include "ui/settings/AdminLockDialogs.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "model/PinHash.h"

namespace zentrel::ui::settings
{
    using namespace zentrel::app;
    using namespace zentrel::model;

    namespace
    {
        constexpr int focusDelayMs = 100;

        void paintPanel (juce::Component& c, juce::Graphics& g)
        {
            auto bounds = c.getLocalBounds().toFloat();
            g.setColour (Theme::panelBackground());
            g.fillRoundedRectangle (bounds, 10.0f);
            g.setColour (Theme::border());
            g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);
        }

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
            label.setFont (juce::Font (12.0f));
            label.setJustificationType (juce::Justification::centred);
            label.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
            owner.addAndMakeVisible (label);
        }

        void setUpPinField (juce::Component& owner, juce::TextEditor& field)
        {
            field.setMultiLine (false);
            field.setInputRestrictions (6, "0123456789");
            field.setPasswordCharacter ((juce::juce_wchar) 0x2022);
            field.setColour (juce::TextEditor::backgroundColourId, Theme::panelBackground());
            field.setColour (juce::TextEditor::textColourId, Theme::text());
            field.setColour (juce::TextEditor::outlineColourId, Theme::border());
            owner.addAndMakeVisible (field);
        }

        void setUpButton (juce::Component& owner, juce::TextButton& button, const juce::String& text, juce::LookAndFeel& look)
        {
            button.setButtonText (text);
            button.setLookAndFeel (&look);
            owner.addAndMakeVisible (button);
        }

        // The bottom strip of at most 50: its top 10 empty, two 100-wide buttons centred.
        void placeButtons (juce::Rectangle<int> area, int innerLeft, int innerWidth, juce::Button& first, juce::Button& second)
        {
            auto strip = area.removeFromBottom (juce::jmin (50, area.getHeight()));
            strip.removeFromTop (juce::jmin (10, strip.getHeight()));
            const int x = innerLeft + (innerWidth - 210) / 2;
            first.setBounds (x, strip.getY(), 100, strip.getHeight());
            second.setBounds (x + 110, strip.getY(), 100, strip.getHeight());
        }

        juce::Rectangle<int> centred (juce::Rectangle<int> strip, int width)
        {
            return strip.withSizeKeepingCentre (juce::jmin (width, strip.getWidth()), strip.getHeight());
        }
    }

    //==============================================================================
    AdminLockDialog::AdminLockDialog (bool lockSettings, bool lockPageManagement, bool lockSlotEditing, bool lockProtocols,
                                      bool lockSlotMessages, bool lockColorPicker, bool lockScenes, bool lockMainVolume,
                                      Result resultCallback)
        : onResult (std::move (resultCallback))
    {
        setUpLabel (*this, title, getText ("Admin Lock Configuration"), juce::Font (18.0f, juce::Font::bold), juce::Justification::centred);
        setUpLabel (*this, pinLabel, getText ("PIN (4-6 digits):"), juce::Font (14.0f), juce::Justification::centred);
        setUpPinField (*this, pinField);
        setUpLabel (*this, confirmLabel, getText ("Confirm PIN:"), juce::Font (14.0f), juce::Justification::centred);
        setUpPinField (*this, confirmField);

        const char* keys[8] = { "Lock Settings Dialog", "Lock Page Management", "Lock Slot Editing",
                                "Lock MQTT/MIDI/OSC Configuration (Settings)", "Lock MQTT/MIDI/OSC Configuration (Slot Button)",
                                "Lock Color Picker", "Lock Scene Management", "Lock Main Volume" };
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
            addAndMakeVisible (toggles[i]);
        }

        setUpErrorLabel (*this, errorLabel);
        setUpButton (*this, confirmButton, getText ("Enable Lock"), primaryLook);
        confirmButton.onClick = [this] { validateAndSave(); };
        setUpButton (*this, cancelButton, getText ("cancel"), secondaryLook);
        cancelButton.onClick = [this]
        {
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
        confirmButton.setLookAndFeel (nullptr);
        cancelButton.setLookAndFeel (nullptr);
    }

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
        if (onResult)
            onResult (true, pin, toggles[0].getToggleState(), toggles[1].getToggleState(), toggles[2].getToggleState(),
                      toggles[3].getToggleState(), toggles[4].getToggleState(), toggles[5].getToggleState(),
                      toggles[6].getToggleState(), toggles[7].getToggleState());
    }

    void AdminLockDialog::paint (juce::Graphics& g)
    {
        paintPanel (*this, g);
    }

    void AdminLockDialog::resized()
    {
        const auto inner = getLocalBounds().reduced (20);
        auto area = inner;
        title.setBounds (area.removeFromTop (40));
        area.removeFromTop (10);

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
        area.removeFromTop (10);
        placeButtons (area, inner.getX(), inner.getWidth(), confirmButton, cancelButton);
    }

    //==============================================================================
    UnlockDialog::UnlockDialog (const juce::String& stored, std::function<void (bool)> resultCallback)
        : onResult (std::move (resultCallback)), storedPin (stored)
    {
        setUpLabel (*this, title, getText ("Admin Lock - Enter PIN"), juce::Font (18.0f, juce::Font::bold), juce::Justification::centred);
        setUpLabel (*this, pinLabel, getText ("PIN:"), juce::Font (14.0f), juce::Justification::centred);
        setUpPinField (*this, pinField);
        pinField.onReturnKey = [this] { tryUnlock(); };
        setUpErrorLabel (*this, errorLabel);
        setUpButton (*this, unlockButton, getText ("Unlock"), primaryLook);
        unlockButton.onClick = [this] { tryUnlock(); };
        setUpButton (*this, cancelButton, getText ("cancel"), secondaryLook);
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
        return zentrel::model::pin::verify (typed, stored);
    }

    void UnlockDialog::tryUnlock()
    {
        if (! matchesStoredPin (pinField.getText(), storedPin))
        {
            errorLabel.setText (getText ("Incorrect PIN"), juce::dontSendNotification);
            pinField.clear();
            pinField.repaint();
            if (pinField.isShowing())
                pinField.grabKeyboardFocus();
            return;
        }
        if (onResult)
            onResult (true);
    }

    void UnlockDialog::paint (juce::Graphics& g)
    {
        paintPanel (*this, g);
    }

    void UnlockDialog::resized()
    {
        const auto inner = getLocalBounds().reduced (20);
        auto area = inner;
        title.setBounds (area.removeFromTop (40));
        area.removeFromTop (20);
        pinLabel.setBounds (centred (area.removeFromTop (20), 150));
        area.removeFromTop (5);
        pinField.setBounds (centred (area.removeFromTop (30), 150));
        area.removeFromTop (15);
        errorLabel.setBounds (area.removeFromTop (20));
        area.removeFromTop (20);
        placeButtons (area, inner.getX(), inner.getWidth(), unlockButton, cancelButton);
    }
}

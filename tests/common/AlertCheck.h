#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::test
{
    // The colours of an alert the program puts up, and of its button.
    struct AlertColours
    {
        juce::Colour panel, text, border, button, buttonText;
    };

    // Checks the modal alert on the screen: its title, its colours, its one button and that the
    // Return key presses that button. Returns the button, or null (the failures say why).
    inline juce::TextButton* checkModalAlert (const juce::String& title, const AlertColours& colours)
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        EXPECT_NE (alert, nullptr) << "no alert is up";
        if (alert == nullptr)
            return nullptr;
        EXPECT_EQ (alert->getName(), title);
        EXPECT_EQ (alert->findColour (juce::AlertWindow::backgroundColourId), colours.panel);
        EXPECT_EQ (alert->findColour (juce::AlertWindow::textColourId), colours.text);
        EXPECT_EQ (alert->findColour (juce::AlertWindow::outlineColourId), colours.border);
        EXPECT_EQ (alert->getNumButtons(), 1);

        juce::TextButton* button = nullptr;
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                button = b;
        EXPECT_NE (button, nullptr) << "the alert has no button";
        if (button == nullptr)
            return nullptr;
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), colours.button);
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), colours.buttonText);
        EXPECT_TRUE (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
        return button;
    }
}

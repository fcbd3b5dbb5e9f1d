/*
 * Checks the confirmation dialogs and small widgets without a visible window: texts and bounds are
 * read straight from the components, while their looks are checked by painting into an image and
 * comparing single pixels. Theme and language are global flags, so tests that depend on a
 * particular value hold a guard that puts the old values back. Button clicks and the lamp's timing
 * go through the JUCE message loop, so those tests pump messages before they look at the result.
 */
#include <gtest/gtest.h>
#include "TestSupport.h"
#include "app/ConfirmDialogs.h"
#include "app/SmallWidgets.h"
#include "app/Texts.h"
#include "app/Theme.h"

using namespace zentrel::app;

namespace
{
    // The member initialisers read the flags before the constructor body overwrites them, so the
    // old pair is kept. The destructor restores it however the scope is left, and a guard declared
    // inside a loop lasts for one iteration.
    struct FlagsGuard
    {
        int savedTheme = lightThemeFlag, savedLanguage = languageFlag;
        FlagsGuard (int light, int language) { lightThemeFlag = light; languageFlag = language; }
        ~FlagsGuard() { lightThemeFlag = savedTheme; languageFlag = savedLanguage; }
    };

    juce::Image paintOf (juce::Component& component)
    {
        // The image starts fully transparent, so a pixel the component leaves unpainted reads back
        // with alpha 0. The component must have its size before this call, because the image takes
        // its dimensions from it.
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    bool same (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        // Each channel is compared on its own, alpha included, since blended or translucent
        // colours may come back slightly off after rounding.
        return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
            && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
    }

    // Clicks the way the framework delivers a click: asynchronously, through the message loop.
    void click (juce::Button& button)
    {
        // triggerClick only posts the click. The callback runs while messages are pumped, so
        // without the pump a test would read its counters too early.
        button.triggerClick();
        zentrel::test::pumpMessages (30);
    }
}

TEST (ConfirmDialog, ShortFormUsesOkAndCancelInTheCurrentLanguage)
{
    struct Case { int language; const char* yes; const char* no; };
    for (auto c : { Case { 0, "OK", "Cancel" }, Case { 1, "OK", "Avbryt" } })
    {
        FlagsGuard flags (0, c.language);
        ConfirmDialog dialog ("Delete Page", "Sure?");
        EXPECT_EQ (dialog.getYesButton().getButtonText(), c.yes);
        EXPECT_EQ (dialog.getNoButton().getButtonText(), c.no);
        EXPECT_TRUE (dialog.getYesButton().isVisible() && dialog.getNoButton().isVisible());
    }

    FlagsGuard flags (0, 1);
    UnsavedChangesDialog unsaved ("t", "m");
    EXPECT_EQ (unsaved.getSaveButton().getButtonText(), "Spara");
    EXPECT_EQ (unsaved.getDontSaveButton().getButtonText(), "Spara inte");
    EXPECT_EQ (unsaved.getCancelButton().getButtonText(), "Avbryt");
}

TEST (ConfirmDialog, ButtonsAreCentredInTheRow)
{
    ConfirmDialog confirm ("t", "m", "Yes", "No");
    EXPECT_EQ (confirm.getWidth(), 400);
    EXPECT_EQ (confirm.getHeight(), 180);
    // Two buttons of 100 and a gap of 10 take 210, so the first starts at (400 - 210) / 2 = 95 and
    // the second at 95 + 100 + 10 = 205.
    EXPECT_EQ (confirm.getYesButton().getBounds(), juce::Rectangle<int> (95, 130, 100, 40));
    EXPECT_EQ (confirm.getNoButton().getBounds(), juce::Rectangle<int> (205, 130, 100, 40));

    UnsavedChangesDialog unsaved ("t", "m");
    EXPECT_EQ (unsaved.getWidth(), 500);
    // Three buttons of 120 and two gaps of 10 take 380, so the row starts at (500 - 380) / 2 = 60
    // and each next button lies 130 further on.
    EXPECT_EQ (unsaved.getSaveButton().getBounds(), juce::Rectangle<int> (60, 130, 120, 40));
    EXPECT_EQ (unsaved.getDontSaveButton().getBounds(), juce::Rectangle<int> (190, 130, 120, 40));
    EXPECT_EQ (unsaved.getCancelButton().getBounds(), juce::Rectangle<int> (320, 130, 120, 40));

    // Narrower than its buttons: nothing leaves the row or gets a negative size.
    confirm.setSize (150, 100);
    for (auto* b : { &confirm.getYesButton(), &confirm.getNoButton() })
    {
        // A margin of 40 on both sides of a width of 150 leaves x from 40 to 110, only 70 for a
        // row that wants 210.
        EXPECT_GE (b->getX(), 40);
        EXPECT_LE (b->getRight(), 110);
        EXPECT_GE (b->getWidth(), 0);
    }
}

TEST (ConfirmDialog, CallbacksReportAndTheOwnerMayDeleteTheDialogInside)
{
    juce::Component owner;
    owner.setSize (800, 600);

    // No callback set: nothing happens and the dialog stays.
    auto* dialog = new ConfirmDialog ("t", "m");
    // A JUCE parent does not own a child added by pointer, so deleting the dialog stays the job of
    // the callback below.
    owner.addAndMakeVisible (dialog);
    click (dialog->getYesButton());
    click (dialog->getNoButton());
    EXPECT_EQ (dialog->getParentComponent(), &owner);

    // The usual owner: removes and deletes the dialog in the callback, then uses its own captures.
    int yes = 0, no = 0;
    juce::String captured ("still alive");
    juce::String seen;
    // The pointer and the string are captured by value and live inside the closure. Reading the
    // string after the delete works only if the closure being run is not destroyed together with
    // the dialog.
    dialog->onYes = [&, dialog, captured]
    {
        owner.removeChildComponent (dialog);
        delete dialog;
        seen = captured;   // the closure outlives the dialog that held it
        ++yes;
    };
    dialog->onNo = [&] { ++no; };
    click (dialog->getYesButton());
    EXPECT_EQ (yes, 1);
    EXPECT_EQ (no, 0);
    EXPECT_EQ (seen, "still alive");
    EXPECT_EQ (owner.getNumChildComponents(), 0);

    auto* unsaved = new UnsavedChangesDialog ("t", "m");
    owner.addAndMakeVisible (unsaved);
    std::vector<juce::String> order;
    unsaved->onSave = [&] { order.push_back ("save"); };
    unsaved->onCancel = [&] { order.push_back ("cancel"); };
    // A component leaves its parent when it is destroyed, so no removeChildComponent is needed
    // here. This button has to be clicked last, because the pointer dangles afterwards.
    unsaved->onDontSave = [&, unsaved] { order.push_back ("dont"); delete unsaved; };
    click (unsaved->getSaveButton());
    click (unsaved->getCancelButton());
    click (unsaved->getDontSaveButton());
    EXPECT_EQ (order, (std::vector<juce::String> { "save", "cancel", "dont" }));
    EXPECT_EQ (owner.getNumChildComponents(), 0);
}

TEST (ConfirmDialog, PaintsThemeColoursAndWrapsLongMessages)
{
    struct Case { int light; juce::uint32 panel, border; };
    for (auto c : { Case { 1, 0xffffffff, 0xffd0d0d0 }, Case { 0, 0xff2d2d2d, 0xff444444 } })
    {
        FlagsGuard flags (c.light, 0);
        ConfirmDialog dialog ("Clear Slot", "Are you sure you want to clear this slot? This will reset it to empty. "
                                            "It will lose its file, its title, its colour and every message attached to it.");
        const auto image = paintOf (dialog);
        const juce::Colour panel (c.panel);

        // x = 20 lies left of the message area scanned below, so this is bare panel.
        EXPECT_TRUE (same (image.getPixelAt (20, 100), panel)) << "light " << c.light;
        EXPECT_TRUE (same (image.getPixelAt (0, 90), juce::Colour (c.border))) << "light " << c.light;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";

        // The message wraps at the right margin: text in the message lines, none right of x = 360.
        int inside = 0, outside = 0;
        // Rows 62 to 127 end just above the buttons, which start at y = 130. The tolerance of 24
        // keeps shades close to the panel from counting as text.
        for (int y = 62; y < 128; ++y)
        {
            for (int x = 40; x < 360; ++x)
                inside += same (image.getPixelAt (x, y), panel, 24) ? 0 : 1;
            // The scan ends before the last columns so that the border on the right edge is not
            // counted.
            for (int x = 362; x < 396; ++x)
                outside += same (image.getPixelAt (x, y), panel, 24) ? 0 : 1;
        }
        EXPECT_GT (inside, 100);
        EXPECT_EQ (outside, 0);
    }
}

TEST (IndicatorLabel, FlashLightsAndASecondFlashStartsThePeriodAgain)
{
    IndicatorLabel label ("OSC");
    EXPECT_FALSE (label.isLit());

    label.flash();
    EXPECT_TRUE (label.isLit());

    // 100 ms later, flash again: the first period would end at 150 ms, the new one ends at
    // 250 ms. At about 200 ms the lamp must still be lit.
    zentrel::test::pumpMessages (100);
    label.flash();
    zentrel::test::pumpMessages (100);
    EXPECT_TRUE (label.isLit());

    // A timer may fire late on a busy machine, so this polls with a generous limit instead of
    // checking at one fixed moment.
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return ! label.isLit(); }, 3000));
}

TEST (IndicatorLabel, PaintsLitStateAndReportsPresses)
{
    FlagsGuard flags (0, 0);
    IndicatorLabel label ("MQTT");
    label.setSize (60, 24);

    EXPECT_TRUE (same (paintOf (label).getPixelAt (4, 12), juce::Colour (0xff2d2d2d)));
    label.flash();
    // 0x4c / 255 is about 0.3, so the lit pixel moves 30 percent of the way from the dark panel to
    // the blue: red 45 to 74 gives about 54, blue 45 to 226 about 99. No messages are pumped after
    // flash, so the period cannot end before the paint.
    EXPECT_TRUE (same (paintOf (label).getPixelAt (4, 12), juce::Colour (0xff2d2d2d).interpolatedWith (juce::Colour (0xff4a90e2), 0x4c / 255.0f)));

    // No handler: a press does nothing. With one: each press calls it.
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &label, &label, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    label.mouseDown (event);
    int presses = 0;
    label.onClick = [&] { ++presses; };
    label.mouseDown (event);
    label.mouseDown (event);
    EXPECT_EQ (presses, 2);
}

TEST (SmallWidgets, DividerAndHamburgerDrawing)
{
    FlagsGuard flags (1, 0);

    VerticalDivider divider;
    EXPECT_EQ (divider.getWidth(), 1);
    EXPECT_EQ (divider.getHeight(), 40);
    // Nothing lies behind the divider in the image, so its alpha of 0x80 survives in the pixel and
    // is compared too.
    EXPECT_TRUE (same (paintOf (divider).getPixelAt (0, 20), juce::Colour (0x80d0d0d0)));

    HamburgerButton button;
    EXPECT_TRUE (button.getButtonText().isEmpty());
    // A dark base leaves room for two brighter steps; white could not get any brighter.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff404040));
    const auto resting = button.getFillColour (false, false);
    const auto hovered = button.getFillColour (true, false);
    const auto pressed = button.getFillColour (true, true);
    EXPECT_LT (resting.getPerceivedBrightness(), hovered.getPerceivedBrightness());
    EXPECT_LT (hovered.getPerceivedBrightness(), pressed.getPerceivedBrightness());

    button.setSize (44, 40);
    const auto image = paintOf (button);
    // x = 6 is outside the columns searched for the glyph, so the plain fill shows.
    EXPECT_TRUE (same (image.getPixelAt (6, 20), resting));

    // The glyph is drawn in the theme's text colour somewhere in the middle.
    int glyphPixels = 0;
    // Only a count of matching pixels is required, so the glyph's exact shape and place may
    // change. The wide tolerance also accepts softened edge pixels.
    for (int y = 5; y < 35; ++y)
        for (int x = 10; x < 34; ++x)
            glyphPixels += same (image.getPixelAt (x, y), juce::Colour (0xff2a2a2a), 40) ? 1 : 0;
    EXPECT_GT (glyphPixels, 10);
}

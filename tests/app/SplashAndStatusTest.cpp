#include <gtest/gtest.h>
#include "MainComponentAccess.h"
#include "TestSupport.h"
#include "app/DisplayConnection.h"
#include "app/SplashWindow.h"
#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/main/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

using namespace zentrel::app;
using namespace zentrel::ui;

namespace
{
    juce::Image paintSplash (const juce::String& status, const juce::Image& product)
    {
        juce::Image image (juce::Image::ARGB, SplashWindow::width, SplashWindow::height, true);
        juce::Graphics g (image);
        SplashWindow::paintContent (g, image.getWidth(), image.getHeight(), status, product);
        return image;
    }

    bool rowHasColour (const juce::Image& image, int y, int x0, int x1, juce::Colour colour)
    {
        for (int x = x0; x < x1; ++x)
            if (image.getPixelAt (x, y) != colour)
                return true;
        return false;
    }

    // Whether the text covers at least half of a pixel (text colour over the background).
    bool inked (const juce::Image& image, int x, int y)
    {
        const auto background = juce::Colour (SplashWindow::backgroundColour).getGreen();
        const auto text = juce::Colour (SplashWindow::textColour).getGreen();
        return (image.getPixelAt (x, y).getGreen() - background) * 2 >= text - background;
    }

    // The rows of `area` in which the text covers half a pixel or more, top to bottom.
    int inkedRows (const juce::Image& image, juce::Rectangle<int> area)
    {
        int top = -1, bottom = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (inked (image, x, y))
                {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    }
}

TEST (Splash, DrawsTheProductImageOrTheFallbackFigure)
{
    const juce::Colour background (SplashWindow::backgroundColour);

    const auto product = SplashWindow::loadProductImage();
    ASSERT_TRUE (product.isValid());
    const auto withImage = paintSplash ("Starting Zentrel...", product);
    EXPECT_EQ (withImage.getPixelAt (2, 2), background);
    // The image is drawn into (w/2 - 140, 60, 280, 280): something other than background there.
    EXPECT_TRUE (rowHasColour (withImage, 200, 116, 396, background));

    // Without an image: the staircase, the filled tile at column 1, row 1 carrying a white note.
    const auto fallback = paintSplash ("Starting Zentrel...", {});
    const int tileX = 256 - 78 + 78, tileY = 122 + 78;
    EXPECT_EQ (fallback.getPixelAt (tileX + 5, tileY + 5), juce::Colour (SplashWindow::accentColour));
    EXPECT_EQ (fallback.getPixelAt (tileX + 30, tileY + 51), juce::Colours::white);
    // Outlined tile at column 0, row 0: its border in the text colour, its inside background.
    EXPECT_EQ (fallback.getPixelAt (256 - 78 + 1, 122 + 35), juce::Colour (SplashWindow::textColour));
    EXPECT_EQ (fallback.getPixelAt (256 - 78 + 35, 122 + 35), background);
    // No tile at column 2, row 1.
    EXPECT_EQ (fallback.getPixelAt (256 + 78 + 35, 122 + 78 + 35), background);

    // The version line sits in its box at y 420..460.
    EXPECT_TRUE (rowHasColour (fallback, 435, 20, 492, background));
}

TEST (Splash, LongAndSwedishStatusWrapsInsideItsBox)
{
    const juce::Colour background (SplashWindow::backgroundColour);
    const auto longText = juce::String::fromUTF8 (u8"Laddar inst\u00e4llningar f\u00f6r ljud, MIDI och OSC ")
                        + juce::String::repeatedString ("and a very long status text that goes on ", 12);
    const auto image = paintSplash (longText, {});

    // Text in the first and second line of the box, nothing below the box (clipped at y = 580).
    EXPECT_TRUE (rowHasColour (image, 528, 20, 492, background));
    bool secondLine = false;
    for (int y = 545; y < 560 && ! secondLine; ++y)
        secondLine = rowHasColour (image, y, 20, 492, background);
    EXPECT_TRUE (secondLine);
    for (int y = 581; y < SplashWindow::height; ++y)
        ASSERT_FALSE (rowHasColour (image, y, 0, SplashWindow::width, background)) << "row " << y;
    // Nothing outside the margins of 20 pixels.
    for (int y = 520; y < 580; ++y)
        ASSERT_FALSE (rowHasColour (image, y, 0, 19, background) || rowHasColour (image, y, 493, 512, background));
}

// The version line is 24 pixels and the status 14, sizes in pixels as a font's size means them
// (its em): a capital letter stands the face's cap height at that size above the baseline.
TEST (Splash, TheLinesAreDrawnAtTheirSizesInPixels)
{
    // Cap heights of the faces the splash takes, as shares of the em, as their font files give them.
    const std::map<juce::String, float> capHeights { { "Noto Sans", 714.0f / 1000.0f }, { "DejaVu Sans", 1493.0f / 2048.0f } };
    const auto face = SplashWindow::font (24.0f, true).getTypefaceName();
    ASSERT_EQ (capHeights.count (face), 1u) << face;
    const auto capHeight = capHeights.at (face);

    // The status in capitals with flat tops and feet; the version line is measured over its "V".
    const auto image = paintSplash ("HEH", {});
    const juce::Rectangle<int> versionArea (20, 420, SplashWindow::width - 40, 40);
    int firstInkedColumn = -1;
    for (int x = versionArea.getX(); x < versionArea.getRight() && firstInkedColumn < 0; ++x)
        for (int y = versionArea.getY(); y < versionArea.getBottom(); ++y)
            if (inked (image, x, y)) { firstInkedColumn = x; break; }
    ASSERT_GE (firstInkedColumn, 0);
    // The V's left arm down to its foot, a little under half an em; short of the letter after it.
    const auto letterV = versionArea.withX (firstInkedColumn).withWidth (10);
    EXPECT_NEAR (inkedRows (image, letterV), 24.0f * capHeight, 1.0f);
    EXPECT_NEAR (inkedRows (image, { 20, 520, SplashWindow::width - 40, 60 }), 14.0f * capHeight, 1.0f);

    // Both lines still fit their boxes: the version line on one line, the status in three lines.
    EXPECT_LE (SplashWindow::font (24.0f, true).getHeight(), 40.0f);
    EXPECT_LE (SplashWindow::font (24.0f, true).getStringWidthFloat (SplashWindow::versionText), (float) versionArea.getWidth());
    EXPECT_LE (SplashWindow::font (14.0f, false).getHeight() * 3.0f, 60.0f);
}

TEST (Splash, StatusAndCloseAreSafeWithoutAWindow)
{
    auto& splash = SplashWindow::getInstance();
    splash.close();
    splash.close();
    EXPECT_FALSE (splash.isShowing());
    splash.setStatus ("Loading complete");
    EXPECT_EQ (splash.getStatus(), "Loading complete");
    splash.keepOnTop();
}

TEST (Splash, ShowsAndRepaintsOnADisplay)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();
    auto& splash = SplashWindow::getInstance();
    splash.show();
    ASSERT_TRUE (splash.isShowing());
    splash.setStatus ("Creating main window...");
    EXPECT_EQ (splash.getStatus(), "Creating main window...");
    splash.show(); // a second call keeps the one window
    EXPECT_TRUE (splash.isShowing());
    splash.close();
    EXPECT_FALSE (splash.isShowing());
    splash.setStatus ("after close");
}

//==============================================================================
namespace
{
    struct StatusLine : ::testing::Test
    {
        void SetUp() override
        {
            languageFlag = 0;
            component = std::make_unique<MainComponent>();
            component->stopTimer(); // the test drives the ticks and the clock itself
            parts (*component).engine.clock = [this] { return clockSeconds; };
        }
        void TearDown() override { component = nullptr; }

        // Ticks of the main timer, each after the given time on the component's clock.
        void tick (int count, int millisecondsEach = MainComponent::mainTimerIntervalMs)
        {
            for (int i = 0; i < count; ++i)
            {
                clockSeconds += millisecondsEach / 1000.0;
                component->timerCallback();
            }
        }

        double clockSeconds = 1000.0;

        juce::String shown() const { return parts (*component).statusLabel.getText(); }
        std::unique_ptr<MainComponent> component;
    };
}

TEST_F (StatusLine, MessageStaysItsFullTimeThenTheIdleTextReturns)
{
    EXPECT_EQ (shown(), getText ("status_default"));

    component->showStatusMessage ("Configuration saved", 3000);
    EXPECT_TRUE (component->isTimerRunning());
    EXPECT_EQ (parts (*component).statusCountdownMs, 3000);
    tick (99);
    EXPECT_EQ (shown(), "Configuration saved");
    tick (1);
    EXPECT_EQ (shown(), getText ("status_default"));
    EXPECT_EQ (parts (*component).statusCountdownMs, 0);

    // Idle ticks leave a directly set text alone.
    parts (*component).statusLabel.setText ("Stopped all songs", juce::dontSendNotification);
    tick (200);
    EXPECT_EQ (shown(), "Stopped all songs");
}

// Nothing playing and no message: the main timer slows down to its resting rate, and the
// countdown of a message counts time, not ticks, so a message still ends on time.
TEST_F (StatusLine, TheMainTimerRestsWhileIdleAndMessagesStillEndOnTime)
{
    tick (1);
    EXPECT_TRUE (component->isTimerRunning());
    EXPECT_EQ (component->getTimerInterval(), MainComponent::restingTimerIntervalMs);

    component->showStatusMessage ("Configuration saved", 1000);
    tick (3, MainComponent::restingTimerIntervalMs);
    EXPECT_EQ (shown(), "Configuration saved");
    EXPECT_EQ (parts (*component).statusCountdownMs, 250);
    tick (1, MainComponent::restingTimerIntervalMs);
    EXPECT_EQ (shown(), getText ("status_default"));
    EXPECT_EQ (component->getTimerInterval(), MainComponent::restingTimerIntervalMs);

    // A message shorter than the resting interval: the next tick comes when it ends.
    component->showStatusMessage ("Stopped all songs", 100);
    EXPECT_EQ (component->getTimerInterval(), 100);
    tick (1, 100);
    EXPECT_EQ (shown(), getText ("status_default"));
    EXPECT_EQ (component->getTimerInterval(), MainComponent::restingTimerIntervalMs);

    // The engine wakes it when it has work (here the volume sync starting, as when something
    // starts); idle again, it rests again.
    parts (*component).engine.startVolumeSync();
    EXPECT_EQ (component->getTimerInterval(), MainComponent::mainTimerIntervalMs);
    tick (1);
    EXPECT_EQ (component->getTimerInterval(), MainComponent::restingTimerIntervalMs);

    // TALK blinks and ramps every tick while it is on; off and ramped back, the timer rests.
    component->onTalkClicked();
    EXPECT_EQ (component->getTimerInterval(), MainComponent::mainTimerIntervalMs);
    tick (20);
    EXPECT_TRUE (parts (*component).engine.isTalkActive());
    EXPECT_EQ (component->getTimerInterval(), MainComponent::mainTimerIntervalMs);
    component->onTalkClicked();
    tick (20);
    EXPECT_FALSE (parts (*component).engine.isTalkActive());
    EXPECT_EQ (component->getTimerInterval(), MainComponent::restingTimerIntervalMs);
}

TEST_F (StatusLine, ANewMessageReplacesTheOldAndRestartsTheCountdown)
{
    component->showStatusMessage ("first", 3000);
    tick (90);
    component->showStatusMessage ("second", 5000);
    EXPECT_EQ (shown(), "second");
    tick (166);
    EXPECT_EQ (shown(), "second");
    tick (1);
    EXPECT_EQ (shown(), getText ("status_default"));
}

TEST_F (StatusLine, IdleTextFollowsTheSelectionAndTheLanguage)
{
    EXPECT_EQ (component->showDefaultStatus(), getText ("status_default"));
    EXPECT_EQ (getText ("status_default"), "Click a slot to load and play a song");

    auto& clipboard = parts (*component).pageManager->clipboard;
    clipboard.toggleSlotSelection (component->getCurrentPage()->buttons[0], true);
    EXPECT_EQ (component->showDefaultStatus(), getText ("status_selection_help"));
    component->showStatusMessage ("x", 30);
    tick (1);
    EXPECT_EQ (shown(), getText ("status_selection_help"));
    clipboard.clearSlotSelection();
    EXPECT_EQ (component->showDefaultStatus(), getText ("status_default"));

    languageFlag = 1;
    EXPECT_EQ (component->showDefaultStatus(), getSwedishText ("status_default"));
    EXPECT_NE (component->showDefaultStatus(), getEnglishText ("status_default"));
    languageFlag = 0;
}

TEST_F (StatusLine, ComponentPaintsInBothThemes)
{
    for (int light : { 0, 1 })
    {
        lightThemeFlag = light;
        auto image = component->createComponentSnapshot (component->getLocalBounds());
        EXPECT_EQ (image.getPixelAt (2, 2), Theme::windowBackground());
    }
    lightThemeFlag = 0;
    EXPECT_FALSE (component->getPageArea().isEmpty());
    EXPECT_LT (component->getPageArea().getBottom(), parts (*component).statusLabel.getY());
}

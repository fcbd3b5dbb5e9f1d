#include <gtest/gtest.h>
#include "MainComponentAccess.h"

#include "TestSupport.h"
#include "MainComponentFixture.h"
#include "Contrast.h"
#include "DisplayRequests.h"

#include "ui/main/MainComponent.h"
#include "app/DisplayConnection.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Texts.h"
#include "app/Theme.h"

#include <cstdlib>

using namespace zentrel::app;
using namespace zentrel::ui;

using zentrel::test::pumpMessages;
using zentrel::test::waitUntil;
using zentrel::test::waitUntilQuiet;

// What the main window draws and what it costs to keep it on screen.
namespace
{
    // A main component that notes every time its own paint runs and which areas it was asked
    // to draw.
    struct WatchedMainComponent : public MainComponent
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            if (g.clipRegionIntersects (parts (*this).topPanel.getBounds()) || g.clipRegionIntersects (parts (*this).pageTabs.getBounds()))
                ++paintsOfTheUpperWindow;
            MainComponent::paint (g);
        }

        void resetCounts() { paints = 0; paintsOfTheUpperWindow = 0; }

        int paints = 0;
        int paintsOfTheUpperWindow = 0;
    };

    using MainWindowLookAndCost = zentrel::test::MainComponentFixture;

    // The colour at a point of a component as the main component paints it.
    juce::Colour pixelOf (MainComponent& mc, juce::Component& child, int x, int y)
    {
        const auto image = mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (child.getX() + x, child.getY() + y);
    }

    void expectNear (juce::Colour actual, juce::Colour expected, const char* what)
    {
        const int tolerance = 4;
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
    }
}

//==============================================================================
TEST_F (MainWindowLookAndCost, IdleWindowPaintsNothingAndPlayingRepaintsOnlyWhatMoves)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    DisplayConnection::open();

    // The level meter keeps its own pace; this looks at everything else.
    zentrel::model::SettingsValues values;
    values.showLevelMeter = false;
    writeSettings (values);

    juce::File tones[3];
    for (int k = 0; k < 3; ++k)
    {
        tones[k] = temp.file ("tone" + juce::String (k) + ".wav");
        ASSERT_TRUE (zentrel::test::makeToneFile (tones[k], 20.0, 440.0 + 110.0 * k));
    }

    auto& mc = make<WatchedMainComponent>();
    mc.setSize (1300, 800);
    mc.addToDesktop (0);
    mc.setVisible (true);
    ASSERT_TRUE (waitUntil ([&] { return mc.paints > 0; }, 5000));
    // The window's own first paints (its mapping, its first exposes, what its start-up changes)
    // can come late on a busy machine: they are over once none has come for a while.
    ASSERT_TRUE (waitUntilQuiet ([&] { return mc.paints; }));

    // Nothing plays: the 30 ms timer runs, but nothing on screen changes.
    mc.resetCounts();
    pumpMessages (600);
    EXPECT_EQ (mc.paints, 0);

    // Three slots play: the timeline and the slots move; the upper window is never redrawn.
    parts (mc).engine.fadeInTime = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        auto* slot = parts (mc).pages[0]->buttons[k];
        slot->setFilePath (tones[k].getFullPathName());
        slot->onClick (slot);
    }
    ASSERT_TRUE (waitUntil ([&] { return parts (mc).timeline.getEntries().size() == 3; }, 5000));
    // What the starts changed up there (if anything) is painted once, however late; after that
    // nothing more is.
    ASSERT_TRUE (waitUntilQuiet ([&] { return mc.paintsOfTheUpperWindow; }));
    mc.resetCounts();
    pumpMessages (600);
    EXPECT_TRUE (waitUntil ([&] { return mc.paints > 0; }));   // the timeline moves over the main component's panel
    EXPECT_EQ (mc.paintsOfTheUpperWindow, 0);

    mc.removeFromDesktop();
}

// Which slots are on screen (the files the media record keeps following) is gathered twice a
// second from what the window knows itself: a question to the X server for each slot at every
// gathering would be nearly all that a window at rest costs the display.
TEST_F (MainWindowLookAndCost, IdleWindowWithAFullPageOfFilesAsksTheDisplayAlmostNothing)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::jackServerName().isNotEmpty(), "JACK");
    DisplayConnection::open();

    // The level meter keeps its own pace; this looks at everything else.
    zentrel::model::SettingsValues values;
    values.showLevelMeter = false;
    writeSettings (values);

    // The largest page, each slot with a file of its own, made before the window.
    auto page = PageData::make (8, 8, "Full", 0xff336699);
    const auto tone = temp.file ("tone0.wav");
    ASSERT_TRUE (zentrel::test::makeToneFile (tone, 2.0));
    for (size_t i = 0; i < page.slots.size(); ++i)
    {
        const auto file = temp.file ("tone" + juce::String ((int) i) + ".wav");
        ASSERT_TRUE (file.existsAsFile() || tone.copyFileTo (file));
        page.slots[i].setFilePath (file.getFullPathName());
    }
    zentrel::model::ShowDocument show;
    show.pages.push_back (page);

    auto& mc = make<WatchedMainComponent>();
    mc.replaceShow (show);
    mc.setSize (1300, 800);
    mc.addToDesktop (0);
    mc.setVisible (true);
    ASSERT_TRUE (waitUntil ([&] { return mc.paints > 0; }, 5000));
    ASSERT_TRUE (waitUntilQuiet ([&] { return mc.paints; }));
    auto* shown = mc.getCurrentPage();
    ASSERT_NE (shown, nullptr);
    ASSERT_EQ (shown->buttons.size(), 64);
    for (auto* slot : shown->buttons)
        ASSERT_TRUE (slot->isVisible() && slot->getFilePath().isNotEmpty() && ! slot->isFileMissing()) << slot->getIndex();

    // A couple of seconds of the message loop at rest: the slots on screen are gathered four
    // times (a question to the display for each slot would make 256 requests).
    const auto before = zentrel::test::displayRequestsSent();
    pumpMessages (2000);
    const auto requests = zentrel::test::displayRequestsSent() - before;
    EXPECT_LT (requests, 40u) << "requests to the X server in 2 s at rest";

    mc.removeFromDesktop();
}

TEST_F (MainWindowLookAndCost, LogoLooksAsWhenDrawnDirectlyAtAnyWidth)
{
    for (const int width : { 1300, 1301, 900 })
    {
        SCOPED_TRACE (width);
        auto& mc = make();
        mc.setSize (width, 700);

        // Twice: the second paint draws from the cached picture.
        mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f);
        const auto painted = mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f);

        juce::Image reference (juce::Image::ARGB, width, 700, true);
        {
            juce::Graphics g (reference);
            g.fillAll (Theme::windowBackground());
            const float L = (float) width - 62.5f;
            parts (mc).logo->drawWithin (g, { L + 1.5f, 6.5f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 0.5f);
            parts (mc).logo->drawWithin (g, { L - 0.5f, 4.5f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 0.5f);
            parts (mc).logo->drawWithin (g, { L, 5.0f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 1.0f);
        }

        // The logo box, above the volume panel's outline.
        int worst = 0;
        for (int y = 0; y < 58; ++y)
            for (int x = width - 66; x < width - 8; ++x)
            {
                const auto a = painted.getPixelAt (x, y), b = reference.getPixelAt (x, y);
                worst = juce::jmax (worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()));
            }
        EXPECT_LE (worst, 3);
        // The logo is really there: its turquoise body, away from the note.
        expectNear (painted.getPixelAt (width - 53, 15), juce::Colour (0xff2ed1c3), "logo body");
        component.reset();
    }
}

TEST_F (MainWindowLookAndCost, DisabledTransportButtonsAreDrawnDimmed)
{
    auto& mc = make();
    mc.setSize (1300, 800);
    const auto panel = Theme::panelBackground();

    // A point of the button's body below the gloss band, clear of icon and text.
    auto body = [&mc] (juce::Button& b) { return pixelOf (mc, b, b.getWidth() - 5, b.getHeight() * 3 / 4); };
    auto dimmed = [&panel] (juce::uint32 colour) { return panel.interpolatedWith (juce::Colour (colour), 0.4f); };

    struct Case { juce::TextButton* button; juce::uint32 colour; const char* name; };
    const Case cases[] = {
        { &parts (mc).playButton,    0xff008000, "PLAY" },
        { &parts (mc).pauseButton,   0xffffff00, "PAUSE" },
        { &parts (mc).fadeOutButton, 0xffffa500, "FADE OUT" },
        { &parts (mc).stopButton,    0xffff0000, "STOP" },
    };
    for (const auto& c : cases)
    {
        ASSERT_FALSE (c.button->isEnabled()) << c.name;
        expectNear (body (*c.button), dimmed (c.colour), c.name);
        c.button->setEnabled (true);
        expectNear (body (*c.button), juce::Colour (c.colour), c.name);
        c.button->setEnabled (false);
        expectNear (body (*c.button), dimmed (c.colour), c.name);
    }

    // TALK is enabled from the start and drawn in full.
    expectNear (body (parts (mc).talkButton), juce::Colour (0xff0000ff), "TALK");
}

TEST_F (MainWindowLookAndCost, ADisabledTransportButtonIsDimmedOnceAsAWholeItsIconAndTextWithIt)
{
    auto& mc = make();
    mc.setSize (1300, 800);

    // How plainly icon and text stand out: their most distinct pixel against the body beside
    // them, in the rows below the gloss band.
    auto labelContrast = [] (const juce::Image& image)
    {
        const int h = image.getHeight(), w = image.getWidth();
        const auto body = image.getPixelAt (w - 5, h * 3 / 4);
        double most = 1.0;
        for (int y = h / 2; y < h * 17 / 20; ++y)
            for (int x = 5; x < w - 10; ++x)
                most = juce::jmax (most, zentrel::test::contrastRatio (image.getPixelAt (x, y), body));
        return most;
    };
    auto snapshot = [&mc] (juce::Component& b) { return mc.createComponentSnapshot (b.getBounds(), true, 1.0f); };

    struct Case { juce::TextButton* button; const char* name; };
    const Case cases[] = {
        { &parts (mc).playButton, "PLAY" },
        { &parts (mc).pauseButton, "PAUSE" },     // black text on yellow
        { &parts (mc).fadeOutButton, "FADE OUT" },
        { &parts (mc).stopButton, "STOP" },
    };
    for (int light : { 0, 1 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (light != 0 ? " light" : " dark"));
            lightThemeFlag = light;
            ASSERT_FALSE (c.button->isEnabled());
            const auto disabled = snapshot (*c.button);
            c.button->setEnabled (true);
            const auto enabled = snapshot (*c.button);
            c.button->setEnabled (false);
            c.button->setVisible (false);
            const auto behind = snapshot (*c.button);
            c.button->setVisible (true);

            // The enabled button laid at 40 % over what lies behind it: how the disabled one
            // should look, everything in it dimmed once and together.
            auto once = behind.createCopy();
            for (int y = 0; y < once.getHeight(); ++y)
                for (int x = 0; x < once.getWidth(); ++x)
                    once.setPixelAt (x, y, behind.getPixelAt (x, y).interpolatedWith (enabled.getPixelAt (x, y), 0.4f));

            EXPECT_GE (labelContrast (disabled), 0.9 * labelContrast (once)) << "icon and text faded a second time";
            EXPECT_LT (labelContrast (disabled), labelContrast (enabled)) << "looks enabled while it is not";
        }
}

TEST_F (MainWindowLookAndCost, VolumeNotRememberedStartsAtTheDefaultThatTheLogNames)
{
    zentrel::model::SettingsValues values;
    values.rememberVolume = false;
    values.volume = 30.0;
    values.isMuted = true;
    writeSettings (values);

    auto& mc = make();
    EXPECT_TRUE (logText().contains ("Volume set to default: 80%\r\n"));
    EXPECT_EQ (parts (mc).masterVolumeSlider.getValue(), 80.0);
    EXPECT_EQ (parts (mc).volumeValueLabel.getText(), "80%");
    EXPECT_NEAR (parts (mc).engine.getAppVolume(), 80.0f, 0.01f);
    EXPECT_FALSE (parts (mc).engine.isMuted());

    // Remembered, the stored volume stands.
    component.reset();
    values.rememberVolume = true;
    values.isMuted = false;
    writeSettings (values);
    auto& again = make();
    EXPECT_EQ (parts (again).masterVolumeSlider.getValue(), 30.0);
    EXPECT_FALSE (logText().contains ("Volume set to default"));
}

TEST_F (MainWindowLookAndCost, HelpThatNoBrowserOpensSaysWhereTheManualIs)
{
    const std::string previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";

    struct Case { const char* name; const char* opener; };
    const Case cases[] = {
        { "no opener installed", nullptr },
        { "opener finds no browser", "#!/bin/sh\nexit 3\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bin = temp.file (juce::String ("bin-") + (c.opener != nullptr ? "failing" : "empty"));
        bin.createDirectory();
        if (c.opener != nullptr)
        {
            bin.getChildFile ("xdg-open").replaceWithText (c.opener, false, false, "\n");
            bin.getChildFile ("xdg-open").setExecutePermission (true);
        }

        auto& mc = make();
        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
        mc.openHelp();
        ::setenv ("PATH", previousPath.c_str(), 1);

        const auto manual = zentrel::app::paths::privateTempFolder().getChildFile ("zentrel_help.html");
        EXPECT_TRUE (manual.existsAsFile());
        EXPECT_TRUE (waitUntil ([&] { return parts (mc).statusLabel.getText().contains (manual.getFullPathName()); }, 10000));
        EXPECT_EQ (parts (mc).statusLabel.getText(), getText ("status_help_not_opened").replace ("{PATH}", manual.getFullPathName()));
        EXPECT_TRUE (logText().contains ("WARNING: Could not open the help in a browser - the manual was written to: "
                                         + manual.getFullPathName() + "\r\n"));
        component.reset();
    }
}

// The page-navigation buttons look as the framework draws buttons, in every state; only their
// font is their own.
TEST_F (MainWindowLookAndCost, NavigationButtonsKeepTheFrameworkLookWithTheirOwnFont)
{
    auto& mc = make();
    mc.setSize (1300, 800);
    juce::LookAndFeel_V4 framework;

    auto drawn = [] (juce::LookAndFeel& look, juce::Button& b, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, b, b.findColour (juce::TextButton::buttonColourId), highlighted, down);
        return image;
    };

    for (auto* button : { &parts (mc).addPageButton, &parts (mc).scrollLeftButton, &parts (mc).scrollRightButton })
    {
        SCOPED_TRACE (button->getButtonText());
        ASSERT_FALSE (button->getBounds().isEmpty());
        const bool wasEnabled = button->isEnabled();
        for (const bool enabled : { true, false })
        {
            button->setEnabled (enabled);
            for (const auto& [highlighted, down] : { std::pair { false, false }, std::pair { true, false }, std::pair { true, true } })
            {
                const auto own = drawn (button->getLookAndFeel(), *button, highlighted, down);
                const auto reference = drawn (framework, *button, highlighted, down);
                int differing = 0;
                for (int y = 0; y < own.getHeight(); ++y)
                    for (int x = 0; x < own.getWidth(); ++x)
                        differing += own.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
                EXPECT_EQ (differing, 0) << "enabled " << enabled << ", highlighted " << highlighted << ", down " << down;
            }
        }
        button->setEnabled (wasEnabled);
        EXPECT_EQ (button->getLookAndFeel().getTextButtonFont (*button, 40).getHeight(), 20.0f);
        EXPECT_FALSE (button->getLookAndFeel().getTextButtonFont (*button, 40).isBold());
    }
}

#include "LumbrexTestSupport.h"

#include "lumbrex/DisplayConnection.h"
#include "lumbrex/MainWindow.h"

using namespace lumbrex;
using namespace lumbrex::test;

class LumbrexWindow : public LumbrexTest {};

TEST_F (LumbrexWindow, LaysOutAndPaintsTheWindow)
{
    MainComponent component (std::make_unique<ScriptedChoosers>());
    EXPECT_EQ (component.getWidth(), 700);
    EXPECT_EQ (component.getHeight(), 380);
    component.setSize (700, 280);

    struct Expected { juce::Component* component; juce::Rectangle<int> bounds; };
    const Expected expected[] = {
        { &component.configLabel,             { 10, 20, 335, 20 } },
        { &component.destinationLabel,        { 355, 20, 335, 20 } },
        { &component.selectConfigButton,      { 10, 48, 338, 40 } },
        { &component.selectDestinationButton, { 354, 48, 336, 40 } },
        { &component.zipToggle,               { 10, 96, 200, 25 } },
        { &component.startExportButton,       { 10, 129, 338, 40 } },
        { &component.pauseExportButton,       { 354, 129, 336, 40 } },
        { &component.languageButton,          { 474, 215, 58, 40 } },
        { &component.closeButton,             { 538, 215, 152, 40 } },
    };
    for (const auto& e : expected)
        EXPECT_EQ (e.component->getBounds(), e.bounds) << e.component->getName();

    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (image.getPixelAt (20, 68), juce::Colour (0xff3a3a3a)); // inside the config button, left of its text
    EXPECT_EQ (component.configLabel.getText(), "No config file selected");
    EXPECT_EQ (component.destinationLabel.getText(), "No destination selected");
    EXPECT_EQ (component.getStatusText(), "Ready to export media files.");
    EXPECT_FALSE (component.startExportButton.isEnabled());
    EXPECT_FALSE (component.pauseExportButton.isEnabled());

    // Narrow and tiny windows lay out without negative sizes.
    for (auto size : { juce::Point<int> (240, 280), juce::Point<int> (30, 10), juce::Point<int> (0, 0) })
    {
        component.setSize (size.x, size.y);
        for (auto* child : component.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        if (size.x > 0 && size.y > 0)
            component.createComponentSnapshot (component.getLocalBounds());
    }
}

TEST_F (LumbrexWindow, StartsInTheSystemLanguageAndSwitches)
{
    ::setenv ("LANG", "sv_SE.UTF-8", 1);
    MainComponent component (std::make_unique<ScriptedChoosers>());
    EXPECT_EQ (toolLanguageFlag, 1);
    EXPECT_EQ (component.selectConfigButton.getButtonText(), juce::String::fromUTF8 ("V\xc3\xa4lj konfigfil"));
    EXPECT_EQ (component.startExportButton.getButtonText(), "Starta export");
    EXPECT_EQ (component.languageButton.getButtonText(), "SV");
    EXPECT_EQ (component.getStatusText(), "Redo att exportera mediafiler.");

    component.onDestinationChosen (temp.folder);
    component.toggleLanguage();
    EXPECT_EQ (toolLanguageFlag, 0);
    EXPECT_EQ (component.languageButton.getButtonText(), "EN");
    EXPECT_EQ (component.startExportButton.getButtonText(), "Start Export");
    EXPECT_EQ (component.getStatusText(), "Language changed to English");
    EXPECT_EQ (component.destinationLabel.getText(), "Selected: " + temp.folder.getFileName());
    EXPECT_EQ (component.configLabel.getText(), "No config file selected");

    component.toggleLanguage();
    EXPECT_EQ (component.getStatusText(), juce::String::fromUTF8 ("Spr\xc3\xa5k \xc3\xa4ndrat till Svenska"));
    EXPECT_EQ (component.destinationLabel.getText(), "Vald: " + temp.folder.getFileName());
    EXPECT_TRUE (component.isTimerActive());
    component.timerCallback();
    EXPECT_EQ (component.getStatusText(), "Ready to export media files.");
}

TEST_F (LumbrexWindow, ChoosersSelectValidShowsAndKeepChoicesOnCancel)
{
    auto owned = std::make_unique<ScriptedChoosers>();
    auto* choosers = owned.get();
    MainComponent component (std::move (owned));

    const auto good = temp.file ("Good.json");
    ASSERT_TRUE (writeJson (good, show ({ page ("P", { emptySlot() }) })));
    const auto bad = temp.file ("Bad.json");
    bad.replaceWithText ("{\"pages\": []}");

    choosers->configAnswer = good;
    component.openConfigChooser();
    EXPECT_EQ (choosers->lastConfigTitle, "Select a config file");
    EXPECT_EQ (component.getStatusText(), "Valid config file selected!");
    EXPECT_EQ (component.configLabel.getText(), "Selected: Good.json");
    EXPECT_EQ (component.selectConfigButton.getButtonText(), "Change Config File");

    choosers->destinationAnswer = temp.folder;
    component.openDestinationChooser();
    EXPECT_EQ (choosers->lastDestinationTitle, "Select a destination folder for media export");
    EXPECT_EQ (component.getStatusText(), "Destination folder selected: " + temp.folder.getFullPathName());
    EXPECT_TRUE (component.startExportButton.isEnabled());

    choosers->destinationAnswer = juce::File();
    component.openDestinationChooser();
    EXPECT_EQ (component.getStatusText(), "Destination folder selection cancelled.");
    EXPECT_EQ (component.getDestinationPath(), temp.folder.getFullPathName());
    EXPECT_TRUE (component.startExportButton.isEnabled());

    choosers->configAnswer = juce::File();
    component.openConfigChooser();
    EXPECT_EQ (component.getStatusText(), "File selection cancelled.");
    EXPECT_EQ (component.getConfigFilePath(), good.getFullPathName());

    choosers->configAnswer = bad;
    component.openConfigChooser();
    EXPECT_EQ (component.getStatusText(), "Invalid Zentrel config file!");
    EXPECT_TRUE (component.getConfigFilePath().isEmpty());
    EXPECT_EQ (component.selectConfigButton.getButtonText(), "Select Config File");
    EXPECT_FALSE (component.startExportButton.isEnabled());
}

TEST_F (LumbrexWindow, OpensTheWindowWithTheShowFromTheCommandLine)
{
    ZENTREL_REQUIRE_SERVICE (zentrel::test::haveDisplay(), "X display");
    DisplayConnection::open();

    const auto config = temp.file ("with blank/Show night.json");
    ASSERT_TRUE (writeJson (config, show ({ page ("P", { emptySlot() }) })));

    MainWindow window ("Lumbrex", { config.getFullPathName().quoted(), "--language=sv" });
    EXPECT_EQ (window.getName(), "Zentrel: Lumbrex");
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getMainComponent().getWidth(), 700);
    EXPECT_EQ (window.getMainComponent().getHeight(), 280);
    EXPECT_EQ (window.getMainComponent().getConfigFilePath(), config.getFullPathName());
    EXPECT_EQ (window.getMainComponent().languageButton.getButtonText(), "SV");
    // The icon is the embedded picture, Zentrel's small icon.
    const auto icon = MainWindow::createIcon();
    const auto picture = juce::ImageFileFormat::loadFrom (zentrel::test::sourceDir().getChildFile ("resources/icons/zentrel_icon_mini.png"));
    ASSERT_TRUE (icon.isValid());
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (icon.getBounds(), picture.getBounds());
    for (int y = 0; y < picture.getHeight(); y += 7)
        for (int x = 0; x < picture.getWidth(); x += 7)
            EXPECT_EQ (icon.getPixelAt (x, y), picture.getPixelAt (x, y)) << x << "," << y;
    ASSERT_TRUE (zentrel::test::deliverPostedMessages());
}

TEST (LumbrexProgressBar, ThePercentageIsDarkOnTheBarAndLightBesideIt)
{
    double value = 0.0;
    RoundedProgressBar holder (value);
    holder.bar().setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff00ff00));
    holder.bar().setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff1a1a1a));
    RoundedProgressBar::Look look;
    const int w = 400, h = 30;

    // Pixels of the middle fifth, where the text lies: text-coloured ones, counted.
    auto count = [&] (double progress, juce::Colour wanted)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        look.drawProgressBar (g, holder.bar(), w, h, progress, juce::String ((int) (progress * 100)) + "%");
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 2 * w / 5; x < 3 * w / 5; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                n += std::abs (p.getRed() - wanted.getRed()) + std::abs (p.getGreen() - wanted.getGreen())
                   + std::abs (p.getBlue() - wanted.getBlue()) < 60 ? 1 : 0;
            }
        return n;
    };

    EXPECT_GT (count (1.0, RoundedProgressBar::Look::textOnBar), 20) << "100% is readable on the bar";
    EXPECT_GT (count (0.0, RoundedProgressBar::Look::textOnBackground), 20) << "0% is readable beside it";
    EXPECT_EQ (count (1.0, RoundedProgressBar::Look::textOnBackground), 0);
}

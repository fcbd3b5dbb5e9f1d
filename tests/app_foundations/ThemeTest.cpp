/*
 * Checks that the theme's colours follow the global lightThemeFlag, first with the values a new
 * process starts with, then for each listed colour in both themes.
 */
#include <gtest/gtest.h>
#include "app/Texts.h"
#include "app/Theme.h"

using namespace zentrel::app;

TEST (Theme, StartsDarkAndEnglish)
{
    // Each test runs in a process of its own: these are the values before any settings are read.
    EXPECT_EQ (languageFlag, 0);
    EXPECT_EQ (lightThemeFlag, 0);
    EXPECT_EQ (Theme::text(), juce::Colours::white);
    EXPECT_EQ (getText ("button_stop"), "STOP");
}

TEST (Theme, EveryColourHasItsLightAndDarkValue)
{
    // Holds the colour's function rather than a colour, because the value has to be fetched again
    // after each change of the flag.
    struct Case { juce::Colour (*colour)(); juce::uint32 light, dark; const char* name; };
    const Case cases[] =
    {
        { Theme::windowBackground,    0xfff5f5f5, 0xff1a1a1a, "windowBackground" },
        { Theme::panelBackground,     0xffffffff, 0xff2d2d2d, "panelBackground" },
        { Theme::border,              0xffd0d0d0, 0xff444444, "border" },
        { Theme::text,                0xff2a2a2a, 0xffffffff, "text" },
        { Theme::accent,              0xff0066cc, 0xff4a90e2, "accent" },
        { Theme::secondaryBackground, 0xffe8e8e8, 0xff3a3a3a, "secondaryBackground" },
    };

    const int saved = lightThemeFlag;

    for (const auto& c : cases)
    {
        for (int flag : { 1, 2, -1 })   // any non-zero value is the light theme
        {
            lightThemeFlag = flag;
            EXPECT_EQ (c.colour().getARGB(), c.light) << c.name << " with flag " << flag;
        }

        lightThemeFlag = 0;
        EXPECT_EQ (c.colour().getARGB(), c.dark) << c.name;
    }

    // The checks above are EXPECTs, which carry on after a failure, so a wrong colour does not
    // keep the flag from being restored.
    lightThemeFlag = saved;
}

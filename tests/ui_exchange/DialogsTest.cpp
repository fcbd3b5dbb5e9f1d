/*
 * Builds the two dialogs directly and checks their bounds, button texts, rendered pixels and what
 * their buttons report when clicked. A triggered click is posted rather than run at once, so a
 * test has to deliver messages or wait before it looks at a counter. Language and theme are global
 * flags, set before a dialog is built, and the expected texts are fetched under the same flags.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "LoopbackHttpServer.h"

#include "app/Texts.h"
#include "app/Theme.h"
#include "ui/exchange/AboutDialog.h"
#include "ui/exchange/UpdateNotificationDialog.h"

using namespace zentrel::app;
using namespace zentrel::ui::exchange;

using namespace zentrel::test;

namespace
{
    // Language and theme flags are process-wide: each test sets them and puts them back.
    struct FlagsGuard
    {
        FlagsGuard (int language, int theme) { languageFlag = language; lightThemeFlag = theme; }
        // Both flags go to 0, not to the values the constructor found, so guards can't be nested:
        // the inner one would clear what the outer one set.
        ~FlagsGuard() { languageFlag = 0; lightThemeFlag = 0; }
    };

    juce::Image render (juce::Component& c)
    {
        // Scale 1.0 makes one image pixel of one component unit, so layout coordinates can be used
        // in getPixelAt.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // Whether some pixel of the area differs from the colour.
    bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        // The comparison is exact, so a faintly blended text edge already counts. The far edges
        // are exclusive: the area (20, 290, 360, 20) covers x 20 to 379 and y 290 to 309.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != background)
                    return true;
        return false;
    }

    VersionChecker::VersionInfo newer (juce::StringArray changelog = {}, const juce::String& downloadUrl = "https://example.org/get")
    {
        VersionChecker::VersionInfo info;
        info.latestVersion = "0.6.0";
        info.downloadUrl = downloadUrl;
        info.isNewer = true;
        info.changelog = changelog;
        return info;
    }
}

TEST (AboutDialog, ShowsItsTextsAndStatusInBothLanguagesAndThemes)
{
    for (int language : { 0, 1 })
        for (int theme : { 0, 1 })
        {
            // The guard comes before the dialog, so the flags are set when it is built and cleared
            // after it is destroyed.
            FlagsGuard flags (language, theme);
            AboutDialog about;
            EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
            EXPECT_EQ (about.closeButton.getButtonText(), getText ("about_close"));
            EXPECT_EQ (about.checkUpdatesButton.getButtonText(), getText ("about_check_updates"));
            EXPECT_EQ (about.checkUpdatesButton.getBounds(), juce::Rectangle<int> (125, 345, 150, 28));
            EXPECT_EQ (about.closeButton.getBounds(), juce::Rectangle<int> (150, 450, 100, 30));
            EXPECT_NE (about.logo, nullptr);

            EXPECT_EQ (about.getVersionLine(), getText ("about_version"));
            about.setUpdateStatus (getText ("version_checking"));
            EXPECT_EQ (about.getVersionLine(), getText ("about_version") + " - " + getText ("version_checking"));
            about.clearUpdateStatus();
            EXPECT_EQ (about.getVersionLine(), getText ("about_version"));

            // The card's fill follows the theme.
            const auto image = render (about);
            EXPECT_EQ (image.getPixelAt (200, 20), juce::Colour (theme != 0 ? 0xffffffff : 0xff2d2d2d));
        }
    // The checks above would also pass if both languages gave the same text, so one literal is
    // compared. EXPECT lets the test go on after a failure, so the reset to 0 still runs.
    languageFlag = 1;
    EXPECT_EQ (getText ("about_close"), juce::String::fromUTF8 ("Stäng"));
    languageFlag = 0;
}

TEST (AboutDialog, ButtonsReportThroughTheirCallbacks)
{
    AboutDialog about;
    // These clicks must be delivered before the callbacks are set below; left in the queue they
    // would be counted too, giving 2 instead of 1.
    about.closeButton.triggerClick();
    about.checkUpdatesButton.triggerClick();
    EXPECT_TRUE (deliverPostedMessages());   // nothing set: nothing happens

    int closed = 0, checks = 0;
    about.onClose = [&] { ++closed; };
    about.onCheckForUpdates = [&] { ++checks; };
    about.closeButton.triggerClick();
    about.checkUpdatesButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return closed == 1 && checks == 1; }));
}

TEST (UpdateNotification, OnlyWebAddressesAreOpened)
{
    struct Case { const char* address; bool safe; };
    const Case cases[] = {
        { "https://example.org/download", true },
        { "http://example.org/zentrel-0.6.0.tar.gz", true },
        { "HTTPS://Example.org", true },
        { "https://user@example.org:8443/x?y=1#z", true },
        { "", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "/usr/bin/xterm", false },
        { "~/.bashrc", false },
        { "https://", false },
        { "https:///path", false },
        { "https://example.org/a b", false },
        { "https://example.org/\nfile:///etc", false },
        { "https://-oProxyCommand=x", false },
        { "ftp://example.org/file", false },
        { "data:text/html,<b>x</b>", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (UpdateNotificationDialog::isSafeDownloadAddress (c.address), c.safe) << c.address;

    for (auto& c : cases)
    {
        int closed = 0;
        juce::StringArray opened, refused;
        UpdateNotificationDialog dialog (newer ({}, c.address), [&] { ++closed; });
        dialog.openUrl = [&] (const juce::String& a) { opened.add (a); return true; };
        dialog.onUnsafeAddress = [&] (const juce::String& a) { refused.add (a); };
        dialog.downloadButton.triggerClick();
        // A refused address closes the dialog as well. ASSERT, because until the close has arrived
        // the two lists say nothing.
        ASSERT_TRUE (waitUntil ([&] { return closed == 1; })) << c.address;
        // The address must be in exactly one list, unchanged. For the empty address the refused
        // list holds one empty string, which differs from an empty list.
        EXPECT_EQ (opened, c.safe ? juce::StringArray (c.address) : juce::StringArray()) << c.address;
        EXPECT_EQ (refused, c.safe ? juce::StringArray() : juce::StringArray (c.address)) << c.address;
    }
}

TEST (UpdateNotification, RemindLaterOnlyCloses)
{
    int closed = 0;
    bool opened = false;
    UpdateNotificationDialog dialog (newer(), [&] { ++closed; });
    // The default address has the form accepted in the table above, so a flag left false is due to
    // this button and not to a refusal.
    dialog.openUrl = [&] (const juce::String&) { opened = true; return true; };
    dialog.remindLaterButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return closed == 1; }));
    EXPECT_FALSE (opened);
}

TEST (UpdateNotification, LayoutTextsAndTheChangeLinesInBothThemes)
{
    for (int language : { 0, 1 })
        for (int theme : { 0, 1 })
        {
            FlagsGuard flags (language, theme);
            const auto card = juce::Colour (theme != 0 ? 0xffffffff : 0xff2d2d2d);
            const juce::Rectangle<int> heading (20, 290, 360, 20);

            UpdateNotificationDialog plain (newer(), nullptr);
            EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 400, 520));
            EXPECT_EQ (plain.remindLaterButton.getBounds(), juce::Rectangle<int> (15, 465, 180, 35));
            EXPECT_EQ (plain.downloadButton.getBounds(), juce::Rectangle<int> (205, 465, 180, 35));
            EXPECT_EQ (plain.downloadButton.getButtonText(), getText ("download_update"));
            EXPECT_EQ (plain.remindLaterButton.getButtonText(), getText ("remind_later"));
            auto image = render (plain);
            EXPECT_EQ (image.getPixelAt (200, 10), card);
            // No changes: neither the heading nor any line.
            EXPECT_FALSE (hasInk (image, heading, card));
            EXPECT_FALSE (hasInk (image, { 30, 315, 340, 18 }, card));

            juce::StringArray lines;
            // Nine lines are given but seven are looked for. They start 22 apart, so the seventh
            // covers y 447 to 464 and ends where the buttons begin at 465; an eighth would start
            // at 469, on top of them.
            for (int i = 0; i < 9; ++i)
                lines.add ("Change " + juce::String (i + 1));
            UpdateNotificationDialog withChanges (newer (lines), nullptr);
            image = render (withChanges);
            EXPECT_TRUE (hasInk (image, heading, card));
            for (int i = 0; i < 7; ++i)
                EXPECT_TRUE (hasInk (image, { 30, 315 + 22 * i, 340, 18 }, card)) << i;
        }
}

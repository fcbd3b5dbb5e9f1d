/*
 * Checks the look-and-feel classes by asking them for colours or by letting them draw into an
 * in-memory image whose pixels are then compared. Theme-dependent tests set the global flag
 * through a guard, which restores it at the end of the scope. Components only refer to a look and
 * feel, so each test that attaches one detaches it again before its locals are destroyed. Sample
 * points are chosen by geometry, to hit a fill, a frame, an icon or bare background, and have to
 * move along with any change of layout.
 */
#include <gtest/gtest.h>
#include "app/LookAndFeels.h"
#include "app/SlotPalette.h"
#include "app/Theme.h"
#include "Contrast.h"

using namespace zentrel::app;

namespace
{
    // The old flag is saved by the member initialiser, before the constructor body writes the new
    // one. Tests may also change the flag by hand while a guard is alive, since the destructor
    // puts back the saved value either way.
    struct ThemeGuard
    {
        int saved = lightThemeFlag;
        explicit ThemeGuard (int flag) { lightThemeFlag = flag; }
        ~ThemeGuard() { lightThemeFlag = saved; }
    };

    juce::Image blankImage (int w, int h)
    {
        // Cleared to transparent, so any pixel with a non-zero alpha was painted by the code under
        // test.
        return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    }

    // Colours of an image pass through premultiplied storage; allow one step of rounding.
    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        // Returning an AssertionResult lets a failed EXPECT_TRUE print both colours. It also
        // converts to bool, which the search for the button's body colour relies on.
        auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
        if (diff (actual.getAlpha(), expected.getAlpha()) <= tolerance && diff (actual.getRed(), expected.getRed()) <= tolerance
            && diff (actual.getGreen(), expected.getGreen()) <= tolerance && diff (actual.getBlue(), expected.getBlue()) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
    }

    // The square fills its whole view box, so any pixel well inside the icon box shows the icon's
    // colour.
    const char* blackSquareSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
                                 "<rect x=\"0\" y=\"0\" width=\"16\" height=\"16\" fill=\"#000000\"/></svg>";
}

TEST (UnifiedButtonLookAndFeel, FillFollowsStyleThemeAndState)
{
    // The fills move by fixed steps per channel. In the dark theme hover adds 15 and press takes
    // 15 away: 0x3c is 60, giving 75 (0x4b) and 45 (0x2d). In the light theme hover takes 10 and
    // press 20: 0xf5 is 245, giving 235 (0xeb) and 225 (0xe1). Press wins over hover when both are
    // set. A disabled button keeps its resting colour with alpha 0x66, which is 0.4 of 255. Styles
    // 42 and 255 get the secondary fills.
    struct Case { int light; int style; bool enabled, hovered, pressed; juce::uint32 expected; };
    const Case cases[] =
    {
        { 0, UnifiedButtonLookAndFeel::secondary, true, false, false, 0xff3c3c3c },
        { 0, UnifiedButtonLookAndFeel::secondary, true, true,  false, 0xff4b4b4b },   // dark hover is lighter
        { 0, UnifiedButtonLookAndFeel::secondary, true, true,  true,  0xff2d2d2d },   // dark press is darker
        { 1, UnifiedButtonLookAndFeel::secondary, true, false, false, 0xfff5f5f5 },
        { 1, UnifiedButtonLookAndFeel::secondary, true, true,  false, 0xffebebeb },   // light: both darker
        { 1, UnifiedButtonLookAndFeel::secondary, true, false, true,  0xffe1e1e1 },
        { 0, UnifiedButtonLookAndFeel::primary,   true, false, false, 0xff4682b4 },
        { 1, UnifiedButtonLookAndFeel::primary,   true, false, true,  0xff0562be },
        { 1, UnifiedButtonLookAndFeel::surface,   true, false, true,  0xffebebeb },
        { 0, UnifiedButtonLookAndFeel::surface,   true, true,  false, 0xff3c3c3c },
        { 1, UnifiedButtonLookAndFeel::accent,    true, false, false, 0xff0066cc },
        { 0, UnifiedButtonLookAndFeel::tertiary,  true, false, false, 0xff323232 },
        { 7, 42,                                  true, false, false, 0xfff5f5f5 },   // unknown style as secondary; any non-zero flag is light
        { 0, UnifiedButtonLookAndFeel::secondary, false, true, true,  0x663c3c3c },   // disabled: faded, no hover or press
        { 1, UnifiedButtonLookAndFeel::primary,   false, false, true, 0x661976d2 },
        { 0, 255,                                 true, true,  false, 0xff4b4b4b },   // clamped, never above 255
    };

    for (const auto& c : cases)
    {
        ThemeGuard theme (c.light);
        UnifiedButtonLookAndFeel lookAndFeel (c.style);
        EXPECT_EQ (lookAndFeel.getFillColour (c.enabled, c.hovered, c.pressed).getARGB(), c.expected)
            << "style " << c.style << " light " << c.light << " enabled " << c.enabled << " hover " << c.hovered << " down " << c.pressed;
    }

    ThemeGuard theme (1);
    UnifiedButtonLookAndFeel accent (UnifiedButtonLookAndFeel::accent);
    // The resting fill is 0x0066cc: green 102 - 20 = 82 (0x52), blue 204 - 20 = 184 (0xb8), and
    // red stays at 0 instead of wrapping round.
    EXPECT_EQ (accent.getFillColour (true, false, true).getARGB(), 0xff0052b8u);   // each channel - 20, red clamped at 0
    EXPECT_TRUE (UnifiedButtonLookAndFeel (UnifiedButtonLookAndFeel::tertiary).hasBorder());
    EXPECT_FALSE (UnifiedButtonLookAndFeel (UnifiedButtonLookAndFeel::accent).hasBorder());
    EXPECT_FALSE (UnifiedButtonLookAndFeel (9).hasBorder());
}

TEST (UnifiedButtonLookAndFeel, ButtonInsideADisabledParentIsDrawnFaded)
{
    ThemeGuard theme (0);
    UnifiedButtonLookAndFeel lookAndFeel (UnifiedButtonLookAndFeel::surface);

    juce::Component parent;
    juce::TextButton button ("Go");
    parent.addAndMakeVisible (button);
    parent.setSize (120, 40);
    button.setBounds (0, 0, 120, 40);
    button.setLookAndFeel (&lookAndFeel);

    auto paintCentre = [&]
    {
        auto image = blankImage (120, 40);
        juce::Graphics g (image);
        // Painting through the component, not by calling the look and feel directly, means the
        // enabled state is the one the button itself reports.
        button.paintEntireComponent (g, true);
        return image.getPixelAt (10, 20);   // left of the text
    };

    EXPECT_TRUE (near (paintCentre(), juce::Colour (0xff2d2d2d)));

    // Only the parent is disabled; the button's own flag is untouched. JUCE's isEnabled also asks
    // the parents, so the button still counts as disabled and its fill drops to alpha 0x66.
    parent.setEnabled (false);
    EXPECT_TRUE (near (paintCentre(), juce::Colour (0x662d2d2d)));

    button.setLookAndFeel (nullptr);
}

TEST (IconTextButtonLookAndFeel, SetIconKeepsThePreviousIconOnBrokenText)
{
    IconTextButtonLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getIcon(), nullptr);

    lookAndFeel.setIcon (blackSquareSvg);
    // The address is kept to show that a rejected text leaves the very same drawable in place, not
    // an equal copy. The assertion stops the test here if there is none, as the later comparisons
    // would mean nothing.
    const auto* first = lookAndFeel.getIcon();
    ASSERT_NE (first, nullptr);

    lookAndFeel.setIcon ({});
    EXPECT_EQ (lookAndFeel.getIcon(), first);
    lookAndFeel.setIcon ("<svg width=\"16\"><rect");   // not XML
    EXPECT_EQ (lookAndFeel.getIcon(), first);

    // Text that parses as XML does replace the old icon, even when no drawable comes out of it, so
    // the result is null and not the previous icon.
    lookAndFeel.setIcon ("<notsvg/>");                  // XML, but no drawable
    EXPECT_EQ (lookAndFeel.getIcon(), nullptr);
}

TEST (IconTextButtonLookAndFeel, IconKeepsItsFirstTextColour)
{
    IconTextButtonLookAndFeel lookAndFeel;
    lookAndFeel.setIcon (blackSquareSvg);

    juce::TextButton button ("PLAY");
    button.setSize (120, 40);
    button.setLookAndFeel (&lookAndFeel);

    // Only the text part is drawn, so no button background can hide the icon or be mistaken for
    // it.
    auto iconPixel = [&]
    {
        auto image = blankImage (120, 40);
        juce::Graphics g (image);
        lookAndFeel.drawButtonText (g, button, false, false);
        // The icon is centred in the height: (40 - 16) / 2 = 12 is its top, and half of 16 further
        // on from (5, 12) is (13, 20).
        return image.getPixelAt (13, 20);   // middle of the 16 x 16 icon box at (5, 12)
    };

    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    EXPECT_TRUE (near (iconPixel(), juce::Colours::red));

    // The first draw has already fixed the icon's colour. A later change of the text colour leaves
    // it red, so the order of these two draws matters.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::blue);
    EXPECT_TRUE (near (iconPixel(), juce::Colours::red));

    button.setLookAndFeel (nullptr);
}

TEST (IconTextButtonLookAndFeel, DegenerateSizesDrawWithoutTrouble)
{
    IconTextButtonLookAndFeel lookAndFeel;
    lookAndFeel.setIcon (blackSquareSvg);
    juce::TextButton button ("STOP");
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);

    // The button lies at (10, 10) of a larger image. Its background may reach two pixels beyond
    // its box (the drop shadow below, the outline around), never further; its icon and text are
    // drawn clipped to the box, as a component paints.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 2), juce::Point<int> (20, 10) })
        for (bool down : { false, true })
            for (bool over : { false, true })
            {
                // Names the size and state in every failure message from this pass, since the same
                // checks run for sixteen combinations.
                SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + (down ? " down" : "") + (over ? " over" : ""));
                button.setSize (size.x, size.y);
                const juce::Rectangle<int> box (10, 10, size.x, size.y);
                // For the 20 x 10 button this is (8, 8, 24, 14), so paint may appear from x = 8 to
                // 31 and y = 8 to 21. For the empty size it is still a 4 x 4 area.
                const auto allowed = box.expanded (2);

                auto image = blankImage (40, 40);
                {
                    juce::Graphics g (image);
                    // Moving the origin does not clip, so a background that strays too far still
                    // lands in the image and is caught below.
                    g.setOrigin (box.getPosition());
                    lookAndFeel.drawButtonBackground (g, button, juce::Colours::green, over, down);
                    // The clip comes after the background and before the text. Set earlier, it
                    // would cut off the shadow and outline and hide any overshoot the test is
                    // looking for.
                    g.reduceClipRegion (button.getLocalBounds());
                    lookAndFeel.drawButtonText (g, button, over, down);
                }

                bool bodyShows = false;
                // The down state is tested first because it takes precedence over hover when both
                // are set.
                const auto body = down ? juce::Colours::green.darker (0.2f) : over ? juce::Colours::green.brighter (0.1f) : juce::Colours::green;
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        if (image.getPixelAt (x, y).getAlpha() != 0)
                        {
                            EXPECT_TRUE (allowed.contains (x, y)) << "painted at " << x << ", " << y;
                            // One matching pixel is enough; shadow, outline and text pixels are
                            // expected to differ from the body colour.
                            bodyShows = bodyShows || near (image.getPixelAt (x, y), body);
                        }

                // Small, but not degenerate: the body is there in its colour.
                if (size.x >= 20)
                {
                    EXPECT_TRUE (bodyShows);
                }
            }

    // Wide enough for its icon, the icon shows in the text colour.
    button.setSize (60, 30);
    auto image = blankImage (60, 30);
    {
        juce::Graphics g (image);
        lookAndFeel.drawButtonText (g, button, false, false);
    }
    // The icon's top is now (30 - 16) / 2 = 7, so its middle lies at (13, 15).
    EXPECT_TRUE (near (image.getPixelAt (13, 15), juce::Colours::red));

    button.setLookAndFeel (nullptr);
}

TEST (CheckboxLookAndFeel, BoxAndTickColours)
{
    for (int light : { 0, 1 })
    {
        ThemeGuard theme (light);
        CheckboxLookAndFeel lookAndFeel;
        juce::ToggleButton toggle;
        toggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::red);
        toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::blue);

        // The outline is the border colour darkened.
        EXPECT_EQ (Theme::border().darker (0.4f).getARGB(), light ? 0xff949494u : 0xff303030u);

        auto image = blankImage (40, 40);
        {
            juce::Graphics g (image);
            lookAndFeel.drawTickBox (g, toggle, 0.0f, 0.0f, 40.0f, 40.0f, false, true, false, false);
        }
        // Drawn without a tick, so this point inside the box shows its plain fill.
        EXPECT_TRUE (near (image.getPixelAt (30, 8), juce::Colour (light ? 0xffe8e8e8 : 0xff3a3a3a)));

        for (bool enabled : { true, false })
        {
            auto ticked = blankImage (40, 40);
            juce::Graphics g (ticked);
            // The enabled argument alone chooses between the two tick colours here; the toggle
            // itself is never disabled. The sampled pixel sits right at the tick's corner, where
            // smoothing mixes in the box fill, hence the tolerance of 60.
            lookAndFeel.drawTickBox (g, toggle, 0.0f, 0.0f, 40.0f, 40.0f, true, enabled, false, false);
            // The corner of the tick at the bottom middle of the inner box (20, 30).
            EXPECT_TRUE (near (ticked.getPixelAt (20, 29), enabled ? juce::Colours::red : juce::Colours::blue, 60));
        }
    }
}

TEST (ThemedTabbedComponentLookAndFeel, TabsAreFlatWithAFrame)
{
    ThemeGuard theme (1);
    ThemedTabbedComponentLookAndFeel lookAndFeel;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lookAndFeel);
    bar.addTab ("General", juce::Colours::white, -1);
    bar.addTab ("Audio", juce::Colours::white, -1);
    bar.setSize (300, 30);
    bar.setCurrentTabIndex (0);

    auto image = blankImage (300, 30);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, true);
    }

    auto* tab = bar.getTabButton (0);
    ASSERT_NE (tab, nullptr);
    // The active area is relative to the tab button, so the button's position is added to get
    // coordinates in the bar's image.
    const auto area = tab->getActiveArea() + tab->getPosition();
    // The left edge at mid height is the frame, and three pixels in from the corner is already the
    // flat fill.
    EXPECT_TRUE (near (image.getPixelAt (area.getX(), area.getCentreY()), juce::Colour (0xffd0d0d0)));
    EXPECT_TRUE (near (image.getPixelAt (area.getX() + 3, area.getY() + 3), juce::Colour (0xffffffff)));
    EXPECT_TRUE (near (image.getPixelAt (299, 5), juce::Colour (0xffffffff)));   // bar background beyond the tabs

    juce::Path shape;
    // The shape has to match the active area exactly: a plain rectangle, with no slanted sides or
    // overlap into the next tab.
    lookAndFeel.createTabButtonShape (*tab, shape, false, false);
    EXPECT_EQ (shape.getBounds(), tab->getActiveArea().toFloat());

    bar.setLookAndFeel (nullptr);
}

TEST (Windows11MenuLookAndFeel, ColoursFollowTheThemeWhenUpdated)
{
    ThemeGuard theme (0);
    Windows11MenuLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff2d2d2du);
    // White with alpha 0x1a, about 10 percent, lightens the dark menu; the light theme below uses
    // black at 0x0d, about 5 percent, to darken.
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x1affffffu);
    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 6);

    // The colours are copied into the look and feel, so changing the flag alone has no effect on
    // it. After a theme switch updateColours has to be called.
    lightThemeFlag = 1;
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff2d2d2du) << "stored until told";

    lookAndFeel.updateColours();
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfff9f9f9u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::textColourId).getARGB(), 0xff202020u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x0d000000u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff202020u);

    juce::Component window;
    // Made opaque first, so the check below can pass only if the call cleared it. An opaque window
    // could not show transparent rounded corners.
    window.setOpaque (true);
    lookAndFeel.preparePopupMenuWindow (window);
    EXPECT_FALSE (window.isOpaque());
}

TEST (Windows11MenuLookAndFeel, ItemsDrawHighlightTextAndSurviveTinyAreas)
{
    ThemeGuard theme (0);
    Windows11MenuLookAndFeel lookAndFeel;
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 64.0f, 64.0f)));
    icon.setFill (juce::Colours::black);

    auto paintItem = [&] (juce::Rectangle<int> area, bool separator, bool active, bool highlighted, bool ticked,
                          bool subMenu, const juce::String& shortcut, const juce::Drawable* drawable)
    {
        auto image = blankImage (220, 40);
        // Filled with the menu colour first, because an item draws only its own parts and relies
        // on the background already being there.
        image.clear (image.getBounds(), juce::Colour (0xff2d2d2d));
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, subMenu, "Item", shortcut, drawable, nullptr);
        return image;
    };

    const juce::Rectangle<int> row (0, 0, 220, 30);
    auto plain = paintItem (row, false, true, false, false, false, {}, nullptr);
    auto lit = paintItem (row, false, true, true, false, false, {}, nullptr);
    auto inactiveLit = paintItem (row, false, false, true, false, false, {}, nullptr);

    // White at alpha 0x1a over the dark menu: a slightly lighter band inside the row.
    EXPECT_TRUE (near (plain.getPixelAt (200, 15), juce::Colour (0xff2d2d2d)));
    // 26 / 255 of the way from 45 to 255 is about 21, so each channel ends near 66. x = 200 is far
    // right of the short text, and without a shortcut or submenu nothing else is drawn there.
    EXPECT_TRUE (near (lit.getPixelAt (200, 15), juce::Colour (0xff2d2d2d).interpolatedWith (juce::Colours::white, 0x1a / 255.0f)));
    // An inactive item shows no band even when highlighted.
    EXPECT_TRUE (near (inactiveLit.getPixelAt (200, 15), juce::Colour (0xff2d2d2d)));

    // Active and highlighted are passed as well, to show that a separator ignores them: its left
    // end keeps the plain menu colour.
    auto separator = paintItem (row, true, true, true, false, false, {}, nullptr);
    // Tolerance 0 means any difference counts, since the line may be only slightly lighter than
    // the menu.
    EXPECT_FALSE (near (separator.getPixelAt (110, 15), juce::Colour (0xff2d2d2d), 0));
    EXPECT_TRUE (near (separator.getPixelAt (8, 15), juce::Colour (0xff2d2d2d)));

    // The 64 x 64 icon is fitted to the row height: 30 less 4 above and below leaves 22. It covers
    // x from 8 to 29, so x = 15 is inside and x = 3 is outside.
    auto withIcon = paintItem (row, false, true, false, false, false, {}, &icon);
    EXPECT_TRUE (near (withIcon.getPixelAt (15, 15), juce::Colours::black));   // shrunk into (8, 4, 22, 22)
    EXPECT_TRUE (near (withIcon.getPixelAt (3, 15), juce::Colour (0xff2d2d2d)));

    // The images are thrown away, as the point is that drawing completes when the margins, tick,
    // icon, arrow and shortcut do not fit. A ticked item gets no icon, so both uses of the leading
    // space are tried.
    for (auto area : { juce::Rectangle<int> (0, 0, 0, 0), juce::Rectangle<int> (0, 0, 5, 3), juce::Rectangle<int> (0, 0, 40, 12) })
        for (bool ticked : { false, true })
            paintItem (area, false, true, true, ticked, true, "Ctrl+Shift+S", ticked ? nullptr : &icon);

    // Not filled beforehand, unlike the item images, so that the transparent corner of the
    // background can be seen. The section header is drawn over that corner and must leave it clear
    // too.
    auto image = blankImage (200, 100);
    juce::Graphics g (image);
    lookAndFeel.drawPopupMenuBackground (g, 200, 100);
    lookAndFeel.drawPopupMenuSectionHeader (g, { 0, 0, 10, 10 }, "Recent");
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner stays transparent";
    EXPECT_TRUE (near (image.getPixelAt (100, 50), juce::Colour (0xff2d2d2d)));
}

TEST (Windows11MenuLookAndFeel, EveryPaletteColourShowsBesideANameThatReadsInBothThemes)
{
    for (const int light : { 0, 1 })
    {
        ThemeGuard theme (light);
        Windows11MenuLookAndFeel lookAndFeel;
        const auto menu = lookAndFeel.findColour (juce::PopupMenu::backgroundColourId);
        // The name starts after a margin of 4, a square as wide as the row is high and a gap of 8:
        // 4 + 30 + 8 = 42.
        const int w = 220, h = 30, side = h, textLeft = 4 + side + 8;

        for (const auto& entry : SlotPalette::entries())
        {
            const juce::Colour colour (entry.argb);
            for (const bool highlighted : { false, true })
            {
                auto image = blankImage (w, h);
                {
                    juce::Graphics g (image);
                    lookAndFeel.drawPopupMenuBackground (g, w, h);
                    // JUCE hands this last pointer over as the item's text colour. Here it has to
                    // fill the square while the name keeps a readable shade, because a name drawn
                    // in a palette colour could vanish into a similar background.
                    lookAndFeel.drawPopupMenuItem (g, { 0, 0, w, h }, false, true, highlighted, false, false,
                                                   entry.englishName, {}, nullptr, &colour);
                }
                const auto what = juce::String (light ? "light " : "dark ") + entry.englishName + (highlighted ? " highlighted" : "");

                // The colour itself, in the square at the start of the row.
                EXPECT_TRUE (near (image.getPixelAt (8 + (side - 8) / 2, h / 2), colour)) << what;

                // The name: its plainest pixel against the row behind it.
                const auto row = image.getPixelAt (w - 6, h / 2);
                // Smoothed edge pixels have less contrast than a fully covered one, so the highest
                // ratio stands for the text colour. It starts at 1.0, the ratio of two equal
                // colours, which fails the check if no text was drawn.
                double most = 1.0;
                for (int y = 0; y < h; ++y)
                    for (int x = textLeft; x < w - 10; ++x)
                        most = juce::jmax (most, zentrel::test::contrastRatio (image.getPixelAt (x, y), row));
                EXPECT_GE (most, 4.5) << what << " on " << menu.toDisplayString (false);
            }
        }
    }
}

/*
 * Paints buttons, tick boxes, tabs and popup menus for the light and dark themes. Colours are
 * asked for while painting, through Theme, isLight() or the component's own colour ids, so a
 * look-and-feel object holds little state. The exceptions are the menu colours stored by
 * updateColours(), which must be refreshed when the theme changes, and the icon that setIcon()
 * keeps for later painting. The button classes split their work between a background method and a
 * text method, which the framework calls in that order with the button's current state.
 */
#include "app/LookAndFeels.h"
#include "app/Theme.h"

namespace zentrel::app
{
    namespace
    {
        bool isLight() { return lightThemeFlag != 0; }

        // Moves red, green and blue by the same amount, clamped to 0..255, at full opacity.
        juce::Colour shifted (juce::Colour c, int delta)
        {
            // The sum is formed as int and clamped before it is narrowed: a channel of 0 moved by
            // -20 stays 0 instead of wrapping round to 236.
            auto channel = [delta] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + delta); };
            return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), (juce::uint8) 0xff);
        }

        // Raises a negative width or height to zero and leaves the position alone, so a shape
        // inset by more than its button's size becomes empty: a width of 1 less 2 gives 0, not -1.
        juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
        {
            return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
        }
    }

    //==============================================================================
    juce::Colour UnifiedButtonLookAndFeel::getBaseColour() const
    {
        switch (style)
        {
            case primary:   return Theme::pick (0xff1976d2, 0xff4682b4);
            case tertiary:  return Theme::pick (0xfffafafa, 0xff323232);
            case surface:   return Theme::pick (0xffffffff, 0xff2d2d2d);
            case accent:    return Theme::pick (0xff0066cc, 0xff4a90e2);
            // A style value without a case of its own shares the secondary fill.
            case secondary:
            default:        return Theme::pick (0xfff5f5f5, 0xff3c3c3c);
        }
    }

    // The pairs run parallel to those in getBaseColour(): where a style's fill is pale, the text
    // colour in the same position is dark. Change the two switches together, or a label may lose
    // its contrast. An unlisted style takes the secondary fill there but has its own text colours
    // here.
    juce::Colour UnifiedButtonLookAndFeel::getTextColour() const
    {
        switch (style)
        {
            case primary:
            case accent:    return juce::Colour (0xffffffff);
            case secondary:
            case surface:   return Theme::pick (0xff3c3c3c, 0xffdcdcdc);
            case tertiary:  return Theme::pick (0xff505050, 0xffc8c8c8);
            default:        return Theme::pick (0xff2a2a2a, 0xffffffff);
        }
    }

    // The tests are in order of precedence: disabled beats pressed, and pressed beats highlighted.
    // In the light theme a channel of 245 becomes 235 under the pointer and 225 when pressed. In
    // the dark theme a channel of 60 becomes 75 and 45, so there hovering brightens while pressing
    // still darkens.
    juce::Colour UnifiedButtonLookAndFeel::getFillColour (bool enabled, bool highlighted, bool down) const
    {
        const auto base = getBaseColour();

        // 0x66 is 102 of 255, or 40 % opacity; drawButtonText() fades the label by the same
        // amount, so keep the two equal.
        if (! enabled)
            return base.withAlpha ((juce::uint8) 0x66);

        if (down)
            return shifted (base, isLight() ? -20 : -15);

        if (highlighted)
            return shifted (base, isLight() ? -10 : 15);

        return base.withAlpha ((juce::uint8) 0xff);
    }

    // Ignores the colour the framework passes in: the fill depends on the style and state alone,
    // so a background colour set on the button itself does not show.
    void UnifiedButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto bounds = button.getLocalBounds().toFloat();

        g.setColour (getFillColour (button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
        g.fillRoundedRectangle (bounds, 6.0f);

        if (hasBorder())
        {
            g.setColour (Theme::border());
            g.drawRoundedRectangle (bounds, 6.0f, 1.0f);
        }
    }

    void UnifiedButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        auto colour = getTextColour();
        if (! button.isEnabled())
            colour = colour.withAlpha ((juce::uint8) 0x66);

        g.setColour (colour);
        g.setFont (juce::Font (14.0f));
        // The last argument shortens a label that does not fit with an ellipsis.
        g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
    }

    //==============================================================================
    void IconTextButtonLookAndFeel::setIcon (const juce::String& svgText)
    {
        // Empty text, or text that is not well-formed XML, leaves the present icon in place. XML
        // that holds no SVG gives a null drawable, which clears the icon, and drawButtonText()
        // then centres the label over the whole button.
        if (svgText.isEmpty())
            return;

        auto xml = juce::XmlDocument::parse (svgText);
        if (xml == nullptr)
            return;

        icon = juce::Drawable::createFromSVG (*xml);
    }

    void IconTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto w = (float) button.getWidth();
        const auto h = (float) button.getHeight();
        auto c = backgroundColour;

        // Pressed is a separate, flat look that returns early, so the highlight, gloss and
        // outlines below do not apply to it. The body is inset by one pixel on each side.
        if (shouldDrawButtonAsDown)
        {
            g.setColour (c.darker (0.2f));
            g.fillRoundedRectangle (nonNegative (1.0f, 1.0f, w - 2.0f, h - 2.0f), 4.0f);

            // The inner shadow fades out over the top 30 % of the inset body: a button 32 high has
            // a body of 30 and a shadow of 9.
            const auto s = 0.3f * (h - 2.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 1.0f, 1.0f,
                                                     juce::Colours::transparentBlack, 1.0f, 1.0f + s, false));
            g.fillRoundedRectangle (nonNegative (1.0f, 1.0f, w - 2.0f, s), 4.0f);
            return;
        }

        // The body, the gloss and both outlines derive from c, so brightening it here lifts them
        // together.
        if (shouldDrawButtonAsHighlighted)
            c = c.brighter (0.1f);

        // Drop shadow, body, then a gloss band over the upper part.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (nonNegative (0.0f, 2.0f, w, h), 4.0f);

        g.setColour (c);
        g.fillRoundedRectangle (nonNegative (0.0f, 0.0f, w, h), 4.0f);

        // The gradient reaches zero alpha exactly at the band's lower edge, so the gloss ends
        // without a seam. A button 30 high has a band of 12.
        const auto glossHeight = 0.4f * h;
        g.setGradientFill (juce::ColourGradient (c.brighter (0.3f).withAlpha ((juce::uint8) 0x80), 0.0f, 0.0f,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, glossHeight, false));
        g.fillRoundedRectangle (nonNegative (0.0f, 0.0f, w, glossHeight), 4.0f);

        // Two lines round the part below the gloss band.
        g.setColour (c.brighter (0.2f).withAlpha ((juce::uint8) 0x4c));
        // For a button of 100 by 30 with a band of 12, this line's rectangle runs from (-1, 11) to
        // (101, 31), and the inner one below from (1, 13) to (99, 29).
        g.drawRoundedRectangle (nonNegative (-1.0f, glossHeight - 1.0f, w + 2.0f, h - glossHeight + 2.0f), 4.0f, 1.5f);

        g.setColour (c.brighter (0.4f).withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (nonNegative (1.0f, glossHeight + 1.0f, w - 2.0f, h - glossHeight - 2.0f), 3.0f, 1.0f);
    }

    void IconTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        // One colour serves both icon and label, so they match in either toggle state.
        const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                        : juce::TextButton::textColourOffId);
        // Icon and text are drawn in full whatever the button's state: a button that has nothing
        // to act on is shown dimmed as a whole by its owner (the transport buttons at 40 %), and
        // a second fade here would leave its label barely legible.
        const auto w = button.getWidth();
        const auto h = button.getHeight();
        auto textArea = juce::Rectangle<int> (0, 0, w, h);

        if (icon != nullptr)
        {
            // The icon is drawn in black in its SVG; the first recolouring stays in it.
            icon->replaceColour (juce::Colours::black, colour);
            // The integer division keeps the icon on whole pixels: heights of 30 and 31 both place
            // it at y = 7.
            icon->drawWithin (g, juce::Rectangle<float> (5.0f, (float) ((h - 16) / 2), 16.0f, 16.0f),
                              juce::RectanglePlacement::centred, 1.0f);
            // 26 is the icon's inset of 5, its width of 16 and a gap of 5. The label is centred in
            // what remains, not in the whole button.
            textArea = juce::Rectangle<int> (26, 0, juce::jmax (0, w - 26), h);
        }

        g.setColour (colour);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (button.getButtonText(), textArea, juce::Justification::centred, true);
    }

    //==============================================================================
    namespace
    {
        // Serves both drawable-button classes below, so a change here alters both. They drop the
        // framework's colour argument, and the fill comes from the button's backgroundColourId
        // instead. Pressed takes precedence over highlighted.
        void drawIconButtonBackground (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
        {
            auto colour = button.findColour (juce::DrawableButton::backgroundColourId);

            if (down)
                colour = colour.darker (0.2f);
            else if (highlighted)
                colour = colour.brighter (0.1f);

            g.setColour (colour);
            g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 8.0f);
        }
    }

    void DrawableButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        drawIconButtonBackground (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    }

    void ThemedDrawableButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        drawIconButtonBackground (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    }

    //==============================================================================
    void CheckboxLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                           bool ticked, bool isEnabled, bool, bool)
    {
        const juce::Rectangle<float> box (x, y, w, h);

        g.setColour (Theme::secondaryBackground());
        g.fillRoundedRectangle (box, 2.0f);

        g.setColour (Theme::border().darker (0.4f));
        g.drawRoundedRectangle (box, 2.0f, 1.5f);

        // Box and frame are already painted, so an unticked box shows as an empty frame.
        if (! ticked)
            return;

        // Being disabled changes only the colour of the tick; box and frame look the same either
        // way.
        g.setColour (component.findColour (isEnabled ? juce::ToggleButton::tickColourId
                                                     : juce::ToggleButton::tickDisabledColourId));

        // The tick keeps a quarter of the box's width clear on every side. In a 16 by 16 box at
        // the origin d is 4, and the stroke goes from (4, 8) down to (8, 12) and up to (12, 4).
        const auto d = 0.25f * w;
        const auto tick = box.reduced (d);

        juce::Path path;
        path.startNewSubPath (tick.getX(), tick.getY() + tick.getHeight() / 2.0f);
        path.lineTo (tick.getX() + tick.getWidth() / 2.0f, tick.getBottom());
        path.lineTo (tick.getRight(), tick.getY());

        g.strokePath (path, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    //==============================================================================
    void ThemedTabbedComponentLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
    {
        const auto area = button.getActiveArea();

        g.setColour (Theme::panelBackground());
        g.fillRect (area);

        g.setColour (Theme::border());
        // Filled one-pixel strips keep the frame wholly inside the tab. getRight() and getBottom()
        // lie one past the last pixel, hence the - 1: a tab at x = 10 with width 80 has its right
        // strip at x = 89.
        g.fillRect (area.getX(), area.getY(), area.getWidth(), 1);
        g.fillRect (area.getX(), area.getY(), 1, area.getHeight());
        g.fillRect (area.getRight() - 1, area.getY(), 1, area.getHeight());
        g.fillRect (area.getX(), area.getBottom() - 1, area.getWidth(), 1);

        // The tab bar keeps the toggle state on for its current tab. The mouse flags are ignored,
        // so hovering does not change a tab's look.
        const bool front = button.getToggleState();
        g.setColour (front ? Theme::text() : Theme::pick (0xff555555, 0xffcccccc));
        g.setFont (juce::Font (14.0f));
        g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
    }

    void ThemedTabbedComponentLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
    {
        // The same colour as the tabs' own fill, so only their frames set them apart from the bar.
        g.setColour (Theme::panelBackground());
        g.fillRect (bar.getLocalBounds());
    }

    // The framework also uses this shape for hit testing, so it has to match the rectangle that
    // drawTabButton() paints.
    void ThemedTabbedComponentLookAndFeel::createTabButtonShape (juce::TabBarButton& button, juce::Path& path, bool, bool)
    {
        path.clear();
        path.addRectangle (button.getActiveArea());
    }

    //==============================================================================
    Windows11MenuLookAndFeel::Windows11MenuLookAndFeel()
    {
        // Fills the colour ids at once, so the first menu finds them set.
        updateColours();
    }

    // Stored colours do not follow the theme flag, so call this again after each theme change. The
    // drawing methods below do not read these ids but repeat the same values through isLight(); a
    // new colour has to be entered in both places.
    void Windows11MenuLookAndFeel::updateColours()
    {
        const bool light = isLight();
        setColour (juce::PopupMenu::backgroundColourId, juce::Colour (light ? 0xfff9f9f9 : 0xff2d2d2d));
        setColour (juce::PopupMenu::textColourId, juce::Colour (light ? 0xff202020 : 0xfff1f1f1));
        // Translucent rather than solid, about 5 % black or 10 % white, so it tints the menu
        // background beneath it.
        setColour (juce::PopupMenu::highlightedBackgroundColourId,
                   light ? juce::Colours::black.withAlpha ((juce::uint8) 0x0d) : juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (light ? 0xff202020 : 0xfff1f1f1));
    }

    void Windows11MenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
    {
        // The window is not opaque (preparePopupMenuWindow), so what lies outside the rounded
        // corners stays transparent.
        const auto w = (float) width;
        const auto h = (float) height;
        const bool light = isLight();

        g.setColour (juce::Colour (light ? 0xfff9f9f9 : 0xff2d2d2d));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
        g.fillRoundedRectangle (0.25f, 0.25f, w - 0.5f, h - 0.5f, 10.0f);

        g.setColour (light ? juce::Colours::black.withAlpha ((juce::uint8) 0x14) : juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        // The half-pixel inset keeps the one-pixel outline inside the window: at a width of 200
        // its sides cover 0 to 1 and 199 to 200.
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 10.0f, 1.0f);
    }

    // Paints one row: the mark at the left end, then the submenu arrow and the shortcut from the
    // right, and the text last. `row` shrinks as each part takes its share, so the order of the
    // removals is the layout, and the text gets whatever is left.
    void Windows11MenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                      bool hasSubMenu, const juce::String& text,
                                                      const juce::String& shortcutKeyText,
                                                      const juce::Drawable* icon, const juce::Colour* textColour)
    {
        const bool light = isLight();
        const auto x = area.getX();
        const auto y = area.getY();
        const auto aw = area.getWidth();
        const auto ah = area.getHeight();

        if (isSeparator)
        {
            g.setColour (light ? juce::Colours::black.withAlpha ((juce::uint8) 0x1a) : juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
            const auto middle = (float) y + (float) ah / 2.0f;
            // The line stops 16 pixels short of both ends: in an area 200 wide at x = 0 it runs
            // from 16 to 184.
            g.drawLine ((float) (x + 16), middle, (float) (x + aw - 16), middle, 1.0f);
            return;
        }

        // An inactive item gets no highlight, so it does not look as if it could be chosen.
        if (isHighlighted && isActive)
        {
            g.setColour (light ? juce::Colours::black.withAlpha ((juce::uint8) 0x0d) : juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
            g.fillRoundedRectangle (nonNegative ((float) (x + 4), (float) (y + 2), (float) (aw - 8), (float) (ah - 4)), 6.0f);
        }

        // An item's own colour (the colour menus) is shown as a swatch, not as its text colour: a
        // dark colour written on the dark menu, or a light one on the light menu, cannot be read.
        auto colour = isActive ? juce::Colour (light ? 0xff202020 : 0xfff1f1f1)
                               : juce::Colour (light ? 0xff969696 : 0xffa0a0a0);

        auto row = juce::Rectangle<int> (x + 4, y, juce::jmax (0, aw - 8), ah);

        // Icon or tick in a square at the left end of the row.
        const auto side = juce::jmin (aw - 8, ah);
        // For an area of 200 by 28 at the origin, side is 28 and this square is 20 by 20 at (8,
        // 4). The width limit on side matters only in a menu narrower than its rows are high.
        const auto iconArea = nonNegative ((float) (x + 8), (float) (y + 4), (float) (side - 8), (float) (ah - 8));

        // Only one mark fits the square: an icon beats a swatch, and a swatch beats a tick. A
        // ticked item that has a colour of its own therefore shows no tick.
        if (icon != nullptr)
        {
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        }
        else if (textColour != nullptr)
        {
            // A rim in the text colour keeps a swatch as dark (or as light) as the menu in sight.
            const auto swatch = iconArea.withSizeKeepingCentre (juce::jmin (iconArea.getWidth(), iconArea.getHeight()),
                                                                juce::jmin (iconArea.getWidth(), iconArea.getHeight()));
            g.setColour (textColour->withAlpha (isActive ? 1.0f : 0.4f));
            g.fillRoundedRectangle (swatch, 3.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0x66));
            // Reduced by half the line's thickness, so the rim stays inside the swatch.
            g.drawRoundedRectangle (swatch.reduced (0.5f), 3.0f, 1.0f);
        }
        else if (isTicked)
        {
            // In the 20 by 20 square at (8, 4) the inset is 5, and the tick runs from (13, 14) to
            // (18, 19) to (23, 9). Each segment is added as an outline 2 thick, which is why the
            // path is filled, not stroked.
            const auto tick = iconArea.reduced (iconArea.getWidth() / 4.0f);
            juce::Path path;
            path.addLineSegment ({ tick.getX(), tick.getCentreY(), tick.getCentreX(), tick.getBottom() }, 2.0f);
            path.addLineSegment ({ tick.getCentreX(), tick.getBottom(), tick.getRight(), tick.getY() }, 2.0f);
            g.setColour (colour);
            g.fillPath (path);
        }

        // The square is taken off even when no mark was drawn, so the texts of marked and unmarked
        // items line up. side is negative in an area narrower than 8, hence the clamp. In the 200
        // by 28 example the text starts at x = 40.
        row.removeFromLeft (juce::jmax (0, side));
        row.removeFromLeft (8);

        const juce::Font font (14.0f);
        g.setFont (font);

        if (hasSubMenu)
        {
            // Taken before the shortcut, so the arrow stands at the far right in a square as wide
            // as the row is high.
            const auto arrow = row.removeFromRight (ah);
            g.setColour (colour);
            g.drawText (juce::String::fromUTF8 ("\xe2\x80\xba"), arrow, juce::Justification::centred, false);   // ›
        }

        if (shortcutKeyText.isNotEmpty())
        {
            // The shortcut is dimmed, and the item text is drawn in the same dimmed colour.
            const auto shortcutWidth = (int) std::ceil (font.getStringWidthFloat (shortcutKeyText)) + 16;
            // The width is rounded up and padded by 16, so a shortcut measuring 30.2 gets 47
            // pixels. It is right-aligned, which puts the padding on its left, towards the item
            // text.
            const auto shortcutArea = row.removeFromRight (shortcutWidth);
            row.removeFromRight (8);

            // The mark and the arrow are already drawn and keep their full colour; only what
            // follows is dimmed.
            colour = colour.withAlpha ((juce::uint8) 0x99);
            g.setColour (colour);
            g.drawText (shortcutKeyText, shortcutArea, juce::Justification::centredRight, false);
        }

        g.setColour (colour);
        g.drawText (text, row, juce::Justification::centredLeft, true);
    }

    void Windows11MenuLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                               const juce::String& sectionName)
    {
        g.setColour (Theme::pick (0xff787878, 0xffa0a0a0));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        // An inset of 12 on both sides leaves 176 pixels of a header 200 wide; a longer name ends
        // in an ellipsis.
        g.drawText (sectionName, area.getX() + 12, area.getY(), juce::jmax (0, area.getWidth() - 24), area.getHeight(),
                    juce::Justification::centredLeft, true);
    }

    void Windows11MenuLookAndFeel::preparePopupMenuWindow (juce::Component& window)
    {
        // An opaque component promises to paint every pixel, which drawPopupMenuBackground() does
        // not do at the rounded corners.
        window.setOpaque (false);
    }

    int Windows11MenuLookAndFeel::getPopupMenuBorderSize()
    {
        // Clear pixels between the menu's edge and its items, where the rounded outline runs.
        return 6;
    }
}

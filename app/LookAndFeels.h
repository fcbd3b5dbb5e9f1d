#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::app
{
    // Zentrel's own drawing of buttons, check boxes, tab bars and pop-up menus. Each class keeps the
    // framework's V4 look for everything it does not override and picks its colours by
    // `lightThemeFlag` when it draws. The owner of a component keeps its look-and-feel alive for as
    // long as the component uses it.

    // The button look of nearly every dialog: a flat rounded button in one of five styles.
    class UnifiedButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        enum Style
        {
            primary = 0,
            secondary = 1,
            tertiary = 2,
            surface = 3,
            accent = 4
        };

        // Any other value draws like secondary without a border, with the normal text colour.
        explicit UnifiedButtonLookAndFeel (int styleToUse) : style (styleToUse) {}

        int getStyle() const noexcept { return style; }

        // The colours one style uses in the current theme.
        juce::Colour getBaseColour() const;
        juce::Colour getTextColour() const;
        bool hasBorder() const noexcept { return style == secondary || style == tertiary; }

        // The fill for a button's state: faded when disabled, else shaded for press and hover.
        juce::Colour getFillColour (bool enabled, bool highlighted, bool down) const;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        int style;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnifiedButtonLookAndFeel)
    };

    // The glossy transport buttons of the main window, with an optional SVG icon left of the text.
    class IconTextButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        IconTextButtonLookAndFeel() = default;

        // Replaces the icon by the drawable made from the SVG text. Empty text or text that is not
        // XML keeps the current icon; SVG that yields no drawable leaves no icon.
        void setIcon (const juce::String& svgText);
        const juce::Drawable* getIcon() const noexcept { return icon.get(); }

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        std::unique_ptr<juce::Drawable> icon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconTextButtonLookAndFeel)
    };

    // Rounded background of an icon button of the integration dialogs.
    class DrawableButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        DrawableButtonLookAndFeel() = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableButtonLookAndFeel)
    };

    // The same drawing for the icon buttons of the settings tabs and the device and broker dialogs.
    class ThemedDrawableButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ThemedDrawableButtonLookAndFeel() = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemedDrawableButtonLookAndFeel)
    };

    // Square tick boxes of the settings dialog's toggles.
    class CheckboxLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        CheckboxLookAndFeel() = default;

        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                          bool ticked, bool isEnabled,
                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckboxLookAndFeel)
    };

    // Flat tabs with a one-pixel frame, for the settings dialog's tab bar.
    class ThemedTabbedComponentLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ThemedTabbedComponentLookAndFeel() = default;

        void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
        void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
        void createTabButtonShape (juce::TabBarButton&, juce::Path&, bool isMouseOver, bool isMouseDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemedTabbedComponentLookAndFeel)
    };

    // Rounded pop-up menus: the main menu, the slot context menu and the page menus.
    class Windows11MenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        Windows11MenuLookAndFeel();

        // Sets the pop-up menu colour ids for the current theme; call again after a theme change.
        void updateColours();

        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                                bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
        void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                         const juce::String& sectionName) override;
        void preparePopupMenuWindow (juce::Component&) override;
        int getPopupMenuBorderSize() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Windows11MenuLookAndFeel)
    };
}

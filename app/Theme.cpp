/*
 * Defines the language and theme flags, starting as English and dark, and the palette, whose
 * colours are picked at each call, so components must repaint to show a changed theme.
 */
#include "app/Theme.h"

namespace zentrel::app
{
    int languageFlag = 0;
    int lightThemeFlag = 0;

    namespace Theme
    {
        juce::Colour windowBackground()    { return pick (0xfff5f5f5, 0xff1a1a1a); }
        juce::Colour panelBackground()     { return pick (0xffffffff, 0xff2d2d2d); }
        juce::Colour border()              { return pick (0xffd0d0d0, 0xff444444); }
        juce::Colour text()                { return pick (0xff2a2a2a, 0xffffffff); }
        juce::Colour accent()              { return pick (0xff0066cc, 0xff4a90e2); }
        juce::Colour secondaryBackground() { return pick (0xffe8e8e8, 0xff3a3a3a); }
    }
}

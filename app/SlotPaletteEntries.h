#pragma once

#include <juce_core/juce_core.h>
#include <array>

namespace zentrel::app
{
    // The 24 named slot colours shared by the slot colour menu, the slot editor, the page menus and
    // the random standard colour of a new page (also of a page that a show file gives no colour).
    // Menu ids in the slot colour menu are index + 1. Only plain values here, so the show file
    // reader can use them without the graphics module; SlotPalette.h adds the colours.
    namespace SlotPalette
    {
        struct Entry
        {
            const char* textKey;     // key of the translated name (page menus, slot editor)
            const char* englishName; // fixed name shown in the slot colour menu
            juce::uint32 argb;
        };

        inline constexpr int size = 24;

        inline const std::array<Entry, size>& entries()
        {
            static const std::array<Entry, size> palette {{
                { "color_dark_blue",   "Dark Blue",   0xff1e3a8a },
                { "color_blue",        "Blue",        0xff2563eb },
                { "color_light_blue",  "Light Blue",  0xff3b82f6 },
                { "color_sky_blue",    "Sky Blue",    0xff0ea5e9 },
                { "color_dark_green",  "Dark Green",  0xff166534 },
                { "color_green",       "Green",       0xff16a34a },
                { "color_light_green", "Light Green", 0xff22c55e },
                { "color_emerald",     "Emerald",     0xff10b981 },
                { "color_dark_red",    "Dark Red",    0xff991b1b },
                { "color_red",         "Red",         0xffdc2626 },
                { "color_light_red",   "Light Red",   0xffef4444 },
                { "color_pink",        "Pink",        0xffec4899 },
                { "color_dark_orange", "Dark Orange", 0xffc2410c },
                { "color_orange",      "Orange",      0xfff97316 },
                { "color_amber",       "Amber",       0xfff59e0b },
                { "color_yellow",      "Yellow",      0xffeab308 },
                { "color_purple",      "Purple",      0xff9333ea },
                { "color_violet",      "Violet",      0xff8b5cf6 },
                { "color_indigo",      "Indigo",      0xff6366f1 },
                { "color_magenta",     "Magenta",     0xffd946ef },
                { "color_dark_grey",   "Dark Grey",   0xff374151 },
                { "color_grey",        "Grey",        0xff6b7280 },
                { "color_light_grey",  "Light Grey",  0xff9ca3af },
                { "color_slate",       "Slate",       0xff64748b },
            }};
            return palette;
        }

        // The colour of a new page: one of the palette, at random.
        inline juce::uint32 randomColour()
        {
            return entries()[(size_t) juce::Random::getSystemRandom().nextInt (size)].argb;
        }
    }
}

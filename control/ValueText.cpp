/*
 * Turns user text into the int, float or bool of an outgoing message, clamping before each
 * narrowing cast because casting an out-of-range floating-point value is undefined; toBool falls
 * back on toInt for words it does not know.
 */
#include "control/ValueText.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zentrel::control::valuetext
{
    int toInt (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (! p.isEmpty() && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
            ++p;

        bool negative = false;

        if (*p == '+' || *p == '-')
        {
            negative = (*p == '-');
            ++p;
        }

        juce::int64 value = 0;

        while (*p >= '0' && *p <= '9')
        {
            value = value * 10 + (int) (*p - '0');

            // Holding the value at 2147483648 after each digit keeps the next multiplication far
            // inside 64 bits, however long the number. The one above the int maximum is needed so
            // that "-2147483648" still comes out exactly.
            if (value > (juce::int64) std::numeric_limits<int>::max() + 1)
                value = (juce::int64) std::numeric_limits<int>::max() + 1;

            ++p;
        }

        if (negative)
            value = -value;

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), value);
    }

    float toFloat (const juce::String& text)
    {
        const char* start = text.toRawUTF8();
        char* end = nullptr;
        const double value = std::strtod (start, &end);

        // An untouched end pointer means that no number was found.
        if (end == start || ! std::isfinite (value))
            return 0.0f;

        constexpr double largest = (double) std::numeric_limits<float>::max();
        return (float) juce::jlimit (-largest, largest, value);
    }

    bool toBool (const juce::String& text)
    {
        const auto word = text.trim().toLowerCase();

        if (word == "true" || word == "1" || word == "yes" || word == "on")
            return true;

        if (word == "false" || word == "0" || word == "no" || word == "off")
            return false;

        // Only leading whole digits count here: "2" gives true, "0.5" and "maybe" give false.
        return toInt (text) != 0;
    }
}

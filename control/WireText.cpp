/*
 * Checks network bytes as UTF-8 one character at a time and builds a juce::String only from bytes
 * that passed.
 */
#include "control/WireText.h"

namespace zentrel::control::wire
{
    bool isValidUtf8 (const char* data, size_t size) noexcept
    {
        auto* bytes = reinterpret_cast<const unsigned char*> (data);
        size_t i = 0;

        while (i < size)
        {
            const unsigned char lead = bytes[i];

            if (lead == 0)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // The lead byte tells how many bytes follow and gives the top bits; minimum is the
            // smallest code point that needs this length. 0xC3 0xA5 gives 3, then (3 << 6) | 0x25
            // = 0xE5, above 0x80 and so accepted.
            size_t extra = 0;
            juce::uint32 codePoint = 0, minimum = 0;

            if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
            else return false;

            // Since i is below size, the subtraction cannot wrap; a character cut off at the end
            // is refused before its missing bytes are read.
            if (extra > size - i - 1)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const unsigned char next = bytes[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    juce::String decodeUtf8 (const char* data, size_t size, bool& ok)
    {
        // The size is tested first because fromUTF8 takes an int. Zero bytes are valid: ok is true
        // and the text empty.
        ok = size <= (size_t) std::numeric_limits<int>::max() && isValidUtf8 (data, size);

        if (! ok || size == 0)
            return {};

        return juce::String::fromUTF8 (data, (int) size);
    }
}

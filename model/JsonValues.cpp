#include "model/JsonValues.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <limits>

namespace zentrel::model::json
{
    namespace
    {
        bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

        // Length of the valid UTF-8 sequence at p (0 when it is not one).
        size_t validSequenceLength (const unsigned char* p, size_t remaining)
        {
            auto c = p[0];
            if (c < 0x80) return 1;
            size_t len = 0;
            uint32_t cp = 0;
            if ((c & 0xe0) == 0xc0) { len = 2; cp = c & 0x1f; }
            else if ((c & 0xf0) == 0xe0) { len = 3; cp = c & 0x0f; }
            else if ((c & 0xf8) == 0xf0) { len = 4; cp = c & 0x07; }
            else return 0;
            if (len > remaining) return 0;
            for (size_t i = 1; i < len; ++i)
            {
                if ((p[i] & 0xc0) != 0x80) return 0;
                cp = (cp << 6) | (p[i] & 0x3f);
            }
            static const uint32_t minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
            if (cp < minimum[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
            return len;
        }

        void appendUtf8 (std::string& out, uint32_t cp)
        {
            if (cp < 0x80)
            {
                out += (char) cp;
            }
            else if (cp < 0x800)
            {
                out += (char) (0xc0 | (cp >> 6));
                out += (char) (0x80 | (cp & 0x3f));
            }
            else if (cp < 0x10000)
            {
                out += (char) (0xe0 | (cp >> 12));
                out += (char) (0x80 | ((cp >> 6) & 0x3f));
                out += (char) (0x80 | (cp & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (cp >> 18));
                out += (char) (0x80 | ((cp >> 12) & 0x3f));
                out += (char) (0x80 | ((cp >> 6) & 0x3f));
                out += (char) (0x80 | (cp & 0x3f));
            }
        }

        // Makes text safe for the framework's parser, which recurses once per nesting level and
        // overflows on long number tokens. Checks the nesting and rewrites number tokens the parser
        // would overflow on (more than 18 integer digits, or an exponent of more than 4 digits).
        // Works on the bytes, which is sound only while every byte below 0x80 is the character
        // the parser reads there: byte sequences that are not valid UTF-8 (an over-long form of
        // '[' or '"' decodes to that character in the framework's reader) become '?' first.
        // Strings are skipped as the parser reads them, in double or single quotes (it takes
        // both as values), so no bracket or quote hides inside a string the parser does not see.
        bool sanitise (const juce::String& text, juce::String& out, juce::String& error)
        {
            const char* s = text.toRawUTF8();
            const size_t n = std::strlen (s);
            std::string result;
            size_t runStart = 0, i = 0;
            int depth = 0;
            bool changed = false;

            auto replaceWith = [&] (size_t from, size_t to, const std::string& replacement)
            {
                result.append (s + runStart, from - runStart);
                result += replacement;
                runStart = to;
                changed = true;
            };

            // The bytes at i, when they do not start a valid UTF-8 sequence, become '?'. Returns
            // the length of what was there.
            auto stepOverByte = [&] (size_t at)
            {
                if ((unsigned char) s[at] < 0x80)
                    return (size_t) 1;
                const auto length = validSequenceLength (reinterpret_cast<const unsigned char*> (s + at), n - at);
                if (length > 0)
                    return length;
                replaceWith (at, at + 1, "?");
                return (size_t) 1;
            };

            while (i < n)
            {
                auto c = s[i];

                if (c == '"' || c == '\'')
                {
                    const char quote = c;
                    ++i;
                    while (i < n && s[i] != quote)
                    {
                        if (s[i] == '\\' && i + 1 < n)
                            ++i;
                        i += stepOverByte (i);
                    }
                    if (i < n)
                        ++i;
                    continue;
                }

                if (c == '[' || c == '{')
                {
                    if (++depth > maxNestingDepth)
                    {
                        error = "nested deeper than " + juce::String (maxNestingDepth) + " levels";
                        return false;
                    }
                    ++i;
                    continue;
                }

                if (c == ']' || c == '}')
                {
                    --depth;
                    ++i;
                    continue;
                }

                if (c == '-' || isDigit ((juce::juce_wchar) c))
                {
                    auto tokenStart = i;
                    const bool negative = c == '-';
                    if (negative)
                    {
                        // The parser skips blanks after a minus sign and then takes the next
                        // character for a digit, whatever it is: a NUL too, after which it reads on
                        // past the end of the text (or into what a string holds behind a NUL,
                        // which this scan never sees). A minus sign must stand before a number.
                        ++i;
                        while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
                            ++i;
                        if (i >= n || ! isDigit ((juce::juce_wchar) s[i]))
                        {
                            error = "a minus sign without a number";
                            return false;
                        }
                    }
                    const auto digitsStart = i;
                    int intDigits = 0, expDigits = 0;
                    while (i < n && isDigit ((juce::juce_wchar) s[i])) { ++i; ++intDigits; }
                    if (i < n && s[i] == '.')
                    {
                        ++i;
                        while (i < n && isDigit ((juce::juce_wchar) s[i])) ++i;
                    }
                    if (i < n && (s[i] == 'e' || s[i] == 'E'))
                    {
                        ++i;
                        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
                        bool leading = true;
                        while (i < n && isDigit ((juce::juce_wchar) s[i]))
                        {
                            if (! (leading && s[i] == '0'))
                            {
                                leading = false;
                                ++expDigits;
                            }
                            ++i;
                        }
                    }

                    if (intDigits > 18 || expDigits > 4)
                    {
                        // The token as an ordinary floating-point number the parser reads safely.
                        std::string token = (negative ? "-" : "") + std::string (s + digitsStart, i - digitsStart);
                        auto value = std::strtod (token.c_str(), nullptr);
                        char buffer[64];
                        if (std::isinf (value))
                            std::snprintf (buffer, sizeof (buffer), "%s", value < 0 ? "-1e999" : "1e999");
                        else
                            std::snprintf (buffer, sizeof (buffer), "%.17g", value);
                        std::string replacement (buffer);
                        if (replacement.find_first_of (".eEn") == std::string::npos)
                            replacement += ".0";
                        replaceWith (tokenStart, i, replacement);
                    }
                    continue;
                }

                i += stepOverByte (i);
            }

            if (changed)
            {
                result.append (s + runStart, n - runStart);
                out = juce::String (juce::CharPointer_UTF8 (result.c_str()));
            }
            else
            {
                out = text;
            }
            return true;
        }

        bool isSurrogate (juce::juce_wchar c)     { return c >= 0xd800 && c <= 0xdfff; }
        bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
        bool isLowSurrogate (juce::juce_wchar c)  { return c >= 0xdc00 && c <= 0xdfff; }

        // The framework's parser makes each "\u" escape a character of its own, so a character
        // beyond U+FFFF, which JSON spells as an escaped UTF-16 surrogate pair (as toText does),
        // reads as two surrogates, which are no characters. Only escapes can leave surrogates in
        // a parsed text: sanitise has made every raw one '?' already.
        bool holdsSurrogate (const juce::String& text)
        {
            // The UTF-8 of a surrogate, and of nothing else, starts with ED A0 to ED BF.
            for (auto* p = std::strchr (text.toRawUTF8(), '\xed'); p != nullptr; p = std::strchr (p + 1, '\xed'))
                if ((unsigned char) p[1] >= 0xa0)
                    return true;
            return false;
        }

        // A high surrogate followed by a low one becomes their character; any other surrogate '?'.
        juce::String withoutSurrogates (const juce::String& text)
        {
            juce::String mended;
            mended.preallocateBytes (text.getNumBytesAsUTF8());
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                auto c = p.getAndAdvance();
                if (isHighSurrogate (c) && isLowSurrogate (*p))
                    c = (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00));
                else if (isSurrogate (c))
                    c = '?';
                mended += c;
            }
            return mended;
        }

        // Mends every text of a parsed document, object keys too (a mended key keeps its place).
        // The document is at most maxNestingDepth deep.
        void mendSurrogates (juce::var& value)
        {
            if (value.isString())
            {
                if (holdsSurrogate (value.toString()))
                    value = withoutSurrogates (value.toString());
            }
            else if (auto* items = value.getArray())
            {
                for (auto& item : *items)
                    mendSurrogates (item);
            }
            else if (auto* object = value.getDynamicObject())
            {
                auto& properties = object->getProperties();
                bool keyHoldsSurrogate = false;
                for (int i = 0; i < properties.size(); ++i)
                {
                    mendSurrogates (*properties.getVarPointerAt (i));
                    keyHoldsSurrogate = keyHoldsSurrogate || holdsSurrogate (properties.getName (i).toString());
                }
                if (keyHoldsSurrogate)
                {
                    const auto asRead = properties;
                    properties.clear();
                    for (auto& property : asRead)
                        properties.set (juce::Identifier (withoutSurrogates (property.name.toString())), property.value);
                }
            }
        }

        int clampToInt (double d, int fallback)
        {
            if (std::isnan (d))
                return fallback;
            if (d >= (double) std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
            if (d <= (double) std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
            return (int) d;
        }

        int clampToInt (juce::int64 n)
        {
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), n);
        }

        // A text as the framework reads it as an int (String::getIntValue, which is C's atoi:
        // blanks skipped, an optional sign, then the digits), but a number beyond the int range
        // is clamped where atoi's result is undefined (in practice it wraps around).
        int intFromText (const juce::String& text)
        {
            auto p = text.getCharPointer();
            while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
                ++p;
            const bool negative = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            constexpr auto beyond = (juce::int64) std::numeric_limits<int>::max() + 1;
            juce::int64 value = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                value = juce::jmin (beyond, value * 10 + (*p - '0'));
            return clampToInt (negative ? -value : value);
        }

        // A text as the framework reads it as a double (String::getDoubleValue: its leading
        // number, "inf" and "nan" included). The framework's reading overflows an int on an
        // exponent of ten or more digits; a longer exponent than six digits is read as 999999,
        // which gives the same infinity or zero.
        double doubleFromText (const juce::String& text)
        {
            auto p = text.getCharPointer().findEndOfWhitespace();
            if (*p == '-' || *p == '+')
                ++p;
            for (bool point = false; p.isDigit() || (*p == '.' && ! point); ++p)
                point = point || *p == '.';
            if (*p != 'e' && *p != 'E')
                return text.getDoubleValue();

            auto exponent = p + 1;
            if (*exponent == '-' || *exponent == '+')
                ++exponent;
            const auto digitsStart = exponent;
            while (*exponent == '0')
                ++exponent;
            int significant = 0;
            for (; exponent.isDigit(); ++exponent)
                ++significant;
            if (significant <= 6)
                return text.getDoubleValue();
            return (juce::String (text.getCharPointer(), digitsStart) + "999999").getDoubleValue();
        }

        // The value as a finite double, when it is one.
        bool finiteDouble (const juce::var& v, double& out)
        {
            out = v.isString() ? doubleFromText (v.toString())
                : v.isDouble() || v.isInt() || v.isInt64() || v.isBool() ? (double) v
                : 0.0;   // null, an object or an array
            return std::isfinite (out);
        }
    }

    juce::String textFromBytes (const void* data, size_t size)
    {
        auto* bytes = static_cast<const unsigned char*> (data);
        if (bytes == nullptr || size == 0)
            return {};

        // One byte is one character (as the framework takes it).
        if (size == 1)
            return bytes[0] == 0 ? juce::String() : juce::String::charToString ((juce::juce_wchar) bytes[0]);

        std::string text;
        text.reserve (size);

        // UTF-16 with its byte-order mark, in either byte order. A trailing odd byte is dropped.
        const bool bigEndian = bytes[0] == 0xfe && bytes[1] == 0xff;
        if (bigEndian || (bytes[0] == 0xff && bytes[1] == 0xfe))
        {
            const size_t units = size / 2 - 1;
            auto unit = [&] (size_t i) -> uint32_t
            {
                const auto* u = bytes + 2 + 2 * i;
                return bigEndian ? (uint32_t) ((u[0] << 8) | u[1]) : (uint32_t) ((u[1] << 8) | u[0]);
            };
            for (size_t i = 0; i < units; ++i)
            {
                const auto u = unit (i);
                if (u == 0)
                    break;
                if (u >= 0xd800 && u <= 0xdbff && i + 1 < units)
                {
                    const auto low = unit (i + 1);
                    if (low >= 0xdc00 && low <= 0xdfff)
                    {
                        appendUtf8 (text, 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00));
                        ++i;
                        continue;
                    }
                }
                if (u >= 0xd800 && u <= 0xdfff)
                    text += '?';
                else
                    appendUtf8 (text, u);
            }
            return juce::String (juce::CharPointer_UTF8 (text.c_str()));
        }

        // A UTF-8 byte-order mark is skipped.
        if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }

        // UTF-8 by the framework's test (which lets over-long forms and surrogates pass); any
        // other bytes are text in the Windows code page 1252. Either way the text ends at a NUL.
        const auto testedSize = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
        if (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (bytes), testedSize))
        {
            for (size_t i = 0; i < size && bytes[i] != 0;)
            {
                const auto len = validSequenceLength (bytes + i, size - i);
                if (len == 0)
                {
                    text += '?';
                    ++i;
                    continue;
                }
                text.append (reinterpret_cast<const char*> (bytes + i), len);
                i += len;
            }
        }
        else
        {
            for (size_t i = 0; i < size && bytes[i] != 0; ++i)
                appendUtf8 (text, (uint32_t) juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]));
        }
        return juce::String (juce::CharPointer_UTF8 (text.c_str()));
    }

    juce::var newObject()
    {
        return juce::var (new juce::DynamicObject());
    }

    void set (juce::var& object, const char* key, const juce::var& value)
    {
        object.getDynamicObject()->setProperty (juce::Identifier (key), value);
    }

    bool parse (const juce::String& text, juce::var& result, juce::String& error)
    {
        result = juce::var();
        juce::String safeText;
        if (! sanitise (text, safeText, error))
            return false;

        auto r = juce::JSON::parse (safeText, result);
        if (r.failed())
        {
            error = r.getErrorMessage();
            result = juce::var();
            return false;
        }
        mendSurrogates (result);
        return true;
    }

    bool parseAnyValue (const juce::String& text, juce::var& result, juce::String& error)
    {
        result = juce::var();
        juce::String safeText;
        if (! sanitise (text, safeText, error))
            return false;

        result = juce::JSON::fromString (safeText);
        if (result.isVoid())
        {
            error = "not a JSON value";
            return false;
        }
        mendSurrogates (result);
        return true;
    }

    double toDouble (const juce::var& v, double fallback)
    {
        double d = 0.0;
        return finiteDouble (v, d) ? d : fallback;
    }

    int toInt (const juce::var& v, int fallback)
    {
        if (v.isInt())
            return (int) v;
        if (v.isBool())
            return (bool) v ? 1 : 0;
        if (v.isInt64())
            return clampToInt ((juce::int64) v);
        if (v.isDouble())
            return clampToInt ((double) v, fallback);
        if (v.isString())
            return intFromText (v.toString());
        return 0;   // null, an object or an array
    }

    bool toBool (const juce::var& v, bool fallback)
    {
        if (v.isDouble() && std::isnan ((double) v))
            return fallback;
        if (v.isString())
        {
            const auto text = v.toString();
            const auto trimmed = text.trim();
            return intFromText (text) != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
        }
        return (bool) v;   // an object or an array is true, null false
    }

    juce::String toText (const juce::var& v)
    {
        if (json::isObject (v) || (v.isDouble() && ! std::isfinite ((double) v)))
            return {};
        return v.toString();
    }

    bool isObject (const juce::var& v)
    {
        return v.isObject() && ! v.isArray() && v.getDynamicObject() != nullptr;
    }

    const juce::Identifier& identifier (const char* literalKey)
    {
        thread_local std::unordered_map<const void*, juce::Identifier> cache;
        auto it = cache.find (literalKey);
        if (it == cache.end())
            it = cache.emplace (literalKey, juce::Identifier (literalKey)).first;
        return it->second;
    }

    const juce::var& get (const juce::var& object, const char* key)
    {
        static const juce::var none;
        if (isObject (object))
            return object.getDynamicObject()->getProperty (identifier (key));
        return none;
    }

    bool has (const juce::var& object, const char* key)
    {
        return isObject (object) && object.getDynamicObject()->hasProperty (identifier (key));
    }

    bool read (const juce::var& object, const char* key, int& target)
    {
        if (! has (object, key)) return false;
        const auto& v = get (object, key);
        if (v.isDouble() && ! std::isfinite ((double) v)) return false;
        target = toInt (v, target);
        return true;
    }

    bool read (const juce::var& object, const char* key, float& target)
    {
        double d = 0.0;
        if (! has (object, key) || ! finiteDouble (get (object, key), d)) return false;
        if (std::abs (d) > (double) std::numeric_limits<float>::max()) return false;
        target = (float) d;
        return true;
    }

    bool read (const juce::var& object, const char* key, double& target)
    {
        double d = 0.0;
        if (! has (object, key) || ! finiteDouble (get (object, key), d)) return false;
        target = d;
        return true;
    }

    bool read (const juce::var& object, const char* key, bool& target)
    {
        if (! has (object, key)) return false;
        target = toBool (get (object, key), target);
        return true;
    }

    bool read (const juce::var& object, const char* key, juce::String& target)
    {
        if (! has (object, key)) return false;
        target = toText (get (object, key));
        return true;
    }

    namespace
    {
        // The framework's JSON layout, written into one growing buffer.
        struct Formatter
        {
            std::string out;
            bool oneLine;
            static constexpr int indentSize = 2;

            void newLine() { out += "\r\n"; }
            void spaces (int n) { out.append ((size_t) n, ' '); }

            // One UTF-16 code unit as \uXXXX.
            void escaped (juce::uint16 unit)
            {
                char buffer[8];
                std::snprintf (buffer, sizeof (buffer), "\\u%04x", (unsigned int) unit);
                out += buffer;
            }

            void string (const juce::String& text)
            {
                auto p = text.getCharPointer();
                const char* raw = p.getAddress();
                for (;;)
                {
                    // Runs of plain ASCII go in one piece.
                    const char* runStart = raw;
                    while (*raw >= 32 && *raw < 127 && *raw != '"' && *raw != '\\')
                        ++raw;
                    out.append (runStart, (size_t) (raw - runStart));

                    juce::CharPointer_UTF8 cp (raw);
                    auto c = cp.getAndAdvance();
                    raw = cp.getAddress();
                    switch (c)
                    {
                        case 0:     return;
                        case '\"':  out += "\\\""; break;
                        case '\\': out += "\\\\"; break;
                        case '\a':  out += "\\a"; break;
                        case '\b':  out += "\\b"; break;
                        case '\f':  out += "\\f"; break;
                        case '\t':  out += "\\t"; break;
                        case '\r':  out += "\\r"; break;
                        case '\n':  out += "\\n"; break;
                        default:
                            if (c >= 0x10000)
                            {
                                auto v = (unsigned int) c - 0x10000;
                                escaped ((juce::uint16) (0xd800 + (v >> 10)));
                                escaped ((juce::uint16) (0xdc00 + (v & 0x3ff)));
                            }
                            else
                            {
                                escaped ((juce::uint16) c);
                            }
                            break;
                    }
                }
            }

            void value (const juce::var& v, int indent)
            {
                if (v.isString())
                {
                    out += '"';
                    string (v.toString());
                    out += '"';
                }
                else if (v.isVoid())       out += "null";
                else if (v.isUndefined())  out += "undefined";
                else if (v.isBool())       out += (bool) v ? "true" : "false";
                else if (v.isDouble())
                {
                    auto d = (double) v;
                    out += std::isfinite (d) ? v.toString().toStdString() : std::string ("null");
                }
                else if (v.isArray())      array (*v.getArray(), indent);
                else if (auto* o = v.getDynamicObject(); o != nullptr && v.isObject())
                    object (*o, indent);
                else
                    out += v.toString().toStdString();
            }

            void array (const juce::Array<juce::var>& items, int indent)
            {
                out += '[';
                if (! items.isEmpty())
                {
                    if (! oneLine) newLine();
                    for (int i = 0; i < items.size(); ++i)
                    {
                        if (! oneLine) spaces (indent + indentSize);
                        value (items.getReference (i), indent + indentSize);
                        if (i < items.size() - 1)
                        {
                            if (oneLine) out += ", ";
                            else { out += ','; newLine(); }
                        }
                        else if (! oneLine)
                        {
                            newLine();
                        }
                    }
                    if (! oneLine) spaces (indent);
                }
                out += ']';
            }

            void object (juce::DynamicObject& o, int indent)
            {
                out += '{';
                if (! oneLine) newLine();
                auto& props = o.getProperties();
                const int n = props.size();
                for (int i = 0; i < n; ++i)
                {
                    if (! oneLine) spaces (indent + indentSize);
                    out += '"';
                    string (props.getName (i).toString());
                    out += "\": ";
                    value (props.getValueAt (i), indent + indentSize);
                    if (i < n - 1)
                    {
                        if (oneLine) out += ", ";
                        else { out += ','; newLine(); }
                    }
                    else if (! oneLine)
                    {
                        newLine();
                    }
                }
                if (! oneLine) spaces (indent);
                out += '}';
            }
        };
    }

    juce::String toText (const juce::var& document, bool multiLine)
    {
        Formatter f;
        f.oneLine = ! multiLine;
        f.out.reserve (1 << 16);
        f.value (document, 0);
        return juce::String (juce::CharPointer_UTF8 (f.out.c_str()));
    }
}

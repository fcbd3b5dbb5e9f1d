#include "model/JsonValues.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zentrel::model::json
{
    namespace
    {
        bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

        // Checks the nesting and rewrites number tokens the framework's parser would overflow on
        // (more than 18 integer digits, or an exponent of more than 4 digits).
        bool sanitise (const juce::String& text, juce::String& out, juce::String& error)
        {
            juce::MemoryOutputStream result ((size_t) text.getNumBytesAsUTF8() + 16);
            auto p = text.getCharPointer();
            auto runStart = p;
            int depth = 0;
            bool changed = false;

            while (! p.isEmpty())
            {
                auto c = *p;

                if (c == '"')
                {
                    ++p;
                    while (! p.isEmpty() && *p != '"')
                    {
                        if (*p == '\\')
                        {
                            ++p;
                            if (p.isEmpty())
                                break;
                        }
                        ++p;
                    }
                    if (! p.isEmpty())
                        ++p;
                    continue;
                }

                if (c == '[' || c == '{')
                {
                    if (++depth > maxNestingDepth)
                    {
                        error = "nested deeper than " + juce::String (maxNestingDepth) + " levels";
                        return false;
                    }
                    ++p;
                    continue;
                }

                if (c == ']' || c == '}')
                {
                    --depth;
                    ++p;
                    continue;
                }

                if (c == '-' || isDigit (c))
                {
                    auto tokenStart = p;
                    juce::String token;
                    if (c == '-') { token << '-'; ++p; }

                    int intDigits = 0, expDigits = 0;
                    while (isDigit (*p)) { token << *p; ++p; ++intDigits; }
                    if (*p == '.')
                    {
                        token << '.'; ++p;
                        while (isDigit (*p)) { token << *p; ++p; }
                    }
                    if (*p == 'e' || *p == 'E')
                    {
                        token << 'e'; ++p;
                        if (*p == '+' || *p == '-') { token << *p; ++p; }
                        bool leading = true;
                        while (isDigit (*p))
                        {
                            if (! (leading && *p == '0'))
                            {
                                leading = false;
                                ++expDigits;
                            }
                            token << *p; ++p;
                        }
                    }

                    if (intDigits > 18 || expDigits > 4)
                    {
                        // Copy what came before, then the token as an ordinary floating-point
                        // number the parser reads safely.
                        result.write (runStart.getAddress(), (size_t) (tokenStart.getAddress() - runStart.getAddress()));
                        auto value = std::strtod (token.toRawUTF8(), nullptr);
                        char buffer[64];
                        if (std::isinf (value))
                            std::snprintf (buffer, sizeof (buffer), "%s", value < 0 ? "-1e999" : "1e999");
                        else
                            std::snprintf (buffer, sizeof (buffer), "%.17g", value);
                        juce::String replacement (buffer);
                        if (! replacement.containsAnyOf (".eEn"))
                            replacement << ".0";
                        result << replacement;
                        runStart = p;
                        changed = true;
                    }
                    continue;
                }

                ++p;
            }

            if (changed)
            {
                result.write (runStart.getAddress(), (size_t) (p.getAddress() - runStart.getAddress()));
                out = result.toUTF8();
            }
            else
            {
                out = text;
            }
            return true;
        }

        int clampToInt (double d, int fallback)
        {
            if (std::isnan (d))
                return fallback;
            if (d >= (double) std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
            if (d <= (double) std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
            return (int) d;
        }

        double leadingNumber (const juce::String& text)
        {
            auto t = text.trimStart();
            auto p = t.getCharPointer();
            // Only the leading number counts; anything after it is ignored.
            if (*p != '-' && *p != '+' && *p != '.' && ! isDigit (*p))
                return 0.0;
            // Bound the number's length so strtod sees a sane token.
            juce::String token;
            if (*p == '-' || *p == '+') { token << *p; ++p; }
            while ((isDigit (*p) || *p == '.' || *p == 'e' || *p == 'E'
                    || ((*p == '-' || *p == '+') && (token.endsWithChar ('e') || token.endsWithChar ('E'))))
                   && token.length() < 400)
            {
                token << *p;
                ++p;
            }
            return std::strtod (token.toRawUTF8(), nullptr);
        }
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
        return true;
    }

    double toDouble (const juce::var& v, double fallback)
    {
        double d = fallback;
        if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
            d = (double) v;
        else if (v.isString())
            d = leadingNumber (v.toString());
        else
            return fallback;
        return std::isfinite (d) ? d : fallback;
    }

    int toInt (const juce::var& v, int fallback)
    {
        if (v.isInt())
            return (int) v;
        if (v.isBool())
            return (bool) v ? 1 : 0;
        if (v.isInt64())
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v);
        if (v.isDouble())
            return clampToInt ((double) v, fallback);
        if (v.isString())
            return clampToInt (leadingNumber (v.toString()), fallback);
        return fallback;
    }

    bool toBool (const juce::var& v, bool fallback)
    {
        if (v.isBool())
            return (bool) v;
        if (v.isInt() || v.isInt64())
            return (juce::int64) v != 0;
        if (v.isDouble())
        {
            auto d = (double) v;
            return std::isnan (d) ? fallback : d != 0.0;
        }
        if (v.isString())
        {
            auto s = v.toString().trim();
            if (s.equalsIgnoreCase ("true"))
                return true;
            auto d = leadingNumber (s);
            return std::isfinite (d) && d != 0.0;
        }
        return fallback;
    }

    juce::String toText (const juce::var& v)
    {
        if (v.isVoid() || v.isUndefined() || v.isObject() || v.isArray() || v.isMethod() || v.isBinaryData())
            return {};
        if (v.isDouble())
        {
            auto d = (double) v;
            if (! std::isfinite (d))
                return {};
        }
        return v.toString();
    }

    bool isFiniteNumber (const juce::var& v)
    {
        if (v.isInt() || v.isInt64() || v.isBool())
            return true;
        if (v.isDouble())
            return std::isfinite ((double) v);
        if (v.isString())
            return std::isfinite (leadingNumber (v.toString()));
        return false;
    }

    bool isObject (const juce::var& v)
    {
        return v.isObject() && ! v.isArray() && v.getDynamicObject() != nullptr;
    }

    const juce::var& get (const juce::var& object, const char* key)
    {
        static const juce::var none;
        if (isObject (object))
            return object.getDynamicObject()->getProperty (juce::Identifier (key));
        return none;
    }

    bool has (const juce::var& object, const char* key)
    {
        return isObject (object) && object.getDynamicObject()->hasProperty (juce::Identifier (key));
    }

    bool read (const juce::var& object, const char* key, int& target)
    {
        if (! has (object, key)) return false;
        const auto& v = get (object, key);
        if (! isFiniteNumber (v) && ! v.isString()) return false;
        if (v.isString() && ! isFiniteNumber (v)) return false;
        target = toInt (v, target);
        return true;
    }

    bool read (const juce::var& object, const char* key, float& target)
    {
        if (! has (object, key)) return false;
        const auto& v = get (object, key);
        if (! isFiniteNumber (v)) return false;
        auto d = toDouble (v, (double) target);
        if (std::abs (d) > (double) std::numeric_limits<float>::max()) return false;
        target = (float) d;
        return true;
    }

    bool read (const juce::var& object, const char* key, double& target)
    {
        if (! has (object, key)) return false;
        const auto& v = get (object, key);
        if (! isFiniteNumber (v)) return false;
        target = toDouble (v, target);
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

    juce::String toText (const juce::var& document, bool multiLine)
    {
        juce::MemoryOutputStream out;
        juce::JSON::writeToStream (out, document, ! multiLine, 15);
        return out.toUTF8();
    }
}

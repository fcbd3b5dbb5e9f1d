#pragma once

#include <juce_core/juce_core.h>

// Safe reading of JSON documents that come from outside (show files, settings, the update
// server's reply): every such text is parsed here and never by the framework's parser directly,
// because that parser recurses once per nesting level (a file of nested brackets overflows the
// stack) and overflows on long numbers. Value conversions never overflow and ignore non-finite
// numbers.
namespace zentrel::model::json
{
    // Deepest nesting of arrays and objects a document may have; real files need fewer than 10.
    constexpr int maxNestingDepth = 64;

    // Text from the bytes of a whole file (or a whole reply), read as the framework reads a file
    // as text: UTF-16 with a byte-order mark (either byte order) is decoded, a UTF-8 byte-order
    // mark is skipped, UTF-8 is taken as it is, and bytes that are not UTF-8 (a file saved in a
    // Windows code page) are read as Windows-1252; the text ends at a NUL. Unlike the framework's
    // text, the result is always strict UTF-8, so no later walk over it can run past its end or
    // read a character that the bytes hide: a UTF-16 surrogate pair becomes its one character, a
    // lone UTF-16 surrogate becomes one '?', and each byte of an over-long form or an encoded
    // surrogate in UTF-8 becomes a '?' of its own.
    juce::String textFromBytes (const void* data, size_t size);

    // Parses text as a JSON object or array. Numbers whose digits would overflow the parser are
    // rewritten first (a huge integer becomes the same value as a floating-point number), bytes
    // that are not valid UTF-8 read as '?', and documents nested deeper than maxNestingDepth are
    // refused. In texts and keys, an escaped UTF-16 surrogate pair ("\ud83d\ude00") reads as its
    // one character and any other escaped surrogate as '?'. Returns false with a reason when the
    // text is not JSON; the result is then void.
    bool parse (const juce::String& text, juce::var& result, juce::String& error);
    // The same for a document whose root may be any JSON value (a number or a text too); null
    // counts as no value and is refused like text that is not JSON.
    bool parseAnyValue (const juce::String& text, juce::var& result, juce::String& error);

    // A value converted as the framework converts a var: a text reads as an int by its leading
    // digits (after blanks, with an optional sign; "1.9" reads 1, "1e3" 1, "yes" 0), as a double
    // by its leading number ("1e3" reads 1000, "inf" infinity), and as a bool true when its int
    // is not 0 or it is "true" or "yes" (trimmed, any case: "0.5" is false); an object or array
    // reads 0 as a number and true as a bool, null reads 0, false or empty. Only where the
    // framework's conversion is undefined or gives no usable number do these differ: a number
    // beyond the int range becomes the nearest int (the framework's is undefined, in practice
    // wrapped around), a double that is NaN or infinite gives the fallback, and so does NaN as a
    // bool.
    int toInt (const juce::var& v, int fallback = 0);
    double toDouble (const juce::var& v, double fallback = 0.0);
    bool toBool (const juce::var& v, bool fallback = false);
    // The framework's text of a value (a number as it prints it, a bool "1" or "0", an array
    // "[Array]"), except that an object and a double that is NaN or infinite give empty text:
    // the framework's text of an object is its memory address.
    juce::String toText (const juce::var& v);

    // A JSON object (the framework's var also calls arrays objects).
    bool isObject (const juce::var& v);

    // Looks a key up in an object; a non-object gives void.
    const juce::var& get (const juce::var& object, const char* key);
    bool has (const juce::var& object, const char* key);

    // A new, empty JSON object, and setting one of its keys (the writers build documents so).
    juce::var newObject();
    void set (juce::var& object, const char* key, const juce::var& value);

    // Reads the key into `target` when it is present, whatever the value's type, converted as
    // above; only a number that is NaN or infinite (or beyond the float range, for a float)
    // leaves `target` alone. Return true when something was stored.
    bool read (const juce::var& object, const char* key, int& target);
    bool read (const juce::var& object, const char* key, float& target);
    bool read (const juce::var& object, const char* key, double& target);
    bool read (const juce::var& object, const char* key, bool& target);
    bool read (const juce::var& object, const char* key, juce::String& target);

    // Writes a document byte for byte as the framework's JSON writer does (multi-line or on one
    // line, numbers as the framework prints them, non-ASCII characters as \uXXXX), only faster.
    juce::String toText (const juce::var& document, bool multiLine);

    // The identifier of a key given as a string literal, made once per thread (building an
    // identifier looks it up in the framework's global string pool).
    const juce::Identifier& identifier (const char* literalKey);
}

/*
 * Checks the English and Swedish text tables by looking up real keys and comparing the answers.
 * One test walks the whole key list and holds both languages to the same rules, using the helpers
 * that pick out placeholders and vet characters. The others pin down single cases: which table the
 * process-wide languageFlag selects, what an unknown key gives, and first lookups made by several
 * threads at once. Only getText depends on the flag; the direct lookups in one language run
 * without setting it.
 */
#include <gtest/gtest.h>
#include "app/Texts.h"
#include "app/Theme.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace zentrel::app;

namespace
{
    // Restores the process-wide language after a test changed it.
    struct LanguageGuard
    {
        // Read when the guard is built, so the guard must be declared before the test first
        // assigns the flag.
        int saved = languageFlag;
        ~LanguageGuard() { languageFlag = saved; }
    };

    // Returns the placeholder words sorted and with repeats kept, so two translations may order
    // them differently but must use each one equally often. "Load {FILES} files into {SLOTS} empty
    // slots?" gives FILES, SLOTS.
    juce::StringArray placeholdersOf (const juce::String& text)
    {
        juce::StringArray found;
        auto rest = text;

        for (;;)
        {
            const auto open = rest.indexOfChar ('{');
            if (open < 0)
                break;

            // Searching from the opening brace passes over a stray closing brace before it.
            const auto close = rest.indexOfChar (open, '}');
            if (close < 0)
                break;

            const auto word = rest.substring (open + 1, close);

            // Only single words are placeholders: a JSON example such as {"state": "on"} is text.
            if (word.isNotEmpty() && word.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
                found.add (word);

            rest = rest.substring (close + 1);
        }

        found.sort (false);
        return found;
    }

    // Takes whole code points, not UTF-8 bytes. A tab, a carriage return or an accented letter
    // such as é is refused.
    bool isSwedishLetterOrAscii (juce::juce_wchar c)
    {
        static const juce::String extra = juce::String::fromUTF8 ("\xc3\xa5\xc3\xa4\xc3\xb6\xc3\x85\xc3\x84\xc3\x96"); // åäöÅÄÖ
        return (c >= 0x20 && c < 0x7f) || c == '\n' || extra.containsChar (c);
    }
}

TEST (TextTables, EveryKeyHasARealTextInBothLanguages)
{
    const auto keys = getTextKeys();
    // A lower bound, so new keys can be added without touching this, while a list that shrinks
    // below it stops the test before the loop could pass on too few keys.
    ASSERT_GE (keys.size(), 464);

    juce::StringArray unique (keys);
    // The comparison minds case, so keys that differ only in capitals count as two.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), keys.size()) << "a key is listed twice";

    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.toStdString());
        const auto english = getEnglishText (key);
        const auto swedish = getSwedishText (key);

        EXPECT_TRUE (english.isNotEmpty());
        EXPECT_TRUE (swedish.isNotEmpty());

        // A text equal to its key is only right for the keys that are their own English phrase.
        if (key.containsOnly ("abcdefghijklmnopqrstuvwxyz_"))
        {
            EXPECT_NE (english, key) << "English text shows the key";
            EXPECT_NE (swedish, key) << "Swedish text shows the key";
        }
        else
        {
            // Swedish is not compared with the key here, so a phrase spelled alike in both
            // languages passes.
            EXPECT_EQ (english, key) << "phrase keys are their own English text";
        }

        EXPECT_EQ (placeholdersOf (english), placeholdersOf (swedish));

        for (auto p = english.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_TRUE ((*p >= 0x20 && *p < 0x7f) || *p == '\n') << "English is plain ASCII";

        for (auto p = swedish.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_TRUE (isSwedishLetterOrAscii (*p)) << "unexpected character " << (int) *p;
    }
}

TEST (TextTables, LanguageFlagSelectsTheTable)
{
    LanguageGuard guard;

    struct Case { int flag; const char* expected; };
    // Only 1 selects Swedish; every other value tried here falls back to English.
    for (auto c : { Case { 1, "SPELA" }, Case { 0, "PLAY" }, Case { 2, "PLAY" }, Case { -1, "PLAY" } })
    {
        languageFlag = c.flag;
        EXPECT_EQ (getText ("button_play"), c.expected) << "languageFlag " << c.flag;
    }

    languageFlag = 0;
    EXPECT_EQ (getText ("Incorrect PIN"), "Incorrect PIN");
    languageFlag = 1;
    EXPECT_EQ (getText ("Incorrect PIN"), juce::String ("Felaktig PIN-kod"));
    languageFlag = 0;
    EXPECT_EQ (getText ("cancel"), "Cancel");
}

TEST (TextTables, SwedishLettersRoundTrip)
{
    const auto darkBlue = getSwedishText ("color_dark_blue");
    EXPECT_EQ (darkBlue, juce::String (juce::CharPointer_UTF8 ("M\xc3\xb6rkbl\xc3\xa5")));
    // Mörkblå is seven characters but nine bytes in UTF-8, so bytes wrongly taken for characters
    // would show up here.
    EXPECT_EQ (darkBlue.length(), 7);
    EXPECT_EQ (darkBlue[1], (juce::juce_wchar) 0xf6);   // ö
    EXPECT_EQ (darkBlue[6], (juce::juce_wchar) 0xe5);   // å

    // Through UTF-8 and back, as a settings file or a log line carries it.
    EXPECT_EQ (juce::String::fromUTF8 (darkBlue.toRawUTF8()), darkBlue);
    EXPECT_EQ (getSwedishText ("menu_toggle_theme"), juce::String (juce::CharPointer_UTF8 ("\xc3\x84ndra tema")));
}

TEST (TextTables, UnknownEmptyAndNearMissKeysYieldThemselves)
{
    // Lookups are exact: a capital, a trailing space or a phrase in lower case already misses.
    for (auto* key : { "no_such_text_key", "Button_play", "button_play ", "incorrect pin", "" })
    {
        EXPECT_EQ (getEnglishText (key), key);
        EXPECT_EQ (getSwedishText (key), key);
    }
}

TEST (TextTables, PlaceholdersAndLineBreaksComeBackUnchanged)
{
    const auto partial = getEnglishText ("drag_drop_load_partial");
    EXPECT_EQ (partial, "Load {FILES} files into {SLOTS} empty slots?\n({IGNORED} files will be ignored)");
    EXPECT_TRUE (getSwedishText ("drag_drop_load_partial").contains ("{IGNORED}"));
    EXPECT_TRUE (getSwedishText ("drag_drop_starting_from").startsWith ("\n\n"));
    EXPECT_EQ (getEnglishText ("confirm_overwrite_message").replace ("{filename}", "show.json"),
               "The file show.json already exists. Do you want to overwrite it?");

    // Braces of a JSON example are text, not a placeholder.
    EXPECT_TRUE (getEnglishText ("mqtt_payload_tooltip").contains ("{\""));
}

TEST (TextTables, FirstLookupsFromSeveralThreadsSeeCompleteTables)
{
    // The OSC receive thread looks texts up beside the message thread; whichever comes first,
    // nobody may meet a half-built table. This runs in a fresh process per test, so these
    // threads make the very first lookups.
    std::atomic<bool> go { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&, i]
        {
            // Holds each thread until all eight exist, so that their lookups start close together.
            while (! go.load())
                std::this_thread::yield();

            const auto text = (i % 2 == 0) ? getSwedishText ("osc_playing") : getEnglishText ("osc_playing");
            if (text != ((i % 2 == 0) ? "OSC: Spelar" : "OSC: Playing"))
                ++wrong;
        });

    go = true;
    // The threads use go and wrong by reference, so they must be joined before the count is read
    // and those locals go.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

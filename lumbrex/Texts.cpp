/*
 * Turns a text id or a file count into a message in English or Swedish. Fixed messages come from a
 * table indexed by the id, while messages with a number in them are put together in their own
 * functions. Both paths read the shared toolLanguageFlag on each call, so a string made earlier
 * keeps its language when the flag changes and must be fetched again. Nothing here writes the
 * flag: systemLanguageFlag only returns a suggestion taken from the environment, which takes
 * effect once a caller stores it.
 */
#include "lumbrex/Texts.h"

namespace lumbrex
{
    // Only the value 1 selects Swedish; the tests below compare with 1, so any other value gives
    // English.
    int toolLanguageFlag = 0;

    namespace
    {
        // Kept in the order of the Text enumeration.
        const TextPair textTable[] = {
            { "No config file selected", "Ingen konfigfil vald" },
            { "Selected: ", "Vald: " },
            { "Select Config File", "V\xc3\xa4lj konfigfil" },
            { "Change Config File", "Byt konfigfil" },
            { "No destination selected", "Ingen destination vald" },
            { "Select Destination", "V\xc3\xa4lj destination" },
            { "Start Export", "Starta export" },
            { "Pause Export", "Pausa export" },
            { "Export as ZIP", "Exportera som ZIP" },
            { "Close", "St\xc3\xa4ng" },
            { "EN", "SV" },
            { "Ready to export media files.", "Redo att exportera mediafiler." },
            { "Language changed to English", "Spr\xc3\xa5k \xc3\xa4ndrat till Svenska" },
            { "Config file loaded: ", "Konfigfil laddad: " },
            { "Invalid config file!", "Ogiltig konfigfil!" },
            { "Config file not found!", "Konfigfil hittades inte!" },
            { "Please select a config file first!", "V\xc3\xa4lj en konfigfil f\xc3\xb6rst!" },
            { "Please select a destination folder first!", "V\xc3\xa4lj en destinationsmapp f\xc3\xb6rst!" },
            { "Failed to extract media files from config!", "Misslyckades att extrahera mediafiler fr\xc3\xa5n konfigurationen!" },
            { "No media files found in config!", "Inga mediafiler hittades i konfigurationen!" },
            { "Found media files. Starting export to: ", "Hittade mediafiler. Startar export till: " },
            { "Opening file chooser...", "\xc3\x96ppnar filv\xc3\xa4ljare..." },
            { "Select a config file", "V\xc3\xa4lj en konfigfil" },
            { "File selection cancelled.", "Filval avbr\xc3\xb6t." },
            { "Valid config file selected!", "Giltig konfigfil vald!" },
            { "Invalid Zentrel config file!", "Ogiltig Zentrel-konfigfil!" },
            { "Opening destination folder chooser...", "\xc3\x96ppnar destinationsmappsv\xc3\xa4ljare..." },
            { "Select a destination folder for media export", "V\xc3\xa4lj en destinationsmapp f\xc3\xb6r mediaexport" },
            { "Destination folder selected: ", "Destinationsmapp vald: " },
            { "Destination folder selection cancelled.", "Destinationsmappsval avbr\xc3\xb6t." },
            { "Exception during extraction!", "Undantag under extrahering!" },
            { "An export is running: the choice was not taken.", "En export p\xc3\xa5g\xc3\xa5r: valet togs inte." },
        };

        // The array takes its size from its rows, so a text added on one side only stops the
        // build. Two rows in swapped order still compile and would show the wrong message, so a
        // new row must go at the same position as its enumerator.
        static_assert (sizeof (textTable) / sizeof (textTable[0]) == (size_t) Text::count,
                       "every text needs its English and Swedish form");

        juce::String pick (const char* english, const char* swedish)
        {
            // The Swedish forms hold bytes above 127, which juce::String's plain char constructor
            // does not accept; fromUTF8 decodes them. The English forms must therefore stay pure
            // ASCII.
            return toolLanguageFlag == 1 ? juce::String::fromUTF8 (swedish) : juce::String (english);
        }
    }

    // Ignores the current language and gives both forms. The reference points into the static
    // table, so it stays valid while the program runs.
    const TextPair& textPair (Text id)
    {
        // Text::count is the number of texts, not a text: as an index it would be one past the
        // last row. jassert checks this in debug builds only, so callers must pass a real id.
        jassert (id < Text::count);
        return textTable[(size_t) id];
    }

    juce::String text (Text id)
    {
        const auto& pair = textPair (id);
        return pick (pair.english, pair.swedish);
    }

    juce::String mediaFoundText (int count)
    {
        // The Swedish words here are plain ASCII, so they need no fromUTF8. The wording does not
        // vary with the number: 1 gives "Found 1 media files!".
        return toolLanguageFlag == 1 ? "Hittade " + juce::String (count) + " mediafiler!"
                                     : "Found " + juce::String (count) + " media files!";
    }

    juce::String mediaFoundZipText (int count)
    {
        // Only the part after the number has non-ASCII letters and goes through fromUTF8. When
        // editing such a literal, note that a hex escape takes in every hex digit after it: a
        // letter from a to f directly behind one needs a split literal.
        return toolLanguageFlag == 1
                 ? "Hittade " + juce::String (count) + juce::String::fromUTF8 (" mediafiler. Exporterar till tillf\xc3\xa4llig mapp f\xc3\xb6r ZIP...")
                 : "Found " + juce::String (count) + " media files. Exporting to temp folder for ZIP...";
    }

    juce::String destinationNotEmptyText (int count)
    {
        return toolLanguageFlag == 1
                 ? juce::String::fromUTF8 ("VARNING: Destinationsmappen inneh\xc3\xa5ller ") + juce::String (count)
                       + juce::String::fromUTF8 (" befintliga filer. Filer kan skriva \xc3\xb6ver!")
                 : "WARNING: Destination folder contains " + juce::String (count) + " existing files. Files may be overwritten!";
    }

    juce::String exportPausedText (int count)
    {
        return toolLanguageFlag == 1 ? "Export pausad. " + juce::String (count) + " filer exporterade."
                                     : "Export paused. " + juce::String (count) + " files exported.";
    }

    juce::String selectConfigFileText()     { return text (Text::selectConfigFile); }
    juce::String extractionExceptionText()  { return text (Text::extractionException); }

    int systemLanguageFlag()
    {
        // The order is the usual locale precedence, and the first value that is not blank decides
        // alone: LC_ALL "en_US.UTF-8" with LANG "sv_SE.UTF-8" gives 0.
        for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            // Unset variables come back as the empty default, and trimming makes a value of only
            // spaces count as unset too, so the search moves on to the next name.
            const auto value = juce::SystemStats::getEnvironmentVariable (name, {}).trim();
            if (value.isNotEmpty())
                return value.startsWithIgnoreCase ("sv") ? 1 : 0;
        }
        return 0;
    }
}

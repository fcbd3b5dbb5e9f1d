#pragma once

#include <juce_core/juce_core.h>

namespace lumbrex
{
    // Process-wide language of the tool: 0 English, 1 Swedish. Every bilingual text reads it at
    // the moment the text is made.
    extern int toolLanguageFlag;

    // The tool's bilingual texts. Each has a fixed English and Swedish form.
    enum class Text
    {
        noConfigSelected,
        selectedPrefix,
        selectConfigFile,
        changeConfigFile,
        noDestinationSelected,
        selectDestination,
        startExport,
        pauseExport,
        exportAsZip,
        close,
        languageButton,
        readyToExport,
        languageChanged,
        configLoaded,
        invalidConfig,
        configNotFound,
        selectConfigFirst,
        selectDestinationFirst,
        extractFailed,
        noMediaFound,
        startingExportTo,
        openingFileChooser,
        configChooserTitle,
        fileSelectionCancelled,
        validConfigSelected,
        invalidZentrelConfig,
        openingDestinationChooser,
        destinationChooserTitle,
        destinationSelected,
        destinationSelectionCancelled,
        extractionException,
        choiceRefusedDuringExport,
        count
    };

    struct TextPair
    {
        const char* english;
        const char* swedish; // UTF-8
    };

    // The English and Swedish forms of a text.
    const TextPair& textPair (Text id);

    // The text in the current language (toolLanguageFlag).
    juce::String text (Text id);

    // Texts with a number in them.
    juce::String mediaFoundText (int count);
    juce::String mediaFoundZipText (int count);
    juce::String destinationNotEmptyText (int count);
    juce::String exportPausedText (int count);
    juce::String selectConfigFileText();
    juce::String extractionExceptionText();

    // 1 when the user's locale (LC_ALL, LC_MESSAGES, LANG, first one set) is Swedish, else 0.
    int systemLanguageFlag();
}

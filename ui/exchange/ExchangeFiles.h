#pragma once

#include <juce_core/juce_core.h>

// Reading and writing the show files that the import/export dialog works on. Reading touches
// nothing but the file; writing goes through the model's atomic writer, so a failed write leaves
// the file as it was.
namespace zentrel::ui::exchange
{
    struct LoadedConfiguration
    {
        bool ok = false;
        juce::var configuration;   // the parsed JSON, exactly as stored
        juce::String error;        // why it was refused
    };

    // A regular file of at most the configuration reader's size limit holding JSON other than
    // null (an array or a number loads; it simply has no pages).
    LoadedConfiguration readConfigurationFile (const juce::File& file);

    // The configuration as the framework's multi-line JSON writer gives it.
    juce::String toJsonText (const juce::var& configuration);
    // The configuration as the file's text: that JSON with every line feed made CR LF (a CR LF or
    // a lone CR already in the text stays as it is).
    juce::String toFileText (const juce::var& configuration);
    juce::String withCrLf (const juce::String& text);

    // Writes the configuration to `target` through a temporary file, replacing the target only
    // once the whole text is on the disk. The target must exist as a file.
    juce::Result writeConfigurationFile (const juce::File& target, const juce::var& configuration);
    // The same for JSON text made by `toJsonText`.
    juce::Result writeConfigurationText (const juce::File& target, const juce::String& jsonText);

    // Keeps a file as it is now under a second, hidden name in its folder (a hard link, or a copy
    // where the file system has none), so that a write that then replaces the file can be undone
    // without writing anything: `restore` puts the kept file back under its name. The second name
    // goes with the object unless it was restored. A link is followed as the writer follows it.
    class KeptFile
    {
    public:
        KeptFile() = default;
        ~KeptFile();

        juce::Result keep (const juce::File& file);
        juce::Result restore();

    private:
        juce::File target, kept;
        JUCE_DECLARE_NON_COPYABLE (KeptFile)
    };

    // Both names reach the same file (links and "..", or the same inode under two names).
    bool isSameFile (const juce::File& a, const juce::File& b);
}

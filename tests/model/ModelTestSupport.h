#pragma once

#include "model/ConfigurationFile.h"

#include <sys/resource.h>
#include <vector>

using namespace zentrel::model;

namespace zentrel::test
{
    // A fresh folder of this process's own below the temporary folder (made with mkdtemp, so
    // test programs running side by side never share one); deleted when the object goes.
    struct PrivateTempFolder
    {
        PrivateTempFolder();
        ~PrivateTempFolder();
        juce::File file (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }
        juce::File folder;
    };

    // Writes a small file with some bytes (the model never opens media as audio).
    juce::File makeMediaFile (const juce::File& file);

    // A show of `pages` pages of rows x cols slots below `folder`: every slot has a media file
    // in folder/Audio; every fifth slot is a playlist of three items, every seventh a scene,
    // and single slots carry a marker of each message type now and then.
    zentrel::model::ShowDocument makeShow (const juce::File& folder, int pages, int rows, int cols);

    // Settings lists with configuration messages of every kind.
    struct ConfigLists
    {
        std::vector<OSCHost> oscHosts;
        std::vector<MIDIDevice> midiDevices;
        std::vector<MQTTBroker> mqttBrokers;
    };
    ConfigLists makeConfigLists();

    // Limits the size of files this process may write, so writes fail as on a full disk (also
    // for root, who ignores permissions). Restores the limit when it goes.
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes);
        ~FileSizeLimit();
        rlimit saved {};
    };

    // A text as a JSON document spells it between its quotes, and the text a reader must give
    // for it. A character beyond U+FFFF is spelled as an escaped UTF-16 surrogate pair (as every
    // writer of the show file format writes it): it reads as that one character, and a surrogate
    // that is not half of such a pair reads as one '?'.
    struct EscapedText
    {
        const char* what;
        const char* spelled;      // the JSON spelling, in UTF-8
        const char* reads;        // the text read, in UTF-8
    };
    const std::vector<EscapedText>& surrogateEscapeCases();

    // Sets an environment variable for the lifetime of the object.
    struct ScopedEnv
    {
        ScopedEnv (const char* name, const juce::String& value);
        ~ScopedEnv();
        juce::String name, old;
        bool hadOld = false;
    };
}

namespace juce
{
    // Lets tests compare a literal with a String directly.
    template <size_t N>
    bool operator== (const char (&literal)[N], const String& s) { return s == String (CharPointer_UTF8 (literal)); }

    inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
    inline void PrintTo (const File& f, std::ostream* os) { *os << f.getFullPathName().toStdString(); }
}

#pragma once

#include "model/MediaPathResolver.h"
#include "model/ShowRecords.h"
#include <functional>

namespace zentrel::model
{
    // A whole show as plain data: what a configuration file holds.
    struct ShowDocument
    {
        int currentPage = 0;                 // selected page tab
        std::vector<PageData> pages;

        // The configuration-load and -unload messages the file carries (triggers 3 and 4 only).
        // When writing, the writer takes them from the settings lists it is given instead.
        std::vector<OSCHost> oscHosts;
        std::vector<MIDIDevice> midiDevices;
        std::vector<MQTTBroker> mqttBrokers;
        bool hasOscHosts = false, hasMidiDevices = false, hasMqttBrokers = false;
    };

    // Colours as the file stores them: lower-case hexadecimal ARGB without leading zeros.
    juce::String colourToText (juce::uint32 argb);
    juce::uint32 colourFromText (const juce::String& text);

    //==============================================================================
    // The writer of configuration files.
    class ConfigurationWriter
    {
    public:
        // The document as a var tree, keys in the file's order. Paths are stored absolute and
        // relative to `target`'s folder. A slot whose file is missing keeps its path (so the
        // next load marks it missing again). MQTT user names and passwords are written empty:
        // the file is meant to be shared; "settings.json" keeps them.
        static juce::var buildDocument (const ShowDocument& show, const juce::File& target,
                                        const std::vector<OSCHost>& oscHosts,
                                        const std::vector<MIDIDevice>& midiDevices,
                                        const std::vector<MQTTBroker>& mqttBrokers);

        // Writes the show to `target`, replacing the file only once the new one is complete.
        // Logs "Configuration saved to: " + path on success, and "ERROR: " + the reason on
        // failure, when the old file is left as it was.
        static juce::Result saveConfiguration (const juce::File& target, const ShowDocument& show,
                                               const std::vector<OSCHost>& oscHosts,
                                               const std::vector<MIDIDevice>& midiDevices,
                                               const std::vector<MQTTBroker>& mqttBrokers);
    };

    //==============================================================================
    // A configuration file read and parsed, and checked before anything of the running show is
    // touched; the show is built from it afterwards.
    struct ParsedConfiguration
    {
        bool ok = false;
        juce::String error;                  // why the file was refused (also logged)
        juce::var root;
        juce::File folder;                   // media paths are looked up from here
    };

    // What a caller that builds the show while it is read hears, in the order of the file.
    class ShowReadListener
    {
    public:
        virtual ~ShowReadListener() = default;
        // A page was made from its grid, name and colour; its slots are still fresh.
        virtual void pageCreated (const PageData&) {}
        // The slots of the page made last were read (pageIndex counts the pages made).
        virtual void pageSlotsRead (int /*pageIndex*/, const PageData&) {}
        // A slot's own file is about to be searched for by name below the configuration's folder.
        virtual void searchStarting() {}
        // A media path was completed or found elsewhere: a slot's once its file and title are
        // set, a playlist item's before its other keys are read.
        virtual void pathCorrected() {}
    };

    // The reader of configuration files.
    class ConfigurationReader
    {
    public:
        static constexpr juce::int64 maxFileSize = 64 * 1024 * 1024;

        struct Result
        {
            bool ok = false;
            juce::String error;              // why the file was refused (also logged)
            ShowDocument show;
            bool pathsCorrected = false;     // a media path was completed or found elsewhere
            int missingFiles = 0;            // slots marked missing
        };

        // Reads and checks a configuration file without touching anything else: the file is a
        // readable regular file (no pipe or device) of at most maxFileSize bytes, holds a JSON
        // object, has no more than maxPagesInFile pages. Logs "Reading file..." and then
        // "File parsed successfully" or the reason it was refused.
        static ParsedConfiguration parseFile (const juce::File& file);
        // The same for a text already in memory, with media looked up from `folder`.
        static ParsedConfiguration parseText (const juce::String& text, const juce::File& folder);
        // Why a file holding this text would be refused by `parseFile` (its size, its JSON, its
        // number of pages), or an empty text when it would be read; logs nothing.
        static juce::String refusalOfFileText (const juce::String& text);

        // Builds the show from a parsed file, logging each page and slot as it goes and telling
        // the listener (if any). Rows and columns are clamped to 1..8; non-finite numbers are
        // ignored; media paths are resolved against the file's folder; a page without a colour
        // gets one of the palette at random. Whether the media files are there is asked of
        // `checkFiles` once, for all of them (by default of the disk, on this thread); a file
        // whose check did not answer keeps the path the file gives.
        static Result buildShow (const ParsedConfiguration& parsed, ShowReadListener* listener = nullptr,
                                 FileCheck checkFiles = {});

        // A page object's "rows" or "cols" as the show is built from it: the key's number (0
        // when it is missing or not a number), kept within minGridSize..maxGridSize.
        static int gridDimension (const juce::var& page, const char* key);

        // Both steps at once. `onSearchStarting` is called before a slot's file is searched by name.
        static Result readFile (const juce::File& file, std::function<void()> onSearchStarting = {});
        static Result readText (const juce::String& text, const juce::File& folder,
                                std::function<void()> onSearchStarting = {});

        // Merge the file's configuration messages into the settings lists, logging as they go:
        // hosts are matched by name, or by host name and port, and added when the settings lack
        // them; devices by name or port and never added; brokers by name and host name.
        static void mergeOscHosts (const ShowDocument& show, std::vector<OSCHost>& oscHosts);
        static void mergeMidiDevices (const ShowDocument& show, std::vector<MIDIDevice>& midiDevices);
        static void mergeMqttBrokers (const ShowDocument& show, std::vector<MQTTBroker>& mqttBrokers);
        // The three in that order.
        static void mergeConfigMessages (const ShowDocument& show,
                                         std::vector<OSCHost>& oscHosts,
                                         std::vector<MIDIDevice>& midiDevices,
                                         std::vector<MQTTBroker>& mqttBrokers);

    private:
        // The checks of `parseText`: the reason of a refusal, or empty with `root` parsed.
        static juce::String checkText (const juce::String& text, juce::var& root);
    };
}

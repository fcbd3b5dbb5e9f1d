// Feeds arbitrary bytes to the configuration reader and the settings reader, then writes what
// they read and reads it back: nothing may crash, hang or leak, and what was read must be
// writable again.
#include "model/ConfigurationFile.h"
#include "model/SettingsFile.h"
#include "model/JsonValues.h"

#include <cstdint>
#include <cstdlib>

using namespace zentrel::model;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File noFolder;   // media are never searched on disk here
    auto text = zentrel::model::json::textFromBytes (data, size);

    auto config = zentrel::model::ConfigurationReader::readText (text, noFolder);
    if (config.ok)
    {
        auto doc = zentrel::model::ConfigurationWriter::buildDocument (config.show, juce::File ("/nonexistent/show.json"),
                                                                       {}, {}, {});
        auto text2 = zentrel::model::json::toText (doc, true);
        if (text2 != juce::JSON::toString (doc, false, 15))
            std::abort();   // the fast writer must write what the framework's writer writes
        auto again = zentrel::model::ConfigurationReader::readText (text2, noFolder);
        if (! again.ok || again.show.pages.size() != config.show.pages.size())
            std::abort();
    }

    zentrel::model::SettingsValues values;
    auto report = zentrel::model::SettingsFile::readText (text, values);
    if (report.status == zentrel::model::SettingsReadReport::Status::loaded)
    {
        zentrel::model::SettingsValues back;
        auto written = zentrel::model::json::toText (zentrel::model::SettingsFile::toVar (values), true);
        if (zentrel::model::SettingsFile::readText (written, back).status != zentrel::model::SettingsReadReport::Status::loaded)
            std::abort();
    }
    return 0;
}

// The other show file of import/export is read from any file the operator picks: any bytes must
// be read without crashing, hanging or leaking, and what was read must be written and read back
// to the same text.
#include "ui/exchange/ExchangeFiles.h"

#include <cstdlib>
#include <juce_core/juce_core.h>
#include <unistd.h>

namespace
{
    juce::File workFolder()
    {
        static const juce::File folder = []
        {
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("exchange-fuzz.XXXXXX").getFullPathName().toStdString();
            const char* made = ::mkdtemp (pattern.data());
            if (made == nullptr)
                return juce::File();
            static juce::File madeFolder;
            madeFolder = juce::File (made);
            std::atexit ([] { madeFolder.deleteRecursively(); });
            return madeFolder;
        }();
        return folder;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace zentrel::ui::exchange;
    const auto folder = workFolder();
    if (folder == juce::File())
        return 0;

    const auto file = folder.getChildFile ("other.json");
    if (! file.replaceWithData (data, size))
        return 0;

    const auto loaded = readConfigurationFile (file);
    if (! loaded.ok)
        return 0;

    // Written as the dialog writes it (without its trip through the disk's cache, which would
    // make each run take as long as a flush).
    const auto written = toFileText (loaded.configuration);
    if (! file.replaceWithText (written, false, false, nullptr))
        return 0;
    const auto again = readConfigurationFile (file);
    if (! again.ok || toFileText (again.configuration) != written)
        std::abort();
    return 0;
}

// The update server's reply is read from the network: any bytes must be read into an outcome
// without crashing, hanging or leaking.
#include "model/JsonValues.h"
#include "ui/exchange/VersionChecker.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using zentrel::ui::exchange::VersionChecker;
    const auto outcome = VersionChecker::readDocument (zentrel::model::json::textFromBytes (data, size));
    // A reply that fails says why; one that reads says whether it is newer, and says so rightly.
    if (outcome.kind == VersionChecker::Outcome::Kind::failed ? outcome.error.isEmpty()
                                                              : outcome.info.isNewer != (outcome.kind == VersionChecker::Outcome::Kind::newer))
        std::abort();

    // The same bytes as the framework's strings may hold them (not made valid UTF-8 first).
    VersionChecker::readDocument (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    return 0;
}

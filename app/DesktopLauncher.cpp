#include "app/DesktopLauncher.h"
#include "app/ProgramLauncher.h"

#include <juce_events/juce_events.h>

namespace zentrel::app
{
    namespace DesktopLauncher
    {
        bool open (const juce::String& fileOrUrl, std::function<void()> onFailed)
        {
            if (fileOrUrl.isEmpty())
                return false;

            // In a session of its own, with nothing above stderr inherited, so no file or socket
            // Zentrel holds leaks into the browser. Nobody waits for the result, but an error exit
            // is reported to the message thread.
            ProgramLauncher::Options options;
            options.arguments = { "xdg-open", fileOrUrl };
            options.searchPath = true;
            options.streams = ProgramLauncher::Options::Streams::inherit;
            options.onEnded = [onFailed = std::move (onFailed)] (const ProgramLauncher::Ending& ending)
            {
                if (! ending.exitedCleanly() && onFailed)
                    juce::MessageManager::callAsync (onFailed);
            };
            return ProgramLauncher::run (std::move (options)) != nullptr;
        }
    }
}

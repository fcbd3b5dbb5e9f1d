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
            return ProgramLauncher::spawn ({ "xdg-open", fileOrUrl }, true, false, [onFailed = std::move (onFailed)] (bool exitedCleanly)
            {
                if (! exitedCleanly && onFailed)
                    juce::MessageManager::callAsync (onFailed);
            });
        }
    }
}

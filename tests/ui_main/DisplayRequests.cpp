// The framework's X connection comes with its header only when the X headers are asked for; X's
// macros stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "DisplayRequests.h"

namespace zentrel::test
{
    unsigned long displayRequestsSent()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return 0;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return NextRequest (display);
    }
}

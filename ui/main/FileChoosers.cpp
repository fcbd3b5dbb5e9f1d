#include "ui/main/FileChoosers.h"

namespace zentrel::ui::FileChoosers
{
    namespace
    {
        // The open chooser is kept alive by its own callback until it answers; this only watches it.
        std::weak_ptr<juce::FileChooser>& openChooser()
        {
            static std::weak_ptr<juce::FileChooser> chooser;
            return chooser;
        }
    }

    bool isOpen()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return ! openChooser().expired();
    }

    bool launch (std::shared_ptr<juce::FileChooser> chooser, int flags, std::function<void (const juce::File&)> onChosen)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (chooser == nullptr || isOpen())
            return false;

        openChooser() = chooser;
        chooser->launchAsync (flags, [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
        {
            // The answer frees the way for the next chooser before it acts, so what it does may
            // open one.
            if (openChooser().lock() == chooser)
                openChooser().reset();
            if (onChosen)
                onChosen (fc.getResult());
        });
        return true;
    }
}

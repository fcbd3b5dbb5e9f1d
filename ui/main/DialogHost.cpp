#include "ui/main/DialogHost.h"

namespace zentrel::ui
{
    DialogOverlay::DialogOverlay()
    {
        setInterceptsMouseClicks (true, true);
    }

    DialogHost::DialogHost (juce::Component& parentComponent) : parent (parentComponent) {}

    DialogHost::~DialogHost()
    {
        closeAndDeleteNow();
    }

    void DialogHost::closeAndDeleteNow()
    {
        close();
        closed.clear();
    }

    void DialogHost::show (std::unique_ptr<juce::Component> newDialog, Placement newPlacement)
    {
        close();
        if (newDialog == nullptr)
            return;

        overlay = std::make_unique<DialogOverlay>();
        parent.addAndMakeVisible (*overlay);

        dialog = std::move (newDialog);
        if (dialog->getWidth() <= 0 || dialog->getHeight() <= 0)
            dialog->setSize (420, 200);
        // By default a dialog is centred at its own size, or at the window's size where the window
        // is smaller, so that its edges (and its OK and Cancel) never lie outside the window; it
        // takes its own size again when the window grows.
        const auto fullSize = dialog->getBounds().withZeroOrigin();
        placement = newPlacement ? std::move (newPlacement)
                                 : [fullSize] (juce::Rectangle<int> area, juce::Rectangle<int>)
                                   {
                                       return fullSize.withSize (juce::jmin (fullSize.getWidth(), area.getWidth()),
                                                                 juce::jmin (fullSize.getHeight(), area.getHeight()))
                                                      .withCentre (area.getCentre());
                                   };
        layOut();
        parent.addAndMakeVisible (*dialog);
        dialog->toFront (true);
    }

    void DialogHost::close()
    {
        for (auto* part : { &dialog, &overlay })
        {
            if (*part == nullptr)
                continue;
            parent.removeChildComponent (part->get());
            closed.push_back (std::move (*part));
        }
        placement = nullptr;

        if (! closed.empty())
            deleteClosed.run (0, [this] { closed.clear(); });
    }

    void DialogHost::layOut()
    {
        const auto area = parent.getLocalBounds();
        if (overlay != nullptr)
            overlay->setBounds (area);
        if (dialog != nullptr && placement)
            dialog->setBounds (placement (area, dialog->getBounds()));
    }
}

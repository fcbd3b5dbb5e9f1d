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
        placement = newPlacement ? std::move (newPlacement)
                                 : [] (juce::Rectangle<int> area, juce::Rectangle<int> own)
                                   { return own.withCentre (area.getCentre()); };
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

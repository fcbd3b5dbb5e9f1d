#include "ui/slot_editor/SlotEditIcons.h"

#include "app/EmbeddedResources.h"
#include "app/Theme.h"

namespace zentrel::ui::slot_editor
{
    using namespace zentrel::app;

    namespace SlotEditIcons
    {
        std::unique_ptr<juce::Drawable> make (const char* resourceName, juce::Colour colour)
        {
            int size = 0;
            const char* data = getNamedResource (resourceName, size);
            if (data == nullptr || size <= 0)
                return {};
            auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
            if (xml == nullptr)
                return {};
            auto drawable = juce::Drawable::createFromSVG (*xml);
            if (drawable == nullptr)
                return {};
            drawable->replaceColour (juce::Colours::black, colour);
            drawable->replaceColour (juce::Colours::white, colour);
            return drawable;
        }

        void setUp (juce::DrawableButton& button, const char* resourceName, juce::Colour onBackground)
        {
            if (auto icon = make (resourceName, Theme::text()))
                button.setImages (icon.get());
            button.setColour (juce::DrawableButton::backgroundColourId, Theme::secondaryBackground());
            button.setColour (juce::DrawableButton::backgroundOnColourId, onBackground);
        }

        void addListButtons (juce::Component& parent, juce::OwnedArray<juce::DrawableButton>& buttons, juce::LookAndFeel& look,
                             juce::Colour onBackground, std::initializer_list<ListButton> row)
        {
            for (auto& def : row)
            {
                auto* b = buttons.add (new juce::DrawableButton (def.name, juce::DrawableButton::ImageOnButtonBackground));
                setUp (*b, def.resourceName, onBackground);
                b->setLookAndFeel (&look);
                b->onClick = def.action;
                parent.addAndMakeVisible (b);
            }
        }
    }
}

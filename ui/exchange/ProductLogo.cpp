/*
 * Looks up the logo among the embedded resources and decodes it; a resource that is not found
 * gives null too.
 */
#include "ui/exchange/ProductLogo.h"

#include "app/EmbeddedResources.h"

namespace zentrel::ui::exchange
{
    using namespace zentrel::app;

    std::unique_ptr<juce::Drawable> makeProductLogo()
    {
        int size = 0;
        if (auto* data = getNamedResource ("zentrel_icon_flat_png", size))
            return juce::Drawable::createFromImageData (data, (size_t) size);
        return {};
    }
}

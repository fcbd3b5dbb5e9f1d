#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace zentrel::ui::exchange
{
    // The large program logo of the About box and the update notice, or null when the embedded image
    // does not decode.
    std::unique_ptr<juce::Drawable> makeProductLogo();
}

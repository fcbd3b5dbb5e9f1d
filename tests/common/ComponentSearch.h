#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentrel::test
{
    // The first component of type T at or below `parent`, depth first; null when there is none.
    template <typename T>
    T* findChild (juce::Component* parent)
    {
        if (parent == nullptr)
            return nullptr;
        if (auto* t = dynamic_cast<T*> (parent))
            return t;
        for (auto* child : parent->getChildren())
            if (auto* found = findChild<T> (child))
                return found;
        return nullptr;
    }
}

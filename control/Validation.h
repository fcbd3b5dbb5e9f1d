#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace zentrel::control
{
    // Checks of the OSC addresses and MQTT topics that users type for outgoing messages, so that only
    // addresses the OSC message builder accepts and only topics a broker takes for publishing are
    // stored. Each group has a yes/no check, a check returning the message of the first broken rule
    // (empty when valid), and a live colouring of a text editor.
    namespace OSCValidation
    {
        bool isValidOSCAddress (const juce::String& address);
        juce::String validateOSCAddress (const juce::String& address);
        void applyValidationStyle (juce::TextEditor& editor, juce::Colour outline, juce::Colour background,
                                   const std::function<void (const juce::String&)>& log);
    }

    namespace MQTTValidation
    {
        bool isValidMQTTTopic (const juce::String& topic);
        juce::String validateMQTTTopic (const juce::String& topic);
        void applyValidationStyle (juce::TextEditor& editor, juce::Colour outline, juce::Colour background,
                                   const std::function<void (const juce::String&)>& log);
    }

    // The same checks under the names the settings dialogs use.
    inline bool isValidOSCAddress (const juce::String& a)        { return OSCValidation::isValidOSCAddress (a); }
    inline juce::String validateOSCAddress (const juce::String& a) { return OSCValidation::validateOSCAddress (a); }
    inline bool isValidMQTTTopic (const juce::String& t)         { return MQTTValidation::isValidMQTTTopic (t); }
    inline juce::String validateMQTTTopic (const juce::String& t)  { return MQTTValidation::validateMQTTTopic (t); }

    inline void applyOSCValidationStyle (juce::TextEditor& e, juce::Colour o, juce::Colour b,
                                         const std::function<void (const juce::String&)>& log)
    {
        OSCValidation::applyValidationStyle (e, o, b, log);
    }

    inline void applyMQTTValidationStyle (juce::TextEditor& e, juce::Colour o, juce::Colour b,
                                          const std::function<void (const juce::String&)>& log)
    {
        MQTTValidation::applyValidationStyle (e, o, b, log);
    }
}

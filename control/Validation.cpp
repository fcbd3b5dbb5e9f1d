/*
 * Checks OSC addresses and MQTT topics and colours the text editor they are typed in. In both
 * groups the validate function holds the rules and returns at the first broken one, so the order
 * of its checks decides which message the user reads; the yes/no check just tests that message for
 * being empty. applyValidationStyle runs both on the editor's text and hands the outcome to
 * styleEditor, which the two groups share. No state is kept between calls.
 */
#include "control/Validation.h"
#include "app/Theme.h"

namespace zentrel::control
{
    using namespace zentrel::app;

    namespace
    {
        // The verdict and its message come from the caller, so no OSC or MQTT rule belongs here.
        // An empty log function is allowed: calling one would throw, hence the test before each
        // use.
        void styleEditor (juce::TextEditor& editor, juce::Colour outline, juce::Colour background,
                          const std::function<void (const juce::String&)>& log, const juce::String& prefix,
                          bool valid, const juce::String& message)
        {
            const auto text = editor.getText();

            if (log)
                log (prefix + " applyValidationStyle: text='" + text + "', isValid=" + (valid ? "true" : "false"));

            if (valid)
            {
                if (log)
                    log (prefix + "   -> Setting VALID colors");

                editor.setColour (juce::TextEditor::outlineColourId, outline);
                editor.setColour (juce::TextEditor::focusedOutlineColourId, Theme::accent());
                // A background with alpha 0 counts as none given and the theme's colour takes its
                // place; any other alpha is used as it is.
                editor.setColour (juce::TextEditor::backgroundColourId,
                                  background.getAlpha() != 0 ? background : Theme::secondaryBackground());
            }
            else
            {
                if (log)
                    log (prefix + "   -> Setting RED colors (invalid)");

                // Both outlines turn red, so the mark shows with and without keyboard focus.
                editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffff0000));
                editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffff0000));
                editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x40ff3333));
                editor.setTooltip (message);
            }

            editor.repaint();
        }
    }

    namespace OSCValidation
    {
        bool isValidOSCAddress (const juce::String& address)
        {
            return validateOSCAddress (address).isEmpty();
        }

        juce::String validateOSCAddress (const juce::String& address)
        {
            if (address.isEmpty())
                return "OSC address cannot be empty";

            if (! address.startsWithChar ('/'))
                return "OSC address must start with '/'";

            // The pointer moves inside the body, so the loop has no step of its own. The leftmost
            // bad character decides the message: "/a b*" reports the space, not the '*'.
            for (auto p = address.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                // A space is 32 and passes this range, which leaves it to the next check and its
                // clearer message. Anything beyond ASCII, such as 'å' (229), stops here.
                if (c < 32 || c > 126)
                    return "OSC address contains invalid characters";

                if (c == ' ')
                    return "OSC address cannot contain spaces";

                if (juce::String ("#*,?[]{}").containsChar (c))
                    return "OSC address cannot contain '" + juce::String::charToString (c) + "'";
            }

            return {};
        }

        void applyValidationStyle (juce::TextEditor& editor, juce::Colour outline, juce::Colour background,
                                   const std::function<void (const juce::String&)>& log)
        {
            const auto text = editor.getText();
            styleEditor (editor, outline, background, log, "[OSCValidation]",
                         isValidOSCAddress (text), validateOSCAddress (text));
        }
    }

    namespace MQTTValidation
    {
        bool isValidMQTTTopic (const juce::String& topic)
        {
            return validateMQTTTopic (topic).isEmpty();
        }

        // The length limit at the end counts UTF-8 bytes, not characters: 40000 times 'å' makes
        // 80000 bytes and is refused.
        juce::String validateMQTTTopic (const juce::String& topic)
        {
            if (topic.isEmpty())
                return "MQTT topic cannot be empty";

            // The position matters: "$a" is refused here, while "a/$b" passes.
            if (topic.startsWithChar ('$'))
                return "MQTT topic cannot start with '$' (reserved for system topics)";

            if (topic.containsChar ('#'))
                return "MQTT topic cannot contain '#' (wildcard not allowed for publishing)";

            if (topic.containsChar ('+'))
                return "MQTT topic cannot contain '+' (wildcard not allowed for publishing)";

            for (auto p = topic.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                // Spaces and letters beyond ASCII pass, unlike in an OSC address.
                if (c < 32 || c == 127)
                    return "MQTT topic contains invalid control characters";
            }

            // A topic travels with a 16-bit byte length; a longer one cannot be published.
            if (topic.getNumBytesAsUTF8() > 65535)
                return "MQTT topic is too long (at most 65535 bytes)";

            return {};
        }

        void applyValidationStyle (juce::TextEditor& editor, juce::Colour outline, juce::Colour background,
                                   const std::function<void (const juce::String&)>& log)
        {
            const auto text = editor.getText();
            styleEditor (editor, outline, background, log, "[MQTTValidation]",
                         isValidMQTTTopic (text), validateMQTTTopic (text));
        }
    }
}

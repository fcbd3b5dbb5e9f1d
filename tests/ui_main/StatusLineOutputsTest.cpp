#include <gtest/gtest.h>

#include "TestSupport.h"

#include "ui/main/PlaybackPresentation.h"
#include "app/Texts.h"
#include "app/Theme.h"

using namespace zentrel::app;
using namespace zentrel::playback;
using namespace zentrel::ui;


namespace
{
    using Notice = AudioOutputs::DeviceNotice;

    struct LanguageGuard
    {
        int saved = languageFlag;
        ~LanguageGuard() { languageFlag = saved; }
    };
}

// Every status text the window adds about the audio outputs speaks the window's language; the
// values (device and client names) are put in whole.
TEST (OutputStatusTexts, AreTakenFromTheTextTablesInBothLanguages)
{
    LanguageGuard guard;

    struct Case
    {
        Notice notice;
        const char* key;
        juce::StringPairArray values;
    };
    const auto with = [] (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        juce::StringPairArray values;
        for (auto& [k, v] : pairs)
            values.set (k, v);
        return values;
    };
    const std::vector<Case> cases {
        { { Notice::unconnected, false, "system" }, "status_ports_unconnected", with ({ { "{OUTPUT}", "Output" }, { "{DEVICE}", "system" } }) },
        { { Notice::unconnected, true, "Booth" }, "status_ports_unconnected", with ({ { "{OUTPUT}", "Monitor" }, { "{DEVICE}", "Booth" } }) },
        { { Notice::renamed, false, "Zentrel-02" }, "status_jack_name_taken",
          with ({ { "{NAME}", "Zentrel" }, { "{OUTPUT}", "Output" }, { "{DEVICE}", "Zentrel-02" } }) },
        { { Notice::renamed, true, "Zentrel-03" }, "status_jack_name_taken",
          with ({ { "{NAME}", "Zentrel-01" }, { "{OUTPUT}", "Monitor" }, { "{DEVICE}", "Zentrel-03" } }) },
    };

    for (int language : { 0, 1 })
    {
        languageFlag = language;
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.key) + " " + c.notice.deviceName + ", languageFlag " + juce::String (language));
            auto expected = getText (c.key);
            for (auto& placeholder : c.values.getAllKeys())
                expected = expected.replace (placeholder, c.values[placeholder]);
            EXPECT_EQ (deviceStatusText (c.notice), expected);
            EXPECT_FALSE (expected.contains ("{OUTPUT}") || expected.contains ("{NAME}"));
            EXPECT_EQ (deviceStatusMs (c.notice), 5000);
        }
    }

    // The English texts stay as the log and the operators' notes know them.
    languageFlag = 0;
    EXPECT_EQ (deviceStatusText ({ Notice::renamed, false, "Zentrel-02" }), "JACK name Zentrel is taken - the Output plays as Zentrel-02");

    // Each of these texts is the window's own: Swedish in the Swedish window.
    for (auto* key : { "status_output_none_chosen", "status_output_not_available", "status_monitor_change_failed",
                       "status_monitor_switched_off", "status_ports_unconnected", "status_jack_name_taken" })
    {
        SCOPED_TRACE (key);
        EXPECT_TRUE (getTextKeys().contains (key));
        EXPECT_NE (getSwedishText (key), getEnglishText (key));
    }
}

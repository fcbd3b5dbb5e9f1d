#pragma once

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "ui/main/MainComponent.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Theme.h"
#include "model/SettingsFile.h"

#include <cstdlib>
#include <memory>

using namespace zentrel::app;
using namespace zentrel::model;
using namespace zentrel::ui;

namespace zentrel::test
{
    // A whole main component in folders of the test's own (settings, runtime folder and home),
    // so nothing of the user's is touched; the language and theme flags are reset around it, and
    // the component goes before its folders do.
    class MainComponentFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ZENTREL_REQUIRE_SERVICE (haveDisplay(), "X display");
            setenv ("XDG_CONFIG_HOME", temp.file ("config").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_RUNTIME_DIR", temp.file ("runtime").getFullPathName().toRawUTF8(), 1);
            setenv ("HOME", temp.file ("home").getFullPathName().toRawUTF8(), 1);
            for (auto* folder : { "config", "runtime", "home" })
                temp.file (folder).createDirectory();
            languageFlag = 0;
            lightThemeFlag = 0;
        }

        void TearDown() override
        {
            component.reset();
            languageFlag = 0;
            lightThemeFlag = 0;
        }

        void writeSettings (const zentrel::model::SettingsValues& values)
        {
            ASSERT_TRUE (zentrel::model::SettingsFile::saveSettings (zentrel::app::paths::settingsFile(), values).wasOk());
        }

        template <typename Type = MainComponent>
        Type& make()
        {
            auto made = std::make_unique<Type>();
            auto& ref = *made;
            component = std::move (made);
            return ref;
        }

        // Settings that take OSC on a port the system picks and answer to 127.0.0.1 at
        // feedbackPort; no fades.
        static zentrel::model::SettingsValues remoteControlSettings (int feedbackPort)
        {
            zentrel::model::SettingsValues values;
            values.oscEnabled = true;
            values.oscReceivePort = 0;
            values.oscSendEnabled = true;
            values.oscSendHost = "127.0.0.1";
            values.oscSendPort = feedbackPort;
            values.fadeInTime = 0.0f;
            values.fadeOutTime = 0.0f;
            return values;
        }

        juce::String logText() const { return zentrel::app::log::getFile().loadFileAsString(); }

        juce::StringArray logLines() const
        {
            juce::StringArray lines;
            lines.addLines (logText());
            lines.removeEmptyStrings();
            return lines;
        }

        TempFolder temp;
        std::unique_ptr<MainComponent> component;
    };
}

#pragma once

#include "TestSupport.h"

#include "lumbrex/MainComponent.h"
#include "lumbrex/MediaPaths.h"
#include "lumbrex/Texts.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbrex::test
{
    // Every test gets its own per-user folders, so the debug log and the ZIP work folders of
    // parallel tests never meet, and the tool starts in English.
    class LumbrexTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            home = temp.file ("home");
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CACHE_HOME", home.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
            ::setenv ("LANG", "en_GB.UTF-8", 1);
            ::unsetenv ("LC_ALL");
            ::unsetenv ("LC_MESSAGES");
            toolLanguageFlag = 0;
        }

        juce::File cacheFolder() const { return home.getChildFile ("cache/Lumbrex"); }
        juce::String debugLog() const { return cacheFolder().getChildFile ("Lumbrex_Debug.log").loadFileAsString(); }

        // The messages of the debug log, in order, without their time stamps.
        juce::StringArray debugMessages() const
        {
            juce::StringArray messages;
            for (const auto& line : juce::StringArray::fromLines (debugLog()))
                messages.add (line.fromFirstOccurrenceOf ("] ", false, false));
            return messages;
        }

        zentrel::test::TempFolder temp;
        juce::File home;
    };

    // Choosers that answer with files the test sets beforehand.
    struct ScriptedChoosers : FileChoosers
    {
        juce::File configAnswer, destinationAnswer;
        juce::String lastConfigTitle, lastDestinationTitle;

        void chooseConfigFile (const juce::String& title, const juce::File&, std::function<void (juce::File)> done) override
        {
            lastConfigTitle = title;
            done (configAnswer);
        }

        void chooseDestinationFolder (const juce::String& title, const juce::File&, std::function<void (juce::File)> done) override
        {
            lastDestinationTitle = title;
            done (destinationAnswer);
        }
    };

    // Small builders for configuration documents in the show file format.
    inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& [key, value] : properties)
            o->setProperty (key, value);
        return juce::var (o);
    }

    inline juce::var array (std::initializer_list<juce::var> items)
    {
        juce::Array<juce::var> a;
        for (const auto& item : items)
            a.add (item);
        return juce::var (a);
    }

    inline juce::var fileSlot (const juce::String& filePath, const juce::String& relativePath = {})
    {
        auto slot = object ({ { "hasFile", true }, { "filePath", filePath } });
        if (relativePath.isNotEmpty())
            slot.getDynamicObject()->setProperty ("relativeFilePath", relativePath);
        slot.getDynamicObject()->setProperty ("slotColour", "ff3a3a3a");
        slot.getDynamicObject()->setProperty ("volume", 1.0);
        slot.getDynamicObject()->setProperty ("slotMode", 0);
        return slot;
    }

    inline juce::var emptySlot()
    {
        return object ({ { "hasFile", false }, { "slotColour", "ff3a3a3a" }, { "slotMode", 0 } });
    }

    inline juce::var playlistSlot (std::initializer_list<juce::String> paths)
    {
        juce::Array<juce::var> items;
        for (const auto& path : paths)
            items.add (object ({ { "filePath", path }, { "title", fileNameOf (path) }, { "volume", 1.0 } }));
        return object ({ { "hasFile", false }, { "slotMode", 1 }, { "playlistItems", juce::var (items) } });
    }

    inline juce::var show (std::initializer_list<juce::var> pages)
    {
        return object ({ { "currentPage", 0 }, { "pages", array (pages) }, { "oscHosts", array ({}) },
                         { "midiDevices", array ({}) }, { "mqttBrokers", array ({}) } });
    }

    inline juce::var page (const juce::String& name, std::initializer_list<juce::var> slots)
    {
        return object ({ { "name", name }, { "rows", 2 }, { "cols", 2 }, { "standardColour", "ff1e3a8a" }, { "slots", array (slots) } });
    }

    inline bool writeJson (const juce::File& file, const juce::var& value)
    {
        file.getParentDirectory().createDirectory();
        return file.replaceWithText (juce::JSON::toString (value));
    }

    // A tool window with the show and the destination chosen through its choosers and the ZIP
    // toggle set: ready to start an export.
    inline std::unique_ptr<MainComponent> readyToExport (const juce::File& config, const juce::File& destination, bool zip)
    {
        auto choosers = std::make_unique<ScriptedChoosers>();
        choosers->configAnswer = config;
        choosers->destinationAnswer = destination;
        auto component = std::make_unique<MainComponent> (std::move (choosers));
        component->openConfigChooser();
        component->openDestinationChooser();
        component->zipToggle.setToggleState (zip, juce::sendNotificationSync);
        return component;
    }

    // Runs the export to its end, one timer tick at a time; returns the number of ticks.
    inline int runToEnd (MainComponent& component, int limit = 1000)
    {
        int ticks = 0;
        while (component.exporting() && ticks < limit)
        {
            component.timerCallback();
            ++ticks;
        }
        return ticks;
    }

    // Runs a program and returns its exit code (-1 when it could not start) and its output.
    inline int runProgram (const juce::StringArray& args, juce::String* output = nullptr)
    {
        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        if (output != nullptr)
            *output = text;
        return (int) process.getExitCode();
    }
}

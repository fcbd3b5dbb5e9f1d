#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

namespace zentrel::test
{
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    bool deliverPostedMessages (int timeoutMilliseconds)
    {
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived] { *arrived = true; });
        return waitUntil ([arrived] { return *arrived; }, timeoutMilliseconds);
    }

    TempFolder::TempFolder()
    {
        // mkdtemp picks and creates the name in one step, so test programs running side by
        // side never end up sharing a folder.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("zentrel-test-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
        else
            jassertfalse;
    }

    TempFolder::~TempFolder()
    {
        folder.deleteRecursively();
    }

    juce::File sourceDir()
    {
        auto fromEnv = juce::SystemStats::getEnvironmentVariable ("ZENTREL_TEST_SOURCE_DIR", {});
        return fromEnv.isNotEmpty() ? juce::File (fromEnv) : juce::File::getCurrentWorkingDirectory();
    }

    bool insideCI()
    {
        return juce::SystemStats::getEnvironmentVariable ("CI", {}).isNotEmpty();
    }

    juce::String jackServerName()
    {
        return juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    }

    static int envPort (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, "0").getIntValue();
    }

    int mqttPort()                   { return envPort ("ZENTREL_TEST_MQTT_PORT"); }
    int mqttAuthPort()               { return envPort ("ZENTREL_TEST_MQTT_AUTH_PORT"); }
    juce::String mqttAuthUser()      { return juce::SystemStats::getEnvironmentVariable ("ZENTREL_TEST_MQTT_USER", {}); }
    juce::String mqttAuthPassword()  { return juce::SystemStats::getEnvironmentVariable ("ZENTREL_TEST_MQTT_PASSWORD", {}); }

    bool haveDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    bool makeToneFile (const juce::File& file, double seconds, double frequencyHz, int sampleRate)
    {
        file.getParentDirectory().createDirectory();
        juce::StringArray args { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "sine=frequency=" + juce::String (frequencyHz) + ":sample_rate=" + juce::String (sampleRate)
                                     + ":duration=" + juce::String (seconds),
                                 "-ac", "2" };
        const auto ext = file.getFileExtension().toLowerCase();
        if (ext == ".m4a" || ext == ".aac") args.addArray ({ "-c:a", "aac" });
        if (ext == ".wma") args.addArray ({ "-c:a", "wmav2" });
        if (ext == ".aiff" || ext == ".aif") args.addArray ({ "-f", "aiff" });
        args.add (file.getFullPathName());
        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdErr))
            return false;
        process.waitForProcessToFinish (60000);
        return process.getExitCode() == 0 && file.existsAsFile() && file.getSize() > 0;
    }
}

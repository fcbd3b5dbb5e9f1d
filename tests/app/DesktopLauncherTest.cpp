#include <gtest/gtest.h>
#include "TestSupport.h"
#include "app/DesktopLauncher.h"

#include <cstdlib>

using namespace zentrel::app;

namespace
{
    // A stand-in xdg-open early in PATH (for the object's lifetime) that appends what it was given
    // to `record`: the number of arguments, then the first.
    struct StandInOpener
    {
        StandInOpener()
        {
            const auto bin = temp.file ("bin");
            bin.createDirectory();
            const auto opener = bin.getChildFile ("xdg-open");
            const auto path = record.getFullPathName();
            opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> '" + path + ".all'\n"
                                    "cp '" + path + ".all' '" + path + ".part'\nmv '" + path + ".part' '" + path + "'\n",
                                    false, false, "\n");
            opener.setExecutePermission (true);
            previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
            ::setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
        }

        ~StandInOpener() { ::setenv ("PATH", previousPath.c_str(), 1); }

        zentrel::test::TempFolder temp;
        juce::File record = temp.file ("record.txt");
        std::string previousPath;
    };
}

// The opener gets the target as one argument, whatever characters it holds.
TEST (DesktopLauncher, PassesTheTargetAsOneArgumentWithoutAShell)
{
    StandInOpener standIn;
    const auto& temp = standIn.temp;
    const auto& record = standIn.record;

    const auto target = temp.file ("my show $(touch pwned) `id` ; \"quoted\" 'single'.html").getFullPathName();
    const bool launched = DesktopLauncher::open (target);

    ASSERT_TRUE (launched);
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return record.existsAsFile(); }, 10000));
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], target);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (temp.file ("pwned").exists());

    EXPECT_FALSE (DesktopLauncher::open ({}));
}

// At the process's thread limit no thread can wait for the opener: it is not started, the caller
// learns of a failed launch (the help viewer then says so), and Zentrel goes on.
TEST (DesktopLauncher, AtTheThreadLimitNothingIsStartedAndTheOpenFails)
{
    StandInOpener standIn;
    {
        zentrel::test::NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);
        EXPECT_FALSE (DesktopLauncher::open ("https://example.org/first"));
    }
    ASSERT_TRUE (DesktopLauncher::open ("https://example.org/second"));
    ASSERT_TRUE (zentrel::test::waitUntil ([&] { return standIn.record.existsAsFile(); }, 10000));
    EXPECT_EQ (standIn.record.loadFileAsString(), "1\nhttps://example.org/second\n") << "the first was never opened";
}

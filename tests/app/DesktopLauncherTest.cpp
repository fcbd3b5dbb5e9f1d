#include <gtest/gtest.h>
#include "TestSupport.h"
#include "app/DesktopLauncher.h"

#include <cstdlib>

using namespace zentrel::app;

// The opener gets the target as one argument, whatever characters it holds: a stand-in
// xdg-open early in PATH records what it was given.
TEST (DesktopLauncher, PassesTheTargetAsOneArgumentWithoutAShell)
{
    zentrel::test::TempFolder temp;
    const auto bin = temp.file ("bin");
    bin.createDirectory();
    const auto record = temp.file ("record.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + ".part'\nmv '"
                            + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                            false, false, "\n");
    opener.setExecutePermission (true);

    const std::string previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);

    const auto target = temp.file ("my show $(touch pwned) `id` ; \"quoted\" 'single'.html").getFullPathName();
    const bool launched = DesktopLauncher::open (target);
    ::setenv ("PATH", previousPath.c_str(), 1);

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

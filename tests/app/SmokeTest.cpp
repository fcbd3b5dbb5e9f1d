/*
 * Checks that the test helpers let timer callbacks arrive and can make a tone file.
 */
#include <gtest/gtest.h>
#include "TestSupport.h"

TEST (TestHarness, MessageLoopRunsAndToneFilesAreMade)
{
    bool fired = false;
    juce::Timer::callAfterDelay (10, [&] { fired = true; });
    // JUCE timers fire only if messages are dispatched during this wait.
    EXPECT_TRUE (zentrel::test::waitUntil ([&] { return fired; }, 2000));

    zentrel::test::TempFolder temp;
    EXPECT_TRUE (zentrel::test::makeToneFile (temp.file ("tone.wav"), 0.2));
}

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // The tests run on the message thread, as the program's own code does.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

// At the process's thread limit, a controller that needs a thread of its own fails the way it
// fails for any other reason, and the program goes on; once threads can be had again, it works.
#include "ControlTestSupport.h"

#include "control/MIDIManager.h"
#include "control/MQTTController.h"
#include "control/MessageThreadMailbox.h"
#include "control/OSCController.h"

#include <gtest/gtest.h>

using namespace zentrel::control;
using namespace zentrel::test;

TEST (ThreadLimit, ControllersFailWithoutEndingTheProgramAndWorkAgainAfterwards)
{
    zentrel::model::MQTTBroker broker;
    broker.name = "At the limit";
    broker.hostname = "127.0.0.1";
    broker.port = mqttPort() > 0 ? mqttPort() : 1883;
    auto mailbox = MessageThreadMailbox::create();
    OSCController osc;

    {
        NoNewThreads atTheLimit;
        ASSERT_TRUE (atTheLimit.active);

        EXPECT_FALSE (osc.startReceiver (0));
        EXPECT_FALSE (osc.isRunning());

        MQTTConnection mqtt (broker, mailbox);
        juce::String error;
        EXPECT_FALSE (mqtt.connect ([] (bool, const juce::String&) {}, error));
        EXPECT_FALSE (error.isEmpty());

        NetworkMidiConnection midi ("127.0.0.1", 5004);
        EXPECT_FALSE (midi.send ({ 0x90, 0x3c, 0x64 }));
    }   // each ends at once: there is no thread to wait for

    EXPECT_TRUE (osc.startReceiver (0));
    EXPECT_TRUE (osc.isRunning());
}

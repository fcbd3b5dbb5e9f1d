// Feeds arbitrary reads from a broker to the MQTT packet reader: no crash, no hang, no read past
// the data.
#include "control/MQTTPackets.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;

    std::vector<uint8_t> copy (data, data + size);
    const auto packet = zentrel::control::mqtt::readPacket (copy.data(), copy.size());
    (void) packet.topic.length();
    (void) packet.payload.length();
    return 0;
}

// Feeds arbitrary datagrams to the OSC packet parser: no crash, no hang, no read past the data.
#include "control/OSCPacketParser.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > zentrel::control::osc::maxDatagramSize)
        return 0;

    // An exact-size heap copy, so any read past the end is caught.
    std::vector<uint8_t> copy (data, data + size);
    zentrel::control::osc::SimpleOSCMessage message;

    if (zentrel::control::osc::parsePacket (copy.data(), copy.size(), message))
    {
        (void) message.address.length();

        for (auto& arg : message.args)
            (void) arg.toString();
    }

    return 0;
}

// Throughput of the OSC packet parser and the MQTT packet reader, in packets per second.
#include "control/MQTTPackets.h"
#include "control/OSCPacketParser.h"

#include <benchmark/benchmark.h>

namespace
{
    // The address takes 15 characters and one zero, the type tag 4 bytes and the big-endian float
    // 0x3f000000 another 4: 24 bytes, each part filling a multiple of four as OSC requires.
    juce::MemoryBlock oscPacket()
    {
        // "/zentrel/volume" ",f" 0.5 — the most frequent remote command.
        const unsigned char bytes[] = { '/', 'z', 'e', 'n', 't', 'r', 'e', 'l', '/', 'v', 'o', 'l', 'u', 'm', 'e', 0,
                                        ',', 'f', 0, 0, 0x3f, 0x00, 0x00, 0x00 };
        return { bytes, sizeof (bytes) };
    }

    juce::MemoryBlock oscPlayPacket()
    {
        const char text[] = "/zentrel/play/0/1/2\0\0\0\0\0,\0\0\0";
        return { text, 24 };
    }
}

static void OscParseVolume (benchmark::State& state)
{
    const auto packet = oscPacket();
    // One message object serves all iterations, so the parser writes into the same storage each
    // time.
    zentrel::control::osc::SimpleOSCMessage message;

    for (auto _ : state)
    {
        // DoNotOptimize keeps the unused result, and ClobberMemory makes the writes to message
        // count as observed, so the compiler cannot drop the parsing.
        benchmark::DoNotOptimize (zentrel::control::osc::parsePacket (packet.getData(), packet.getSize(), message));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations());
    // kIsRate divides by the measured time: 1000000 iterations in 0.5 s show as 2000000 per
    // second.
    state.counters["packets_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (OscParseVolume);

static void OscParsePlay (benchmark::State& state)
{
    const auto packet = oscPlayPacket();
    zentrel::control::osc::SimpleOSCMessage message;

    for (auto _ : state)
        benchmark::DoNotOptimize (zentrel::control::osc::parsePacket (packet.getData(), packet.getSize(), message));

    state.counters["packets_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (OscParsePlay);

static void MqttReadPublish (benchmark::State& state)
{
    // Built once outside the loop, so only the reading is timed.
    const auto packet = zentrel::control::mqtt::buildPublish ("studio/lights/scene", "on");

    for (auto _ : state)
        benchmark::DoNotOptimize (zentrel::control::mqtt::readPacket (packet.getData(), packet.getSize()));

    state.counters["packets_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (MqttReadPublish);

BENCHMARK_MAIN();

#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>
#include <vector>

// The local MIDI ports as the program reaches them. By default they are the framework's MIDI
// inputs and outputs (the ALSA sequencer on Linux; none on a machine without one). Tests put a
// port system of their own in place to stand for hardware.
namespace zentrel::control::midi
{
    struct PortInfo
    {
        juce::String name;
        juce::String identifier;
    };

    class OutputPort
    {
    public:
        virtual ~OutputPort() = default;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    class InputPort
    {
    public:
        virtual ~InputPort() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
        virtual juce::String getName() const = 0;
        virtual juce::String getIdentifier() const = 0;
    };

    class PortSystem
    {
    public:
        virtual ~PortSystem() = default;
        virtual std::vector<PortInfo> getOutputs() = 0;
        virtual std::unique_ptr<OutputPort> openOutput (const juce::String& identifier) = 0;
        virtual std::vector<PortInfo> getInputs() = 0;
        // The callback is told of every message on the port's own thread once started.
        virtual std::unique_ptr<InputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
    };

    // The port system in use (the framework's unless one was set).
    std::shared_ptr<PortSystem> ports();

    // Puts a port system in place; nullptr restores the framework's.
    void setPortSystem (std::shared_ptr<PortSystem> system);
}

namespace zentrel::control
{
    // The names of the MIDI output ports the system offers now, in the system's order.
    juce::StringArray getMidiOutputDeviceNames();
}

/*
 * Puts the framework's MIDI devices behind the abstract port interfaces, so callers reach them
 * without naming the framework's device classes. Callers get the current port system from ports(),
 * list its devices and open one by identifier; the adapter they receive owns the device. One mutex
 * guards the shared pointer to the current system, not the calls made on that system.
 */
#include "control/MidiPorts.h"

#include <mutex>

namespace zentrel::control::midi
{
    namespace
    {
        class FrameworkOutput : public OutputPort
        {
        public:
            explicit FrameworkOutput (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}
            void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

        private:
            std::unique_ptr<juce::MidiOutput> output;
        };

        class FrameworkInput : public InputPort
        {
        public:
            explicit FrameworkInput (std::unique_ptr<juce::MidiInput> i) : input (std::move (i)) {}
            // Lets an owner drop a started port without calling stop() first.
            ~FrameworkInput() override { input->stop(); }
            void start() override { input->start(); }
            void stop() override { input->stop(); }
            juce::String getName() const override { return input->getName(); }
            juce::String getIdentifier() const override { return input->getIdentifier(); }

        private:
            std::unique_ptr<juce::MidiInput> input;
        };

        std::vector<PortInfo> toPortInfos (const juce::Array<juce::MidiDeviceInfo>& devices)
        {
            std::vector<PortInfo> result;

            for (auto& device : devices)
                result.push_back ({ device.name, device.identifier });

            return result;
        }

        class FrameworkPorts : public PortSystem
        {
        public:
            std::vector<PortInfo> getOutputs() override { return toPortInfos (juce::MidiOutput::getAvailableDevices()); }
            std::vector<PortInfo> getInputs() override  { return toPortInfos (juce::MidiInput::getAvailableDevices()); }

            std::unique_ptr<OutputPort> openOutput (const juce::String& identifier) override
            {
                // A device that cannot be opened ends as nullptr, so the adapters hold a real
                // device and use it without checking.
                if (auto output = juce::MidiOutput::openDevice (identifier))
                    return std::make_unique<FrameworkOutput> (std::move (output));

                return nullptr;
            }

            // The callback is kept by reference, so it must outlive the returned port. Messages
            // arrive only after start().
            std::unique_ptr<InputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
            {
                if (auto input = juce::MidiInput::openDevice (identifier, &callback))
                    return std::make_unique<FrameworkInput> (std::move (input));

                return nullptr;
            }
        };

        std::mutex systemLock;
        std::shared_ptr<PortSystem> currentSystem;
    }

    // The default is created on first use. Returning a shared pointer keeps a system alive for a
    // caller still using it after setPortSystem() has replaced it.
    std::shared_ptr<PortSystem> ports()
    {
        std::lock_guard<std::mutex> lock (systemLock);

        if (currentSystem == nullptr)
            currentSystem = std::make_shared<FrameworkPorts>();

        return currentSystem;
    }

    void setPortSystem (std::shared_ptr<PortSystem> system)
    {
        std::lock_guard<std::mutex> lock (systemLock);
        currentSystem = std::move (system);
    }
}

namespace zentrel::control
{
    juce::StringArray getMidiOutputDeviceNames()
    {
        juce::StringArray names;

        // getOutputs() returns its list by value, so the loop keeps the list alive although the
        // temporary pointer from ports() is already gone.
        for (auto& port : zentrel::control::midi::ports()->getOutputs())
            names.add (port.name);

        return names;
    }
}

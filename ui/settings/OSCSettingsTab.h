#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "model/ShowRecords.h"

#include <functional>
#include <vector>

class OSCController;

// The OSC page of the settings dialog: remote control on or off and its receive port, the
// feedback and its port, and the OSC target hosts. It edits copies; nothing reaches the running
// program before the owner applies them on OK. The setters never notify, so filling the tab
// triggers none of its own reactions.
class OSCSettingsTab : public juce::Component
{
public:
    // `controller` (may be null) is handed on to the host dialogs for their learn mode; `log`
    // (may be empty) writes one line to the program's log.
    OSCSettingsTab (OSCController* controller, std::function<void (const juce::String&)> log);
    ~OSCSettingsTab() override;

    void setOscEnabled (bool enabled);
    bool getOscEnabled() const;

    // Ports are shown as decimal text and read back as the integer value of the text (0 when it
    // does not start with a digit); the owner checks the range.
    void setReceivePort (int port);
    int getReceivePort() const;

    void setFeedbackEnabled (bool enabled);
    bool getFeedbackEnabled() const;

    void setFeedbackPort (int port);
    int getFeedbackPort() const;

    // The host list as a whole (a copy in, a copy out).
    void setHosts (const std::vector<OSCHost>& newHosts);
    std::vector<OSCHost> getHosts() const;

    void resized() override;

private:
    OSCController* controller = nullptr;
    std::function<void (const juce::String&)> log;

    bool oscEnabled = false;
    int receivePort = 9000;
    bool feedbackEnabled = false;
    int feedbackPort = 9001;
    std::vector<OSCHost> hosts;

    juce::Label placeholder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OSCSettingsTab)
};

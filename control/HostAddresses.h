#pragma once

#include <juce_events/juce_events.h>
#include <functional>

// The addresses of the hosts that the message thread sends OSC to (the lifecycle, slot and scene
// messages and the feedback answers), found without ever holding the message thread: a name is
// looked up on the program's lookup threads, and whatever is sent to it waits for the answer
// there, so a name server that answers late or never delays only what goes to that name.
//
// Everything waiting for one name goes on in the order it asked, whoever asked, and nothing asks
// past something that still waits for the same name. An answer is kept for keepAnswersMs, so a
// burst of messages costs one lookup; after that the name is looked up again, so a desk that was
// given another address is reached there. A name that could not be found is not kept: the next
// message asks again.
//
// Message thread only. The callbacks may run after their caller has gone: callers hand in what
// checks that (a weak reference).
namespace zentrel::control::hostaddresses
{
    constexpr int keepAnswersMs = 5000;

    // Hands the numeric address of `host` to `then` (empty when the name is unknown or cannot be
    // looked up): before returning for an address written out and for a name answered within
    // keepAnswersMs that nothing waits for; otherwise later, on the message thread. True when
    // `then` has run already.
    bool withAddress (const juce::String& host, std::function<void (const juce::String& address)> then);

    // Waits at most timeoutMs for the names that something waits for, then runs what waited;
    // names still unanswered by then count as unknown. For quitting: the last messages go out
    // when their names answer in time.
    void finishWaiting (int timeoutMs);

    // Forgets the answers kept (tests: the next message looks its name up again).
    void forgetAnswers();
}

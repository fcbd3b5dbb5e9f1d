#pragma once

#include "control/SocketIO.h"

#include <juce_events/juce_events.h>
#include <functional>

// The addresses of the hosts that the message thread sends OSC to (the lifecycle, slot and scene
// messages and the feedback answers), found without ever holding the message thread: a name is
// looked up by the program's name lookups (SocketIO), which join everybody who waits for a name to
// one lookup of it, and whatever is sent to it waits for the answer there, so a name server that
// answers late or never delays only what goes to that name.
//
// What waits for one host goes on in the order it asked, and nothing goes past something that
// still waits for the same host. The lookups keep an answer for keepAnswersMs, so a burst of
// messages costs one lookup; after that the name is looked up again, so a desk that was given
// another address is reached there. A name that could not be found is not asked again for a few
// seconds: what goes to it meanwhile fails at once.
//
// Message thread only. The callbacks may run after their caller has gone: callers hand in what
// checks that (a weak reference).
namespace zentrel::control::hostaddresses
{
    constexpr int keepAnswersMs = zentrel::control::net::keepAnswersMs;

    // Hands the numeric address of `host` to `then` (empty when the name is unknown or cannot be
    // looked up): before returning for an address written out and for a kept answer of a name that
    // nothing waits for; otherwise later, on the message thread. True when `then` has run already.
    bool withAddress (const juce::String& host, std::function<void (const juce::String& address)> then);

    // For quitting: what waits for a name goes on once its answer comes, within timeoutMs from
    // when that name was first asked for; what still waits then is given up on, as if its name
    // were unknown (its failure is logged by whoever asked). The late answers are only kept.
    void finishWaiting (int timeoutMs);

    // Forgets the answers kept (tests: the next message looks its name up again).
    void forgetAnswers();
}

#include "playback/JackDevices.h"
#include "app/ThreadStart.h"

#include <jack/jack.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zentrel::playback
{
    namespace
    {
        // The JACK library writes to standard error on every failed connect, which is once a
        // second while a server is away; what matters reaches the log through the device's owner.
        void quietJackMessage (const char*) {}

        void quietenJackLibrary()
        {
            static std::once_flag once;
            std::call_once (once, []
            {
                jack_set_error_function (quietJackMessage);
                jack_set_info_function (quietJackMessage);
            });
        }

        // Whether a client name is one of the program's own outputs ("Zentrel", "Zentrel-01", ...):
        // the program never plays into itself.
        bool isOwnClient (const juce::String& name)
        {
            const juce::String own (jackClientName);
            const auto number = name.fromFirstOccurrenceOf (own + "-", false, false);
            return name == own || (name.startsWith (own + "-") && number.isNotEmpty() && number.containsOnly ("0123456789"));
        }

        juce::String clientOf (const juce::String& portName) { return portName.upToFirstOccurrenceOf (":", false, false); }

        // The full names ("client:port") of the server's audio inputs, in the server's order.
        juce::StringArray audioInputs (jack_client_t* client)
        {
            juce::StringArray names;
            if (auto** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
            {
                for (auto** p = ports; *p != nullptr; ++p)
                    names.add (juce::String::fromUTF8 (*p));
                jack_free (ports);
            }
            return names;
        }

        // Opens a client under exactly that name; with `anyName`, when another client holds it,
        // under the first free name of the family after the monitor output's ("Zentrel-02", ...):
        // never under the other output's. The library's own exact-name option cannot tell a taken
        // name from a failing server (it reports both as a server error), so a client that the
        // server renamed is closed again instead, with the status saying that the name is taken.
        // Server calls' thread.
        jack_client_t* openClient (const juce::String& name, bool anyName, jack_status_t& status)
        {
            auto open = [&status] (const juce::String& candidate) -> jack_client_t*
            {
                auto* handle = jack_client_open (candidate.toRawUTF8(), JackNoStartServer, &status);
                if (handle == nullptr || juce::String::fromUTF8 (jack_get_client_name (handle)) == candidate)
                    return handle;
                jack_client_close (handle);
                status = (jack_status_t) (JackFailure | JackNameNotUnique);
                return nullptr;
            };
            auto* handle = open (name);
            for (int i = 2; handle == nullptr && anyName && (status & JackNameNotUnique) != 0 && i < 10; ++i)
                handle = open (juce::String (jackClientName) + "-" + juce::String (i).paddedLeft ('0', 2));
            return handle;
        }

        // What kept a client from opening, from the status the library gave.
        juce::String openFailure (jack_status_t status, const juce::String& name)
        {
            if ((status & JackNameNotUnique) != 0)
                return "The JACK client name " + name + " is taken";
            if ((status & JackServerFailed) != 0)
                return "No JACK server running";
            if ((status & JackVersionError) != 0)
                return "The JACK server speaks another protocol version than the program's JACK library";
            if ((status & JackShmFailure) != 0)
                return "The JACK server's shared memory cannot be reached";
            return "The JACK server refused the client " + name + " (status 0x" + juce::String::toHexString ((int) status) + ")";
        }

        //==============================================================================
        // Every call of the JACK library that asks the server something waits for its answer, and
        // a server that hangs never gives one (a close on a stopped server did not return in a
        // minute). All of them run here, one after the other on one thread of the program's own,
        // and whoever asks waits for each at most a second: the message thread, and with it the
        // window, remote control and quitting, never waits on the server for longer. One thread in
        // order, because the library's view of the server must not move to a new server while a
        // client of the old one still closes.
        class ServerCalls
        {
        public:
            static constexpr int limitMs = 1000;

            // Never destroyed: at exit its thread may still wait on a server that hangs.
            static ServerCalls& instance()
            {
                static auto* calls = new ServerCalls();
                return *calls;
            }

            // Runs `work` on the thread and waits for it. False when it did not end within the
            // limit: it ends later, alone, and `ifLate` then runs right after it on the thread, to
            // undo what nobody waits for any more. False at once, and nothing runs, while an
            // earlier call holds the thread beyond the limit (the server hangs).
            bool call (std::function<void()> work, std::function<void()> ifLate = {})
            {
                auto job = std::make_shared<Job>();
                job->work = std::move (work);
                job->ifLate = std::move (ifLate);

                std::unique_lock<std::mutex> l (lock);
                if (isHeldLocked())
                    return false;
                queue.push_back (job);
                wake.notify_all();
                if (ended.wait_for (l, std::chrono::milliseconds (limitMs), [&] { return job->done; }))
                    return true;
                job->late = true;
                givenUp = job;
                return false;
            }

            // Runs `work` on the thread, after what was asked for before. With `wait`, waits for it
            // at most the limit, and not at all while the thread is held.
            void post (std::function<void()> work, bool wait = false)
            {
                auto job = std::make_shared<Job>();
                job->work = std::move (work);
                job->late = true;
                std::unique_lock<std::mutex> l (lock);
                queue.push_back (job);
                wake.notify_all();
                if (wait && ! isHeldLocked())
                    ended.wait_for (l, std::chrono::milliseconds (limitMs), [&] { return job->done; });
            }

            // Whether a call has held the thread beyond the limit: the server does not answer.
            bool isHeld() const
            {
                const std::lock_guard<std::mutex> l (lock);
                return isHeldLocked();
            }

        private:
            struct Job
            {
                std::function<void()> work, ifLate;
                bool done = false, late = false;   // under the lock
            };

            ServerCalls()
            {
                // Without a thread (the process is at its limit) the first call is given up on
                // after the limit, as on a server that hangs, and the later ones fail at once.
                zentrel::app::startDetachedThread ([this] { run(); });
            }

            bool isHeldLocked() const
            {
                if (auto job = givenUp.lock(); job != nullptr && ! job->done)
                    return true;
                return busySince.has_value()
                    && std::chrono::steady_clock::now() - *busySince >= std::chrono::milliseconds (limitMs);
            }

            void run()
            {
                juce::Thread::setCurrentThreadName ("JACK calls");
                std::unique_lock<std::mutex> l (lock);
                for (;;)
                {
                    wake.wait (l, [this] { return ! queue.empty(); });
                    auto job = std::move (queue.front());
                    queue.pop_front();
                    busySince = std::chrono::steady_clock::now();
                    l.unlock();

                    job->work();

                    l.lock();
                    job->done = true;
                    ended.notify_all();
                    if (job->late && job->ifLate)
                    {
                        busySince = std::chrono::steady_clock::now();
                        l.unlock();
                        job->ifLate();
                        l.lock();
                    }
                    busySince.reset();
                }
            }

            mutable std::mutex lock;
            std::condition_variable wake, ended;
            std::deque<std::shared_ptr<Job>> queue;
            std::optional<std::chrono::steady_clock::time_point> busySince;
            std::weak_ptr<Job> givenUp;   // the last call given up on
        };

        //==============================================================================
        // One JACK client and everything the JACK library's threads touch: the ports, the audio
        // callback and the flags. It lives as long as the client, which can be longer than its
        // device (see deadClients).
        struct JackClient
        {
            jack_client_t* handle = nullptr;
            juce::String name;                    // the name the client got
            juce::uint32 id = 0;                  // one per client (message thread)
            std::vector<jack_port_t*> ports;      // ours, one per input of the target client
            std::vector<float*> buffers;          // the process callback's, one per port

            std::atomic<int> bufferSize { 0 };
            std::atomic<int> xruns { 0 };
            std::atomic<bool> serverGone { false };
            std::atomic<juce::uint32> goneAtMs { 0 };
            std::atomic<bool> running { false };          // activated: the server calls it every period
            std::atomic<bool> closed { false };           // a dead client's close has returned
            bool closing = false;                         // a dead client's close has begun (message thread)
            std::atomic<juce::uint32> lastCalledMs { 0 };

            // Whether the server went away. The JACK library does not always tell every client of
            // a process that its server died (seen with the two outputs: one client was never told
            // and went on as "playing" without a sound), so a running client that the server has
            // not called for a while is taken for gone as well; it is then closed and reopened like
            // any other. A server that hangs ends the same way.
            bool hasGone()
            {
                constexpr juce::uint32 silentLimitMs = 2000;
                if (serverGone.load())
                    return true;
                if (! uncalledFor (silentLimitMs))
                    return false;
                markGone();
                return true;
            }

            // Also for a server that left a call of the program unanswered for too long.
            void markGone()
            {
                goneAtMs.store (juce::Time::getMillisecondCounter());
                serverGone.store (true);
            }

            bool uncalledFor (juce::uint32 ms) const
            {
                return running.load() && ! serverGone.load()
                    && juce::Time::getMillisecondCounter() - lastCalledMs.load() >= ms;
            }

            juce::CriticalSection callbackLock;   // guards callback and activeChannels
            juce::AudioIODeviceCallback* callback = nullptr;
            juce::BigInteger activeChannels;

            void process (jack_nframes_t frames)
            {
                lastCalledMs.store (juce::Time::getMillisecondCounter());
                const juce::ScopedLock lock (callbackLock);

                // The channels the device was opened with go to the callback; a port outside them
                // (connected by hand, say) plays silence.
                int count = 0;
                for (size_t i = 0; i < ports.size(); ++i)
                {
                    auto* buffer = static_cast<float*> (jack_port_get_buffer (ports[i], frames));
                    if (buffer == nullptr)
                        continue;
                    if (callback != nullptr && activeChannels[(int) i])
                        buffers[(size_t) count++] = buffer;
                    else
                        juce::FloatVectorOperations::clear (buffer, (int) frames);
                }

                if (callback != nullptr)
                {
                    static const float* const noInputs[1] = { nullptr };
                    callback->audioDeviceIOCallbackWithContext (noInputs, 0, buffers.data(), count, (int) frames, {});
                }
            }

            // The library's callbacks. The one for the server going away runs on one of the
            // library's threads and only raises the flag: closing and telling the user happen on
            // the message thread, where the device's owner finds it stopped.
            //
            // Deactivating or closing a client makes the library cancel its threads at once,
            // wherever they are. A cancel that lands in a function that may not throw (most of
            // the audio code: locks, atomics, vector operations) ends the whole program. So each
            // callback runs with cancelling held off, and a cancel asked for meanwhile takes
            // effect when the callback lets it, before it returns to the library.
            template <typename Body>
            static void heldFromCancel (Body&& body)
            {
                int previous = PTHREAD_CANCEL_ENABLE;
                ::pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous);
                body();
                // Not from a destructor: a cancel taking effect here unwinds this frame.
                ::pthread_setcancelstate (previous, nullptr);
            }

            static int processCallback (jack_nframes_t frames, void* self)
            {
                heldFromCancel ([&] { static_cast<JackClient*> (self)->process (frames); });
                return 0;
            }

            static int bufferSizeCallback (jack_nframes_t frames, void* self)
            {
                heldFromCancel ([&] { static_cast<JackClient*> (self)->bufferSize.store ((int) frames); });
                return 0;
            }

            static int xrunCallback (void* self)
            {
                heldFromCancel ([&] { ++static_cast<JackClient*> (self)->xruns; });
                return 0;
            }

            static void shutdownCallback (jack_status_t, const char*, void* self)
            {
                heldFromCancel ([&] { static_cast<JackClient*> (self)->markGone(); });
            }
        };

        //==============================================================================
        // Clients whose server went away, kept until they are closed (the list is the message
        // thread's, for the whole process):
        // - Closing a client ends the JACK library's threads by cancelling them wherever they are.
        //   Right after its server went away they may still be at work on that, and a thread
        //   cancelled there can leave a lock of the C library taken, which hangs the process
        //   later. A second after, they wait or have ended.
        // - The library keeps one view of the server's shared memory for all clients of a process,
        //   and a client opened on a new server moves it there. A client of the old server must be
        //   closed before that: its close would look for itself in the new server's memory and
        //   crash. So no client is opened while one of them is waiting or closing.
        // - A client taken for gone because its server stopped calling it may belong to a server
        //   that hangs rather than died, and its close then waits as long as the server hangs: it
        //   runs with the other server calls, which nobody waits for while they are held.
        // A client never closed would keep the old server's memory (about 100 MB) and threads.
        // What is left at exit stays to the end of the process: the list is never destroyed, as
        // the library's threads may still call into its clients while the process ends.
        using SharedClient = std::shared_ptr<JackClient>;

        std::vector<SharedClient>& deadClients()
        {
            static auto* clients = new std::vector<SharedClient>();
            return *clients;
        }

        // Closes of clients whose server is there, asked for and not yet done.
        std::atomic<int> closesUnderway { 0 };

        // Closes a client whose server is there, after the calls asked for before (which may still
        // use it); waits for that as for a call, and goes on alone when the server hangs.
        void closeClient (SharedClient client)
        {
            ++closesUnderway;
            ServerCalls::instance().post ([client = std::move (client)]
            {
                jack_client_close (client->handle);
                --closesUnderway;
            }, true);
        }

        // Starts closing the dead clients that have waited long enough and lets go of the closed
        // ones; true when none is left.
        bool closeSettledDeadClients()
        {
            constexpr juce::uint32 settleMs = 1000;
            auto& clients = deadClients();
            const auto now = juce::Time::getMillisecondCounter();
            for (auto it = clients.begin(); it != clients.end();)
            {
                const auto& client = *it;
                if (client->closed.load())
                {
                    it = clients.erase (it);
                    continue;
                }
                if (! client->closing && now - client->goneAtMs.load() >= settleMs)
                {
                    client->closing = true;
                    ServerCalls::instance().post ([client]
                    {
                        jack_client_close (client->handle);
                        client->closed.store (true);
                    });
                }
                ++it;
            }
            return clients.empty();
        }

        // Closes the dead clients as soon as they may be, also when nothing opens a client.
        class DeadClientSweeper : public juce::Timer
        {
        public:
            ~DeadClientSweeper() override { stopTimer(); }

            void bury (SharedClient client)
            {
                deadClients().push_back (std::move (client));
                startTimer (250);
            }

        private:
            void timerCallback() override
            {
                if (closeSettledDeadClients())
                    stopTimer();
            }
        };

        //==============================================================================
        // The clients that devices hold now (message thread only).
        std::vector<JackClient*>& heldClients()
        {
            static std::vector<JackClient*> clients;
            return clients;
        }

        // Why a new JACK client may not open now (empty: it may): a dead client waits to be
        // closed, or a held one is known gone or has gone uncalled for long enough that its server
        // may have died without telling it (a new client would move the library's view of the
        // server under it), or the server leaves a call unanswered.
        juce::String whyNoClientMayOpen()
        {
            constexpr juce::uint32 doubtMs = 500;
            const bool noDeadClientLeft = closeSettledDeadClients();
            if (ServerCalls::instance().isHeld())
                return "The JACK server does not answer";
            if (! noDeadClientLeft)
                return "No JACK server running";
            const auto& held = heldClients();
            if (std::any_of (held.begin(), held.end(), [] (const JackClient* c) { return c->serverGone.load(); }))
                return "No JACK server running";
            if (std::any_of (held.begin(), held.end(), [] (const JackClient* c) { return c->uncalledFor (doubtMs); }))
                return "The JACK server has stopped calling the program's outputs";
            return {};
        }

        bool mayOpenClient() { return whyNoClientMayOpen().isEmpty(); }

        //==============================================================================
        // An output's client name, and since when another client holds it (0: free when last
        // asked). The device type's, used on the message thread.
        struct NameClaim
        {
            juce::String wanted;
            juce::uint32 takenSinceMs = 0;

            // A name held this long is given up for another of the family: long enough for a
            // client of a program that ended or crashed to go, too short to keep an output
            // silent for long.
            static constexpr juce::uint32 patienceMs = 2000;

            bool mayTakeAnother() const
            {
                return takenSinceMs != 0 && juce::Time::getMillisecondCounter() - takenSinceMs >= patienceMs;
            }
        };

        //==============================================================================
        class JackOutputDevice final : public juce::AudioIODevice
        {
        public:
            JackOutputDevice (const juce::String& targetClient, DeadClientSweeper& sweeperToUse, NameClaim& claim)
                : juce::AudioIODevice (targetClient, "JACK"), sweeper (sweeperToUse), wantedName (claim.wanted)
            {
                lastError = whyNoClientMayOpen();
                if (lastError.isNotEmpty())
                    return;

                // The client opens, with its ports, on the server calls' thread; what it learnt is
                // read here only once it is known to have ended in time.
                struct Opened
                {
                    jack_status_t status {};
                    juce::StringArray targetPorts;
                    double sampleRate = 0.0;
                };
                auto reply = std::make_shared<Opened>();
                const bool answered = ServerCalls::instance().call ([client = jack, reply, targetClient,
                                                                     name = claim.wanted, anyName = claim.mayTakeAnother()]
                {
                    client->handle = openClient (name, anyName, reply->status);
                    if (client->handle == nullptr)
                        return;
                    client->name = juce::String::fromUTF8 (jack_get_client_name (client->handle));

                    for (auto& port : audioInputs (client->handle))
                        if (clientOf (port) == targetClient)
                            reply->targetPorts.add (port);
                    for (int i = 0; i < reply->targetPorts.size(); ++i)
                    {
                        auto* port = jack_port_register (client->handle, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
                        if (port == nullptr)
                            break;
                        client->ports.push_back (port);
                    }
                    client->buffers.resize (client->ports.size(), nullptr);

                    reply->sampleRate = (double) jack_get_sample_rate (client->handle);
                    client->bufferSize = (int) jack_get_buffer_size (client->handle);

                    jack_set_process_callback (client->handle, JackClient::processCallback, client.get());
                    jack_set_buffer_size_callback (client->handle, JackClient::bufferSizeCallback, client.get());
                    jack_set_xrun_callback (client->handle, JackClient::xrunCallback, client.get());
                    jack_on_info_shutdown (client->handle, JackClient::shutdownCallback, client.get());
                },
                [client = jack]
                {
                    // Opened after its device stopped waiting: nobody uses it.
                    if (client->handle != nullptr)
                        jack_client_close (client->handle);
                });

                if (! answered)
                {
                    lastError = "The JACK server does not answer";
                    return;
                }
                if (jack->handle == nullptr)
                {
                    if ((reply->status & JackNameNotUnique) != 0 && claim.takenSinceMs == 0)
                        claim.takenSinceMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
                    lastError = openFailure (reply->status, claim.wanted);
                    return;
                }
                // Under its own name the output is free of any earlier trouble with it; under
                // another, a later open gives the name up at once while it is still held.
                if (jack->name == claim.wanted)
                    claim.takenSinceMs = 0;

                static juce::uint32 clientsOpened = 0;
                jack->id = ++clientsOpened;
                hasClient = true;
                heldClients().push_back (jack.get());
                targetPorts = reply->targetPorts;
                sampleRate = reply->sampleRate;

                // Nothing to play into: the target lost its inputs since the list was made, or the
                // server has no room for more ports (its port limit).
                if (targetPorts.isEmpty())
                    lastError = "The JACK client " + targetClient + " takes no audio";
                else if (jack->ports.empty())
                    lastError = "The JACK server has no room for the ports of " + jack->name;
                else
                    lastError.clear();
            }

            ~JackOutputDevice() override
            {
                close();
                if (! hasClient)
                    return;
                auto& held = heldClients();
                held.erase (std::remove (held.begin(), held.end(), jack.get()), held.end());
                // With its server there, closing ends the client, and the library calls nothing of
                // it any more. One whose server went away waits for a safe moment.
                if (jack->hasGone())
                    sweeper.bury (std::move (jack));
                else
                    closeClient (std::move (jack));
            }

            juce::StringArray getOutputChannelNames() override
            {
                juce::StringArray names;
                for (int i = 0; i < (int) jack->ports.size(); ++i)
                    names.add (targetPorts[i].fromFirstOccurrenceOf (":", false, false));
                return names;
            }

            juce::StringArray getInputChannelNames() override { return {}; }

            juce::Array<double> getAvailableSampleRates() override
            {
                if (sampleRate > 0.0)
                    return { sampleRate };
                return {};
            }

            juce::Array<int> getAvailableBufferSizes() override
            {
                if (const auto size = jack->bufferSize.load(); size > 0)
                    return { size };
                return {};
            }

            int getDefaultBufferSize() override { return jack->bufferSize.load(); }

            juce::String open (const juce::BigInteger& /*inputChannels*/, const juce::BigInteger& outputChannels,
                               double /*sampleRate*/, int /*bufferSize*/) override
            {
                close();

                // A device whose client did not open, or has nothing to play into, keeps the reason.
                if (! hasClient || jack->ports.empty())
                    return lastError;
                if (jack->hasGone())
                {
                    lastError = "No JACK server running";
                    return lastError;
                }

                juce::BigInteger active;
                for (int i = 0; i < (int) jack->ports.size(); ++i)
                    if (outputChannels[i])
                        active.setBit (i);

                {
                    const juce::ScopedLock lock (jack->callbackLock);
                    jack->activeChannels = active;
                }

                // Started, and each wanted port connected to its input of the target. A server can
                // leave the connections to a patchbay (its self-connect mode): it then ignores or
                // refuses them, and what the client plays goes nowhere until something connects it.
                // The device still opens, as the patchbay may connect it at any moment; its owner
                // tells the user (jackOutputState). A target whose inputs went away since the list
                // was made is no device any more.
                struct Started
                {
                    bool activated = false, connected = false, targetThere = false;
                };
                auto started = std::make_shared<Started>();
                jack->lastCalledMs.store (juce::Time::getMillisecondCounter());
                const bool answered = ServerCalls::instance().call ([client = jack, started, active, targets = targetPorts]
                {
                    started->activated = jack_activate (client->handle) == 0;
                    if (! started->activated)
                        return;
                    for (int i = 0; i < (int) client->ports.size(); ++i)
                    {
                        if (! active[i])
                            continue;
                        auto* port = client->ports[(size_t) i];
                        jack_connect (client->handle, jack_port_name (port), targets[i].toRawUTF8());
                        started->connected = started->connected || jack_port_connected (port) > 0;
                        started->targetThere = started->targetThere || jack_port_by_name (client->handle, targets[i].toRawUTF8()) != nullptr;
                    }
                });

                if (! answered)
                {
                    // It may still start later; taken for gone, it is closed once its server answers.
                    jack->markGone();
                    lastError = "The JACK server does not answer";
                    return lastError;
                }
                if (! started->activated)
                {
                    lastError = "The JACK server did not start the client";
                    return lastError;
                }
                activated = true;
                jack->running.store (true);

                if (! active.isZero() && ! started->connected && ! started->targetThere)
                {
                    close();
                    lastError = "The JACK client " + getName() + " has gone";
                    return lastError;
                }

                lastError.clear();
                opened = true;
                return {};
            }

            void close() override
            {
                stop();
                // With the server gone there is nothing to tell it; the client ends with the device.
                // A server that leaves the stop unanswered counts as gone.
                if (activated && ! jack->hasGone())
                    if (! ServerCalls::instance().call ([client = jack] { jack_deactivate (client->handle); }))
                        jack->markGone();
                jack->running.store (false);
                activated = false;
                opened = false;
            }

            void start (juce::AudioIODeviceCallback* newCallback) override
            {
                if (! opened || newCallback == jack->callback)
                    return;

                if (newCallback != nullptr)
                    newCallback->audioDeviceAboutToStart (this);
                swapCallback (newCallback);
            }

            void stop() override { swapCallback (nullptr); }

            // A device whose server went away is neither open nor playing: its owner closes it.
            bool isOpen() override { return opened && ! jack->hasGone(); }
            bool isPlaying() override { return jack->callback != nullptr && ! jack->hasGone(); }

            juce::String getLastError() override { return lastError; }
            int getCurrentBufferSizeSamples() override { return jack->bufferSize.load(); }
            double getCurrentSampleRate() override { return sampleRate; }
            int getCurrentBitDepth() override { return 32; }

            juce::BigInteger getActiveOutputChannels() const override
            {
                const juce::ScopedLock lock (jack->callbackLock);
                return jack->activeChannels;
            }

            juce::BigInteger getActiveInputChannels() const override { return {}; }

            int getOutputLatencyInSamples() override
            {
                if (! isOpen())
                    return 0;
                jack_nframes_t latency = 0;
                for (auto* port : jack->ports)
                {
                    jack_latency_range_t range {};
                    jack_port_get_latency_range (port, JackPlaybackLatency, &range);
                    latency = std::max (latency, range.max);
                }
                return (int) latency;
            }

            int getInputLatencyInSamples() override { return 0; }
            int getXRunCount() const noexcept override { return jack->xruns.load(); }

            // What the server made of the client; open devices only.
            JackOutputState state() const
            {
                JackOutputState result { jack->id, jack->name, wantedName, true };
                const auto active = getActiveOutputChannels();
                for (size_t i = 0; i < jack->ports.size(); ++i)
                    if (active[(int) i] && jack_port_connected (jack->ports[i]) > 0)
                        result.unconnected = false;
                return result;
            }

        private:
            // The callback is only written here, on the message thread, under the lock that the
            // process callback holds while it plays.
            void swapCallback (juce::AudioIODeviceCallback* newCallback)
            {
                auto* oldCallback = jack->callback;
                if (oldCallback == newCallback)
                    return;
                {
                    const juce::ScopedLock lock (jack->callbackLock);
                    jack->callback = newCallback;
                }
                if (oldCallback != nullptr)
                    oldCallback->audioDeviceStopped();
            }

            DeadClientSweeper& sweeper;
            const juce::String wantedName;
            SharedClient jack = std::make_shared<JackClient>();
            juce::StringArray targetPorts;        // the target client's audio inputs, full names
            double sampleRate = 0.0;
            bool hasClient = false;               // the client opened in time
            bool activated = false, opened = false;
            juce::String lastError;
        };

        //==============================================================================
        class JackDeviceType final : public juce::AudioIODeviceType
        {
        public:
            explicit JackDeviceType (const juce::String& clientName) : juce::AudioIODeviceType ("JACK")
            {
                quietenJackLibrary();
                claim.wanted = clientName;
            }

            void scanForDevices() override
            {
                outputNames.clear();
                if (! mayOpenClient())
                    return;

                // A client that an output runs on a live server lists the server's inputs at once;
                // a client opened just for the list costs tens of milliseconds, and the program
                // scans several times while it starts.
                const auto& held = heldClients();
                const auto running = std::find_if (held.begin(), held.end(), [] (const JackClient* c) { return c->running.load(); });
                if (running != held.end())
                {
                    outputNames = listOutputs ((*running)->handle);
                    return;
                }

                // The framework scans twice in a row while a device manager starts: a list made
                // by a client of our own a moment ago still holds.
                constexpr juce::uint32 freshMs = 250;
                const auto now = juce::Time::getMillisecondCounter();
                if (probedAtMs != 0 && now - probedAtMs < freshMs)
                {
                    outputNames = probedNames;
                    return;
                }

                auto probed = std::make_shared<std::optional<juce::StringArray>>();
                const bool answered = ServerCalls::instance().call ([probed]
                {
                    jack_status_t status {};
                    if (auto* probe = jack_client_open ("zentrel-scan", JackNoStartServer, &status))
                    {
                        *probed = listOutputsNow (probe);
                        jack_client_close (probe);
                    }
                });
                if (! answered || ! probed->has_value())
                    return;
                outputNames = **probed;
                probedNames = outputNames;
                probedAtMs = juce::Time::getMillisecondCounter();
            }

            juce::StringArray getDeviceNames (bool wantInputNames) const override
            {
                return wantInputNames ? juce::StringArray() : outputNames;
            }

            int getDefaultDeviceIndex (bool /*forInput*/) const override { return 0; }

            int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
            {
                if (asInput || device == nullptr)
                    return -1;
                return outputNames.indexOf (device->getName());
            }

            bool hasSeparateInputsAndOutputs() const override { return true; }

            juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& /*inputDeviceName*/) override
            {
                if (outputDeviceName.isEmpty() || ! outputNames.contains (outputDeviceName))
                    return nullptr;
                return new JackOutputDevice (outputDeviceName, sweeper, claim);
            }

        private:
            // The clients that take audio in, other than the program's own. Server calls' thread.
            static juce::StringArray listOutputsNow (jack_client_t* client)
            {
                juce::StringArray names;
                for (auto& port : audioInputs (client))
                    if (! isOwnClient (clientOf (port)))
                        names.addIfNotAlreadyThere (clientOf (port));
                return names;
            }

            // The same through a client of an output, waited for at most the calls' limit.
            static juce::StringArray listOutputs (jack_client_t* client)
            {
                auto names = std::make_shared<juce::StringArray>();
                if (! ServerCalls::instance().call ([names, client] { *names = listOutputsNow (client); }))
                    return {};
                return *names;
            }

            juce::StringArray outputNames;
            juce::StringArray probedNames;        // the last list a client opened for it made
            juce::uint32 probedAtMs = 0;          // and when it was closed
            DeadClientSweeper sweeper;
            NameClaim claim;
        };
    }

    int jackClientsAwaitingClose()
    {
        return (int) deadClients().size() + closesUnderway.load();
    }

    std::unique_ptr<juce::AudioIODeviceType> createJackDeviceType (const juce::String& clientName)
    {
        return std::make_unique<JackDeviceType> (clientName);
    }

    std::optional<JackOutputState> jackOutputState (juce::AudioIODevice* device)
    {
        auto* jack = dynamic_cast<JackOutputDevice*> (device);
        if (jack == nullptr || ! jack->isOpen())
            return std::nullopt;
        return jack->state();
    }

    void OutputDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        juce::AudioDeviceManager::createAudioDeviceTypes (types);
        types.add (createJackDeviceType (jackClient).release());
    }
}

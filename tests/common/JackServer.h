#pragma once

#include "TestSupport.h"

#include <jack/jack.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// A JACK server of the test's own, and a guard against a wait on it without end. Test programs
// that use it link JACK themselves.
namespace zentrel::test
{
    // A JACK server on the dummy driver that only this test uses, so that it can go away and come
    // back without disturbing the tests that share the run's server. A killed server leaves its
    // entry in JACK's registry of servers (which holds eight) until a server of the same name
    // starts: one killed last is started and shut down properly at the end.
    class OwnJackServer
    {
    public:
        // The options go to jackd before its driver's (such as "--port-max" or "-a").
        explicit OwnJackServer (const juce::StringArray& serverOptions = {})
            : name ("zentrel-own-" + juce::String ((int) getpid())), options (serverOptions)
        {
        }

        ~OwnJackServer()
        {
            if (killed && start())
                stop (SIGTERM);
            stop (SIGTERM);
        }

        // Starts the server and waits until it takes clients. JACK's registry holds eight servers
        // for the whole machine: while it is full (other runs, or servers that were killed) a new
        // one exits at once, so this keeps trying for a while.
        bool start()
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;
            while (juce::Time::getMillisecondCounter() < deadline)
            {
                if (! spawn())
                    return false;

                bool exited = false;
                waitUntil ([&]
                {
                    exited = waitpid (pid, nullptr, WNOHANG) == pid;
                    return exited || accepts();
                }, 10000);

                if (! exited && accepts())
                {
                    killed = false;
                    return true;
                }
                if (! exited)
                {
                    kill (pid, SIGTERM);
                    waitpid (pid, nullptr, 0);
                }
                pid = 0;
                pumpMessages (500);
            }
            return false;
        }

        // Ends the server and waits for it while `meanwhile` runs: a program goes on with its work
        // while its server goes away (a test that blocks in waitpid meanwhile hides what the
        // program's own threads and message loop do at that moment). A server that hangs takes the
        // signal once it goes on; one that has not ended after 10 s is killed.
        void stop (int signal, const std::function<void()>& meanwhile = [] { pumpMessages (5); })
        {
            if (pid <= 0)
                return;
            kill (pid, signal);
            if (hung.exchange (false))
                kill (pid, SIGCONT);
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            while (waitpid (pid, nullptr, WNOHANG) != pid)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                {
                    kill (pid, SIGKILL);
                    signal = SIGKILL;
                }
                meanwhile();
            }
            pid = 0;
            killed = signal == SIGKILL;
        }

        // Stops the server where it is, as a server that hangs: it calls no client and answers none.
        void hang()
        {
            kill (pid, SIGSTOP);
            hung = true;
        }

        // A server that hung goes on where it stopped.
        void goOn()
        {
            if (hung.exchange (false))
                kill (pid, SIGCONT);
        }

        // Ends a server at once, from any thread (the test's guard against a wait without end).
        void killNow() { kill (pid, SIGKILL); }

        const juce::String name;

    private:
        bool spawn()
        {
            std::vector<std::string> args { "jackd", "-n", name.toStdString(), "--no-realtime" };
            for (auto& option : options)
                args.push_back (option.toStdString());
            for (auto* driver : { "-d", "dummy", "-r", "48000", "-p", "512" })
                args.push_back (driver);
            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back (arg.data());
            argv.push_back (nullptr);

            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init (&quiet);
            posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
            const bool spawned = posix_spawnp (&pid, "jackd", &quiet, nullptr, argv.data(), environ) == 0;
            posix_spawn_file_actions_destroy (&quiet);
            if (! spawned)
                pid = 0;
            return spawned;
        }

        bool accepts() const
        {
            jack_status_t status {};
            auto* probe = jack_client_open ("zprobe", (jack_options_t) (JackNoStartServer | JackServerName), &status, name.toRawUTF8());
            if (probe == nullptr)
                return false;
            jack_client_close (probe);
            return true;
        }

        const juce::StringArray options;
        pid_t pid = 0;
        bool killed = false;
        std::atomic<bool> hung { false };
    };

    // A step that must not wait on a hung server for long: when it has not ended within the limit,
    // the guard kills the server (which ends any call that waits on it), so that the test fails
    // with a message rather than waiting for ever.
    class HangGuard
    {
    public:
        HangGuard (OwnJackServer& server, int limitMs)
            : watcher ([this, &server, limitMs]
              {
                  std::unique_lock<std::mutex> l (lock);
                  if (! ended.wait_for (l, std::chrono::milliseconds (limitMs), [this] { return done; }))
                  {
                      fired = true;
                      server.killNow();
                  }
              })
        {
        }

        ~HangGuard() { finish(); }

        // True when the step ended before the guard had to end the server.
        bool finish()
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                done = true;
            }
            ended.notify_all();
            if (watcher.joinable())
                watcher.join();
            return ! fired;
        }

    private:
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::atomic<bool> fired { false };
        std::thread watcher;
    };
}

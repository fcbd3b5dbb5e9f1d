// End-to-end benchmark of the Zentrel program (README.md, section "Benchmark").
//
// Starts the given Zentrel executable as a user would (a settings folder of its own and a show
// that it loads at start) on a JACK dummy server and an Xvfb display that belong to this run
// alone. It drives the program over OSC, listens to its output through a JACK client of its own
// and reads its CPU time, memory and threads from /proc. Each figure is printed beside its target
// as it is measured, and once more in the summary at the end.
//
// Exit code: 0 every figure within its target, 1 some figure over its target, 2 the benchmark
// could not run (a service did not start, the program ended or stopped answering).

#include "BareDisplay.h"
#include "PrivateHome.h"
#include "model/ConfigurationFile.h"
#include "model/SettingsFile.h"

#include <jack/jack.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zentrel::model;

extern char** environ;

namespace
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;

    double msSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    void sleepMs (double ms)
    {
        if (ms > 0)
            std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (ms));
    }

    // The benchmark cannot go on (a service did not start, the program ended or stopped answering).
    struct BenchmarkError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    //==============================================================================
    // The audio set-up, the targets, and the levels the capture tells apart.
    constexpr int sampleRate = 48000;
    constexpr int periodFrames = 512;
    constexpr double periodMs = 1000.0 * periodFrames / sampleRate;

    constexpr double triggerMedianTargetMs = 16.0;   // 1.5 periods
    constexpr double triggerMaxTargetMs = 32.0;      // 3 periods
    constexpr double stallTargetMs = 20.0;
    constexpr double idleCpuTargetPercent = 1.0;
    constexpr double playingCpuTargetPercent = 5.0;
    constexpr double startUpSmallTargetMs = 400.0;
    constexpr double startUpLargeTargetMs = 500.0;
    // The program runs 13 threads at most while a show of one slot or of 100 starts (12 at rest);
    // the checks of a 1,280-slot show whose files are all on the local disk should add no more
    // than about a dozen to that.
    constexpr long startUpThreadsTarget = 25;

    // Cues are square waves of +-0.5, so every sample of a sounding cue is loud; beds are quiet
    // sines that stay below the cue threshold even three at a time. A cue's first sample is
    // therefore the first loud one, whatever else plays.
    constexpr float cueLevel = 0.5f;
    constexpr float bedLevel = 0.05f;
    constexpr float loudThreshold = 0.25f;
    constexpr float soundThreshold = 0.005f;
    constexpr long minGapFrames = 24;                // half a millisecond below cue level: a dropout

    constexpr double cueSeconds = 3.0;
    constexpr double shortCueSeconds = 0.6;
    constexpr double bedSeconds = 40.0;
    constexpr double continuousSeconds = 30.0;

    //==============================================================================
    struct Options
    {
        std::string program = ZENTREL_PROGRAM_PATH;
        bool quick = false;
        bool keep = false;
        int timeLimitSeconds = 0;       // 0: 1200 s, or 300 s with --quick
        int soakCommands = 0;           // 0: 10,000, or 1,000 with --quick
        double soakRate = 100.0;        // commands per second
        unsigned soakSequence = 1;      // which random sequence of soak commands
        int serverRestarts = 0;         // only the JACK server restarts, this many (0: the full run)
        bool serverHangs = false;       // only the JACK server that hangs or starts late
        bool inTestHome = false;        // run as a test: only inside the test command's private home
    };

    void printUsage()
    {
        std::printf ("usage: show_benchmark [--program PATH] [--quick] [--keep] [--time-limit SECONDS]\n"
                     "                      [--soak-commands N] [--soak-rate PER_SECOND] [--soak-sequence N]\n"
                     "                      [--server-restarts N] [--server-hangs] [--in-test-home]\n"
                     "  --program     the Zentrel executable to measure (a release build)\n"
                     "  --quick       a short smoke run: fewer triggers, short windows, 1,000 soak commands\n"
                     "  --keep        keep the work folder (show, settings, logs) after the run\n"
                     "  --time-limit  stop everything and give up after this many seconds\n"
                     "  --server-restarts  only end and restart the JACK server under the playing program, N times\n"
                     "  --server-hangs     only a JACK server that hangs under the program, or starts after it\n"
                     "  --in-test-home     run as a test: refuse to run outside the test command's private home\n");
    }

    bool parseOptions (int argc, char** argv, Options& o)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string a = argv[i];
            auto value = [&]() -> std::string
            {
                if (i + 1 >= argc)
                    throw std::invalid_argument (a + " needs a value");
                return argv[++i];
            };
            if (a == "--program")            o.program = value();
            else if (a == "--quick")         o.quick = true;
            else if (a == "--keep")          o.keep = true;
            else if (a == "--time-limit")    o.timeLimitSeconds = std::stoi (value());
            else if (a == "--soak-commands") o.soakCommands = std::stoi (value());
            else if (a == "--soak-rate")     o.soakRate = std::stod (value());
            else if (a == "--soak-sequence") o.soakSequence = (unsigned) std::stoul (value());
            else if (a == "--server-restarts") o.serverRestarts = std::stoi (value());
            else if (a == "--server-hangs") o.serverHangs = true;
            else if (a == "--in-test-home") o.inTestHome = true;
            else if (a == "--help" || a == "-h") { printUsage(); std::exit (0); }
            else throw std::invalid_argument ("unknown option " + a);
        }
        if (o.timeLimitSeconds <= 0)  o.timeLimitSeconds = o.quick ? 300 : 1200;
        if (o.soakCommands <= 0)      o.soakCommands = o.quick ? 1000 : 10000;
        if (o.soakRate <= 0)          throw std::invalid_argument ("--soak-rate must be above 0");
        return true;
    }

    //==============================================================================
    // Child processes. Every process this benchmark starts is listed here, so that an interrupt,
    // the time limit or a crash of the benchmark itself (through PR_SET_PDEATHSIG) ends it.
    // Servers (JACK, X) are listed as such: they get a SIGTERM first, so that they remove their
    // shared-memory files, where a plain kill would leave them behind.
    struct LiveChild
    {
        std::atomic<pid_t> pid { 0 };
        std::atomic<bool> server { false };
    };
    LiveChild liveChildren[8];
    char workFolderNote[1024] = "\n";   // where the files of an interrupted run stay

    void registerChild (pid_t pid, bool server)
    {
        for (auto& child : liveChildren)
        {
            pid_t expected = 0;
            if (child.pid.compare_exchange_strong (expected, pid))
            {
                child.server = server;
                return;
            }
        }
    }

    void unregisterChild (pid_t pid)
    {
        for (auto& child : liveChildren)
        {
            pid_t expected = pid;
            child.pid.compare_exchange_strong (expected, 0);
        }
    }

    // Async-signal-safe: used by the signal handler and the time limit. The program is killed at
    // once; the servers are asked to end and killed when they have not within three seconds.
    void endAllChildren()
    {
        for (auto& child : liveChildren)
            if (const pid_t pid = child.pid.load(); pid > 0)
            {
                if (child.server)
                    ::kill (pid, SIGTERM);
                else
                {
                    ::kill (-pid, SIGKILL);
                    ::kill (pid, SIGKILL);
                }
            }
        for (int round = 0; round < 150; ++round)
        {
            bool waiting = false;
            for (auto& child : liveChildren)
                if (const pid_t pid = child.pid.load(); pid > 0 && child.server)
                {
                    if (::waitpid (pid, nullptr, WNOHANG) == pid)
                        child.pid = 0;
                    else
                        waiting = true;
                }
            if (! waiting)
                break;
            const timespec pause { 0, 20 * 1000 * 1000 };
            ::nanosleep (&pause, nullptr);
        }
        for (auto& child : liveChildren)
            if (const pid_t pid = child.pid.load(); pid > 0)
            {
                ::kill (-pid, SIGKILL);
                ::kill (pid, SIGKILL);
            }
    }

    // The guard thread in main() ends the run on an interrupt (the handler only wakes it) or when
    // the time limit passes, and cleans up outside of a signal handler.
    int guardPipe[2] = { -1, -1 };

    extern "C" void onInterrupt (int signalNumber)
    {
        const char code = (char) signalNumber;
        [[maybe_unused]] auto written = ::write (guardPipe[1], &code, 1);
    }

    // Name of this run's JACK server, for the files of killed clients that it leaves in /dev/shm.
    std::string jackServerName;
    std::mutex jackServerNameLock;

    void removeJackLeftovers()
    {
        std::string name;
        {
            std::lock_guard<std::mutex> lock (jackServerNameLock);
            name = jackServerName;
        }
        if (name.empty())
            return;
        for (auto& f : juce::File ("/dev/shm").findChildFiles (juce::File::findFiles, false, "jack*"))
            if (f.getFileName().contains ("_" + juce::String (name) + "_"))
                f.deleteFile();
    }

    std::vector<std::string> environmentWith (const std::map<std::string, std::string>& overrides)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (overrides.count (entry.substr (0, entry.find ('='))) == 0)
                env.push_back (entry);
        }
        for (auto& [name, value] : overrides)
            env.push_back (name + "=" + value);
        return env;
    }

    class ChildProcess
    {
    public:
        ChildProcess() = default;
        ChildProcess (const ChildProcess&) = delete;
        ChildProcess& operator= (const ChildProcess&) = delete;
        ~ChildProcess() { stop (2000); }

        // Starts args[0] (looked up on PATH) with its output in outputFile; passFd, when given,
        // becomes the child's descriptor passAs.
        void start (const std::string& displayName, bool isServer, std::vector<std::string> args, std::vector<std::string> env,
                    const std::string& outputFile, int passFd = -1, int passAs = -1)
        {
            name = displayName;
            std::vector<char*> argv, envp;
            for (auto& a : args) argv.push_back (a.data());
            argv.push_back (nullptr);
            for (auto& e : env) envp.push_back (e.data());
            envp.push_back (nullptr);

            const int out = ::open (outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const int in = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
            const pid_t parent = ::getpid();
            const pid_t child = ::fork();
            if (child == 0)
            {
                // Only async-signal-safe calls between fork and exec.
                ::prctl (PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit (127);
                ::setpgid (0, 0);
                if (in >= 0) ::dup2 (in, 0);
                if (out >= 0) { ::dup2 (out, 1); ::dup2 (out, 2); }
                if (passFd >= 0)
                {
                    if (passFd == passAs)
                        ::fcntl (passFd, F_SETFD, 0);
                    else
                        ::dup2 (passFd, passAs);
                }
                ::execvpe (argv[0], argv.data(), envp.data());
                ::_exit (127);
            }
            if (out >= 0) ::close (out);
            if (in >= 0) ::close (in);
            if (child < 0)
                throw BenchmarkError ("could not start " + name + " (fork failed)");
            pid = child;
            registerChild (pid, isServer);
            startedAt = Clock::now();
        }

        bool running()
        {
            if (pid <= 0)
                return false;
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == 0)
                return true;
            ended (status);
            return false;
        }

        // SIGTERM, then SIGKILL after graceMs. True when it ended by itself within that time.
        bool stop (int graceMs)
        {
            if (! running())
                return true;
            ::kill (pid, SIGTERM);
            const auto until = Clock::now() + milliseconds (graceMs);
            while (Clock::now() < until)
            {
                if (! running())
                    return true;
                sleepMs (10);
            }
            ::kill (-pid, SIGKILL);
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
            ended (status);
            return false;
        }

        std::string exitText() const
        {
            if (WIFEXITED (exitStatus)) return "exit code " + std::to_string (WEXITSTATUS (exitStatus));
            if (WIFSIGNALED (exitStatus)) return "signal " + std::to_string (WTERMSIG (exitStatus));
            return "unknown end";
        }

        pid_t pid = -1;
        std::string name;
        Clock::time_point startedAt;
        int exitStatus = 0;

    private:
        void ended (int status)
        {
            exitStatus = status;
            unregisterChild (pid);
            pid = -1;
        }
    };

    std::string tailOf (const std::string& path, int lines)
    {
        std::ifstream in (path);
        std::deque<std::string> last;
        for (std::string line; std::getline (in, line);)
        {
            last.push_back (line);
            if ((int) last.size() > lines)
                last.pop_front();
        }
        std::string text;
        for (auto& l : last)
            text += "    | " + l + "\n";
        return text;
    }

    //==============================================================================
    // /proc readings of the program.
    long cpuTicks (pid_t pid)
    {
        std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind (')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields (text.substr (close + 2));
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back (s);
        // After the name come the fields from "state" (3) on: utime is 14, stime 15.
        if (f.size() < 13)
            return -1;
        return std::stol (f[11]) + std::stol (f[12]);
    }

    long statusValue (pid_t pid, const std::string& key)
    {
        std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
        for (std::string line; std::getline (in, line);)
            if (line.rfind (key + ":", 0) == 0)
                return std::stol (line.substr (key.size() + 1));
        return -1;
    }

    // The highest thread count of a process, read every millisecond on a thread of its own from
    // construction until stop(), so that threads living a few milliseconds are counted too.
    class ThreadPeak
    {
    public:
        explicit ThreadPeak (pid_t pid)
        {
            sampler = std::thread ([this, pid]
            {
                while (! stopping)
                {
                    peak = std::max (peak.load(), statusValue (pid, "Threads"));
                    sleepMs (1);
                }
            });
        }

        ~ThreadPeak() { stop(); }

        long stop()
        {
            stopping = true;
            if (sampler.joinable())
                sampler.join();
            return peak;
        }

    private:
        std::atomic<bool> stopping { false };
        std::atomic<long> peak { -1 };
        std::thread sampler;
    };

    //==============================================================================
    // OSC over loopback UDP: commands to the program, and its answers, which it sends to the
    // feedback port (this link's own port) of the host the last command came from.
    struct OscMessage
    {
        std::string address;
        std::vector<double> numbers;
        std::vector<std::string> texts;
        Clock::time_point received;
    };

    class OscLink
    {
    public:
        OscLink()
        {
            fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t length = sizeof (local);
            if (fd < 0 || ::bind (fd, (sockaddr*) &local, sizeof (local)) != 0
                || ::getsockname (fd, (sockaddr*) &local, &length) != 0)
                throw BenchmarkError ("could not open a UDP socket on the loopback address");
            port = ntohs (local.sin_port);
            int size = 4 * 1024 * 1024;
            ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof (size));
            receiver = std::thread ([this] { receiveLoop(); });
        }

        ~OscLink()
        {
            running = false;
            if (receiver.joinable())
                receiver.join();
            ::close (fd);
        }

        int localPort() const { return port; }

        void setTarget (int targetPort)
        {
            target = {};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            target.sin_port = htons ((uint16_t) targetPort);
        }

        void send (const std::string& address) { sendPacket (packet (address, ",", {})); }

        void sendFloat (const std::string& address, float value)
        {
            uint32_t bits;
            std::memcpy (&bits, &value, 4);
            sendPacket (packet (address, ",f", { bits }));
        }

        // Index of the next message to arrive.
        uint64_t mark()
        {
            std::lock_guard<std::mutex> lock (mutex);
            return firstIndex + messages.size();
        }

        bool waitFor (uint64_t since, const std::function<bool (const OscMessage&)>& match, int timeoutMs,
                      OscMessage* found = nullptr)
        {
            std::unique_lock<std::mutex> lock (mutex);
            const auto until = Clock::now() + milliseconds (timeoutMs);
            uint64_t next = since;
            for (;;)
            {
                for (next = std::max (next, firstIndex); next < firstIndex + messages.size(); ++next)
                {
                    const auto& m = messages[(size_t) (next - firstIndex)];
                    if (match (m))
                    {
                        if (found != nullptr)
                            *found = m;
                        return true;
                    }
                }
                if (cv.wait_until (lock, until) == std::cv_status::timeout && next == firstIndex + messages.size())
                    return false;
            }
        }

        // A volume command with a value of its own, answered by the program's message thread: the
        // time until the answer arrived, or nothing when none came within timeoutMs. The values
        // stay within 0.99 to 1.0 (below the 1.0 that start-up sends).
        std::optional<double> roundTripMs (int timeoutMs)
        {
            const float value = (float) (1.0 - (double) (1 + probeCounter++ % 999) * 1.0e-5);
            const auto since = mark();
            const auto sent = Clock::now();
            sendFloat ("/zentrel/volume", value);
            OscMessage answer;
            if (! waitFor (since, [value] (const OscMessage& m)
                           { return m.address == "/zentrel/volume" && ! m.numbers.empty() && (float) m.numbers[0] == value; },
                           timeoutMs, &answer))
                return {};
            return std::chrono::duration<double, std::milli> (answer.received - sent).count();
        }

    private:
        static void pad (std::vector<char>& out)
        {
            do out.push_back (0); while (out.size() % 4 != 0);
        }

        static std::vector<char> packet (const std::string& address, const std::string& tags, const std::vector<uint32_t>& words)
        {
            std::vector<char> out (address.begin(), address.end());
            pad (out);
            out.insert (out.end(), tags.begin(), tags.end());
            pad (out);
            for (auto w : words)
                for (int shift = 24; shift >= 0; shift -= 8)
                    out.push_back ((char) ((w >> shift) & 0xff));
            return out;
        }

        void sendPacket (const std::vector<char>& data)
        {
            ::sendto (fd, data.data(), data.size(), 0, (const sockaddr*) &target, sizeof (target));
        }

        static bool parse (const unsigned char* b, size_t n, OscMessage& m)
        {
            auto align = [n] (size_t p) { return std::min (n, (p + 3) & ~(size_t) 3); };
            if (n < 4 || b[0] != '/')
                return false;
            const auto* end = (const unsigned char*) std::memchr (b, 0, n);
            if (end == nullptr)
                return false;
            m.address.assign ((const char*) b, (size_t) (end - b));
            size_t p = align ((size_t) (end - b) + 1);
            if (p >= n || b[p] != ',')
                return true;
            const auto* tagsEnd = (const unsigned char*) std::memchr (b + p, 0, n - p);
            if (tagsEnd == nullptr)
                return true;
            const std::string tags ((const char*) b + p + 1, (size_t) (tagsEnd - b) - p - 1);
            size_t d = align ((size_t) (tagsEnd - b) + 1);
            for (char t : tags)
            {
                if ((t == 'i' || t == 'f') && d + 4 <= n)
                {
                    const uint32_t w = ((uint32_t) b[d] << 24) | ((uint32_t) b[d + 1] << 16) | ((uint32_t) b[d + 2] << 8) | b[d + 3];
                    d += 4;
                    if (t == 'i')
                        m.numbers.push_back ((double) (int32_t) w);
                    else
                    {
                        float f;
                        std::memcpy (&f, &w, 4);
                        m.numbers.push_back ((double) f);
                    }
                }
                else if (t == 's' && d < n)
                {
                    const auto* z = (const unsigned char*) std::memchr (b + d, 0, n - d);
                    if (z == nullptr)
                        break;
                    m.texts.emplace_back ((const char*) b + d, (size_t) (z - b) - d);
                    d = align ((size_t) (z - b) + 1);
                }
            }
            return true;
        }

        void receiveLoop()
        {
            std::vector<unsigned char> buffer (65536);
            while (running)
            {
                pollfd p { fd, POLLIN, 0 };
                if (::poll (&p, 1, 50) <= 0)
                    continue;
                const auto n = ::recv (fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    continue;
                OscMessage m;
                m.received = Clock::now();
                if (! parse (buffer.data(), (size_t) n, m))
                    continue;
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    messages.push_back (std::move (m));
                    if (messages.size() > 200000)
                    {
                        messages.pop_front();
                        ++firstIndex;
                    }
                }
                cv.notify_all();
            }
        }

        int fd = -1;
        int port = 0;
        sockaddr_in target {};
        std::atomic<bool> running { true };
        std::atomic<uint64_t> probeCounter { 0 };
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<OscMessage> messages;
        uint64_t firstIndex = 0;
        std::thread receiver;
    };

    // A UDP port that is free on every local address at the moment of asking.
    int freeUdpPort()
    {
        const int s = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_ANY);
        socklen_t length = sizeof (a);
        if (s < 0 || ::bind (s, (sockaddr*) &a, sizeof (a)) != 0 || ::getsockname (s, (sockaddr*) &a, &length) != 0)
            throw BenchmarkError ("could not find a free UDP port");
        ::close (s);
        return ntohs (a.sin_port);
    }

    //==============================================================================
    // The benchmark's own JACK client: two inputs connected to the program's outputs. Its process
    // callback places every sample on the JACK clock (the start of its cycle plus its offset), so
    // that it compares with jack_get_time() taken when a command was sent.
    void quietJackMessage (const char*) {}

    class Capture
    {
    public:
        ~Capture() { close(); }

        void open (int timeoutMs)
        {
            jack_set_error_function (quietJackMessage);
            jack_set_info_function (quietJackMessage);
            const auto start = Clock::now();
            while ((client = jack_client_open ("show_benchmark", JackNoStartServer, nullptr)) == nullptr)
            {
                if (msSince (start) > timeoutMs)
                    throw BenchmarkError ("the JACK server did not accept a client");
                sleepMs (100);
            }
            ports[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            ports[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (ports[0] == nullptr || ports[1] == nullptr)
                throw BenchmarkError ("could not register the benchmark's JACK ports");
            // The close cancels the library's threads wherever they are; a cancel inside a
            // function that may not throw would end the benchmark, so it waits for the end of the
            // callback.
            jack_set_process_callback (client, [] (jack_nframes_t n, void* self)
            {
                int previous = PTHREAD_CANCEL_ENABLE;
                ::pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous);
                const int result = static_cast<Capture*> (self)->process (n);
                ::pthread_setcancelstate (previous, nullptr);
                return result;
            }, this);
            jack_set_xrun_callback (client, [] (void* self) { static_cast<Capture*> (self)->xruns++; return 0; }, this);
            serverGone = false;
            jack_on_shutdown (client, [] (void* self) { static_cast<Capture*> (self)->serverGone = true; }, this);
            if (jack_activate (client) != 0)
                throw BenchmarkError ("could not activate the benchmark's JACK client");
            if (jack_get_sample_rate (client) != sampleRate || jack_get_buffer_size (client) != periodFrames)
                throw BenchmarkError ("the JACK server does not run at 48 kHz with 512-frame periods");
        }

        void close()
        {
            if (client != nullptr)
            {
                // After its server went away there is nothing to deactivate; closing still ends the
                // library's threads.
                if (! serverGone)
                    jack_deactivate (client);
                jack_client_close (client);
                client = nullptr;
            }
        }

        // The clients whose names start with `prefix` (the program's main and monitor outputs).
        std::set<std::string> clientsNamed (const std::string& prefix) const
        {
            std::set<std::string> names;
            if (client == nullptr)
                return names;
            if (const char** list = jack_get_ports (client, ("^" + prefix).c_str(), nullptr, 0))
            {
                for (auto** p = list; *p != nullptr; ++p)
                {
                    const std::string port (*p);
                    names.insert (port.substr (0, port.find (':')));
                }
                jack_free (list);
            }
            return names;
        }

        // Connects the outputs of every client named `prefix...` to the two inputs (JACK sums
        // what reaches one input); returns how many clients were connected.
        int connectTo (const std::string& prefix)
        {
            std::map<std::string, std::vector<std::string>> byClient;
            if (const char** list = jack_get_ports (client, ("^" + prefix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
            {
                for (auto** p = list; *p != nullptr; ++p)
                {
                    const std::string port (*p);
                    byClient[port.substr (0, port.find (':'))].push_back (port);
                }
                jack_free (list);
            }
            for (auto& [name, outputs] : byClient)
                for (int channel = 0; channel < 2; ++channel)
                {
                    const auto& source = outputs[std::min ((size_t) channel, outputs.size() - 1)];
                    jack_connect (client, source.c_str(), jack_port_name (ports[channel]));
                }
            return (int) byClient.size();
        }

        jack_time_t now() const { return jack_get_time(); }

        // The first loud sample at or after `after` is remembered from now on.
        void arm (jack_time_t after)
        {
            armAfter = after;
            onset = 0;
        }

        // The JACK time of the first loud sample at or after `after`, or nothing after timeoutMs.
        std::optional<jack_time_t> waitOnset (jack_time_t after, int timeoutMs)
        {
            const auto start = Clock::now();
            for (;;)
            {
                auto found = onset.load();
                if (found >= after)
                    return found;
                if (found != 0)   // from a cycle that still saw an earlier arming
                    onset.compare_exchange_strong (found, 0);
                if (msSince (start) > timeoutMs)
                    return {};
                sleepMs (1);
            }
        }

        // True once nothing has sounded (or nothing loud, with loudOnly) for quietMs.
        bool waitQuiet (double quietMs, int timeoutMs, bool loudOnly = false)
        {
            const auto start = Clock::now();
            for (;;)
            {
                const auto last = (loudOnly ? lastLoud : lastSound).load();
                if ((double) ((int64_t) now() - (int64_t) last) >= quietMs * 1000.0)
                    return true;
                if (msSince (start) > timeoutMs)
                    return false;
                sleepMs (5);
            }
        }

        // Something has sounded within the last 100 ms.
        bool sounding() const { return (int64_t) now() - (int64_t) lastSound.load() < 100000; }

        void startCounting() { counting = true; }

        struct Gaps { long count = 0; double longestMs = 0; double countedSeconds = 0; };
        Gaps stopCounting()
        {
            sleepMs (2 * periodMs);          // the cycles that run now still count
            counting = false;
            sleepMs (2 * periodMs);
            Gaps g;
            g.count = gaps + (pendingRun >= minGapFrames ? 1 : 0);
            g.longestMs = 1000.0 * (double) std::max (longestGap.load(), pendingRun.load()) / sampleRate;
            g.countedSeconds = (double) countedFrames / sampleRate;
            return g;
        }

        std::atomic<int> xruns { 0 };

    private:
        int process (jack_nframes_t n)
        {
            const auto* left = static_cast<const float*> (jack_port_get_buffer (ports[0], n));
            const auto* right = static_cast<const float*> (jack_port_get_buffer (ports[1], n));
            jack_nframes_t cycleFrames;
            jack_time_t cycleStart, nextStart;
            float periodUsecs;
            if (jack_get_cycle_times (client, &cycleFrames, &cycleStart, &nextStart, &periodUsecs) != 0 || nextStart <= cycleStart)
            {
                cycleStart = jack_get_time();
                nextStart = cycleStart + (jack_time_t) (1.0e6 * n / sampleRate);
            }
            const double usPerFrame = (double) (nextStart - cycleStart) / n;

            const jack_time_t after = armAfter.load();
            bool found = onset.load() != 0;
            const bool count = counting.load();
            if (count && ! wasCounting)
            {
                run = 0;
                gaps = 0;
                longestGap = 0;
                countedFrames = 0;
                pendingRun = 0;
            }
            wasCounting = count;

            jack_time_t loud = 0, sound = 0;
            for (jack_nframes_t i = 0; i < n; ++i)
            {
                const float level = std::max (std::abs (left[i]), std::abs (right[i]));
                const jack_time_t t = cycleStart + (jack_time_t) (i * usPerFrame);
                if (level > soundThreshold)
                    sound = t;
                if (level > loudThreshold)
                {
                    loud = t;
                    if (after != 0 && ! found && t >= after)
                    {
                        onset = t;
                        found = true;
                    }
                }
                if (count)
                {
                    if (level < loudThreshold)
                        ++run;
                    else
                    {
                        if (run >= minGapFrames)
                        {
                            ++gaps;
                            longestGap = std::max (longestGap.load(), run);
                        }
                        run = 0;
                    }
                }
            }
            if (count)
            {
                countedFrames += n;
                pendingRun = run;
            }
            if (sound != 0) lastSound = sound;
            if (loud != 0) lastLoud = loud;
            return 0;
        }

        jack_client_t* client = nullptr;
        jack_port_t* ports[2] {};
        std::atomic<jack_time_t> armAfter { 0 }, onset { 0 }, lastLoud { 0 }, lastSound { 0 };
        std::atomic<bool> counting { false };
        std::atomic<bool> serverGone { false };
        std::atomic<long> gaps { 0 }, longestGap { 0 }, countedFrames { 0 }, pendingRun { 0 };
        long run = 0;                 // process callback only
        bool wasCounting = false;     // process callback only
    };

    //==============================================================================
    // The generated show: pages of rows x columns slots. Slot kinds repeat every ten slots: six
    // cues (3 s), two short cues (0.6 s, they end by themselves) and two quiet beds (40 s). The
    // last slot of the first page holds the continuous tone of the dropout check.
    enum class Kind { cue, shortCue, bed, continuous };

    struct SlotRef
    {
        int page = 0, row = 0, column = 0;
        std::string address (const std::string& command) const
        {
            return "/zentrel/" + command + "/" + std::to_string (page) + "/" + std::to_string (row) + "/" + std::to_string (column);
        }
    };

    struct ShowLayout
    {
        int pages = 0, rows = 0, columns = 0;
        int slots() const { return pages * rows * columns; }

        Kind kindOf (int page, int index) const
        {
            if (page == 0 && index == rows * columns - 1)
                return Kind::continuous;
            const int k = index % 10;
            return k < 6 ? Kind::cue : k < 8 ? Kind::shortCue : Kind::bed;
        }

        std::vector<SlotRef> slotsOf (Kind kind) const
        {
            std::vector<SlotRef> list;
            for (int p = 0; p < pages; ++p)
                for (int i = 0; i < rows * columns; ++i)
                    if (kindOf (p, i) == kind)
                        list.push_back ({ p, i / columns, i % columns });
            return list;
        }

        SlotRef last() const { return { pages - 1, rows - 1, columns - 1 }; }
    };

    struct MediaFiles
    {
        juce::File cue, shortCue, bed, continuous;
        const juce::File& of (Kind k) const
        {
            return k == Kind::cue ? cue : k == Kind::shortCue ? shortCue : k == Kind::bed ? bed : continuous;
        }
    };

    // 16-bit stereo PCM at the server's rate, so the program plays it without resampling.
    void writeWav (const juce::File& file, double seconds, bool square, float level)
    {
        const auto frames = (uint32_t) std::lround (seconds * sampleRate);
        const uint32_t dataBytes = frames * 4;
        std::vector<char> bytes;
        auto add32 = [&] (uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back ((char) ((v >> (8 * i)) & 0xff)); };
        auto add16 = [&] (uint16_t v) { bytes.push_back ((char) (v & 0xff)); bytes.push_back ((char) (v >> 8)); };
        auto tag = [&] (const char* t) { bytes.insert (bytes.end(), t, t + 4); };
        tag ("RIFF"); add32 (36 + dataBytes); tag ("WAVE");
        tag ("fmt "); add32 (16); add16 (1); add16 (2); add32 (sampleRate); add32 (sampleRate * 4); add16 (4); add16 (16);
        tag ("data"); add32 (dataBytes);
        bytes.reserve (bytes.size() + dataBytes);
        constexpr double frequency = 440.0;
        for (uint32_t i = 0; i < frames; ++i)
        {
            const double phase = std::fmod (frequency * i / sampleRate, 1.0);
            const double v = square ? (phase < 0.5 ? level : -level) : level * std::sin (2.0 * juce::MathConstants<double>::pi * phase);
            const auto s = (int16_t) std::lround (v * 32768.0);
            add16 ((uint16_t) s);
            add16 ((uint16_t) s);
        }
        if (! file.replaceWithData (bytes.data(), bytes.size()))
            throw BenchmarkError ("could not write " + file.getFullPathName().toStdString());
    }

    // With ownFiles, every slot names a file of its own in that folder: a hard link to its tone,
    // so that the program checks as many files as a real show of that size.
    void writeShow (const juce::File& file, const ShowLayout& layout, const MediaFiles& media, const juce::File* ownFiles = nullptr)
    {
        zentrel::model::ShowDocument show;
        for (int p = 0; p < layout.pages; ++p)
        {
            auto page = PageData::make (layout.rows, layout.columns, "Page " + juce::String (p + 1), 0xff1e3a8a);
            for (auto& slot : page.slots)
            {
                auto tone = media.of (layout.kindOf (p, slot.index));
                if (ownFiles != nullptr)
                {
                    const auto own = ownFiles->getChildFile ("slot-" + juce::String (p + 1) + "-" + juce::String (slot.index + 1) + ".wav");
                    if (::link (tone.getFullPathName().toRawUTF8(), own.getFullPathName().toRawUTF8()) != 0
                        && ::symlink (tone.getFullPathName().toRawUTF8(), own.getFullPathName().toRawUTF8()) != 0)
                        throw BenchmarkError ("could not link " + own.getFullPathName().toStdString());
                    tone = own;
                }
                slot.setFilePath (tone.getFullPathName());
                slot.setCustomTitle ("Cue " + juce::String (p + 1) + "." + juce::String (slot.index + 1));
                // No fades: a cue's first sample is then at full level, and a stop is silent at once.
                slot.useFadeIn = false;
                slot.useFadeOut = false;
            }
            show.pages.push_back (std::move (page));
        }
        const auto result = zentrel::model::ConfigurationWriter::saveConfiguration (file, show, {}, {}, {});
        if (result.failed())
            throw BenchmarkError ("could not write the show: " + result.getErrorMessage().toStdString());
    }

    //==============================================================================
    enum class Verdict { ok, over, info };

    struct Figure
    {
        std::string name, value, target;
        Verdict verdict;
    };

    std::string format (const char* pattern, ...) __attribute__ ((format (printf, 1, 2)));
    std::string format (const char* pattern, ...)
    {
        char text[512];
        va_list args;
        va_start (args, pattern);
        std::vsnprintf (text, sizeof (text), pattern, args);
        va_end (args);
        return text;
    }

    double median (std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort (v.begin(), v.end());
        const auto n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }

    double maximum (const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element (v.begin(), v.end()); }

    //==============================================================================
    class Benchmark
    {
    public:
        explicit Benchmark (Options o) : options (std::move (o)) {}

        ~Benchmark()
        {
            program.stop (5000);
            capture.close();
            jackServer.stop (5000);
            removeJackLeftovers();
            displayServer.stop (5000);
            if (workFolder.isDirectory())
            {
                if (options.keep || failed)
                    std::printf ("work folder kept: %s\n", workFolder.getFullPathName().toRawUTF8());
                else
                {
                    // Not File::deleteRecursively: it leaves the socket of a killed program behind.
                    std::error_code error;
                    std::filesystem::remove_all (workFolder.getFullPathName().toStdString(), error);
                }
            }
        }

        int run()
        {
            try
            {
                prepareFiles();
                startServices();
                if (options.serverRestarts > 0)
                {
                    restartServer (options.serverRestarts, 5.0);
                }
                else if (options.serverHangs)
                {
                    hangServer();
                }
                else
                {
                    measureStartUp();
                    measureShow();
                    restartServer (10, options.quick ? 5.0 : 30.0);
                    hangServer();
                }
            }
            catch (const std::exception& e)
            {
                failed = true;
                std::printf ("\nshow_benchmark: %s\n", e.what());
                if (! lastProgramLog.empty())
                    std::printf ("  end of the program's log (%s):\n%s", lastProgramLog.c_str(), tailOf (lastProgramLog, 25).c_str());
            }
            printSummary();
            if (failed)
                return 2;
            for (auto& f : figures)
                if (f.verdict == Verdict::over)
                    return 1;
            return 0;
        }

    private:
        //==========================================================================
        void add (const std::string& name, const std::string& value, const std::string& target, Verdict verdict)
        {
            figures.push_back ({ name, value, target, verdict });
            printFigure (figures.back());
            std::fflush (stdout);
        }

        static void printFigure (const Figure& f)
        {
            const char* verdict = f.verdict == Verdict::ok ? "OK" : f.verdict == Verdict::over ? "OVER" : "";
            std::printf ("  %-44s %-56s %-36s %s\n", f.name.c_str(), f.value.c_str(),
                         f.target.empty() ? "" : ("target " + f.target).c_str(), verdict);
        }

        static Verdict within (bool ok) { return ok ? Verdict::ok : Verdict::over; }

        void section (const std::string& title)
        {
            std::printf ("\n%s\n", title.c_str());
            std::fflush (stdout);
        }

        void printSummary()
        {
            int ok = 0, over = 0, info = 0;
            std::printf ("\nSummary (%s run, program %s)\n", options.quick ? "quick" : "full", options.program.c_str());
            for (auto& f : figures)
            {
                printFigure (f);
                (f.verdict == Verdict::ok ? ok : f.verdict == Verdict::over ? over : info)++;
            }
            std::printf ("\n%d figures within target, %d over target, %d for information%s\n", ok, over, info,
                         failed ? "; the run did not complete" : "");
        }

        //==========================================================================
        void prepareFiles()
        {
            const auto builtProgram = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (options.program));
            if (! builtProgram.existsAsFile())
                throw BenchmarkError ("no program at " + options.program + " (build it, or pass --program)");

            auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
            auto pattern = base.getChildFile ("zentrel-benchmark-XXXXXX").getFullPathName().toStdString();
            if (::mkdtemp (pattern.data()) == nullptr)
                throw BenchmarkError ("could not make a work folder below " + base.getFullPathName().toStdString());
            workFolder = juce::File (juce::String (pattern));
            std::snprintf (workFolderNote, sizeof (workFolderNote), " (work folder %s)\n", pattern.c_str());

            // A private link to the program, so its log file (written beside it) is this run's.
            auto bin = folder ("bin");
            programCopy = bin.getChildFile ("Zentrel");
            if (::link (builtProgram.getFullPathName().toRawUTF8(), programCopy.getFullPathName().toRawUTF8()) != 0
                && ! (builtProgram.copyFileTo (programCopy) && programCopy.setExecutePermission (true)))
                throw BenchmarkError ("could not copy the program to " + programCopy.getFullPathName().toStdString());

            folder ("home");
            folder ("config/Zentrel");
            ::chmod (folder ("runtime").getFullPathName().toRawUTF8(), 0700);

            auto audio = folder ("media");
            media.cue = audio.getChildFile ("cue.wav");
            media.shortCue = audio.getChildFile ("short-cue.wav");
            media.bed = audio.getChildFile ("bed.wav");
            media.continuous = audio.getChildFile ("continuous.wav");
            writeWav (media.cue, cueSeconds, true, cueLevel);
            writeWav (media.shortCue, shortCueSeconds, true, cueLevel);
            writeWav (media.bed, bedSeconds, false, bedLevel);
            writeWav (media.continuous, continuousSeconds, true, cueLevel);

            smallShowFile = workFolder.getChildFile ("show-100.json");
            largeShowFile = workFolder.getChildFile ("show-1280.json");
            writeShow (smallShowFile, smallShow, media);
            writeShow (largeShowFile, largeShow, media);
            largeShowOwnFilesFile = workFolder.getChildFile ("show-1280-own-files.json");
            const auto ownFiles = folder ("media/slots");
            writeShow (largeShowOwnFilesFile, largeShow, media, &ownFiles);

            receivePort = freeUdpPort();
            osc.setTarget (receivePort);

            std::printf ("Zentrel end-to-end benchmark (%s run)\n  program      %s\n  work folder  %s\n",
                         options.quick ? "quick" : "full", options.program.c_str(), workFolder.getFullPathName().toRawUTF8());
        }

        juce::File folder (const char* relative)
        {
            auto f = workFolder.getChildFile (relative);
            if (! f.createDirectory())
                throw BenchmarkError ("could not make " + f.getFullPathName().toStdString());
            return f;
        }

        std::string workPath (const char* relative) const
        {
            return workFolder.getChildFile (relative).getFullPathName().toStdString();
        }

        void startServices()
        {
            int fds[2];
            if (::pipe2 (fds, O_CLOEXEC) != 0)
                throw BenchmarkError ("could not make a pipe");
            displayServer.start ("Xvfb", true, { "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset" },
                                 environmentWith ({}), workPath ("xvfb.log"), fds[1], 3);
            ::close (fds[1]);
            std::string number;
            const auto start = Clock::now();
            while (number.find ('\n') == std::string::npos && displayServer.running() && msSince (start) < 20000)
            {
                pollfd p { fds[0], POLLIN, 0 };
                if (::poll (&p, 1, 100) > 0)
                {
                    char chunk[32];
                    const auto n = ::read (fds[0], chunk, sizeof (chunk));
                    if (n <= 0)
                        break;
                    number.append (chunk, (size_t) n);
                }
            }
            ::close (fds[0]);
            if (number.find ('\n') == std::string::npos)
                throw BenchmarkError ("Xvfb did not start; see " + workPath ("xvfb.log"));
            display = ":" + number.substr (0, number.find ('\n'));
            if (! prepareBareDisplay (display, 10000))
                throw BenchmarkError ("Xvfb on display " + display + " does not accept connections");

            jackName = "zentrel-benchmark-" + std::to_string (::getpid());
            {
                std::lock_guard<std::mutex> lock (jackServerNameLock);
                jackServerName = jackName;
            }
            ::setenv ("JACK_DEFAULT_SERVER", jackName.c_str(), 1);
            ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
            jackServer.start ("jackd", true, { "jackd", "-n", jackName, "--no-realtime", "-d", "dummy", "-r", std::to_string (sampleRate),
                                         "-p", std::to_string (periodFrames) },
                              environmentWith ({}), workPath ("jackd.log"));
            try
            {
                capture.open (20000);
            }
            catch (const BenchmarkError&)
            {
                throw BenchmarkError (std::string (jackServer.running() ? "jackd does not accept clients" : "jackd ended")
                                      + "; see " + workPath ("jackd.log"));
            }
            std::printf ("  X display    %s\n  JACK server  %s (dummy driver, %d Hz, %d frames = %.2f ms a period)\n",
                         display.c_str(), jackName.c_str(), sampleRate, periodFrames, periodMs);
        }

        //==========================================================================
        void writeSettings (const juce::File& show, bool withMonitor = false)
        {
            zentrel::model::SettingsValues s;
            s.autoReconnectEnabled = true;
            s.audioDevice = "system";
            if (withMonitor)
            {
                // The dummy driver's outputs; the program's own settings name the device this way.
                s.monitorDevice = "system";
                s.monitorEnabled = true;
            }
            s.rememberVolume = true;
            s.volume = 100.0;
            s.isMuted = false;
            s.oscEnabled = true;
            s.oscReceivePort = receivePort;
            s.oscSendEnabled = true;
            s.oscSendHost = "127.0.0.1";
            s.oscSendPort = osc.localPort();
            s.autoloadConfig = show.getFullPathName();
            s.recentConfigs.add (show.getFullPathName());
            const auto result = zentrel::model::SettingsFile::saveSettings (settingsFile(), s);
            if (result.failed())
                throw BenchmarkError ("could not write the settings: " + result.getErrorMessage().toStdString());
        }

        // Starts the program on `show` and returns the time from exec until it first played the
        // last slot of the show when asked over OSC: the window is up and the whole show loaded.
        // (A plain answer is not enough: the program handles commands while its splash is up,
        // before the show is loaded.) The slot keeps playing.
        double startProgram (const juce::File& show, const SlotRef& lastSlot, bool withMonitor = false)
        {
            launchProgram (show, withMonitor);
            return waitUsable (lastSlot);
        }

        // The second half of startProgram, for a program just launched.
        double waitUsable (const SlotRef& lastSlot)
        {
            const auto started = program.startedAt;
            const auto since = osc.mark();
            const auto played = [&lastSlot] (const OscMessage& m)
            {
                return m.address == "/zentrel/ack/play" && m.numbers.size() == 3 && (int) m.numbers[0] == lastSlot.page
                    && (int) m.numbers[1] == lastSlot.row && (int) m.numbers[2] == lastSlot.column;
            };
            for (;;)
            {
                osc.send (lastSlot.address ("play"));
                OscMessage answer;
                if (osc.waitFor (since, played, 5, &answer))
                    return std::chrono::duration<double, std::milli> (answer.received - started).count();
                requireProgram();
                if (msSince (started) > 60000)
                    throw BenchmarkError ("the program did not play the last slot of the show within 60 s of its start"
                                          " (OSC not listening, or the show not loaded?)");
            }
        }

        juce::File settingsFile() const { return workFolder.getChildFile ("config/Zentrel/settings.json"); }

        // Starts the program on `show` with fresh settings, and returns at once.
        void launchProgram (const juce::File& show, bool withMonitor)
        {
            writeSettings (show, withMonitor);
            waitForProgramClientsGone();
            ++programStarts;
            lastProgramLog = programCopy.getSiblingFile ("ZentrelLog.txt").getFullPathName().toStdString();
            program.start ("Zentrel", false, { programCopy.getFullPathName().toStdString() },
                           environmentWith ({ { "HOME", workPath ("home") },
                                              { "XDG_CONFIG_HOME", workPath ("config") },
                                              { "XDG_RUNTIME_DIR", workPath ("runtime") },
                                              { "DISPLAY", display },
                                              { "JACK_DEFAULT_SERVER", jackName },
                                              { "JACK_NO_AUDIO_RESERVATION", "1" } }),
                           workPath (("zentrel-" + std::to_string (programStarts) + ".out").c_str()));
        }

        void stopProgram()
        {
            if (! program.stop (20000))
                std::printf ("  (the program did not end within 20 s of SIGTERM and was killed)\n");
            waitForProgramClientsGone();
        }

        // A new start must not meet the JACK clients of the last one.
        void waitForProgramClientsGone()
        {
            const auto start = Clock::now();
            while (! capture.clientsNamed ("Zentrel").empty() && msSince (start) < 10000)
                sleepMs (50);
        }

        void requireProgram()
        {
            if (! program.running())
                throw BenchmarkError ("the program ended (" + program.exitText() + ")");
        }

        // Waits until the program has handled every command sent before: one round trip.
        double waitIdle (int timeoutMs = 30000)
        {
            if (auto rtt = osc.roundTripMs (timeoutMs))
                return *rtt;
            requireProgram();
            throw BenchmarkError (format ("the program did not answer within %d s", timeoutMs / 1000));
        }

        // Nothing loud sounds any more, and the program is idle. A cue that keeps sounding would
        // be taken for the next cue's start, so it is stopped, and the run ends when it cannot be.
        void settle()
        {
            waitIdle();
            if (capture.waitQuiet (100, 5000, true))
                return;
            osc.send ("/zentrel/stop");
            waitIdle();
            if (! capture.waitQuiet (100, 10000, true))
                throw BenchmarkError ("the program's output does not fall silent after a stop of everything");
        }

        void waitUntilJackTime (jack_time_t when)
        {
            for (;;)
            {
                const auto now = capture.now();
                if (now >= when)
                    return;
                if (when - now > 3000)
                    sleepMs ((double) (when - now - 2000) / 1000.0);
            }
        }

        struct Trigger { jack_time_t sent = 0, onset = 0; bool heard = false; double ms() const { return (double) (onset - sent) / 1000.0; } };

        // Plays a cue and waits for its first loud sample.
        Trigger trigger (const SlotRef& slot)
        {
            Trigger t;
            t.sent = capture.now();
            capture.arm (t.sent);
            osc.send (slot.address ("play"));
            if (auto onset = capture.waitOnset (t.sent, 10000))
            {
                t.onset = *onset;
                t.heard = true;
            }
            else
            {
                requireProgram();
            }
            return t;
        }

        //==========================================================================
        void measureStartUp()
        {
            const int runs = options.quick ? 1 : 3;
            struct Case { const char* name; const juce::File* file; ShowLayout layout; double target; };
            const Case cases[] = {
                { "start-up to usable, 100-slot show", &smallShowFile, smallShow, startUpSmallTargetMs },
                { "start-up to usable, 1,280-slot show", &largeShowFile, largeShow, startUpLargeTargetMs },
            };
            section ("Start-up: from exec until the program plays the show's last slot when asked over OSC");
            for (auto& c : cases)
            {
                std::vector<double> times;
                for (int r = 0; r < runs; ++r)
                {
                    times.push_back (startProgram (*c.file, c.layout.last()));
                    osc.send ("/zentrel/stop");
                    waitIdle();
                    stopProgram();
                }
                const auto m = median (times);
                add (c.name, format ("median %.0f ms, max %.0f ms (n=%d)", m, maximum (times), runs),
                     format ("<= %.0f ms", c.target), within (m <= c.target));
            }
            measureStartUpThreads();
        }

        // The 1,280-slot show with a file of its own in every slot: the program checks whether each
        // is there, and the shared tones of the timed starts would make that four checks. A start
        // of its own, so that the sampling does not slow the timed ones; the window goes on 2 s past
        // usable for the checks that the start leaves running.
        void measureStartUpThreads()
        {
            launchProgram (largeShowOwnFilesFile, false);
            const auto pid = program.pid;
            ThreadPeak sampled (pid);
            waitUsable (largeShow.last());
            osc.send ("/zentrel/stop");
            sleepMs (2000);
            const long peak = sampled.stop();
            sleepMs (3000);
            requireProgram();
            const long atRest = statusValue (pid, "Threads");
            waitIdle();
            stopProgram();
            add ("threads, 1,280-slot show start-up", format ("peak %ld from exec to usable + 2 s, %ld at rest 3 s later", peak, atRest),
                 format ("<= %ld at peak", startUpThreadsTarget), within (peak <= startUpThreadsTarget));
        }

        //==========================================================================
        void measureShow()
        {
            section ("The 100-slot show");
            startProgram (smallShowFile, smallShow.last());
            osc.send ("/zentrel/stop");
            listenToProgram();
            // Let the start-up's delayed work (messages after 500 ms, later checks) pass.
            sleepMs (4000);
            waitIdle();

            const auto pid = program.pid;
            const long rssIdle = statusValue (pid, "VmRSS");
            add ("RSS idle (after start-up)", format ("%.1f MB", rssIdle / 1024.0), "", Verdict::info);

            measureCpu ("CPU idle, nothing playing", idleCpuTargetPercent, {});
            measureTriggers();
            measureStalls();
            measureCpu ("CPU with three playing", playingCpuTargetPercent, smallShow.slotsOf (Kind::bed));

            settle();
            const long rssBefore = statusValue (pid, "VmRSS");
            const long threadsBefore = statusValue (pid, "Threads");
            const auto clientsBefore = capture.clientsNamed ("Zentrel");
            const bool drained = soak();

            osc.send ("/zentrel/stop");
            if (drained)
                settle();
            const long rssAfter = statusValue (pid, "VmRSS");
            const long threadsAfter = statusValue (pid, "Threads");
            const auto clientsAfter = capture.clientsNamed ("Zentrel");
            add ("RSS after the soak", format ("%.1f MB (%+.1f MB over the soak)", rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0),
                 "", Verdict::info);
            add ("threads", format ("%ld before the soak, %ld after", threadsBefore, threadsAfter), "no growth",
                 within (threadsAfter <= threadsBefore));
            add ("JACK clients of the program", format ("%d before the soak, %d after", (int) clientsBefore.size(), (int) clientsAfter.size()),
                 "no growth", within (clientsAfter.size() <= clientsBefore.size()));
            if (drained)
                measureDropouts();
            else
                add ("dropouts after the soak", "not measured: the program is still busy with the soak", "0 gaps", Verdict::over);

            requireProgram();
            stopProgram();
        }

        //==========================================================================
        // The JACK server goes away under the playing program (SIGTERM and SIGKILL in turn) and
        // comes back, `rounds` times. The program must live through it, refuse cues while nothing
        // can sound, stay calm meanwhile (the first absence lasts `firstAbsenceSeconds`), and
        // sound again within 3 s of the server's return without anyone's help, on both outputs.
        void restartServer (int rounds, double firstAbsenceSeconds)
        {
            section (format ("JACK server restarts (%d, SIGTERM and SIGKILL in turn, monitor output on)", rounds));
            startProgram (smallShowFile, smallShow.last(), true);
            osc.send ("/zentrel/stop");
            listenToProgram();
            const auto cues = smallShow.slotsOf (Kind::cue);
            const auto bed = smallShow.slotsOf (Kind::bed).front();   // quiet: never taken for a cue
            const auto logFile = juce::File (juce::String (lastProgramLog));

            int survived = 0, refused = 0, reopened = 0;
            double atRestPercent = 0.0;
            std::vector<double> soundAfterMs;
            for (int round = 0; round < rounds; ++round)
            {
                const int signalNumber = round % 2 == 0 ? SIGTERM : SIGKILL;
                settle();
                if (round == 0)
                {
                    sleepMs (1500);
                    atRestPercent = cpuPercentOver (firstAbsenceSeconds);
                }
                osc.send (bed.address ("play"));
                waitIdle();

                const auto ended = killServer (signalNumber);
                waitIdle();

                // Nothing can sound: a cue asked for now is refused, not acknowledged as playing.
                const auto& cue = cues[(size_t) round % cues.size()];
                const auto since = osc.mark();
                osc.send (cue.address ("play"));
                waitIdle();
                if (! osc.waitFor (since, [] (const OscMessage& m) { return m.address == "/zentrel/ack/play"; }, 300))
                    ++refused;

                if (round == 0)
                {
                    // Away for longer, with nothing listed: after the loss itself has been told
                    // (within the program's once-a-second check), the program only looks for the
                    // server now and then.
                    osc.send ("/zentrel/stop");
                    waitIdle();
                    sleepMs (1500);
                    const auto linesBefore = juce::StringArray::fromLines (logFile.loadFileAsString()).size();
                    const double percent = cpuPercentOver (firstAbsenceSeconds);
                    const int lines = juce::StringArray::fromLines (logFile.loadFileAsString()).size() - linesBefore;
                    add ("CPU while the JACK server is away", format ("%.2f %% of a core over %.0f s (%.2f %% with it there)", percent,
                                                                      firstAbsenceSeconds, atRestPercent),
                         "<= 1 % over the same at rest (no busy loop)", within (percent <= atRestPercent + 1.0));
                    add ("log lines while the JACK server is away", format ("%d over %.0f s", lines, firstAbsenceSeconds), "<= 1 per 3 s",
                         within (lines <= (int) (firstAbsenceSeconds / 3.0) + 1));
                }

                // Closing a client ends the JACK library's threads wherever they are: right after
                // their server went away they may still be at work (and leave a lock of the C
                // library taken), so the benchmark's own client is closed a few seconds later.
                sleepMs (3000.0 - msSince (ended));
                capture.close();
                requireProgram();
                startServerAgain ("round " + std::to_string (round + 1));
                const auto back = Clock::now();
                requireProgram();
                ++survived;

                // Within 3 s of the server's return the program is back on both outputs and a cue
                // is heard; until then a cue may be refused, so it is asked for again.
                const auto heard = cueHeard (cue, back, 3000);
                if (heard)
                    soundAfterMs.push_back (*heard);
                while (capture.clientsNamed ("Zentrel").size() < 2 && msSince (back) < 3000)
                    sleepMs (20);
                if (capture.clientsNamed ("Zentrel").size() == 2)
                    ++reopened;
                std::printf ("    round %d (%s): %s\n", round + 1, signalNumber == SIGTERM ? "SIGTERM" : "SIGKILL",
                             heard ? format ("heard %.0f ms after the server's return", *heard).c_str() : "not heard within 3 s");
                std::fflush (stdout);
            }

            add ("restarts the program lived through", format ("%d of %d", survived, rounds), "all", within (survived == rounds));
            add ("cues refused while the server was away", format ("%d of %d", refused, rounds), "all", within (refused == rounds));
            add ("outputs back after the server's return", format ("%d of %d rounds with both outputs", reopened, rounds), "all",
                 within (reopened == rounds));
            const double slowest = soundAfterMs.empty() ? 0.0 : *std::max_element (soundAfterMs.begin(), soundAfterMs.end());
            add ("cue heard after the server's return", format ("%d of %d rounds, median %.0f ms, slowest %.0f ms", (int) soundAfterMs.size(), rounds,
                                                               median (soundAfterMs), slowest),
                 "all, <= 3000 ms", within ((int) soundAfterMs.size() == rounds));
            requireProgram();
            stopProgram();
        }

        // Starts the JACK server again, with the benchmark's client on it. On a loaded machine a new
        // server now and then takes no client at all (its log ends after it starts, and the program
        // cannot reach it either): it is ended and started again, which the output says. The
        // program's figures count from the moment a server takes the benchmark's client.
        void startServerAgain (const std::string& when)
        {
            ++serverStarts;
            for (int attempt = 1;; ++attempt)
            {
                jackServer.start ("jackd", true, { "jackd", "-n", jackName, "--no-realtime", "-d", "dummy", "-r", std::to_string (sampleRate),
                                                   "-p", std::to_string (periodFrames) },
                                  environmentWith ({}), workPath (("jackd-" + std::to_string (serverStarts) + "-" + std::to_string (attempt) + ".log").c_str()));
                try
                {
                    capture.open (10000);
                    return;
                }
                catch (const BenchmarkError&)
                {
                    if (attempt == 3)
                        throw;
                    std::printf ("    %s: the new JACK server took no client within 10 s; started again\n", when.c_str());
                    jackServer.stop (2000);
                }
            }
        }

        // Ends the JACK server with the signal (one that hangs too) and waits for it; the
        // benchmark's own client is closed a few seconds later, as the program's are: closing a
        // client ends the JACK library's threads wherever they are, and right after their server
        // went away they may still be at work (and leave a lock of the C library taken).
        void endServer (int signalNumber)
        {
            const auto ended = killServer (signalNumber);
            sleepMs (3000.0 - msSince (ended));
            capture.close();
        }

        // Sends the JACK server the signal (one that hangs takes it once it goes on) and waits
        // until it has ended; returns when that was.
        Clock::time_point killServer (int signalNumber)
        {
            ::kill (jackServer.pid, signalNumber);
            if (serverHung)
                ::kill (jackServer.pid, SIGCONT);
            serverHung = false;
            const auto killed = Clock::now();
            while (jackServer.running())
            {
                if (msSince (killed) > 10000)
                    throw BenchmarkError ("jackd did not end within 10 s of a signal");
                sleepMs (10);
            }
            return Clock::now();
        }

        // Asks for a cue again and again until it is heard; the time from `since` when it was, none
        // when not within `withinMs` of it.
        std::optional<double> cueHeard (const SlotRef& cue, Clock::time_point since, double withinMs)
        {
            while (msSince (since) < withinMs)
            {
                requireProgram();
                capture.connectTo ("Zentrel");
                const auto sent = capture.now();
                capture.arm (sent);
                osc.send (cue.address ("play"));
                if (capture.waitOnset (sent, 250))
                    return msSince (since);
            }
            return {};
        }

        // The time from the program's exec to its first answer over OSC (asked again and again:
        // nothing hears what comes before its receiver is up); none within 30 s.
        std::optional<double> firstAnswerMs()
        {
            while (msSince (program.startedAt) < 30000)
            {
                requireProgram();
                if (osc.roundTripMs (200))
                    return msSince (program.startedAt);
            }
            return {};
        }

        // Ends the program as its user's session would (SIGTERM); the time it took, none when it had
        // to be killed after 20 s.
        std::optional<double> quitMs()
        {
            const auto quitting = Clock::now();
            const bool ended = program.stop (20000);
            const double took = msSince (quitting);
            return ended ? std::optional<double> (took) : std::nullopt;
        }

        // The JACK server hangs (stops where it is: it calls no client and answers none) under the
        // program, or starts only after it. Whatever the server does, the program answers at once,
        // refuses a cue that could only sound late, starts and quits hardly slower than with a
        // working server, and sounds once a working server is there; the settings keep the device
        // meanwhile. The program waits at most a second for a call into the server.
        void hangServer()
        {
            section ("JACK server that hangs or starts late (monitor output on)");
            const auto cue = smallShow.slotsOf (Kind::cue).front();
            const auto bed = smallShow.slotsOf (Kind::bed).front();
            const auto acked = [] (const OscMessage& m) { return m.address == "/zentrel/ack/play"; };
            const auto ackedFor = [] (const SlotRef& slot)
            {
                return [slot] (const OscMessage& m)
                {
                    return m.address == "/zentrel/ack/play" && m.numbers.size() == 3 && (int) m.numbers[0] == slot.page
                        && (int) m.numbers[1] == slot.row && (int) m.numbers[2] == slot.column;
                };
            };
            const auto ms = [] (const std::optional<double>& v) { return v ? format ("%.0f ms", *v) : std::string ("none"); };

            // With a working server, for comparison; then a cue asked for at the very start of a
            // hang, which the server goes on from 3 s into it.
            launchProgram (smallShowFile, true);
            const auto workingStart = firstAnswerMs();
            listenToProgram();
            settle();
            hangAndGoOn (smallShow.slotsOf (Kind::cue)[1], acked);

            // A cue asked for a moment into a hang, the slot that played when it began asked for
            // again, and quitting while the server still hangs.
            settle();
            auto since = osc.mark();
            osc.send (bed.address ("play"));
            const bool bedPlays = osc.waitFor (since, ackedFor (bed), 5000);
            sleepMs (300);
            ::kill (jackServer.pid, SIGSTOP);
            serverHung = true;
            sleepMs (700);
            since = osc.mark();
            osc.send (cue.address ("play"));
            osc.send (bed.address ("play"));
            sleepMs (500);
            const bool refused = ! osc.waitFor (since, ackedFor (cue), 0);
            const bool bedRefused = ! osc.waitFor (since, ackedFor (bed), 0);
            const auto answer = osc.roundTripMs (5000);
            add ("cue asked for 0.7 s into a server hang", refused ? "refused" : "acknowledged, to sound whenever the server goes on",
                 "refused", within (refused));
            add ("slot playing when the server hung, asked for again 0.7 s into it",
                 ! bedPlays ? "not measured: it did not play before" : bedRefused ? "refused" : "acknowledged as playing",
                 "refused", within (bedPlays && bedRefused));
            add ("answer while the server hangs", ms (answer), "<= 1000 ms", within (answer && *answer <= 1000.0));
            const auto hungQuit = quitMs();
            endServer (SIGKILL);
            startServerAgain ("after the quit");

            // Started while the server hangs: it answers, and sounds once a new server runs.
            ::kill (jackServer.pid, SIGSTOP);
            serverHung = true;
            launchProgram (smallShowFile, true);
            const auto hungStart = firstAnswerMs();
            endServer (SIGKILL);
            requireProgram();
            startServerAgain ("after the start while hung");
            auto heard = cueHeard (cue, Clock::now(), 5000);
            add ("cue heard after the hung server was replaced", heard ? format ("%.0f ms after the new server's start", *heard) : std::string ("not within 5 s"),
                 "<= 3000 ms", within (heard && *heard <= 3000.0));
            osc.send ("/zentrel/stop");
            waitIdle();
            const auto workingQuit = quitMs();

            add ("start while the server hangs", "answers " + ms (hungStart) + " after exec (" + ms (workingStart) + " with a working server)",
                 "<= 2000 ms more", within (hungStart && workingStart && *hungStart <= *workingStart + 2000.0));
            add ("quit 1.2 s into a server hang", "ends " + ms (hungQuit) + " after SIGTERM (" + ms (workingQuit) + " with a working server)",
                 "<= 2000 ms more", within (hungQuit && workingQuit && *hungQuit <= *workingQuit + 2000.0));

            // Started before its server: the saved devices stay saved, and it sounds once the
            // server runs.
            endServer (SIGTERM);
            launchProgram (smallShowFile, true);
            firstAnswerMs();
            stopProgram();
            const auto saved = juce::JSON::parse (settingsFile());
            const bool kept = saved["audioDevice"].toString() == "system" && saved["monitorDevice"].toString() == "system"
                              && (bool) saved["monitorEnabled"];
            add ("devices saved while the server is not there", kept ? "kept" : "changed: " + juce::JSON::toString (saved, true).toStdString(),
                 "kept", within (kept));

            launchProgram (smallShowFile, true);
            firstAnswerMs();
            sleepMs (2000);
            requireProgram();
            startServerAgain ("after the start without a server");
            const auto back = Clock::now();
            heard = cueHeard (cue, back, 5000);
            while (capture.clientsNamed ("Zentrel").size() < 2 && msSince (back) < 3000)
                sleepMs (20);
            const bool both = capture.clientsNamed ("Zentrel").size() == 2;
            add ("cue heard once a late server runs", heard ? format ("%.0f ms after the server's start, %s", *heard, both ? "both outputs" : "monitor missing")
                                                            : std::string ("not within 5 s"),
                 "<= 3000 ms, both outputs", within (heard && *heard <= 3000.0 && both));
            osc.send ("/zentrel/stop");
            stopProgram();
        }

        // The server hangs; a cue is asked for 0.1 s into the hang, and the server goes on 3 s into
        // it (the program has taken its outputs for gone by then, and opens them again). The cue is
        // neither acknowledged nor heard after the server went on, and the program sounds again.
        void hangAndGoOn (const SlotRef& cue, const std::function<bool (const OscMessage&)>& acked)
        {
            ::kill (jackServer.pid, SIGSTOP);
            serverHung = true;
            const auto hungAt = Clock::now();
            sleepMs (100);
            const auto since = osc.mark();
            osc.send (cue.address ("play"));
            const bool wasAcked = osc.waitFor (since, acked, 1500);
            sleepMs (3000.0 - msSince (hungAt));
            ::kill (jackServer.pid, SIGCONT);
            serverHung = false;

            // The benchmark's own client hung with the server: it listens afresh.
            const auto wentOn = Clock::now();
            capture.close();
            capture.open (10000);
            const auto armed = capture.now();
            capture.arm (armed);
            bool heard = false;
            while (! heard && msSince (wentOn) < 6000)
            {
                requireProgram();
                capture.connectTo ("Zentrel");
                heard = capture.waitOnset (armed, 100).has_value();
            }
            add ("cue asked for 0.1 s into a server hang that ends 3 s into it",
                 std::string (wasAcked ? "acknowledged" : "not acknowledged") + (heard ? ", heard when the server went on" : ", never heard"),
                 "not acknowledged, never heard", within (! wasAcked && ! heard));
            listenToProgram();
            const auto back = cueHeard (cue, Clock::now(), 5000);
            add ("cue heard after the hung server went on", back ? format ("%.0f ms after it was asked for", *back) : std::string ("not within 5 s"),
                 "heard", within (back.has_value()));
        }

        // Connects the benchmark's inputs to the program's outputs once they are there.
        void listenToProgram()
        {
            const auto start = Clock::now();
            while (capture.connectTo ("Zentrel") == 0)
            {
                requireProgram();
                if (msSince (start) > 10000)
                    throw BenchmarkError ("the program has no JACK output ports (did it open the JACK device?)");
                sleepMs (50);
            }
        }

        // The program's CPU time over the next `seconds`, in percent of a core.
        double cpuPercentOver (double seconds)
        {
            const long ticks0 = cpuTicks (program.pid);
            const auto start = Clock::now();
            sleepMs (seconds * 1000.0);
            const long ticks1 = cpuTicks (program.pid);
            const double wall = msSince (start) / 1000.0;
            requireProgram();
            return 100.0 * (double) (ticks1 - ticks0) / (double) ::sysconf (_SC_CLK_TCK) / wall;
        }

        //==========================================================================
        void measureCpu (const std::string& name, double target, const std::vector<SlotRef>& playing)
        {
            settle();
            for (size_t i = 0; i < std::min<size_t> (3, playing.size()); ++i)
                osc.send (playing[i].address ("play"));
            waitIdle();
            sleepMs (1000);
            if (! playing.empty() && ! capture.sounding())
            {
                add (name, "not measured: the slots do not sound", format ("<= %.0f %%", target), Verdict::over);
                return;
            }
            const double wall = options.quick ? 5.0 : 15.0;
            const double percent = cpuPercentOver (wall);
            add (name, format ("%.2f %% of a core over %.0f s", percent, wall), format ("<= %.0f %%", target), within (percent <= target));
            if (! playing.empty())
                osc.send ("/zentrel/stop");
        }

        //==========================================================================
        void measureTriggers()
        {
            section (format ("Trigger -> first sample (OSC play sent -> first sample of the cue at the benchmark's JACK input;"
                             " a period is %.1f ms)", periodMs));
            const auto cues = smallShow.slotsOf (Kind::cue);
            const auto shortCues = smallShow.slotsOf (Kind::shortCue);
            const auto beds = smallShow.slotsOf (Kind::bed);
            const int plainCount = options.quick ? 3 : 16;
            const int otherCount = options.quick ? 3 : 12;
            int total = 0;

            auto report = [&] (const std::string& name, const std::vector<double>& ms, int missed)
            {
                total += (int) ms.size() + missed;
                const double med = median (ms), max = maximum (ms);
                std::string value = format ("median %.1f ms, max %.1f ms (n=%d)", med, max, (int) ms.size());
                if (missed > 0)
                    value += format (", %d never heard", missed);
                add (name, value, format ("median <= %.0f ms, max <= %.0f ms", triggerMedianTargetMs, triggerMaxTargetMs),
                     within (missed == 0 && ! ms.empty() && med <= triggerMedianTargetMs && max <= triggerMaxTargetMs));
            };

            {
                std::vector<double> ms;
                int missed = 0;
                for (int k = 0; k < plainCount; ++k)
                {
                    const auto& cue = cues[(size_t) k % cues.size()];
                    settle();
                    const auto t = trigger (cue);
                    t.heard ? ms.push_back (t.ms()) : (void) ++missed;
                    osc.send (cue.address ("stopslot"));
                }
                report ("trigger, plain", ms, missed);
            }
            {
                // A short cue plays to its natural end; the next cue is sent 0 to 30 ms after its
                // last sample, while the program handles that end.
                std::vector<double> ms;
                int missed = 0;
                for (int k = 0; k < otherCount; ++k)
                {
                    const auto& first = shortCues[(size_t) k % shortCues.size()];
                    const auto& next = cues[(size_t) (k + 5) % cues.size()];
                    settle();
                    const auto a = trigger (first);
                    if (! a.heard)
                    {
                        ++missed;
                        continue;
                    }
                    waitUntilJackTime (a.onset + (jack_time_t) (shortCueSeconds * 1.0e6) + (jack_time_t) ((k % 6) * 6000));
                    const auto t = trigger (next);
                    t.heard ? ms.push_back (t.ms()) : (void) ++missed;
                    osc.send (next.address ("stopslot"));
                }
                report ("trigger at another slot's natural end", ms, missed);
            }
            {
                // Three beds play; a stop of everything, and the next cue right after it.
                std::vector<double> ms;
                int missed = 0;
                for (int k = 0; k < otherCount; ++k)
                {
                    const auto& next = cues[(size_t) (k + 9) % cues.size()];
                    settle();
                    for (int b = 0; b < 3; ++b)
                        osc.send (beds[(size_t) (k + b) % beds.size()].address ("play"));
                    waitIdle();
                    sleepMs (300);
                    osc.send ("/zentrel/stop");
                    const auto t = trigger (next);
                    t.heard ? ms.push_back (t.ms()) : (void) ++missed;
                    osc.send (next.address ("stopslot"));
                }
                report ("trigger right after a stop of three playing", ms, missed);
            }
            settle();
            if (! options.quick && total < 40)
                std::printf ("  (only %d triggers)\n", total);
        }

        //==========================================================================
        // Round trips of volume commands every 5 ms while slots end by themselves, are stopped one
        // by one, and are stopped all at once: the longest one is the longest time the program's
        // message thread could not handle a command.
        void measureStalls()
        {
            section ("Message thread: OSC round trip every 5 ms while slots end, are stopped, and stop-all runs");
            settle();
            const auto cues = smallShow.slotsOf (Kind::cue);
            const auto shortCues = smallShow.slotsOf (Kind::shortCue);

            std::vector<double> trips;
            int unanswered = 0;
            std::atomic<bool> probing { true };
            std::mutex lock;
            std::thread prober ([&]
            {
                while (probing)
                {
                    const auto sent = Clock::now();
                    const auto rtt = osc.roundTripMs (10000);
                    {
                        std::lock_guard<std::mutex> l (lock);
                        rtt ? trips.push_back (*rtt) : (void) ++unanswered;
                    }
                    std::this_thread::sleep_until (sent + milliseconds (5));
                }
            });

            try
            {
                const int rounds = options.quick ? 1 : 3;
                for (int r = 0; r < rounds; ++r)
                {
                    for (int i = 0; i < 3; ++i)
                        osc.send (shortCues[(size_t) (r + i) % shortCues.size()].address ("play"));
                    sleepMs (1000 * shortCueSeconds + 900);       // they end by themselves

                    for (int i = 0; i < 3; ++i)
                        osc.send (cues[(size_t) (r * 3 + i) % cues.size()].address ("play"));
                    sleepMs (400);
                    for (int i = 0; i < 3; ++i)
                    {
                        osc.send (cues[(size_t) (r * 3 + i) % cues.size()].address ("stopslot"));
                        sleepMs (150);
                    }
                    sleepMs (400);

                    for (int i = 0; i < 3; ++i)
                        osc.send (cues[(size_t) (r * 3 + i + 3) % cues.size()].address ("play"));
                    sleepMs (400);
                    osc.send ("/zentrel/stop");
                    sleepMs (600);
                }
                requireProgram();
            }
            catch (...)
            {
                probing = false;
                prober.join();
                throw;
            }
            probing = false;
            prober.join();

            std::string value = format ("worst %.1f ms, median %.1f ms (%d round trips)", maximum (trips), median (trips), (int) trips.size());
            if (unanswered > 0)
                value += format (", %d unanswered within 10 s", unanswered);
            add ("worst message-thread stall", value, format ("<= %.0f ms", stallTargetMs),
                 within (unanswered == 0 && ! trips.empty() && maximum (trips) <= stallTargetMs));
        }

        //==========================================================================
        // Random play, pause, resume and stop commands at a steady rate. False when the program
        // had not handled them all a while after the last one.
        bool soak()
        {
            section (format ("Soak: %d random play/pause/resume/stop commands at %.0f a second", options.soakCommands, options.soakRate));
            std::vector<SlotRef> slots;
            for (auto kind : { Kind::cue, Kind::shortCue, Kind::bed })
                for (auto& s : smallShow.slotsOf (kind))
                    slots.push_back (s);

            std::mt19937 random (options.soakSequence);
            std::uniform_int_distribution<size_t> pickSlot (0, slots.size() - 1);
            std::uniform_int_distribution<int> pickCommand (0, 99);
            const auto interval = std::chrono::duration<double> (1.0 / options.soakRate);
            const auto start = Clock::now();
            for (int i = 0; i < options.soakCommands; ++i)
            {
                std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (interval * i));
                const int c = pickCommand (random);
                const auto& slot = slots[pickSlot (random)];
                if (c < 40)      osc.send (slot.address ("play"));
                else if (c < 55) osc.send (slot.address ("pauseslot"));
                else if (c < 70) osc.send (slot.address ("resumeslot"));
                else if (c < 90) osc.send (slot.address ("stopslot"));
                else if (c < 93) osc.send ("/zentrel/pause");
                else if (c < 96) osc.send ("/zentrel/resume");
                else             osc.send ("/zentrel/stop");
                if (i % 500 == 0)
                    requireProgram();
            }
            const double sending = msSince (start) / 1000.0;
            const int drainLimitMs = options.quick ? 30000 : 60000;
            const auto answered = osc.roundTripMs (drainLimitMs);
            requireProgram();
            if (! answered)
            {
                add ("soak", format ("%d commands in %.0f s; still busy %d s after the last", options.soakCommands, sending, drainLimitMs / 1000),
                     "handles them all", Verdict::over);
                return false;
            }
            add ("soak", format ("%d commands in %.0f s; all handled %.2f s after the last", options.soakCommands, sending, *answered / 1000.0),
                 "", Verdict::info);
            return true;
        }

        // One slot plays a continuous tone: every sample must be at the tone's level.
        void measureDropouts()
        {
            const double seconds = options.quick ? 2.0 : 5.0;
            const auto slot = SlotRef { 0, smallShow.rows - 1, smallShow.columns - 1 };
            settle();
            const auto t = trigger (slot);
            if (! t.heard)
            {
                add ("dropouts after the soak", "not measured: the continuous tone never started", "0 gaps", Verdict::over);
                return;
            }
            sleepMs (300);
            const int xrunsBefore = capture.xruns;
            capture.startCounting();
            sleepMs (seconds * 1000.0);
            const auto gaps = capture.stopCounting();
            const int xruns = capture.xruns - xrunsBefore;
            osc.send (slot.address ("stopslot"));
            settle();
            add ("dropouts after the soak", format ("%ld gaps in %.1f s of tone (longest %.1f ms; %d JACK xruns)", gaps.count,
                                                   gaps.countedSeconds, gaps.longestMs, xruns),
                 "0 gaps", within (gaps.count == 0));
        }

        //==========================================================================
        Options options;
        bool failed = false;

        juce::File workFolder, programCopy, smallShowFile, largeShowFile, largeShowOwnFilesFile;
        MediaFiles media;
        const ShowLayout smallShow { 4, 5, 5 };
        const ShowLayout largeShow { 20, 8, 8 };

        std::string display, jackName, lastProgramLog;
        int receivePort = 0;
        int programStarts = 0;
        int serverStarts = 1;
        bool serverHung = false;       // the server is stopped where it is (SIGSTOP)

        ChildProcess displayServer, jackServer;
        Capture capture;
        OscLink osc;
        ChildProcess program;

        std::vector<Figure> figures;
    };
}

int main (int argc, char** argv)
{
    Options options;
    try
    {
        parseOptions (argc, argv, options);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "show_benchmark: %s\n", e.what());
        printUsage();
        return 2;
    }
    // Run by ctest, the benchmark is one of the tests, and like them it runs only in the private
    // home the test command makes; run by hand it gives the program a home of its own.
    if (options.inTestHome && refuseOutsidePrivateHome ("show_benchmark"))
        return 2;

    if (::pipe2 (guardPipe, O_CLOEXEC) != 0)
        return 2;
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        ::signal (s, onInterrupt);
    ::signal (SIGPIPE, SIG_IGN);

    // The whole run is bounded: on an interrupt, or past the time limit, everything it started is
    // ended. A zero byte on the pipe says the run finished by itself.
    std::thread guard ([&options]
    {
        const auto deadline = Clock::now() + std::chrono::seconds (options.timeLimitSeconds);
        char code = 0;
        for (;;)
        {
            const auto left = std::chrono::duration_cast<milliseconds> (deadline - Clock::now()).count();
            pollfd p { guardPipe[0], POLLIN, 0 };
            if (left <= 0 || ::poll (&p, 1, (int) std::min<long long> (left, 1000)) > 0)
            {
                if (left > 0 && ::read (guardPipe[0], &code, 1) == 1 && code == 0)
                    return;
                break;
            }
        }
        endAllChildren();
        removeJackLeftovers();
        if (code != 0)
            std::printf ("\nshow_benchmark: interrupted; ended the programs it started%s", workFolderNote);
        else
            std::printf ("\nshow_benchmark: time limit of %d s reached; ended the programs it started%s",
                         options.timeLimitSeconds, workFolderNote);
        std::fflush (stdout);
        ::_exit (code != 0 ? 128 + code : 2);
    });

    int result = 2;
    {
        Benchmark benchmark (options);
        result = benchmark.run();
    }

    const char finished = 0;
    [[maybe_unused]] auto written = ::write (guardPipe[1], &finished, 1);
    guard.join();
    return result;
}

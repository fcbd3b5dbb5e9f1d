#include "app/SingleInstance.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zentrel::app
{
    namespace
    {
        bool makeAddress (const juce::File& file, sockaddr_un& address)
        {
            const auto path = file.getFullPathName().toStdString();
            if (path.size() >= sizeof (address.sun_path))
                return false;
            std::memset (&address, 0, sizeof (address));
            address.sun_family = AF_UNIX;
            std::memcpy (address.sun_path, path.c_str(), path.size());
            return true;
        }

        bool waitFor (int fd, short events, int timeoutMs)
        {
            pollfd p { fd, events, 0 };
            for (;;)
            {
                const auto result = ::poll (&p, 1, timeoutMs);
                if (result < 0 && errno == EINTR)
                    continue;
                return result > 0;
            }
        }

        // Whether the file's name still names the open file `fd`.
        bool namesOpenFile (const juce::File& file, int fd)
        {
            struct stat named {}, held {};
            return ::stat (file.getFullPathName().toRawUTF8(), &named) == 0 && ::fstat (fd, &held) == 0
                && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        }

        // Only processes of the same user may hand over.
        bool peerIsSameUser (int fd)
        {
            ucred credentials {};
            socklen_t length = sizeof (credentials);
            return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
                && credentials.uid == ::getuid();
        }
    }

    // Accepts the hand-over connections of later starts on its own thread and passes each command
    // line to the message thread. It sleeps until a start connects or it is told to stop (a byte
    // on its wake pipe).
    class SingleInstance::Listener : private juce::Thread
    {
    public:
        Listener (int fdIn, std::function<void (const juce::String&)> onRequestIn)
            : juce::Thread ("Single instance"),
              fd (fdIn),
              onRequest (std::make_shared<std::function<void (const juce::String&)>> (std::move (onRequestIn)))
        {
            if (::pipe2 (wake, O_CLOEXEC | O_NONBLOCK) != 0)
                wake[0] = wake[1] = -1;
            startThread();
        }

        ~Listener() override
        {
            signalThreadShouldExit();
            if (wake[1] >= 0)
            {
                const char stop = 0;
                [[maybe_unused]] const auto written = ::write (wake[1], &stop, 1);
            }
            stopThread (2000);
            ::close (fd);
            for (int end : wake)
                if (end >= 0)
                    ::close (end);
        }

    private:
        // True when a start is waiting to be accepted.
        bool waitForConnection()
        {
            pollfd p[2] { { fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            // Without a wake pipe it looks for the stop ten times a second instead.
            const int count = wake[0] >= 0 ? 2 : 1;
            const int timeoutMs = wake[0] >= 0 ? -1 : 100;
            for (;;)
            {
                const auto result = ::poll (p, (nfds_t) count, timeoutMs);
                if (result < 0 && errno == EINTR)
                    continue;
                return result > 0 && (p[0].revents & POLLIN) != 0;
            }
        }

        void run() override
        {
            while (! threadShouldExit())
            {
                if (! waitForConnection())
                    continue;

                const int client = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;

                if (peerIsSameUser (client))
                    serve (client);
                ::close (client);
            }
        }

        void serve (int client)
        {
            juce::MemoryBlock received;
            char buffer[4096];
            const auto deadline = juce::Time::getMillisecondCounter() + 2000;

            while (received.getSize() < (size_t) maxCommandLineBytes && ! threadShouldExit())
            {
                const auto now = juce::Time::getMillisecondCounter();
                if (now >= deadline || ! waitFor (client, POLLIN, (int) (deadline - now)))
                    return; // a peer that never finishes gets no answer
                const auto n = ::recv (client, buffer, sizeof (buffer), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                received.append (buffer, (size_t) n);
            }

            if (received.getSize() > (size_t) maxCommandLineBytes)
                received.setSize ((size_t) maxCommandLineBytes);

            const auto commandLine = juce::String::fromUTF8 ((const char*) received.getData(), (int) received.getSize());
            std::weak_ptr<std::function<void (const juce::String&)>> target = onRequest;
            juce::MessageManager::callAsync ([target, commandLine]
            {
                if (auto callback = target.lock())
                    if (*callback)
                        (*callback) (commandLine);
            });

            const char ack = '1';
            ::send (client, &ack, 1, MSG_NOSIGNAL);
        }

        const int fd;
        int wake[2] { -1, -1 };
        // Shared with the posted calls, which do nothing once this listener is gone.
        std::shared_ptr<std::function<void (const juce::String&)>> onRequest;
    };

    SingleInstance::SingleInstance (const juce::File& settingsFolder, const juce::File& runtimeFolder)
    {
        const auto name = "instance-" + juce::String::toHexString (settingsFolder.getFullPathName().hashCode64());
        lockFile = settingsFolder.getChildFile (".instance.lock");
        fallbackLockFile = runtimeFolder.getChildFile (name + ".lock");
        socketFile = runtimeFolder.getChildFile (name + ".sock");
    }

    SingleInstance::~SingleInstance()
    {
        if (listener != nullptr)
        {
            listener.reset();
            ::unlink (socketFile.getFullPathName().toRawUTF8());
        }
        if (lockFd >= 0)
        {
            // The lock file goes while it is still held, so the settings folder is left as it was
            // found; only while its name still names the file held (a later start that opened it
            // meanwhile sees it gone and locks the file of that name instead).
            if (namesOpenFile (lockedFile, lockFd))
                ::unlink (lockedFile.getFullPathName().toRawUTF8());
            ::close (lockFd);
        }
    }

    SingleInstance::Lock SingleInstance::tryLock (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        // A few rounds at most: each one that fails has met an instance that ended just then.
        for (int round = 0; round < 20; ++round)
        {
            // The lock dies with the process, so a crashed instance never blocks the next start.
            // Close-on-exec keeps programs that Zentrel starts from inheriting it.
            int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);   // left in a folder that turned read-only
            if (fd < 0)
                return Lock::unavailable;

            if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
            {
                const bool taken = errno == EWOULDBLOCK;
                ::close (fd);
                return taken ? Lock::taken : Lock::unavailable;
            }

            // The instance that held it may have removed it as it ended, after this start opened it:
            // a lock on a file that is no longer in the folder keeps nobody out.
            if (namesOpenFile (file, fd))
            {
                lockFd = fd;
                lockedFile = file;
                return Lock::held;
            }
            ::close (fd);
        }
        return Lock::unavailable;
    }

    SingleInstance::Result SingleInstance::claimOrHandOver (const juce::String& commandLine,
                                                            std::function<void (const juce::String&)> onRequest)
    {
        lockFile.getParentDirectory().createDirectory();
        auto lock = tryLock (lockFile);
        if (lock == Lock::unavailable)
        {
            fallbackLockFile.getParentDirectory().createDirectory();
            lock = tryLock (fallbackLockFile);
        }

        // The running instance may still be starting up: give it time to listen. One that cannot be
        // reached (it listens in another runtime folder, or hangs) still keeps this start out.
        if (lock == Lock::taken)
            return sendToRunningInstance (commandLine, 5000) ? Result::handedOver : Result::otherRunning;

        // Primary (also when no lock file can be made at all: never refuse to start for that).
        socketFile.getParentDirectory().createDirectory();
        sockaddr_un address {};
        if (! makeAddress (socketFile, address))
            return Result::primary;

        ::unlink (address.sun_path); // left behind by an instance that crashed
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return Result::primary;

        if (::bind (fd, (const sockaddr*) &address, sizeof (address)) != 0 || ::listen (fd, 8) != 0)
        {
            ::close (fd);
            return Result::primary;
        }

        ::chmod (address.sun_path, 0600);
        listener = std::make_unique<Listener> (fd, std::move (onRequest));
        return Result::primary;
    }

    bool SingleInstance::sendToRunningInstance (const juce::String& commandLine, int timeoutMs) const
    {
        sockaddr_un address {};
        if (! makeAddress (socketFile, address))
            return false;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        const auto bytes = commandLine.toStdString().substr (0, (size_t) maxCommandLineBytes);

        for (;;)
        {
            const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;

            if (::connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
            {
                size_t sent = 0;
                while (sent < bytes.size())
                {
                    const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    sent += (size_t) n;
                }
                ::shutdown (fd, SHUT_WR);

                char ack = 0;
                const auto now = juce::Time::getMillisecondCounter();
                const bool acknowledged = sent == bytes.size()
                                       && waitFor (fd, POLLIN, (int) juce::jmax ((juce::uint32) 500, deadline > now ? deadline - now : 0))
                                       && ::recv (fd, &ack, 1, 0) == 1 && ack == '1';
                ::close (fd);
                return acknowledged;
            }

            ::close (fd);
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;
            juce::Thread::sleep (50);
        }
    }
}

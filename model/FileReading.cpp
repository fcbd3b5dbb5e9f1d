/*
 * Reads a regular file into memory and reports either its bytes or one status saying why not. The
 * path is checked by name first, then the opened descriptor is checked again, and only then does a
 * loop read until the end of the file or one byte past the limit. Failures after the path check
 * leave through one lambda, which empties the data, so content is returned only with ok.
 */
#include "model/FileReading.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::model
{
    WholeFile readWholeFile (const juce::File& file, juce::int64 maxBytes)
    {
        WholeFile result;
        const auto path = file.getFullPathName();
        if (path.isEmpty())
            return result;

        // Reads errno, so for unreadable it must run straight after the failed call, before
        // another call can change it.
        auto fail = [&result] (WholeFile::Status status)
        {
            result.status = status;
            if (status == WholeFile::Status::unreadable)
                result.reason = std::strerror (errno);
            result.data.reset();
            return result;
        };

        // Looked at before opening: opening some devices has effects of its own.
        struct stat info {};
        if (::stat (path.toRawUTF8(), &info) != 0)
            return fail (errno == ENOENT || errno == ENOTDIR ? WholeFile::Status::missing : WholeFile::Status::unreadable);
        if (! S_ISREG (info.st_mode))
            return fail (WholeFile::Status::notRegular);

        // Non-blocking, so that a pipe put in the file's place since the look cannot hold the
        // open; what was opened is checked again.
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return fail (WholeFile::Status::unreadable);

        // Closes the descriptor on every return below, after the result has been built.
        struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };
        if (::fstat (fd, &info) != 0)
            return fail (WholeFile::Status::unreadable);
        if (! S_ISREG (info.st_mode))
            return fail (WholeFile::Status::notRegular);

        // A negative limit becomes 0, and the upper bound leaves room for the + 1 below.
        const auto limit = (size_t) juce::jlimit ((juce::int64) 0, std::numeric_limits<juce::int64>::max() - 1, maxBytes);
        result.data.ensureSize (juce::jmin ((size_t) juce::jmax ((off_t) 0, info.st_size), limit) + 1);
        size_t total = 0;
        for (;;)
        {
            // One byte past the limit tells a file that is too large.
            const size_t wanted = juce::jmin ((size_t) 65536, limit + 1 - total);
            // With maxBytes 10, a 10-byte file leaves wanted at 1 and the next read returns 0,
            // which is ok; an 11-byte file brings wanted to 0.
            if (wanted == 0)
                return fail (WholeFile::Status::tooLarge);
            if (result.data.getSize() < total + wanted)
                result.data.ensureSize (total + wanted);

            const auto got = ::read (fd, static_cast<char*> (result.data.getData()) + total, wanted);
            if (got < 0)
            {
                // A signal interrupted the read before any byte arrived; total is unchanged, so
                // the same read is repeated.
                if (errno == EINTR)
                    continue;
                return fail (WholeFile::Status::unreadable);
            }
            if (got == 0)
                break;
            total += (size_t) got;
        }

        // The block was grown ahead of the reads, so it is cut to the bytes received.
        result.data.setSize (total);
        result.status = WholeFile::Status::ok;
        return result;
    }
}
